// The program's frame: the main window (template "IDD_DIALOG") and the run
// that shows it until it is closed.
#pragma once

#include <windows.h>

namespace qorv::viewer {

// The main window's dialog procedure. Handles WM_INITDIALOG (columns, drops
// accepted), WM_COMMAND (IDCANCEL closes the window and posts the quit
// message; every other command does nothing), WM_DROPFILES (opens the first
// dropped file) and WM_NOTIFY (section clicks), returning TRUE for each, and
// FALSE for every other message.
INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Resets the viewer's state, runs the main window modally from the templates
// of module, then takes messages until the quit message. Returns the exit
// code, always 0: at once when the window cannot be created, since nobody
// would post the quit message then.
int RunViewer(HINSTANCE module);

}  // namespace qorv::viewer
