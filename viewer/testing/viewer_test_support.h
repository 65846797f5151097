// Drives the viewer's real dialogs from inside a test process: a modeless
// main window made from the real template, real drop handles, and answers to
// the modal windows (pass prompt, error box) that a drop opens, given from a
// CBT hook and a thread timer while their modal loops run.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "qorv/codec.h"

namespace qorv::viewer::test {

// A scratch folder under the Windows temporary folder, removed with the
// files written into it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Writes bytes to a file of that name (ANSI bytes) and returns its path.
  std::string Write(const std::string& name, const ByteBuffer& bytes);
  // Makes a folder inside, removed with the rest.
  std::string MakeFolder(const std::string& name);
  // A path in the folder that does not exist.
  std::string Missing(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// What a test saw of a modal window while it was open.
struct SeenDialog {
  HWND window = nullptr;
  HWND owner = nullptr;
  bool ownerEnabled = true;
  std::string caption;
  std::string message;      // the prompt's text, or the message box's text
  std::string fieldText;    // the pass field's text when the prompt opened
  bool fieldFocused = false;
  LONG_PTR fieldStyle = 0;
  WPARAM passwordCharacter = 0;
  LRESULT fieldLimit = 0;
  std::vector<std::string> buttons;  // texts of the push buttons
  bool warningIcon = false;
  POINT topLeft{};          // window's top-left corner, screen coordinates
};

// Answers one modal window; called inside its modal loop.
using Answer = std::function<void(HWND dialog)>;

// Types text into the pass field as key characters, then presses Enter.
Answer TypeThenEnter(std::wstring_view text);
// Types text, then presses Escape.
Answer TypeThenEscape(std::wstring_view text);
// Types text, then chooses Close (the close box and the system menu's Close).
Answer TypeThenClose(std::wstring_view text);
// Types text, then clicks OK.
Answer TypeThenClickOk(std::wstring_view text);
// Presses the OK button of a message box.
Answer PressOk();
// Posts the quit message while the window is open.
Answer PostQuit();

// Answers modal windows of this thread in order. Each window activated while
// an answer is queued gets the next one; a window nobody expected is recorded
// and cancelled so that no test hangs. Only one exists at a time.
class ModalScript {
 public:
  ModalScript();
  ~ModalScript();
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;

  void Expect(Answer answer) { answers_.push_back(std::move(answer)); }
  const std::vector<SeenDialog>& Seen() const { return seen_; }
  int Unexpected() const { return unexpected_; }
  std::size_t Pending() const { return answers_.size(); }

 private:
  static LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam);
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  void AnswerWaiting();

  HHOOK hook_ = nullptr;
  std::deque<Answer> answers_;
  std::vector<HWND> waiting_;
  std::vector<HWND> answered_;
  std::vector<SeenDialog> seen_;
  int unexpected_ = 0;
};

// Hands queued messages to their windows, through the dialog manager of
// dialog when one is given, until the queue is empty. Leaves the quit
// message in the queue and returns true when it is there.
bool PumpMessages(HWND dialog = nullptr);

// Puts the mouse pointer at a screen position and waits until it is there.
void MovePointer(POINT screen, HWND dialog);
// Moves the pointer there and clicks the left button, as a user does.
void ClickAt(POINT screen, HWND dialog);

// Takes the quit message from the queue, if it is there.
bool TakeQuitMessage();

// A drop handle as the shell makes one, for ANSI paths.
HDROP MakeDrop(const std::vector<std::string>& paths);

// One cell of a list view read with LVM_GETITEMA, through item.pszText: the
// control may point it at its own storage rather than fill the buffer given.
std::string ItemText(HWND list, int row, int column);
// The rows of a list view: each row's item text, then its subitem texts,
// each read as ItemText does and checked against LVM_GETITEMTEXTA.
std::vector<std::vector<std::string>> ListRows(HWND list, int columns);

// A window's text, read through the ANSI interface.
std::string WindowText(HWND window);

// UTF-8 to code page 932 and back, for readable expectations.
std::string Cp932(std::string_view utf8);
std::string Utf8(std::string_view cp932);
// Bytes of the ANSI code page as they come back from a control that keeps
// its texts in UTF-16: sequences that do not map are replaced.
std::string AnsiRoundTrip(std::string_view ansi);

// A modeless main window made from the real template and dialog procedure,
// shown at its template position. Each test starts with a fresh viewer
// state and closes what it opened.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Drops the files onto the window and waits until the drop is handled.
  void Drop(const std::vector<std::string>& paths);
  void Drop(const std::string& path) { Drop(std::vector<std::string>{path}); }

  HWND Control(int identifier) const { return GetDlgItem(window_, identifier); }
  std::string ControlText(int identifier) const { return WindowText(Control(identifier)); }
  std::vector<std::string> SectionRows() const;
  std::vector<std::vector<std::string>> EntryRows() const;
  // The middle of a section row's label, in screen coordinates.
  POINT SectionRowCenter(int row) const;
  // Clicks the section list's row with the pointer really over it.
  void ClickSectionRow(int row);

  HWND window_ = nullptr;
  TempFolder folder_;
  ModalScript script_;
};

}  // namespace qorv::viewer::test
