#include "main_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include "drop_flow.h"
#include "resource.h"
#include "section_lists.h"
#include "viewer_state.h"

namespace qorv::viewer {

namespace {

void InsertEntryColumn(HWND entryList, int index, int width, const char* title) {
  char text[TextBufferSize] = {};
  lstrcpynA(text, title, TextBufferSize);
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
  column.fmt = LVCFMT_LEFT;
  column.cx = width;
  column.pszText = text;
  SendMessageA(entryList, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(&column));
}

INT_PTR OnInitDialog(HWND window) {
  const HWND entryList = GetDlgItem(window, IDC_ENTRY_LIST);
  InsertEntryColumn(entryList, 0, 100, "Key");
  InsertEntryColumn(entryList, 1, 224, "Value");
  DragAcceptFiles(window, TRUE);
  return TRUE;  // the dialog manager focuses the first tab stop, the entry list
}

INT_PTR OnCommand(HWND window, WORD identifier) {
  // Escape, the close box and the system menu's Close all arrive as IDCANCEL;
  // Enter arrives as IDOK and changes nothing.
  if (identifier == IDCANCEL) {
    EndDialog(window, 0);
    PostQuitMessage(0);
  }
  return TRUE;
}

}  // namespace

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(window);
    case WM_COMMAND:
      return OnCommand(window, LOWORD(wParam));
    case WM_DROPFILES:
      return OnDropFiles(window, reinterpret_cast<HDROP>(wParam));
    case WM_NOTIFY:
      return OnNotify(window, *reinterpret_cast<const NMHDR*>(lParam));
    default:
      return FALSE;
  }
}

int RunViewer(HINSTANCE module) {
  ResetViewerState();
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_LISTVIEW_CLASSES;
  InitCommonControlsEx(&controls);

  if (DialogBoxParamA(module, "IDD_DIALOG", nullptr, MainDialogProc, 0) == -1) {
    return 0;  // no window, so no close will ever post the quit message
  }
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}

}  // namespace qorv::viewer
