// The main window's two list views: section names in IDC_SECTION_LIST, and
// the keys and value texts of one section in IDC_ENTRY_LIST. The lists hold
// copies; nothing in them is ever written back.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "qorv/document_table.h"

namespace qorv::viewer {

// Empties the list view with that identifier, one item at a time from the
// front. Stops at once when the control is missing or refuses a deletion.
void ClearListView(HWND window, int identifier);

// Opens path with pass through the library, lists its section names in name
// order and the first section's entries, and shows that section's name.
// Returns the new handle, or -1 when the library refuses the file (the
// section list then stays empty and the entry list is not touched).
DocumentHandle FillSectionList(HWND window, const char* path, const char* pass);

// Lists the entries of the section called sectionName (up to its first zero
// byte) of the Document under handle. The list stays empty when the handle
// names no open Document or the Document has no such section.
void FillEntryList(HWND window, DocumentHandle handle, const char* sectionName);

// WM_NOTIFY: every LVN_ITEMCHANGED of the section list lists the section
// under the mouse pointer, if the pointer is over an item. Returns TRUE.
INT_PTR OnNotify(HWND window, const NMHDR& header);

}  // namespace qorv::viewer
