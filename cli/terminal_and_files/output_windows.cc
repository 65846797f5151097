// Standard output and error on Windows; see console_windows.h.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <string>

#include "console_windows.h"
#include "output.h"
#include "qorv/files/wide_text_windows.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

bool consoleCodePage = false;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// The bytes in the code page that a pipe or file gets, when they are UTF-8.
std::optional<std::string> InConsoleCodePage(std::string_view utf8) {
  const std::optional<std::wstring> wide = WideFromExactUtf8(utf8);
  if (!wide || wide->empty() || wide->size() > INT_MAX) return std::nullopt;
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetACP();
  if (codePage == CP_UTF8) return std::nullopt;
  const int size = static_cast<int>(wide->size());
  const int length =
      WideCharToMultiByte(codePage, 0, wide->data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string converted(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide->data(), size, converted.data(), length, nullptr, nullptr);
  return converted;
}

// Writes bytes to stream (stdout or stderr) as console_windows.h says;
// false when the write failed.
bool WriteTo(std::FILE* stream, DWORD which, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(which);
  if (IsConsole(handle)) {
    if (const std::optional<std::wstring> wide = WideFromExactUtf8(bytes)) {
      std::fflush(stream);  // whatever went before, first
      std::wstring_view rest = *wide;
      while (!rest.empty()) {
        DWORD written = 0;
        const DWORD chunk = rest.size() > 16384 ? 16384 : static_cast<DWORD>(rest.size());
        if (!WriteConsoleW(handle, rest.data(), chunk, &written, nullptr) || written == 0) {
          return false;
        }
        rest.remove_prefix(written);
      }
      return true;
    }
  } else if (consoleCodePage) {
    if (const std::optional<std::string> converted = InConsoleCodePage(bytes)) {
      return std::fwrite(converted->data(), 1, converted->size(), stream) == converted->size();
    }
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace

void UseConsoleCodePage() { consoleCodePage = true; }

void Output::Write(std::string_view bytes) {
  if (error_ != 0 || bytes.empty()) return;
  errno = 0;
  if (!WriteTo(stdout, STD_OUTPUT_HANDLE, bytes)) error_ = errno != 0 ? errno : EIO;
}

void ReportLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  WriteTo(stderr, STD_ERROR_HANDLE, text);  // nowhere left to report a failure
  std::fflush(stderr);
}

}  // namespace qorv::cli
