/*
 * Drives the viewer's dialogs from inside their own thread and records what they show. A CBT hook
 * notices each owned dialog as it is activated and starts a thread timer; the dialog's own modal
 * loop then dispatches that timer, which records the window and runs the next queued answer.
 * Answers therefore have to be queued before the call that opens the dialog, because that call
 * returns only after the dialog has closed. Answers mostly post their input instead of sending it,
 * so it is handled in order after the timer callback has returned. The fixture builds on this with
 * a real main window, drop handles, pointer clicks and list readers.
 */
#include "viewer_test_support.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cstring>

#include "main_window.h"
#include "drop_flow.h"
#include "qorv/writer.h"
#include "resource.h"
#include "viewer_state.h"

namespace qorv::viewer::test {

namespace {

constexpr int MessageBoxTextId = 0xFFFF;  // the static that holds a message box's text

// The hook and timer callbacks get no context pointer, so they find the running script here. Null
// while no script exists.
ModalScript* activeScript = nullptr;

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

BOOL CALLBACK CollectButton(HWND child, LPARAM context) {
  auto& seen = *reinterpret_cast<SeenDialog*>(context);
  const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
  // Hidden children are skipped, so the record holds just what a user could see. Returning TRUE
  // keeps the enumeration going.
  if (!IsWindowVisible(child)) return TRUE;
  const std::string type = ClassOf(child);
  if (_stricmp(type.c_str(), "Button") == 0) {
    seen.buttons.push_back(WindowText(child));
  } else if (_stricmp(type.c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
    const auto icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
    // LoadIconW returns a shared handle for a system icon, so comparing handles is enough to
    // recognise it.
    const HICON warning = LoadIconW(nullptr, MAKEINTRESOURCEW(32515));  // IDI_WARNING
    seen.warningIcon = seen.warningIcon || icon == warning;
  }
  return TRUE;
}

SeenDialog Observe(HWND dialog) {
  SeenDialog seen;
  seen.window = dialog;
  seen.owner = GetWindow(dialog, GW_OWNER);
  // A dialog without an owner counts as having a disabled one, although the field's default is
  // true.
  seen.ownerEnabled = seen.owner != nullptr && IsWindowEnabled(seen.owner);
  seen.caption = WindowText(dialog);
  RECT frame{};
  GetWindowRect(dialog, &frame);
  seen.topLeft = {frame.left, frame.top};
  // A child with this identifier tells a message box from the prompt. For a message box the field
  // values keep their defaults.
  if (const HWND boxText = GetDlgItem(dialog, MessageBoxTextId)) {
    seen.message = WindowText(boxText);
  } else {
    seen.message = WindowText(GetDlgItem(dialog, IDC_PROMPT_TEXT));
    const HWND field = GetDlgItem(dialog, IDC_PASS_EDIT);
    seen.fieldText = WindowText(field);
    // GetFocus sees only the calling thread's focus, which works because this runs on the dialog's
    // thread.
    seen.fieldFocused = GetFocus() == field;
    seen.fieldStyle = GetWindowLongPtrA(field, GWL_STYLE);
    seen.passwordCharacter = static_cast<WPARAM>(SendMessageW(field, EM_GETPASSWORDCHAR, 0, 0));
    seen.fieldLimit = SendMessageA(field, EM_GETLIMITTEXT, 0, 0);
  }
  EnumChildWindows(dialog, CollectButton, reinterpret_cast<LPARAM>(&seen));
  return seen;
}

void TypeInto(HWND dialog, std::wstring_view text) {
  const HWND field = GetDlgItem(dialog, IDC_PASS_EDIT);
  // One WM_CHAR for each UTF-16 unit. They wait in the queue until the modal loop runs, ahead of
  // any key or click posted later.
  for (const wchar_t character : text) PostMessageW(field, WM_CHAR, character, 1);
}

// A key as the keyboard delivers it, to the focused control; the dialog
// manager of the modal loop turns Enter and Escape into commands.
void PressKey(WPARAM key) {
  // The target is fixed when the key is posted, so a caller that needs a certain control focused
  // must set the focus first.
  const HWND target = GetFocus();
  PostMessageW(target, WM_KEYDOWN, key, 1);
  // Repeat count 1 with bits 30 and 31 set: the key was down before and is now being released.
  PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

}  // namespace

// ---- TempFolder ----

TempFolder::TempFolder() {
  static int made = 0;
  char base[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, base);
  // Tries the next number only when the name is taken; any other failure ends the loop, since
  // retrying could go on forever. The third folder tried by process 412 ends in qorv-viewer-412-3.
  for (;;) {
    path_ = std::string(base) + "qorv-viewer-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++made);
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
}

TempFolder::~TempFolder() {
  for (const std::string& file : files_) {
    // The list mixes files and folders. DeleteFileA fails on a folder, which then goes to
    // RemoveDirectoryA, and that removes only empty ones.
    if (!DeleteFileA(file.c_str())) RemoveDirectoryA(file.c_str());
  }
  RemoveDirectoryA(path_.c_str());
}

std::string TempFolder::Write(const std::string& name, const ByteBuffer& bytes) {
  const std::string file = path_ + "\\" + name;
  EXPECT_TRUE(WriteFileBytes(file, bytes)) << file;
  files_.push_back(file);
  return file;
}

std::string TempFolder::MakeFolder(const std::string& name) {
  const std::string folder = path_ + "\\" + name;
  EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  files_.push_back(folder);
  return folder;
}

// ---- answers ----

Answer TypeThenEnter(std::wstring_view text) {
  // The answer runs later, when the viewed text may be gone, so it keeps its own copy.
  return [typed = std::wstring(text)](HWND dialog) {
    TypeInto(dialog, typed);
    SetFocus(GetDlgItem(dialog, IDC_PASS_EDIT));
    PressKey(VK_RETURN);
  };
}

Answer TypeThenEscape(std::wstring_view text) {
  return [typed = std::wstring(text)](HWND dialog) {
    TypeInto(dialog, typed);
    PressKey(VK_ESCAPE);
  };
}

Answer TypeThenClose(std::wstring_view text) {
  return [typed = std::wstring(text)](HWND dialog) {
    TypeInto(dialog, typed);
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  };
}

Answer TypeThenClickOk(std::wstring_view text) {
  return [typed = std::wstring(text)](HWND dialog) {
    TypeInto(dialog, typed);
    // Posted, so the click comes after the typed characters and the dialog does not close inside
    // the timer callback.
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  };
}

Answer PressOk() {
  return [](HWND dialog) { PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); };
}

Answer PostQuit() {
  return [](HWND) { PostQuitMessage(0); };
}

// ---- ModalScript ----

ModalScript::ModalScript() {
  activeScript = this;
  // The hook covers only the constructing thread, so the dialogs must open on that same thread.
  hook_ = SetWindowsHookExA(WH_CBT, OnCbt, nullptr, GetCurrentThreadId());
}

ModalScript::~ModalScript() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  activeScript = nullptr;
}

LRESULT CALLBACK ModalScript::OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && activeScript != nullptr) {
    const auto window = reinterpret_cast<HWND>(wParam);
    // Only owned dialogs: the prompt and the error box, never the main window.
    ModalScript& script = *activeScript;
    // A window can be activated many times but must use up only one answer. It is in waiting_
    // until its timer fires and in answered_ from then on.
    const bool known =
        std::find(script.answered_.begin(), script.answered_.end(), window) != script.answered_.end() ||
        std::find(script.waiting_.begin(), script.waiting_.end(), window) != script.waiting_.end();
    // "#32770" is the system's dialog class, which message boxes share.
    if (!known && ClassOf(window) == "#32770" && GetWindow(window, GW_OWNER) != nullptr) {
      script.waiting_.push_back(window);
      // Answer from the modal loop, once the window is fully shown.
      SetTimer(nullptr, 0, 0, OnTimer);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK ModalScript::OnTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  // Thread timers repeat until killed. Stopping it first also keeps it from firing again if the
  // answer runs messages.
  KillTimer(nullptr, timer);
  if (activeScript != nullptr) activeScript->AnswerWaiting();
}

void ModalScript::AnswerWaiting() {
  std::vector<HWND> windows;
  // An answer may cause another window to be activated, which appends to waiting_. Swapping keeps
  // this loop's vector unchanged meanwhile; a second timer that finds the list empty does nothing.
  windows.swap(waiting_);
  for (const HWND window : windows) {
    if (!IsWindow(window)) continue;
    answered_.push_back(window);
    // Recorded before the answer acts, so the entry shows the window as it opened. Unexpected
    // windows are recorded too, so indexes follow the order in which windows were handled.
    seen_.push_back(Observe(window));
    if (answers_.empty()) {
      ++unexpected_;
      PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
      continue;
    }
    // Taken off the queue before it runs, so a nested call gets the following answer and Pending
    // no longer counts this one.
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    answer(window);
  }
}

// ---- messages, drops, lists, texts ----

bool PumpMessages(HWND dialog) {
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));  // leave it for the caller
      return true;
    }
    // A message the dialog manager has handled must not be dispatched a second time.
    if (dialog != nullptr && IsDialogMessageA(dialog, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return false;
}

void MovePointer(POINT screen, HWND dialog) {
  SetCursorPos(screen.x, screen.y);
  // The pointer moves through the display server, and motion events from
  // earlier moves may still come in: wait until it stays there.
  int steady = 0;
  // Needs five matching rounds in a row, within about two seconds in all. If rounds 1 to 3 match
  // and round 4 does not, the count restarts and round 9 is the earliest success.
  for (int round = 0; round < 200; ++round) {
    Sleep(10);
    PumpMessages(dialog);
    POINT now{};
    GetCursorPos(&now);
    if (now.x != screen.x || now.y != screen.y) {
      steady = 0;
      SetCursorPos(screen.x, screen.y);
    } else if (++steady == 5) {
      return;
    }
  }
  ADD_FAILURE() << "the pointer did not reach " << screen.x << "," << screen.y;
}

void ClickAt(POINT screen, HWND dialog) {
  MovePointer(screen, dialog);
  // Absolute positions on the 0..65535 scale of the primary screen, so the
  // buttons go down and up exactly there.
  const LONG x = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  // Dividing by the size minus one puts the last pixel at 65535. On a screen 1080 high, y = 540
  // gives 540 * 65535 / 1079, rounded to 32798.
  const LONG y = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  INPUT clicks[3]{};
  const DWORD buttons[3] = {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
  for (int i = 0; i < 3; ++i) {
    clicks[i].type = INPUT_MOUSE;
    clicks[i].mi.dx = x;
    clicks[i].mi.dy = y;
    clicks[i].mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | buttons[i];
  }
  SendInput(3, clicks, sizeof(INPUT));
  // The clicks, too, come back through the display server.
  for (int round = 0; round < 20; ++round) {
    // Nothing signals that the clicks have arrived, so this pumps for a fixed time of about 200
    // ms.
    Sleep(10);
    PumpMessages(dialog);
  }
}

bool TakeQuitMessage() {
  MSG message{};
  // The filter admits only WM_QUIT, so other queued messages stay where they are.
  return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

HDROP MakeDrop(const std::vector<std::string>& paths) {
  std::size_t characters = 1;  // the list's closing zero
  // Each path takes its length plus a closing zero: "C:\a" and "C:\bc" need 1 + 5 + 6 = 12 bytes
  // after the header.
  for (const std::string& path : paths) characters += path.size() + 1;
  // GHND zeroes the block, so the list's closing zero is already in place and the loop below need
  // not write it.
  const HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + characters);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->fWide = FALSE;
  char* next = reinterpret_cast<char*>(files) + sizeof(DROPFILES);
  for (const std::string& path : paths) {
    std::memcpy(next, path.c_str(), path.size() + 1);
    next += path.size() + 1;
  }
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

std::string ItemText(HWND list, int row, int column) {
  char buffer[TextBufferSize] = {};
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = TextBufferSize;
  if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return {};
  // The control may point pszText at its own copy instead of filling ours.
  return item.pszText != nullptr ? std::string(item.pszText) : std::string();
}

std::vector<std::vector<std::string>> ListRows(HWND list, int columns) {
  std::vector<std::vector<std::string>> rows;
  const auto count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row) {
    std::vector<std::string>& cells = rows.emplace_back();
    for (int column = 0; column < columns; ++column) {
      cells.push_back(ItemText(list, row, column));
      // The other way of reading a cell gives the same text.
      char text[TextBufferSize] = {};
      // The row travels in wParam for this message, so iItem stays unset.
      LVITEMA item{};
      item.iSubItem = column;
      item.pszText = text;
      item.cchTextMax = TextBufferSize;
      SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
      EXPECT_EQ(std::string(item.pszText != nullptr ? item.pszText : ""), cells.back())
          << "row " << row << ", column " << column;
    }
  }
  return rows;
}

std::string WindowText(HWND window) {
  // Longer text is cut to 1023 bytes. The zeroed buffer makes a missing control read as an empty
  // string.
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

namespace {

std::string Convert(std::string_view text, UINT from, UINT to) {
  // The conversion functions treat a length of zero as an error, so empty text returns early.
  if (text.empty()) return {};
  // Goes through UTF-16, and each step first asks for the size, then converts. A three-byte UTF-8
  // kana becomes one UTF-16 unit and then two bytes in code page 932. Lengths are explicit, so no
  // closing zero is counted.
  const int wide = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring middle(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), middle.data(), wide);
  const int narrow = WideCharToMultiByte(to, 0, middle.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(to, 0, middle.data(), wide, result.data(), narrow, nullptr, nullptr);
  return result;
}

}  // namespace

std::string Cp932(std::string_view utf8) { return Convert(utf8, CP_UTF8, 932); }
std::string Utf8(std::string_view cp932) { return Convert(cp932, 932, CP_UTF8); }
std::string AnsiRoundTrip(std::string_view ansi) { return Convert(ansi, CP_ACP, CP_ACP); }

// ---- MainWindowTest ----

void MainWindowTest::SetUp() {
  ResetViewerState();
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_LISTVIEW_CLASSES;
  // The list view class must be registered before a dialog containing list views is created.
  InitCommonControlsEx(&controls);
  window_ = CreateDialogParamA(GetModuleHandleA(nullptr), "IDD_DIALOG", nullptr, MainDialogProc, 0);
  ASSERT_NE(window_, nullptr);
  SetForegroundWindow(window_);
  PumpMessages(window_);
}

void MainWindowTest::TearDown() {
  CloseCurrentDocument();
  // Google Test runs TearDown even after a fatal failure in SetUp, so the window may be null here.
  if (window_ != nullptr) DestroyWindow(window_);
  PumpMessages();
  // PumpMessages leaves a quit message queued. It is taken here, or the next test's first pump
  // would stop at it.
  TakeQuitMessage();
  EXPECT_EQ(script_.Pending(), 0u) << "a modal window that the test expected never opened";
  EXPECT_EQ(script_.Unexpected(), 0) << "a modal window opened that the test did not expect";
}

void MainWindowTest::Drop(const std::vector<std::string>& paths) {
  // SendMessageA returns only when the drop is handled, including any modal windows it opens, so
  // Expect must be called before Drop.
  SendMessageA(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
  PumpMessages(window_);
}

std::vector<std::string> MainWindowTest::SectionRows() const {
  std::vector<std::string> names;
  for (auto& row : ListRows(Control(IDC_SECTION_LIST), 1)) names.push_back(row[0]);
  return names;
}

std::vector<std::vector<std::string>> MainWindowTest::EntryRows() const {
  return ListRows(Control(IDC_ENTRY_LIST), 2);
}

POINT MainWindowTest::SectionRowCenter(int row) const {
  const HWND list = Control(IDC_SECTION_LIST);
  RECT label{};
  // The message reads from left which part of the row is wanted, then overwrites the whole
  // rectangle with the result. A label spanning 4 to 104 and 20 to 38 gives the centre (54, 29),
  // still in the list's client coordinates.
  label.left = LVIR_LABEL;
  SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
  POINT center{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  ClientToScreen(list, &center);
  return center;
}

void MainWindowTest::ClickSectionRow(int row) { ClickAt(SectionRowCenter(row), window_); }

}  // namespace qorv::viewer::test
