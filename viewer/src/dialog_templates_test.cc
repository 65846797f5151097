// The two dialog templates, field by field, as the resource compiler wrote
// them into the built program: the dialog's form, styles, rectangle, font and
// caption, and every control in order. The expected values are the layout
// tables of the two windows; a style is what the table lists, with what the
// compiler adds by itself to a CONTROL (WS_CHILD | WS_VISIBLE).
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resource.h"

namespace qorv::viewer::test {
namespace {

struct Rect {
  int x, y, cx, cy;
  bool operator==(const Rect&) const = default;
};

struct ControlFields {
  int id;
  std::wstring className;
  std::wstring text;
  DWORD style;
  DWORD exStyle;
  Rect rect;
};

struct DialogFields {
  bool extended = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  Rect rect{};
  std::wstring menu;
  std::wstring className;
  std::wstring caption;
  int fontSize = 0;
  std::wstring fontFace;
  std::vector<ControlFields> controls;
};

// Reads a template through its size: every read checks what is left, and a
// template that ends early is a failure, never a read past the resource.
class TemplateCursor {
 public:
  TemplateCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool ok() const { return ok_; }

  std::uint16_t Word() {
    if (!ok_ || size_ - at_ < 2) return Fail<std::uint16_t>();  // a whole WORD left
    std::uint16_t value;
    std::memcpy(&value, data_ + at_, 2);
    at_ += 2;
    return value;
  }
  std::uint32_t Dword() {
    const std::uint32_t low = Word();
    return low | (std::uint32_t{Word()} << 16);
  }
  std::int16_t Short() { return static_cast<std::int16_t>(Word()); }

  // A zero-terminated UTF-16 string.
  std::wstring String() {
    std::wstring text;
    for (std::uint16_t unit = Word(); ok_ && unit != 0; unit = Word()) {
      text += static_cast<wchar_t>(unit);
    }
    return text;
  }
  // A string or an ordinal (0xFFFF and a WORD); ordinals of the predefined
  // classes read as their names, others as "#N".
  std::wstring StringOrOrdinal() {
    if (!ok_ || size_ - at_ < 2) return Fail<std::wstring>();  // the first WORD
    std::uint16_t first;
    std::memcpy(&first, data_ + at_, 2);
    if (first != 0xFFFF) return String();
    Word();
    const std::uint16_t ordinal = Word();
    switch (ordinal) {
      case 0x0080: return L"Button";
      case 0x0081: return L"Edit";
      case 0x0082: return L"Static";
      case 0x0083: return L"ListBox";
      case 0x0084: return L"ScrollBar";
      case 0x0085: return L"ComboBox";
      default: return L"#" + std::to_wstring(ordinal);
    }
  }
  void AlignToDword() {
    const std::size_t padding = (4 - at_ % 4) % 4;
    if (!ok_ || size_ - at_ < padding) {  // the padding itself must be there
      // The last control may end without padding.
      at_ = size_;
      return;
    }
    at_ += padding;
  }
  void Skip(std::size_t n) {
    if (!ok_ || size_ - at_ < n) {  // creation data within the resource
      ok_ = false;
      return;
    }
    at_ += n;
  }

 private:
  template <typename T>
  T Fail() {
    ok_ = false;
    return T{};
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::optional<DialogFields> ReadTemplate(HMODULE module, const char* name) {
  const HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(5));  // RT_DIALOG
  if (found == nullptr) return std::nullopt;
  const HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
  const DWORD size = SizeofResource(module, found);
  if (data == nullptr || size == 0) return std::nullopt;

  TemplateCursor cursor(data, size);
  DialogFields dialog;
  // An extended template starts with version 1 and the signature 0xFFFF.
  if (size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF) {
    dialog.extended = true;
    return dialog;
  }
  dialog.style = cursor.Dword();
  dialog.exStyle = cursor.Dword();
  const int count = cursor.Word();
  dialog.rect.x = cursor.Short();
  dialog.rect.y = cursor.Short();
  dialog.rect.cx = cursor.Short();
  dialog.rect.cy = cursor.Short();
  dialog.menu = cursor.StringOrOrdinal();
  dialog.className = cursor.StringOrOrdinal();
  dialog.caption = cursor.String();
  if (dialog.style & DS_SETFONT) {
    dialog.fontSize = cursor.Word();
    dialog.fontFace = cursor.String();
  }
  for (int i = 0; i < count && cursor.ok(); ++i) {
    cursor.AlignToDword();
    ControlFields control{};
    control.style = cursor.Dword();
    control.exStyle = cursor.Dword();
    control.rect.x = cursor.Short();
    control.rect.y = cursor.Short();
    control.rect.cx = cursor.Short();
    control.rect.cy = cursor.Short();
    control.id = cursor.Word();
    control.className = cursor.StringOrOrdinal();
    control.text = cursor.StringOrOrdinal();
    cursor.Skip(cursor.Word());  // creation data, none expected
    if (cursor.ok()) dialog.controls.push_back(control);
  }
  if (!cursor.ok()) return std::nullopt;
  return dialog;
}

// The layout tables. Every control is a CONTROL statement, to which the
// compiler adds WS_CHILD | WS_VISIBLE; the tables list those too.
constexpr DWORD DialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK;
constexpr DWORD DialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
constexpr DWORD Child = WS_CHILD | WS_VISIBLE;

struct ExpectedDialog {
  const char* templateName;
  Rect rect;
  std::wstring caption;
  std::vector<ControlFields> controls;
};

std::vector<ExpectedDialog> Tables() {
  return {
      {"IDD_DIALOG",
       {0, 0, 252, 278},
       L"QORV Viewer",
       {
           {1, L"SysListView32", L"", Child | WS_TABSTOP | LVS_REPORT,
            WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, {93, 64, 146, 197}},
           {2, L"SysListView32", L"", Child | LVS_LIST, WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY,
            {19, 79, 52, 149}},
           {3, L"Button", L"Section", Child | BS_GROUPBOX, WS_EX_NOPARENTNOTIFY,
            {10, 65, 70, 174}},
           {4, L"Button", L"Key && Value", Child | BS_GROUPBOX, WS_EX_NOPARENTNOTIFY,
            {85, 35, 162, 236}},
           {5, L"Button", L"File", Child | BS_GROUPBOX, WS_EX_NOPARENTNOTIFY, {10, 6, 236, 24}},
           {6, L"Static", L"", Child | WS_GROUP | SS_LEFT, WS_EX_NOPARENTNOTIFY,
            {15, 15, 227, 8}},
           {7, L"Button", L"Pass", Child | BS_GROUPBOX, WS_EX_NOPARENTNOTIFY, {10, 35, 70, 24}},
           {8, L"Static", L"", Child | WS_GROUP | SS_LEFT, WS_EX_NOPARENTNOTIFY,
            {15, 45, 61, 8}},
           {9, L"Edit", L"", Child | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY,
            WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, {93, 48, 74, 10}},
       }},
      {"IDD_INPUTBOX",
       {0, 0, 184, 64},
       L"Pass\u5165\u529B",  // Pass入力
       {
           {3, L"Edit", L"", Child | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | ES_PASSWORD,
            WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, {10, 26, 163, 14}},
           // このファイルは暗号化されています。Passを入れてください。
           {2, L"Static",
            L"\u3053\u306E\u30D5\u30A1\u30A4\u30EB\u306F\u6697\u53F7\u5316\u3055\u308C\u3066"
            L"\u3044\u307E\u3059\u3002Pass\u3092\u5165\u308C\u3066\u304F\u3060\u3055\u3044"
            L"\u3002",
            Child | WS_GROUP | SS_LEFT, WS_EX_NOPARENTNOTIFY, {10, 7, 163, 15}},
           {1, L"Button", L"OK", Child | WS_TABSTOP | BS_PUSHBUTTON, 0, {128, 46, 50, 14}},
       }},
  };
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
      out += escaped;
    }
  }
  return out;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
  return text;
}

void ExpectTemplateMatchesItsTable(HMODULE module, const ExpectedDialog& table) {
  SCOPED_TRACE(table.templateName);
  const std::optional<DialogFields> read = ReadTemplate(module, table.templateName);
  ASSERT_TRUE(read.has_value()) << "missing or cut short";
  const DialogFields& dialog = *read;
  ASSERT_FALSE(dialog.extended) << "an extended template; the table asks for a classic one";
  EXPECT_EQ(Hex(dialog.style), Hex(DialogStyle));
  EXPECT_EQ(Hex(dialog.exStyle), Hex(DialogExStyle));
  EXPECT_EQ(dialog.rect, table.rect);
  EXPECT_EQ(dialog.menu, L"") << "no menu";
  EXPECT_EQ(dialog.className, L"") << "the standard dialog class";
  EXPECT_EQ(Narrow(dialog.caption), Narrow(table.caption));
  EXPECT_EQ(dialog.fontSize, 12);
  EXPECT_EQ(dialog.fontFace, L"MS UI Gothic");

  ASSERT_EQ(dialog.controls.size(), table.controls.size());
  for (std::size_t i = 0; i < table.controls.size(); ++i) {
    const ControlFields& got = dialog.controls[i];
    const ControlFields& want = table.controls[i];
    SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(want.id));
    EXPECT_EQ(got.id, want.id);
    // Class names are case-insensitive: windres writes them as upper-case
    // strings where rc writes the predefined ones as ordinals.
    EXPECT_EQ(Upper(Narrow(got.className)), Upper(Narrow(want.className)));
    EXPECT_EQ(Narrow(got.text), Narrow(want.text));
    EXPECT_EQ(Hex(got.style), Hex(want.style));
    EXPECT_EQ(Hex(got.exStyle), Hex(want.exStyle));
    EXPECT_EQ(got.rect, want.rect);
  }
}

// In the test program itself, which is built with the same resource script,
// and in the program users get, read as data.
TEST(DialogTemplates, BothTemplatesMatchTheirTablesFieldByField) {
  const HMODULE self = GetModuleHandleA(nullptr);
  const HMODULE program = LoadLibraryExA(QORV_VIEWER_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr) << "cannot load " << QORV_VIEWER_PROGRAM;
  for (const ExpectedDialog& table : Tables()) {
    {
      SCOPED_TRACE("in the test program");
      ExpectTemplateMatchesItsTable(self, table);
    }
    {
      SCOPED_TRACE("in " QORV_VIEWER_PROGRAM);
      ExpectTemplateMatchesItsTable(program, table);
    }
  }
  FreeLibrary(program);
}

}  // namespace
}  // namespace qorv::viewer::test
