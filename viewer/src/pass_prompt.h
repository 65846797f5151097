// The pass prompt: a small modal dialog (template "IDD_INPUTBOX") that asks
// for the pass of a scrambled file.
#pragma once

#include <windows.h>

#include <cstdint>

#include "viewer_state.h"

namespace qorv::viewer {

inline constexpr int PromptTextSize = 128;

// How a prompt ended, in PromptState::result.
inline constexpr std::int32_t PromptRunning = 0;
inline constexpr std::int32_t PromptAccepted = 1;   // OK or Enter
inline constexpr std::int32_t PromptCancelled = 2;  // Escape, close box, system menu
inline constexpr std::int32_t PromptAbandoned = -1; // the thread's message loop ended first

// The prompt's process-wide record, refilled by every PromptForPass.
struct PromptState {
  char caption[PromptTextSize] = {};
  char message[PromptTextSize] = {};
  char text[TextBufferSize] = {};  // the field's initial text; then what was entered
  std::int32_t sizeLimit = TextBufferSize;
  std::int32_t result = PromptRunning;
};

extern PromptState promptState;

// Runs the prompt, owned by owner, with an empty field, and copies the text
// entered (at most 511 bytes and a zero) into destination, which must hold
// 512 bytes. Returns PromptAccepted with the typed text, PromptCancelled with
// an empty text, or PromptAbandoned with an empty text when the prompt could
// not be created or the quit message arrived first; the quit message is
// posted again so that the caller's loop still ends.
std::int32_t PromptForPass(char* destination, HWND owner);

// The prompt's dialog procedure: WM_INITDIALOG and WM_COMMAND return as the
// dialog manager expects; every other message returns FALSE.
INT_PTR CALLBACK PassPromptProc(HWND prompt, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace qorv::viewer
