// The pass prompt on a Windows console: echo off through the console's input
// mode, restored by a console control handler when Ctrl+C, Ctrl+Break or
// closing the window ends the process while it waits. The line is read as
// UTF-16 and kept as UTF-8, as on other systems; where the system's ANSI code
// page is not 932, its bytes of the same line go beside it.
#include <cerrno>
#include <cstdio>
#include <string>

#include "pass_input.h"
#include "qorv/files/wide_text_windows.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

HANDLE promptInput = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;
volatile LONG modeChanged = 0;

// Runs on a thread of its own; FALSE passes the event on, so that the
// default handler still ends the process.
BOOL WINAPI RestoreModeOnControl(DWORD) {
  if (InterlockedExchange(&modeChanged, 0) != 0) SetConsoleMode(promptInput, savedMode);
  return FALSE;
}

// The console's own way of writing, so that the prompt shows whatever the
// code page; without a console for errors, the bytes.
void Show(std::string_view text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  const std::wstring wide = WideFromUtf8(text);
  DWORD written = 0;
  if (GetConsoleMode(error, &mode) != 0) {
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

// The line in the ANSI code page, when that is neither 932 (tried anyway)
// nor UTF-8 (the same bytes as the pass), and only when every character has
// its own bytes there: a best-fit or default character would be a
// different pass.
void AddSystemCodePageForm(const std::wstring& line, PassInput& input) {
  const UINT codePage = GetACP();
  if (codePage == 932 || codePage == CP_UTF8 || line.empty()) return;
  const int length = static_cast<int>(line.size());
  BOOL usedDefault = FALSE;
  const int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, line.data(), length,
                                       nullptr, 0, nullptr, &usedDefault);
  if (size <= 0 || usedDefault) return;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, line.data(), length, bytes.data(), size,
                          nullptr, &usedDefault) != size || usedDefault) {
    return;
  }
  input.systemCodePagePass = std::move(bytes);
  input.systemCodePageName = "code page " + std::to_string(codePage);
}

PassInput ReadConsoleLine() {
  PassInput input;
  std::wstring line;
  bool tooLong = false;
  for (;;) {
    wchar_t characters[256];
    DWORD got = 0;
    if (!ReadConsoleW(promptInput, characters, 256, &got, nullptr)) {
      input.error = ErrnoFromWindowsError(GetLastError());
      break;
    }
    if (got == 0) break;  // the end of the input
    const std::wstring_view piece(characters, got);
    const std::size_t end = piece.find(L'\n');
    // Past the bound the line is read to its end but not kept.
    if (!tooLong) line.append(piece.substr(0, end));
    if (line.size() > PassLengthLimit) tooLong = true;
    if (end != std::wstring_view::npos) break;
  }
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  std::string pass = Utf8FromWide(line);
  if (tooLong || pass.size() > PassLengthLimit) return {{}, input.error, true};
  input.pass = std::move(pass);
  AddSystemCodePageForm(line, input);
  return input;
}

}  // namespace

PassInput PromptForPass(std::string_view prompt) {
  promptInput = GetStdHandle(STD_INPUT_HANDLE);
  if (GetConsoleMode(promptInput, &savedMode) == 0) {
    return {{}, ENOTTY};  // never read a pass that would show on the screen
  }
  SetConsoleCtrlHandler(RestoreModeOnControl, TRUE);
  InterlockedExchange(&modeChanged, 1);
  const DWORD silent = (savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                       ENABLE_PROCESSED_INPUT;
  if (SetConsoleMode(promptInput, silent) == 0) {
    const int error = ErrnoFromWindowsError(GetLastError());
    InterlockedExchange(&modeChanged, 0);
    SetConsoleCtrlHandler(RestoreModeOnControl, FALSE);
    return {{}, error};
  }
  // Type-ahead was echoed before echo went off: drop it.
  FlushConsoleInputBuffer(promptInput);
  Show(prompt);
  PassInput input = ReadConsoleLine();
  if (InterlockedExchange(&modeChanged, 0) != 0) SetConsoleMode(promptInput, savedMode);
  SetConsoleCtrlHandler(RestoreModeOnControl, FALSE);
  Show("\n");
  return input;
}

}  // namespace qorv::cli
