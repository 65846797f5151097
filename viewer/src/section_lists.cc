#include "section_lists.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "qorv/value_text.h"
#include "resource.h"
#include "viewer_state.h"

namespace qorv::viewer {

namespace {

// A list view takes its texts through one 512-byte buffer: a name, key or
// value up to its first zero byte, cut to 511 bytes.
struct ItemText {
  char bytes[TextBufferSize] = {};

  explicit ItemText(std::string_view text) { Assign(text); }

  void Assign(std::string_view text) {
    text = UpToFirstZero(text);
    const std::size_t length = std::min<std::size_t>(text.size(), TextBufferSize - 1);
    std::copy_n(text.data(), length, bytes);
    bytes[length] = '\0';
  }
};

void InsertItem(HWND list, int row, ItemText& text) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = 0;
  item.pszText = text.bytes;
  SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void SetSubItem(HWND list, int row, int column, ItemText& text) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = text.bytes;
  SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// The text of the section list's item under the mouse pointer, into text.
bool SectionUnderPointer(HWND sectionList, char (&text)[TextBufferSize]) {
  LVHITTESTINFO hit{};
  if (!GetCursorPos(&hit.pt) || !ScreenToClient(sectionList, &hit.pt)) return false;
  SendMessageA(sectionList, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  if ((hit.flags & LVHT_ONITEM) == 0) return false;

  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_INDENT;
  item.iItem = hit.iItem;
  item.iSubItem = 0;
  item.pszText = text;
  item.cchTextMax = TextBufferSize;
  text[0] = '\0';
  SendMessageA(sectionList, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  // The control may point pszText at its own storage instead of copying
  // into ours: the text is where pszText points.
  if (item.pszText != nullptr && item.pszText != text) {
    const std::size_t length = strnlen(item.pszText, TextBufferSize - 1);
    std::copy_n(item.pszText, length, text);
    text[length] = '\0';
  }
  text[TextBufferSize - 1] = '\0';
  return true;
}

}  // namespace

void ClearListView(HWND window, int identifier) {
  for (;;) {
    const HWND list = GetDlgItem(window, identifier);
    if (list == nullptr) return;  // no control: nothing to empty, and no endless loop
    const LRESULT first = SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_ALL);
    if (first == -1) return;
    if (!SendMessageA(list, LVM_DELETEITEM, static_cast<WPARAM>(first), 0)) return;
  }
}

DocumentHandle FillSectionList(HWND window, const char* path, const char* pass) {
  ClearListView(window, IDC_SECTION_LIST);
  const DocumentHandle handle = OpenDocument(path, pass);
  if (handle == -1) return -1;
  const Document* document = FindDocument(handle);
  if (document == nullptr) return handle;

  const HWND sectionList = GetDlgItem(window, IDC_SECTION_LIST);
  int row = 0;
  for (const auto& section : document->sections) {
    ItemText name(section.first);
    InsertItem(sectionList, row++, name);
  }
  if (!document->sections.empty()) {
    const ItemText first(document->sections.begin()->first);
    FillEntryList(window, handle, first.bytes);
    SetDlgItemTextA(window, IDC_SECTION_NAME, first.bytes);
  }
  return handle;
}

void FillEntryList(HWND window, DocumentHandle handle, const char* sectionName) {
  ClearListView(window, IDC_ENTRY_LIST);
  const Document* document = FindDocument(handle);
  if (document == nullptr) return;  // closed meanwhile, or never opened
  const auto section = document->sections.find(std::string_view(sectionName));
  if (section == document->sections.end()) return;

  const HWND entryList = GetDlgItem(window, IDC_ENTRY_LIST);
  int row = 0;
  for (const auto& [key, value] : section->second) {
    const auto shown = ValueText(value);
    if (!shown) continue;  // a value without a type takes no row
    ItemText text(key);
    InsertItem(entryList, row, text);
    text.Assign(*shown);
    SetSubItem(entryList, row, 1, text);
    ++row;
  }
}

INT_PTR OnNotify(HWND window, const NMHDR& header) {
  if (header.idFrom != IDC_SECTION_LIST || header.code != LVN_ITEMCHANGED) return TRUE;
  // Which item changed does not matter: the item under the pointer decides.
  char name[TextBufferSize];
  if (SectionUnderPointer(header.hwndFrom, name)) {
    FillEntryList(window, viewerState.currentHandle, name);
    SetDlgItemTextA(window, IDC_SECTION_NAME, name);
  }
  return TRUE;
}

}  // namespace qorv::viewer
