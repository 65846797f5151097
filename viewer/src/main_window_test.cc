// The main window as its template and procedure make it: layout, columns,
// focus and tab order, and the ways it closes.
#include "main_window.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include "resource.h"
#include "viewer_state.h"
#include "viewer_test_support.h"

namespace qorv::viewer::test {
namespace {

using MainWindow = MainWindowTest;

TEST_F(MainWindow, OpensEmptyWithKeyAndValueColumnsAndFocusInTheEntryList) {
  EXPECT_EQ(WindowText(window_), "QORV Viewer");
  EXPECT_TRUE(SectionRows().empty());
  EXPECT_TRUE(EntryRows().empty());
  EXPECT_EQ(ControlText(IDC_FILE_PATH), "");
  EXPECT_EQ(ControlText(IDC_PASS_SHOWN), "");
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "");

  const HWND entryList = Control(IDC_ENTRY_LIST);
  const char* titles[] = {"Key", "Value"};
  const int widths[] = {100, 224};
  for (int column = 0; column < 2; ++column) {
    char title[64] = {};
    LVCOLUMNA read{};
    read.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    read.pszText = title;
    read.cchTextMax = sizeof title;
    ASSERT_TRUE(SendMessageA(entryList, LVM_GETCOLUMNA, column, reinterpret_cast<LPARAM>(&read)));
    EXPECT_STREQ(title, titles[column]);
    EXPECT_EQ(read.cx, widths[column]);
    EXPECT_EQ(read.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
  }
  // OnInitDialog returns TRUE, which leaves the focus to the dialog manager; it picks the first
  // tab stop of the template.
  EXPECT_EQ(GetFocus(), entryList);
}

TEST_F(MainWindow, HasAFixedFrameAtTheTemplatePositionAndAcceptsDrops) {
  const LONG_PTR style = GetWindowLongPtrA(window_, GWL_STYLE);
  // WS_CAPTION is two bits, so the masked value is compared with the whole mask; a test for
  // non-zero would accept either bit alone.
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  const LONG_PTR extended = GetWindowLongPtrA(window_, GWL_EXSTYLE);
  EXPECT_TRUE(extended & WS_EX_DLGMODALFRAME);
  // Set by DragAcceptFiles during WM_INITDIALOG; without it no WM_DROPFILES would arrive.
  EXPECT_TRUE(extended & WS_EX_ACCEPTFILES);
  RECT frame{};
  GetWindowRect(window_, &frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
}

TEST_F(MainWindow, ControlsFollowTheTemplateOrder) {
  struct Expected {
    int id;
    const char* windowClass;
    const char* text;
    bool tabStop;
  };
  const Expected controls[] = {
      {IDC_ENTRY_LIST, "SysListView32", "", true},
      {IDC_SECTION_LIST, "SysListView32", "", false},
      {IDC_SECTION_GROUP, "Button", "Section", false},
      {IDC_ENTRY_GROUP, "Button", "Key && Value", false},
      {IDC_FILE_GROUP, "Button", "File", false},
      {IDC_FILE_PATH, "Static", "", false},
      {IDC_PASS_GROUP, "Button", "Pass", false},
      {IDC_PASS_SHOWN, "Static", "", false},
      {IDC_SECTION_NAME, "Edit", "", true},
  };
  // The dialog manager creates the controls in template order, so walking from the first child
  // through its next siblings meets them in that order, which is also the order Tab follows.
  HWND child = GetWindow(window_, GW_CHILD);
  for (const Expected& expected : controls) {
    ASSERT_NE(child, nullptr) << "missing control " << expected.id;
    char windowClass[64] = {};
    GetClassNameA(child, windowClass, sizeof windowClass);
    EXPECT_EQ(GetDlgCtrlID(child), expected.id);
    EXPECT_STRCASEEQ(windowClass, expected.windowClass) << expected.id;
    EXPECT_EQ(WindowText(child), expected.text) << expected.id;
    EXPECT_EQ((GetWindowLongPtrA(child, GWL_STYLE) & WS_TABSTOP) != 0, expected.tabStop)
        << expected.id;
    child = GetWindow(child, GW_HWNDNEXT);
  }
  // Nothing may follow the last expected control, so an added one fails here.
  EXPECT_EQ(child, nullptr);
  EXPECT_TRUE(GetWindowLongPtrA(Control(IDC_ENTRY_LIST), GWL_STYLE) & LVS_REPORT);
  EXPECT_EQ(GetWindowLongPtrA(Control(IDC_SECTION_LIST), GWL_STYLE) & LVS_TYPEMASK, LVS_LIST);
  EXPECT_TRUE(GetWindowLongPtrA(Control(IDC_SECTION_NAME), GWL_STYLE) & ES_READONLY);
}

TEST_F(MainWindow, TabMovesBetweenTheEntryListAndTheSectionNameOnly) {
  const HWND entryList = Control(IDC_ENTRY_LIST);
  const HWND sectionName = Control(IDC_SECTION_NAME);
  EXPECT_EQ(GetNextDlgTabItem(window_, entryList, FALSE), sectionName);
  EXPECT_EQ(GetNextDlgTabItem(window_, sectionName, FALSE), entryList);

  // Posted and not sent, since Tab moves the focus only when the key is taken from the queue as a
  // dialog message; the focus is therefore read after pumping.
  PostMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
  PumpMessages(window_);
  EXPECT_EQ(GetFocus(), sectionName);
  PostMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
  PumpMessages(window_);
  EXPECT_EQ(GetFocus(), entryList);
}

// Enter reaches the procedure as IDOK, which OnCommand ignores, so neither EndDialog nor
// PostQuitMessage runs.
TEST_F(MainWindow, EnterChangesNothing) {
  PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_FALSE(PumpMessages(window_));
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_FALSE(TakeQuitMessage());
}

// Each way of closing: the window goes and the quit message is posted.
struct CloseCase {
  const char* name;
  void (*close)(HWND window);
};

// Goes to the focused control, as a real key would, and to the window itself when this thread has
// no focus.
void PressEscape(HWND window) { PostMessageA(GetFocus() ? GetFocus() : window, WM_KEYDOWN, VK_ESCAPE, 1); }
// SC_CLOSE becomes WM_CLOSE, which the default dialog handling turns into an IDCANCEL command, so
// this ends in the same branch as Escape.
void ChooseClose(HWND window) { PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }
void CancelWithNotificationCode(HWND window) {
  // IDCANCEL is 2, so wParam is 0x12340002; MainDialogProc passes on its LOWORD, 2, and the
  // notification code drops out.
  PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0x1234), 0);
}


TEST_F(MainWindow, ClosesOnEscapeCloseBoxAndCancelCommand) {
  const CloseCase cases[] = {
      {"Escape", PressEscape},
      {"close box or system menu Close", ChooseClose},
      {"IDCANCEL with any notification code", CancelWithNotificationCode},
  };
  for (const CloseCase& closeCase : cases) {
    SCOPED_TRACE(closeCase.name);
    const HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), "IDD_DIALOG", nullptr,
                                           MainDialogProc, 0);
    ASSERT_NE(window, nullptr);
    SetForegroundWindow(window);
    PumpMessages(window);
    closeCase.close(window);
    EXPECT_TRUE(PumpMessages(window));
    // Takes the message off the queue too; left there, it would disturb the pumping of the next
    // case.
    EXPECT_TRUE(TakeQuitMessage());
    EXPECT_FALSE(IsWindowVisible(window));
    // EndDialog only hides a window made by CreateDialogParamA, so it has to be destroyed here.
    DestroyWindow(window);
  }
}

// The whole program run: the window opens modally, Escape ends it, and the
// run returns 0 with the quit message taken.
void CALLBACK CloseViewerWindow(HWND, UINT, UINT_PTR timer, DWORD) {
  const HWND viewer = FindWindowA("#32770", "QORV Viewer");
  // The timer keeps running until the window is visible, so each tick tries again.
  if (viewer == nullptr || !IsWindowVisible(viewer)) return;
  KillTimer(nullptr, timer);
  PostMessageA(viewer, WM_COMMAND, IDCANCEL, 0);
}

TEST(ViewerRun, EndsWithExitCodeZeroAfterTheWindowCloses) {
  viewerState.currentHandle = 7;
  // RunViewer blocks in its modal dialog, so the timer is set first; the dialog's message loop is
  // what calls it.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseViewerWindow);
  EXPECT_EQ(RunViewer(GetModuleHandleA(nullptr)), 0);
  // For a run that ended without the callback stopping the timer; otherwise the timer is already
  // gone and the call merely fails.
  KillTimer(nullptr, timer);
  EXPECT_EQ(viewerState.currentHandle, 0) << "the state is reset at start";
  EXPECT_FALSE(TakeQuitMessage()) << "the run's own loop takes the quit message";
}

TEST(ViewerRun, EndsAtOnceWhenTheWindowCannotBeCreated) {
  // A module without the viewer's templates: no window, and no quit message
  // will ever come, so waiting for one would hang.
  EXPECT_EQ(RunViewer(GetModuleHandleA("kernel32.dll")), 0);
}

}  // namespace
}  // namespace qorv::viewer::test
