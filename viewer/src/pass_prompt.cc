#include "pass_prompt.h"

#include <cstring>

#include "resource.h"
#include "viewer_texts.h"

namespace qorv::viewer {

PromptState promptState;

namespace {

// The prompt's modal run ended without OK or cancel, which only the end of
// the thread's message loop does. Dispatch until a result or the quit.
void WaitForPromptResult() {
  MSG message{};
  while (promptState.result == PromptRunning) {
    promptState.result = PromptAbandoned;
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      // The quit message was meant for the program's own loop: pass it on.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (got == -1) return;
    promptState.result = PromptRunning;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

INT_PTR OnPromptInit(HWND prompt) {
  SetWindowTextA(prompt, promptState.caption);
  SetDlgItemTextA(prompt, IDC_PROMPT_TEXT, promptState.message);
  SetDlgItemTextA(prompt, IDC_PASS_EDIT, promptState.text);
  const HWND field = GetDlgItem(prompt, IDC_PASS_EDIT);
  SendMessageA(field, EM_LIMITTEXT, static_cast<WPARAM>(promptState.sizeLimit - 1), 0);
  SetFocus(field);
  SendMessageA(field, EM_SETSEL, 0, static_cast<LPARAM>(promptState.sizeLimit));
  return FALSE;  // the focus is set already
}

INT_PTR OnPromptCommand(HWND prompt, WORD identifier) {
  if (identifier == IDOK) {
    GetDlgItemTextA(prompt, IDC_PASS_EDIT, promptState.text, promptState.sizeLimit);
    promptState.result = PromptAccepted;
    EndDialog(prompt, 0);
  } else if (identifier == IDCANCEL) {
    promptState.text[0] = '\0';  // whatever was typed
    promptState.result = PromptCancelled;
    EndDialog(prompt, 0);
  }
  return TRUE;
}

}  // namespace

std::int32_t PromptForPass(char* destination, HWND owner) {
  promptState.text[0] = '\0';  // a pass entered before is never offered again
  promptState.sizeLimit = TextBufferSize;
  lstrcpynA(promptState.caption, PromptCaption, PromptTextSize);
  lstrcpynA(promptState.message, PromptMessage, PromptTextSize);
  promptState.result = PromptRunning;

  const INT_PTR run = DialogBoxParamA(GetModuleHandleA(nullptr), "IDD_INPUTBOX", owner,
                                      PassPromptProc, 0);
  // DialogBoxParamA gives -1 when the window cannot be made, and 0 for an
  // owner that is no window; either way no prompt was shown.
  const bool neverShown = run == -1 || (owner != nullptr && !IsWindow(owner));
  if (promptState.result == PromptRunning) {
    if (neverShown) {
      promptState.result = PromptAbandoned;  // never shown: nothing to wait for
    } else {
      WaitForPromptResult();
    }
  }
  const std::size_t length = strnlen(promptState.text, TextBufferSize - 1);
  std::memcpy(destination, promptState.text, length);
  destination[length] = '\0';
  return promptState.result;
}

INT_PTR CALLBACK PassPromptProc(HWND prompt, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return OnPromptInit(prompt);
    case WM_COMMAND:
      return OnPromptCommand(prompt, LOWORD(wParam));
    default:
      return FALSE;
  }
}

}  // namespace qorv::viewer
