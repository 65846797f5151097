// qorv_viewer_probe: reads the state of a running QORV Viewer from outside
// its process, for the end-to-end test. It only reads (and, for "repaint",
// asks for a redraw); it never clicks, types or drops.
//
//   qorv_viewer_probe wait TITLE TIMEOUT_MS
//       exit 0 once a visible top-level window captioned TITLE exists
//   qorv_viewer_probe gone TITLE TIMEOUT_MS
//       exit 0 once no visible top-level window captioned TITLE exists
//   qorv_viewer_probe rect TITLE [CONTROL_ID]
//       prints "window L T R B" and, with an id, "control ID L T R B"
//       (screen coordinates, right and bottom exclusive)
//   qorv_viewer_probe focus TITLE
//       prints "focus ID" for the control of that window that has the
//       keyboard focus, "focus window" for the window itself, else "focus none"
//   qorv_viewer_probe repaint TITLE TIMEOUT_MS
//       paints the caption active, redraws the window and waits until
//       nothing of it is left to paint
//   qorv_viewer_probe dump [TITLE]
//       prints what the main window (default "QORV Viewer") shows
//
// Titles are given in UTF-8. The dump is UTF-8, converted from the ANSI code
// page, one item per line, fields separated by a tab:
//   codepage  <the ANSI code page of this session>
//   path      <IDC_FILE_PATH>
//   pass      <IDC_PASS_SHOWN>
//   section-name <IDC_SECTION_NAME>
//   column    <title>              one line per entry list column
//   section   <name>               one line per section list row, in order
//   entry     <key> <value>        one line per entry list row, in order
// Inside a field, backslash, tab, CR, LF and other control characters are
// written as \\, \t, \r, \n and \xNN.
//
// Exit codes: 0 done, 1 not found or timed out, 2 bad usage, 3 the window
// did not answer. List-view texts are read through a buffer allocated in
// the viewer's process, so probe and viewer must have the same bitness.
#include <windows.h>
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "resource.h"

namespace {

constexpr int ExitDone = 0;
constexpr int ExitNotFound = 1;
constexpr int ExitUsage = 2;
constexpr int ExitNoAnswer = 3;

constexpr int TextSize = 4096;      // more than any text the viewer shows
constexpr UINT AnswerTimeoutMs = 10000;
constexpr DWORD PollIntervalMs = 50;

const wchar_t* const MainWindowTitle = L"QORV Viewer";

// ---- text conversion ------------------------------------------------------

std::wstring WideFrom(const std::string& bytes, UINT codePage) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8From(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string Utf8FromAnsi(const std::string& ansi) { return Utf8From(WideFrom(ansi, CP_ACP)); }

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (character == '\\') {
      out += "\\\\";
    } else if (character == '\t') {
      out += "\\t";
    } else if (character == '\r') {
      out += "\\r";
    } else if (character == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8] = {};
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += character;
    }
  }
  return out;
}

void PrintLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += i == 0 ? fields[i] : Escaped(fields[i]);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// ---- finding windows ------------------------------------------------------

struct TitleSearch {
  std::wstring title;
  HWND found = nullptr;
};

std::wstring CaptionOf(HWND window) {
  wchar_t caption[TextSize] = {};
  GetWindowTextW(window, caption, TextSize);
  return caption;
}

BOOL CALLBACK MatchVisibleTitle(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<TitleSearch*>(context);
  if (!IsWindowVisible(window) || CaptionOf(window) != search.title) return TRUE;
  search.found = window;
  return FALSE;
}

HWND FindTopLevel(const std::wstring& title) {
  TitleSearch search{};
  search.title = title;
  EnumWindows(MatchVisibleTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Polls until the window is there (wanted) or gone (!wanted).
bool WaitForPresence(const std::wstring& title, bool wanted, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if ((FindTopLevel(title) != nullptr) == wanted) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(PollIntervalMs);
  }
}

// ---- talking to the other process ------------------------------------------

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, AnswerTimeoutMs,
                          &answer) == 0) {
    return false;
  }
  result = static_cast<LRESULT>(answer);
  return true;
}

// WM_GETTEXT crosses processes; the system copies the text back.
bool ControlText(HWND control, std::string& text) {
  char buffer[TextSize] = {};
  LRESULT length = 0;
  if (!Send(control, WM_GETTEXT, TextSize, reinterpret_cast<LPARAM>(buffer), length)) return false;
  text.assign(buffer);
  return true;
}

// A block of memory inside the viewer's process: list-view messages carry
// pointers that only mean something there.
class RemoteBlock {
 public:
  RemoteBlock(HWND window, SIZE_T size) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                               PROCESS_QUERY_INFORMATION,
                           FALSE, processId);
    if (process_ != nullptr) {
      base_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
  }
  ~RemoteBlock() {
    if (base_ != nullptr) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
    if (process_ != nullptr) CloseHandle(process_);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;

  bool Usable() const { return base_ != nullptr && SameBitness(); }
  char* At(SIZE_T offset) const { return static_cast<char*>(base_) + offset; }

  bool Write(SIZE_T offset, const void* data, SIZE_T size) const {
    SIZE_T written = 0;
    return WriteProcessMemory(process_, At(offset), data, size, &written) && written == size;
  }
  bool Read(SIZE_T offset, void* data, SIZE_T size) const {
    SIZE_T read = 0;
    return ReadProcessMemory(process_, At(offset), data, size, &read) && read == size;
  }

 private:
  // The structures written there are laid out for this program's bitness.
  bool SameBitness() const {
    BOOL remote = FALSE;
    BOOL local = FALSE;
    return IsWow64Process(process_, &remote) && IsWow64Process(GetCurrentProcess(), &local) &&
           remote == local;
  }

  HANDLE process_ = nullptr;
  void* base_ = nullptr;
};

// The remote block's layout: the structure first, the text buffer after it.
constexpr SIZE_T RemoteTextOffset = 256;
constexpr SIZE_T RemoteBlockSize = RemoteTextOffset + TextSize;
static_assert(sizeof(LVITEMA) <= RemoteTextOffset && sizeof(LVCOLUMNA) <= RemoteTextOffset);

bool ReadRemoteText(const RemoteBlock& block, std::string& text) {
  std::vector<char> buffer(TextSize + 1, '\0');
  if (!block.Read(RemoteTextOffset, buffer.data(), TextSize)) return false;
  text.assign(buffer.data());
  return true;
}

bool ItemText(HWND list, const RemoteBlock& block, int row, int column, std::string& text) {
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = block.At(RemoteTextOffset);
  item.cchTextMax = TextSize;
  const char none = '\0';
  LRESULT length = 0;
  return block.Write(RemoteTextOffset, &none, 1) && block.Write(0, &item, sizeof item) &&
         Send(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(block.At(0)),
              length) &&
         ReadRemoteText(block, text);
}

bool ColumnTitle(HWND list, const RemoteBlock& block, int column, std::string& text) {
  LVCOLUMNA header{};
  header.mask = LVCF_TEXT;
  header.pszText = block.At(RemoteTextOffset);
  header.cchTextMax = TextSize;
  const char none = '\0';
  LRESULT found = 0;
  return block.Write(RemoteTextOffset, &none, 1) && block.Write(0, &header, sizeof header) &&
         Send(list, LVM_GETCOLUMNA, static_cast<WPARAM>(column),
              reinterpret_cast<LPARAM>(block.At(0)), found) &&
         found != 0 && ReadRemoteText(block, text);
}

bool CountOf(HWND window, UINT message, int& count) {
  LRESULT result = 0;
  if (!Send(window, message, 0, 0, result)) return false;
  count = static_cast<int>(result);
  return true;
}

int ColumnCount(HWND list) {
  LRESULT header = 0;
  int count = 0;
  if (!Send(list, LVM_GETHEADER, 0, 0, header) || header == 0) return 1;  // list mode
  if (!CountOf(reinterpret_cast<HWND>(header), HDM_GETITEMCOUNT, count) || count < 1) return 1;
  return count;
}

// ---- the dump -------------------------------------------------------------

bool DumpControlText(HWND window, int identifier, const char* label) {
  std::string text;
  if (!ControlText(GetDlgItem(window, identifier), text)) return false;
  PrintLine({label, Utf8FromAnsi(text)});
  return true;
}

bool DumpColumns(HWND list, const RemoteBlock& block) {
  const int columns = ColumnCount(list);
  for (int column = 0; column < columns; ++column) {
    std::string title;
    if (!ColumnTitle(list, block, column, title)) return false;
    PrintLine({"column", Utf8FromAnsi(title)});
  }
  return true;
}

bool DumpRows(HWND list, const RemoteBlock& block, const char* label, int columns) {
  int rows = 0;
  if (!CountOf(list, LVM_GETITEMCOUNT, rows)) return false;
  for (int row = 0; row < rows; ++row) {
    std::vector<std::string> fields{label};
    for (int column = 0; column < columns; ++column) {
      std::string text;
      if (!ItemText(list, block, row, column, text)) return false;
      fields.push_back(Utf8FromAnsi(text));
    }
    PrintLine(fields);
  }
  return true;
}

int Dump(const std::wstring& title) {
  const HWND window = FindTopLevel(title);
  if (window == nullptr) {
    std::fprintf(stderr, "qorv_viewer_probe: no window \"%s\"\n", Utf8From(title).c_str());
    return ExitNotFound;
  }
  const RemoteBlock block(window, RemoteBlockSize);
  if (!block.Usable()) {
    std::fprintf(stderr, "qorv_viewer_probe: cannot use the viewer's memory (bitness?)\n");
    return ExitNoAnswer;
  }
  const HWND entries = GetDlgItem(window, IDC_ENTRY_LIST);
  PrintLine({"codepage", std::to_string(GetACP())});
  const bool answered = DumpControlText(window, IDC_FILE_PATH, "path") &&
                        DumpControlText(window, IDC_PASS_SHOWN, "pass") &&
                        DumpControlText(window, IDC_SECTION_NAME, "section-name") &&
                        DumpColumns(entries, block) &&
                        DumpRows(GetDlgItem(window, IDC_SECTION_LIST), block, "section", 1) &&
                        DumpRows(entries, block, "entry", ColumnCount(entries));
  if (!answered) {
    std::fprintf(stderr, "qorv_viewer_probe: the window did not answer\n");
    return ExitNoAnswer;
  }
  return ExitDone;
}

// ---- the other commands ---------------------------------------------------

void PrintRect(const std::string& label, const RECT& rect) {
  std::printf("%s %ld %ld %ld %ld\n", label.c_str(), static_cast<long>(rect.left),
              static_cast<long>(rect.top), static_cast<long>(rect.right),
              static_cast<long>(rect.bottom));
}

int Rect(const std::wstring& title, const wchar_t* controlId) {
  const HWND window = FindTopLevel(title);
  if (window == nullptr) return ExitNotFound;
  RECT frame{};
  GetWindowRect(window, &frame);
  PrintRect("window", frame);
  if (controlId == nullptr) return ExitDone;
  const int identifier = _wtoi(controlId);
  const HWND control = GetDlgItem(window, identifier);
  if (control == nullptr) return ExitNotFound;
  RECT area{};
  GetWindowRect(control, &area);
  PrintRect("control " + std::to_string(identifier), area);
  return ExitDone;
}

int Focus(const std::wstring& title) {
  const HWND window = FindTopLevel(title);
  if (window == nullptr) return ExitNotFound;
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  const HWND focus = GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread)
                         ? thread.hwndFocus
                         : nullptr;
  if (focus != nullptr && IsChild(window, focus)) {
    std::printf("focus %d\n", GetDlgCtrlID(focus));
  } else {
    std::printf(focus == window ? "focus window\n" : "focus none\n");
  }
  return ExitDone;
}

BOOL CALLBACK FindUnpainted(HWND child, LPARAM context) {
  if (!IsWindowVisible(child) || !GetUpdateRect(child, nullptr, FALSE)) return TRUE;
  *reinterpret_cast<bool*>(context) = true;
  return FALSE;
}

bool FullyPainted(HWND window) {
  bool unpainted = GetUpdateRect(window, nullptr, FALSE) != FALSE;
  if (!unpainted) EnumChildWindows(window, FindUnpainted, reinterpret_cast<LPARAM>(&unpainted));
  return !unpainted;
}

// The window's thread paints when its queue runs dry, so a round trip
// through the queue lets it get there.
int Repaint(const std::wstring& title, DWORD timeoutMs) {
  const HWND window = FindTopLevel(title);
  if (window == nullptr) return ExitNotFound;
  LRESULT ignored = 0;
  if (!Send(window, WM_NCACTIVATE, TRUE, 0, ignored)) return ExitNoAnswer;
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (!Send(window, WM_NULL, 0, 0, ignored)) return ExitNoAnswer;
    if (FullyPainted(window)) return ExitDone;
    if (GetTickCount64() >= deadline) return ExitNotFound;
    Sleep(PollIntervalMs);
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: qorv_viewer_probe wait|gone TITLE TIMEOUT_MS\n"
               "       qorv_viewer_probe rect TITLE [CONTROL_ID]\n"
               "       qorv_viewer_probe focus TITLE\n"
               "       qorv_viewer_probe repaint TITLE TIMEOUT_MS\n"
               "       qorv_viewer_probe dump [TITLE]\n");
  return ExitUsage;
}

DWORD Milliseconds(const wchar_t* text) { return static_cast<DWORD>(wcstoul(text, nullptr, 10)); }

int Run(const std::vector<std::wstring>& args) {
  if (args.size() < 2) return Usage();
  const std::wstring& command = args[1];
  const std::size_t count = args.size();
  if ((command == L"wait" || command == L"gone") && count == 4) {
    const bool found = WaitForPresence(args[2], command == L"wait", Milliseconds(args[3].c_str()));
    return found ? ExitDone : ExitNotFound;
  }
  if (command == L"rect" && (count == 3 || count == 4)) {
    return Rect(args[2], count == 4 ? args[3].c_str() : nullptr);
  }
  if (command == L"focus" && count == 3) return Focus(args[2]);
  if (command == L"repaint" && count == 4) return Repaint(args[2], Milliseconds(args[3].c_str()));
  if (command == L"dump" && count <= 3) return Dump(count == 3 ? args[2] : MainWindowTitle);
  return Usage();
}

// The wide command line keeps the titles' characters whatever the ANSI
// code page is.
std::vector<std::wstring> WideArguments() {
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> args;
  for (int i = 0; list != nullptr && i < count; ++i) args.emplace_back(list[i]);
  LocalFree(list);
  return args;
}

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 and LF as written
  const int code = Run(WideArguments());
  std::fflush(stdout);
  return code;
}
