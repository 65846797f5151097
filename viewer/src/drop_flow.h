// Opening a file by dropping it on the main window: the only way to open one.
#pragma once

#include <windows.h>
#include <shellapi.h>

namespace qorv::viewer {

// WM_DROPFILES. Closes the Document shown, takes the first dropped path,
// empties both lists, checks the file's header itself (asking for the pass
// when the file is scrambled), then opens it through the library and lists
// it. Every refusal ends in the one error box. Returns TRUE on every path.
// The drop handle is released here.
INT_PTR OnDropFiles(HWND window, HDROP drop);

// Closes the Document that currentHandle names: 0 when there was one, -1
// when the handle names no open Document. currentHandle is left as it is.
int CloseCurrentDocument();

// The one error box: "ファイルが読み込めません", owned by window.
void ShowErrorBox(HWND window);

}  // namespace qorv::viewer
