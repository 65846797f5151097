// The section and entry lists: order, value texts, and the section click,
// which lists the section under the real mouse pointer.
#include "section_lists.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drop_flow.h"
#include "qorv/writer.h"
#include "resource.h"
#include "viewer_state.h"
#include "viewer_test_support.h"

namespace qorv::viewer::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Lays the value out low byte first: 0x0000000100000001 becomes 01 00 00 00 01 00 00 00. The cast
// to char keeps only the low eight bits of each shift.
std::string IntBytes(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// Fixture whose drops go through the main window. DropBody uses the same file name each time, so a
// test that must tell two files apart by path writes the second one itself.
class SectionLists : public MainWindowTest {
 protected:
  void DropBody(const ByteBuffer& body) { Drop(folder_.Write("lists.qorv", WriteContainer(body, {}))); }

  // Two sections, A with a=1 and B with b=2.
  void DropTwoSections() {
    BodyBuilder body;
    body.AddInt(body.AddSection("A"), "a", 1);
    body.AddInt(body.AddSection("B"), "b", 2);
    DropBody(body.Build());
  }

  // A point in the section list far below its rows.
  POINT BelowTheRows() {
    const HWND list = Control(IDC_SECTION_LIST);
    RECT client{};
    GetClientRect(list, &client);
    // The client rectangle's right and bottom are exclusive, so four pixels less lies inside the
    // control.
    POINT corner{client.right - 4, client.bottom - 4};
    // Screen coordinates are needed because the viewer reads the pointer with GetCursorPos and
    // converts it back to client coordinates itself.
    ClientToScreen(list, &corner);
    return corner;
  }
  // Selects a row by message, so the control reports LVN_ITEMCHANGED while the pointer stays where
  // the test put it.
  void SelectWithoutTheMouse(int row) {
    LVITEMA state{};
    // Only the bits named in stateMask are changed; without it the state below would have no
    // effect.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(Control(IDC_SECTION_LIST), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&state));
    PumpMessages(window_);
  }
};

TEST_F(SectionLists, ListsSectionsAndKeysInByteOrderAndTheFirstSectionsEntries) {
  BodyBuilder body;
  for (const std::string& name : {std::string("b"), std::string("B"), Cp932("全般"),
                                  std::string("ab"), std::string("a"), std::string("A")}) {
    const auto section = body.AddSection(name);
    // "A" sorts first, so its entries are the ones a drop lists. Its keys go in exactly reversed,
    // so insertion order cannot pass for sorted order.
    if (name == "A") {
      for (const char* key : {"zz", "z", "Z", "1"}) body.AddText(section, key, key);
    } else {
      body.AddInt(section, "n", 0);  // a section exists once it has an entry
    }
  }
  DropBody(body.Build());
  // Upper case comes before lower case, and "a" before the longer "ab". Bytes compare as unsigned,
  // so the code page 932 name, whose lead byte is above 0x7F, comes last; a signed comparison
  // would put it first.
  EXPECT_EQ(SectionRows(), (std::vector<std::string>{"A", "B", "a", "ab", "b", Cp932("全般")}));
  EXPECT_EQ(EntryRows(), (Rows{{"1", "1"}, {"Z", "Z"}, {"z", "z"}, {"zz", "zz"}}));
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "A");
}

// Each case adds one value and names the text expected for it. In k03 both 32-bit halves are 1,
// and the text "1" rather than "4294967297" shows that only the low half counts. Reals carry six
// decimals, and the text in k08 ends at its zero byte.
TEST_F(SectionLists, ShowsEachValueAsItsText) {
  struct Case {
    const char* key;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    void (*add)(BodyBuilder&, std::uint32_t, const char*);
    const char* text;
  };
  // Keys sort in table order.
  const Case cases[] = {
      {"k01", [](BodyBuilder& b, std::uint32_t s, const char* k) { b.AddInt(s, k, std::numeric_limits<std::int32_t>::min()); }, "-2147483648"},
      {"k02", [](BodyBuilder& b, std::uint32_t s, const char* k) { b.AddInt(s, k, 7); }, "7"},
      {"k03", [](BodyBuilder& b, std::uint32_t s, const char* k) { b.AddRecord(s, k, 1, 8, IntBytes(0x0000000100000001u)); }, "1"},
      {"k04", [](BodyBuilder& b, std::uint32_t s, const char* k) { b.AddReal(s, k, 0.1); }, "0.100000"},
      {"k05", [](BodyBuilder& b, std::uint32_t s, const char* k) { b.AddReal(s, k, 1e20); }, "100000000000000000000.000000"},
      {"k06", [](BodyBuilder& b, std::uint32_t s, const char* k) { b.AddReal(s, k, std::numeric_limits<double>::infinity()); }, "inf"},
      {"k07", [](BodyBuilder& b, std::uint32_t s, const char* k) { b.AddReal(s, k, std::numeric_limits<double>::quiet_NaN()); }, "nan"},
      {"k08", [](BodyBuilder& b, std::uint32_t s, const char* k) { b.AddText(s, k, std::string_view("ab\0cd", 5)); }, "ab"},
      {"k09", [](BodyBuilder& b, std::uint32_t s, const char* k) { b.AddText(s, k, ""); }, ""},
  };
  BodyBuilder body;
  const auto section = body.AddSection("values");
  Rows expected;
  for (const Case& each : cases) {
    each.add(body, section, each.key);
    // Rows are expected in table order, which holds only while the keys ascend; a new case needs a
    // key that sorts after the one before it.
    expected.push_back({each.key, each.text});
  }
  // 600 bytes exceed the 512-byte item buffer, which keeps one byte for the terminating zero and
  // so shows 511.
  body.AddText(section, "k10", std::string(600, 'x'));
  expected.push_back({"k10", std::string(511, 'x')});  // the first 511 bytes
  DropBody(body.Build());
  EXPECT_EQ(EntryRows(), expected);
}

TEST_F(SectionLists, AClickListsTheSectionUnderThePointer) {
  DropTwoSections();
  // The drop already lists A, so B is clicked first to make the change visible.
  ClickSectionRow(1);
  EXPECT_EQ(EntryRows(), (Rows{{"b", "2"}}));
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "B");
  ClickSectionRow(1);  // the section already shown: listed again, unchanged
  EXPECT_EQ(EntryRows(), (Rows{{"b", "2"}}));
  ClickSectionRow(0);
  EXPECT_EQ(EntryRows(), (Rows{{"a", "1"}}));
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "A");
}

TEST_F(SectionLists, ASelectionChangeListsWhatIsUnderThePointerNotWhatWasSelected) {
  DropTwoSections();
  // The pointer has to be in place before the selection changes, because OnNotify reads its
  // position while handling the notification.
  MovePointer(BelowTheRows(), window_);
  SelectWithoutTheMouse(1);
  EXPECT_EQ(EntryRows(), (Rows{{"a", "1"}})) << "pointer over no item: nothing changes";
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "A");

  // Pointer and selection now disagree: the pointer is on B while row 0, A, gets selected. A
  // handler that followed the selection would leave A's entries listed.
  MovePointer(SectionRowCenter(1), window_);
  SelectWithoutTheMouse(0);
  EXPECT_EQ(EntryRows(), (Rows{{"b", "2"}})) << "the item under the pointer decides";
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "B");
}

// Over the blank area the hit test sets no LVHT_ONITEM bit, so even a real click there leaves the
// entries and the section name as the drop set them.
TEST_F(SectionLists, AClickAwayFromTheItemsChangesNothing) {
  DropTwoSections();
  ClickAt(BelowTheRows(), window_);
  EXPECT_EQ(EntryRows(), (Rows{{"a", "1"}}));
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "A");
}

TEST_F(SectionLists, ANameWithAZeroByteStandsForTheShortenedName) {
  BodyBuilder body;
  // The explicit length keeps the zero byte and the "c" in the name; a plain literal would end at
  // "ab" and both calls would use the same name.
  body.AddInt(body.AddSection(std::string_view("ab\0c", 4)), "inner", 1);
  body.AddInt(body.AddSection("ab"), "outer", 2);
  DropBody(body.Build());
  // Both names are cut to "ab" for display. The shorter one sorts first, so row 0 is "ab" and row
  // 1 is "ab\0c".
  EXPECT_EQ(SectionRows(), (std::vector<std::string>{"ab", "ab"}));
  ClickSectionRow(1);  // "ab\0c" lists the section called "ab"
  EXPECT_EQ(EntryRows(), (Rows{{"outer", "2"}}));

  // With no section really called "x", the lookup by the shortened name fails. FillEntryList has
  // cleared the list by then, and FillSectionList still shows the name.
  BodyBuilder alone;
  alone.AddInt(alone.AddSection(std::string_view("x\0y", 3)), "inner", 1);
  DropBody(alone.Build());
  EXPECT_EQ(SectionRows(), (std::vector<std::string>{"x"}));
  EXPECT_TRUE(EntryRows().empty()) << "no section is called \"x\"";
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "x");
}

TEST_F(SectionLists, AHandleOfAClosedDocumentListsNothing) {
  DropTwoSections();
  // Copied before the close, so the call below uses the number that named the Document, whatever
  // currentHandle holds afterwards.
  const DocumentHandle shown = viewerState.currentHandle;
  CloseCurrentDocument();
  // FillEntryList clears the list before it looks up the handle, so A's row disappears even though
  // the lookup finds nothing.
  FillEntryList(window_, shown, "A");
  EXPECT_TRUE(EntryRows().empty());
  // The section rows are copies and outlive the Document, so row 1 can still be clicked and its
  // name read.
  ClickSectionRow(1);
  EXPECT_TRUE(EntryRows().empty());
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "B") << "the clicked name is shown all the same";
}

// A stand-in for the section list that answers as a list view may: the item
// under any point is row 1, and LVM_GETITEMA points pszText at the
// control's own copy of the text instead of filling the caller's buffer.
class ListKeepingItsText {
 public:
  explicit ListKeepingItsText(const char* text) {
    // A static local registers the window class once per process; a second registration under the
    // same name would fail.
    static const ATOM atom = [] {
      WNDCLASSA windowClass{};
      windowClass.lpfnWndProc = &Procedure;
      windowClass.hInstance = GetModuleHandleA(nullptr);
      windowClass.lpszClassName = "QorvListKeepingItsText";
      return RegisterClassA(&windowClass);
    }();
    (void)atom;
    text_ = text;
    window_ = CreateWindowExA(0, "QorvListKeepingItsText", "", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  }
  ~ListKeepingItsText() { DestroyWindow(window_); }
  // A copy would destroy the same window a second time.
  ListKeepingItsText(const ListKeepingItsText&) = delete;
  ListKeepingItsText& operator=(const ListKeepingItsText&) = delete;

  HWND Window() const { return window_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == LVM_HITTEST) {
      auto* hit = reinterpret_cast<LVHITTESTINFO*>(lParam);
      // LVHT_ONITEMLABEL is one of the bits in LVHT_ONITEM, so the viewer's test for "on an item"
      // succeeds wherever the pointer is.
      hit->flags = LVHT_ONITEMLABEL;
      hit->iItem = 1;
      return 1;
    }
    if (message == LVM_GETITEMA) {
      auto* item = reinterpret_cast<LVITEMA*>(lParam);
      if (item->iItem != 1 || item->iSubItem != 0) return FALSE;
      // Only the pointer changes; the caller's buffer stays untouched. SectionUnderPointer empties
      // that buffer beforehand, so reading it instead of pszText would give an empty name.
      item->pszText = text_.data();
      return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  static inline std::string text_;
  HWND window_ = nullptr;
};

TEST_F(SectionLists, ARowIsReadWherePszTextPointsAfterLvmGetItem) {
  DropTwoSections();
  const ListKeepingItsText list("B");
  ASSERT_NE(list.Window(), nullptr);
  EXPECT_EQ(ItemText(list.Window(), 1, 0), "B") << "the test helper";

  // A selection change reported by such a list lists the section it names.
  NMHDR header{};
  header.hwndFrom = list.Window();
  header.idFrom = IDC_SECTION_LIST;
  header.code = LVN_ITEMCHANGED;
  OnNotify(window_, header);
  EXPECT_EQ(EntryRows(), (Rows{{"b", "2"}}));
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "B");
}

// Every section-list LVN_ITEMCHANGED that reaches the main window while it is
// watched, with the Document that currentHandle named at that moment.
class SelectionWatch {
 public:
  explicit SelectionWatch(HWND window) : window_(window) {
    // Set before the procedure is replaced, since Procedure uses it for every message it receives.
    watching_ = this;
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
  }
  ~SelectionWatch() {
    // The old procedure goes back first; clearing watching_ before that could let a message reach
    // Procedure with a null watch.
    SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    watching_ = nullptr;
  }
  SelectionWatch(const SelectionWatch&) = delete;
  SelectionWatch& operator=(const SelectionWatch&) = delete;

  // The Document (or null) that currentHandle named at each notification.
  const std::vector<const Document*>& Named() const { return named_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SelectionWatch* watch = watching_;
    if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == IDC_SECTION_LIST && header->code == LVN_ITEMCHANGED) {
        // Recorded before the message is passed on, so it shows what the handle named on arrival.
        // The Document may be closed later, so these pointers are for comparing, not for
        // dereferencing.
        watch->named_.push_back(FindDocument(viewerState.currentHandle));
      }
    }
    // Every message still reaches the main window. The saved value may be a special handle instead
    // of a plain address, hence CallWindowProcA.
    return CallWindowProcA(watch->previous_, window, message, wParam, lParam);
  }

  // A window procedure receives no object, so it finds its watch here; this allows one watch at a
  // time.
  static inline SelectionWatch* watching_ = nullptr;
  HWND window_;
  WNDPROC previous_ = nullptr;
  std::vector<const Document*> named_;
};

TEST_F(SectionLists, ADropWithASectionSelectedAndThePointerOnTheFirstRowShowsTheNewFile) {
  DropTwoSections();
  // Leaves row 1 selected, so that emptying the list during the next drop deletes a selected item
  // and causes a notification.
  ClickSectionRow(1);
  ASSERT_EQ(EntryRows(), (Rows{{"b", "2"}}));
  // The pointer rests on the first row, where the new file's first section
  // will be inserted while the drop fills the list.
  MovePointer(SectionRowCenter(0), window_);

  BodyBuilder other;
  other.AddInt(other.AddSection("X"), "x", 3);
  other.AddInt(other.AddSection("Y"), "y", 4);
  const std::string path = folder_.Write("other.qorv", WriteContainer(other.Build(), {}));
  std::vector<const Document*> named;
  {
    // The watch covers the drop alone, and its record is copied out before the scope ends and
    // restores the window's procedure.
    const SelectionWatch watch(window_);
    Drop(path);
    named = watch.Named();
  }

  EXPECT_EQ(SectionRows(), (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(EntryRows(), (Rows{{"x", "3"}})) << "the new file's own first section";
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "X");
  const Document* shown = FindDocument(viewerState.currentHandle);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->path, path);
  // The deleted selection and the inserted rows notify during the drop; none
  // may find the closed Document through the handle that named it.
  EXPECT_FALSE(named.empty()) << "no selection change arrived during the drop";
  // Null is fine, as the handle may name nothing until the new file is open; any other pointer
  // must be the new Document.
  for (const Document* document : named) {
    EXPECT_TRUE(document == nullptr || document == shown);
  }
}

// Two rows are deleted from the front, A and then B, and the loop ends when LVM_GETNEXTITEM
// answers -1.
TEST_F(SectionLists, ClearListViewEmptiesAListAndIgnoresAMissingControl) {
  DropTwoSections();
  ClearListView(window_, IDC_SECTION_LIST);
  EXPECT_TRUE(SectionRows().empty());
  ClearListView(window_, 0x7777);  // no such control: returns instead of looping
}

}  // namespace
}  // namespace qorv::viewer::test
