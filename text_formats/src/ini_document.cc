/*
 * Writes a document as INI lines and reads such lines back, without losing a byte of any name or
 * text. Names and texts are code page 932 bytes inside the document and UTF-8 in the file; what
 * does not survive that conversion is written as \xNN in double quotes. The writer appends header,
 * sections and entries to one string. The reader goes line by line, hands sections and entries to
 * a DocumentAssembler in file order, and stops at the first error, which it reports with its place
 * in the whole text.
 */
#include "qorv/text/ini_document.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "qorv/text/code_page.h"
#include "qorv/text/exact_text.h"
#include "qorv/text/terminal_text.h"
#include "text_cursor.h"

namespace qorv::text {

namespace {

// Starts with ';', so the reader skips it like any other comment.
constexpr std::string_view HeaderComment =
    "; QORV document. Texts in double quotes with escapes \\\\ \\\" \\n \\r \\t \\xNN; "
    "reals with a point or exponent, inf, -inf, nan or nan:BITS.\n";

// Bytes that a bare name may not hold: they mean something in a line.
constexpr std::string_view ReservedInNames = "[]=;#\"\\";

bool IsControl(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the "< 0x20" test without
  // this cast.
  const auto byte = static_cast<std::uint8_t>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// --- Writing ---

// What one scan finds in a name or text: whether it is printable ASCII (its
// own UTF-8, which needs no \xNN), and whether it holds a byte of
// ReservedInNames. Most names and texts are written from this alone.
struct PrintableScan {
  bool printable = true;
  bool reserved = false;
};

PrintableScan ScanPrintable(std::string_view bytes) {
  // The table is built at compile time and indexed by the byte, so that the scan makes one lookup
  // per byte instead of searching ReservedInNames.
  static constexpr auto Reserved = [] {
    std::array<bool, 256> table{};
    for (const char c : ReservedInNames) table[static_cast<std::uint8_t>(c)] = true;
    return table;
  }();
  PrintableScan scan;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    scan.printable &= byte >= 0x20 && byte <= 0x7E;
    scan.reserved |= Reserved[byte];
  }
  return scan;
}

// Appends the bytes in double quotes, with escapes where UTF-8 cannot say
// them.
void AppendQuoted(std::string& out, std::string_view bytes, PrintableScan scan) {
  // scan must come from the same bytes, since it alone picks the path. Reserved bytes such as '['
  // or ';' send a text to the second path but are written there unchanged; between quotes they
  // mean nothing.
  out += '"';
  if (scan.printable && !scan.reserved) {  // nothing to escape
    out += bytes;
    out += '"';
    return;
  }
  if (scan.printable) {  // its own UTF-8: only \\ and \" to escape
    // run is the start of what is not yet written. For a"b the quote at 1 writes a, then \", and
    // sets run to 2; the append after the loop writes b.
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '\\' && bytes[i] != '"') continue;
      out.append(bytes, run, i - run);
      out += '\\';
      out += bytes[i];
      run = i + 1;
    }
    out.append(bytes, run);
    out += '"';
    return;
  }
  Cp932Characters characters(bytes);
  Cp932Character character;
  // Goes by whole characters, because the second byte of a code page 932 pair can be 0x5C, the
  // same as a backslash, and must not be escaped by itself.
  while (characters.Next(character)) {
    if (character.bytes.size() == 1) {
      // Each continue here goes on with the next character of the while loop, past the code below
      // the switch.
      switch (character.bytes.front()) {
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
      }
    }
    // A character that would come back as other bytes is written byte by byte: "ok" and a lone
    // 0x93 give "ok\x93".
    if (!IsControl(character.bytes.front()) && ConvertsBack(character)) {
      out += *character.utf8;
      continue;
    }
    for (const char byte : character.bytes) AppendByteEscape(out, static_cast<std::uint8_t>(byte));
  }
  out += '"';
}

bool IsBareName(std::string_view utf8) {
  // The reader strips blanks around a bare name, so one that starts or ends with a blank would
  // come back shorter. An empty name would be refused as missing.
  return !utf8.empty() && !IsBlank(utf8.front()) && !IsBlank(utf8.back()) &&
         utf8.find_first_of(ReservedInNames) == std::string_view::npos &&
         std::none_of(utf8.begin(), utf8.end(), IsControl);
}

// Appends the name bare when that is safe, otherwise quoted.
void AppendNameText(std::string& out, std::string_view bytes) {
  const PrintableScan scan = ScanPrintable(bytes);
  if (scan.printable) {  // its own UTF-8, exact, without a tab
    // Space is the one blank that can occur here, as a tab is not printable. Spaces inside, as in
    // "plain name", may stay bare.
    if (!scan.reserved && !bytes.empty() && bytes.front() != ' ' && bytes.back() != ' ') {
      out += bytes;
    } else {
      AppendQuoted(out, bytes, scan);
    }
    return;
  }
  // The bare form is tested on the UTF-8 that would go into the file, not on the code page bytes,
  // where the second byte of a pair may look like a reserved character.
  const std::optional<std::string> exact = DecodeCp932Exactly(bytes);
  if (exact && IsBareName(*exact)) {
    out += *exact;
  } else {
    AppendQuoted(out, bytes, scan);
  }
}

void AppendIniValueText(std::string& out, ValueType type, std::string_view payload) {
  switch (type) {
    case ValueType::Int: AppendIntExactText(out, static_cast<std::int64_t>(PayloadBits(payload))); return;
    // The marked form keeps the type: 1280.0 without its ".0" would be read back as an int.
    case ValueType::Real: AppendRealMarkedText(out, PayloadBits(payload)); return;
    case ValueType::Text: AppendQuoted(out, payload, ScanPrintable(payload)); return;
    case ValueType::None: return;
  }
}

// --- Reading ---

class IniReader {
 public:
  // Passing deletions is what turns on the "[-NAME]" and "KEY = -" forms. settings may be null
  // when the caller does not want them.
  IniReader(std::string_view text, Document& document,
            std::optional<ContainerSettings>* settings, Deletions* deletions = nullptr)
      : text_(text), assembler_(document, deletions), settings_(settings) {}

  std::optional<SourceError> Read() {
    if (std::optional<SourceError> refused = StartSource(text_)) return refused;
    // ReadLine reports through error_, which ends the loop, so its helpers' results need no
    // passing up. A last line without a newline ends at the size of the text, and start then lies
    // one past it.
    for (std::size_t start = 0; start < text_.size() && !error_;) {
      const std::size_t newline = text_.find('\n', start);
      const std::size_t end = newline == std::string_view::npos ? text_.size() : newline;
      std::string_view line = text_.substr(start, end - start);
      // Takes one CR, for CRLF files. A CR elsewhere in a name or quoted text counts as a control
      // character and is refused.
      if (line.ends_with('\r')) line.remove_suffix(1);
      ReadLine(line, start);
      start = end + 1;
    }
    // A section is checked when the next header comes; the last one has no next header and is
    // checked here.
    if (!error_ && inSection_) EndSection();
    return error_;
  }

 private:
  void ReadLine(std::string_view line, std::size_t lineStart) {
    TextCursor cursor(line);
    lineStart_ = lineStart;
    SkipBlanks(cursor);
    char first = 0;
    if (!cursor.Peek(first)) return;
    // Read as settings only before the first section header. Further down the same line is an
    // ordinary comment.
    if (first == ';' && !inSection_ && line.substr(cursor.Position()).starts_with(SettingsIniPrefix)) {
      ReadSettings(line, cursor.Position() + SettingsIniPrefix.size());
      return;
    }
    if (first == ';' || first == '#') return;
    if (cursor.TakeIf('[')) {
      ReadSectionHeader(cursor);
      return;
    }
    ReadEntry(cursor);
  }

  bool ReadSectionHeader(TextCursor& cursor) {
    const std::size_t headerAt = lineStart_ + cursor.Position() - 1;  // at its '['
    // The section before is closed first, so that its lack of entries is reported ahead of
    // anything wrong in this header.
    if (inSection_ && !EndSection()) return false;
    std::string name;
    SkipBlanks(cursor);
    // "[-NAME]" in a file of changes deletes the section NAME.
    const bool deletes = assembler_.TakesDeletions() && cursor.TakeIf('-');
    // In a file of changes, a name that itself begins with '-' has to stand in double quotes, or
    // its '-' is taken as the deletion mark.
    if (!ReadName(cursor, ']', name)) return false;
    if (!cursor.TakeIf(']')) return Fail(cursor, "expected ']'");
    if (!ReadLineEnd(cursor, "text after the section header")) return false;
    const std::optional<std::string> refused =
        deletes ? assembler_.BeginDeletedSection(std::move(name))
                : assembler_.BeginSection(std::move(name));
    if (refused) return Fail(0, *refused);
    inSection_ = true;
    sectionAt_ = headerAt;
    return true;
  }

  // The section begun last must hold entries; it is refused at its header.
  bool EndSection() {
    const std::optional<std::string> refused = assembler_.EndSection();
    // sectionAt_ counts from the start of the text, so Fail, which adds the start of the current
    // line, cannot be used.
    if (refused && !error_) error_ = ErrorAt(text_, sectionAt_, *refused);
    return !refused;
  }

  bool ReadEntry(TextCursor& cursor) {
    const std::size_t keyAt = cursor.Position();
    if (!inSection_) return Fail(keyAt, "an entry before the first section header");
    std::string key;
    if (!ReadName(cursor, '=', key)) return false;
    if (!cursor.TakeIf('=')) return Fail(cursor, "expected '='");
    SkipBlanks(cursor);
    char first = 0;
    const bool quoted = cursor.Peek(first) && first == '"';
    // "KEY = -" in a file of changes deletes the key.
    TextCursor dash = cursor;
    char afterDash = 0;
    // Tried on a copy of the cursor, because a '-' may also begin a value. In "k = -5" the next
    // character is no blank, so the copy is dropped and ReadValue starts at the '-'.
    if (assembler_.TakesDeletions() && dash.TakeWord("-") &&
        (!dash.Peek(afterDash) || IsBlank(afterDash))) {
      cursor = dash;
      if (!ReadLineEnd(cursor, "text after '-'")) return false;
      if (const std::optional<std::string> refused = assembler_.DeleteKey(key)) {
        return Fail(keyAt, *refused);
      }
      return true;
    }
    SourceValue value;
    if (!ReadValue(cursor, value)) return false;
    if (!ReadLineEnd(cursor, quoted ? "text after the closing double quote"
                                    : "text after the value; a text value needs double quotes")) {
      return false;
    }
    if (const std::optional<std::string> refused = assembler_.Put(key, value)) {
      return Fail(keyAt, *refused);
    }
    return true;
  }

  // A quoted or bare name, up to the blanks before end.
  bool ReadName(TextCursor& cursor, char end, std::string& name) {
    const std::size_t at = cursor.Position();
    if (cursor.TakeIf('"')) {
      if (!ReadQuoted(cursor, name)) return false;
      SkipBlanks(cursor);
      return true;
    }
    // Takes everything up to end, blanks included. Without an end it takes the whole line, and the
    // caller then reports the missing character there: "key 1" fails at column 6.
    std::string_view bare = cursor.TakeWhile([end](char c) { return c != end; });
    while (!bare.empty() && IsBlank(bare.back())) bare.remove_suffix(1);
    if (bare.empty()) return Fail(at, "a name is missing; an empty name is written \"\"");
    const std::size_t reserved = bare.find_first_of(ReservedInNames);
    if (reserved != std::string_view::npos) {
      return Fail(at + reserved, "a name with this character goes in double quotes");
    }
    for (std::size_t i = 0; i < bare.size(); ++i) {
      if (IsControl(bare[i])) return Fail(at + i, "a control character outside quotes");
    }
    name.clear();
    // A bare name has no escapes, so an offset in it and one in the line differ by a constant.
    return Encode(bare, [at](std::size_t offset) { return at + offset; }, name);
  }

  bool ReadValue(TextCursor& cursor, SourceValue& value) {
    const std::size_t at = cursor.Position();
    if (cursor.TakeIf('"')) {
      std::string text;
      if (!ReadQuoted(cursor, text)) return false;
      value = std::move(text);
      return true;
    }
    const std::string_view word = cursor.TakeWhile([](char c) { return !IsBlank(c); });
    // What looks like an integer is never tried as a real. 9223372036854775808 is therefore
    // refused instead of being rounded to a double.
    if (LooksLikeInteger(word)) {
      const std::optional<std::int64_t> integer = ParseIntExactText(word);
      if (!integer) {
        return Fail(at, "an integer is from -9223372036854775808 to 9223372036854775807");
      }
      value = *integer;
      return true;
    }
    const std::optional<std::uint64_t> real = ParseRealExactText(word);
    if (!real) {
      const std::string why = RealTextRefusal(word);
      return Fail(at, why.empty() ? "a value is a text in double quotes, an integer or a real"
                                  : why);
    }
    value = SourceReal{*real};
    return true;
  }

  // After the opening quote, up to and with the closing one. UTF-8 runs are
  // converted to code page 932; \xNN escapes are bytes as they stand.
  bool ReadQuoted(TextCursor& cursor, std::string& bytes) {
    std::string run;                  // UTF-8 not yet converted
    std::vector<std::size_t> runFrom;  // where each byte of run stands in the line
    const auto from = [&runFrom](std::size_t offset) { return runFrom[offset]; };
    for (;;) {
      const std::size_t at = cursor.Position();
      char c = 0;
      if (!cursor.Take(c)) return Fail(at, "a double quote is missing at the end");
      // The last run is converted only now; earlier ones were converted at each \xNN.
      if (c == '"') return Encode(run, from, bytes);
      if (IsControl(c) && c != '\t') return Fail(at, "a control character must be escaped");
      // One place per byte of run, also for an escape such as \t, which takes two characters in
      // the line and gives one byte. Without this, a refusal after an escape would point too far
      // left.
      runFrom.push_back(at);
      if (c != '\\') {
        run += c;
        continue;
      }
      char escape = 0;
      cursor.Take(escape);
      switch (escape) {
        case '\\': run += '\\'; break;
        case '"': run += '"'; break;
        case 'n': run += '\n'; break;
        case 'r': run += '\r'; break;
        case 't': run += '\t'; break;
        case 'x': {
          char high = 0;
          char low = 0;
          if (!cursor.Take(high) || !cursor.Take(low) || HexDigitValue(high) < 0 ||
              HexDigitValue(low) < 0) {
            return Fail(at, "'\\x' needs two hex digits");
          }
          runFrom.pop_back();  // the escape is a byte, not UTF-8
          // The text before the escape is converted first, to keep the bytes in order. The escaped
          // byte then goes in directly, without conversion: \x93 gives 9 << 4 | 3 = 0x93.
          if (!Encode(run, from, bytes)) return false;
          run.clear();
          runFrom.clear();
          bytes += static_cast<char>(HexDigitValue(high) << 4 | HexDigitValue(low));
          break;
        }
        default: return Fail(at, "unknown escape; the escapes are \\\\ \\\" \\n \\r \\t \\xNN");
      }
    }
  }

  // Appends the code page 932 form of a UTF-8 run; a refusal points at the
  // character, which from places in the line.
  template <typename From>
  bool Encode(std::string_view utf8, From from, std::string& bytes) {
    std::string refused;
    std::size_t failedAt = 0;
    const std::optional<std::string> encoded = EncodeSourceText(utf8, refused, &failedAt);
    if (!encoded) {
      // failedAt counts in the run; from turns it into a place in the line.
      return Fail(from(failedAt), refused + "; give its bytes as \\xNN in double quotes");
    }
    bytes += *encoded;
    return true;
  }

  // Blanks, then the end of the line or a comment. Anything else is refused
  // with what, naming what it follows; a ';' or '#' right after a header or
  // a value, without a blank between, is no comment either.
  bool ReadLineEnd(TextCursor& cursor, std::string_view what) {
    const std::size_t blanks = SkipBlanks(cursor);
    char next = 0;
    if (!cursor.Peek(next)) return true;
    if (next == ';' || next == '#') {
      if (blanks > 0) return true;
      return Fail(cursor, std::string(what) + " (a comment needs a blank before it)");
    }
    return Fail(cursor, std::string(what));
  }

  static std::size_t SkipBlanks(TextCursor& cursor) { return cursor.TakeWhile(IsBlank).size(); }

  bool Fail(const TextCursor& cursor, std::string message) {
    return Fail(cursor.Position(), std::move(message));
  }

  // Positions are offsets in the line being read.
  bool Fail(std::size_t offsetInLine, std::string message) {
    // The first error stays; later failures on the way out do not replace it.
    if (!error_) error_ = ErrorAt(text_, lineStart_ + offsetInLine, std::move(message));
    return false;
  }

  std::string_view text_;
  DocumentAssembler assembler_;
  void ReadSettings(std::string_view line, std::size_t wordsAt) {
    std::string why;
    std::size_t at = 0;
    std::optional<ContainerSettings> read = ParseSettingsWords(line.substr(wordsAt), why, at);
    if (!read) {
      // at counts from the first word after the prefix, so both offsets are added to the start of
      // the line.
      error_ = ErrorAt(text_, lineStart_ + wordsAt + at, why);
      return;
    }
    // The line is checked even when the caller does not ask for settings.
    if (settings_ != nullptr) *settings_ = read;
  }

  std::optional<ContainerSettings>* settings_;
  std::size_t lineStart_ = 0;
  bool inSection_ = false;
  std::size_t sectionAt_ = 0;  // the header of the section begun last
  std::optional<SourceError> error_;
};

}  // namespace

void IniTextWriter::Begin(const ContainerSettings* settings) {
  text_ += HeaderComment;
  if (settings != nullptr) text_ += SettingsIniLine(*settings);
  firstSection_ = true;
}

void IniTextWriter::Section(std::string_view name) {
  // Blank lines go between sections, with none after the comment lines at the top.
  if (!firstSection_) text_ += '\n';
  firstSection_ = false;
  text_ += '[';
  AppendNameText(text_, name);
  text_ += "]\n";
}

void IniTextWriter::Entry(std::string_view key, ValueType type, std::string_view payload) {
  // An entry of this type leaves no line at all, not even its key.
  if (type == ValueType::None) return;
  AppendNameText(text_, key);
  text_ += " = ";
  AppendIniValueText(text_, type, payload);
  text_ += '\n';
}

// Every line is complete once written, so nothing is left to close.
void IniTextWriter::End() {}

std::string DocumentToIni(const Document& document, const ContainerSettings* settings) {
  std::string text;
  IniTextWriter writer(text);
  WriteDocumentText(document, settings, writer);
  return text;
}

std::optional<SourceError> IniToDocument(std::string_view ini, Document& document,
                                         std::optional<ContainerSettings>* settings) {
  return IniReader(ini, document, settings).Read();
}

std::optional<SourceError> IniToDocument(std::string_view ini, Document& document) {
  return IniToDocument(ini, document, nullptr);
}

std::string DocumentToIni(const Document& document) { return DocumentToIni(document, nullptr); }

std::optional<SourceError> IniToChanges(std::string_view ini, Document& sets,
                                        Deletions& deletions) {
  return IniReader(ini, sets, nullptr, &deletions).Read();
}

}  // namespace qorv::text
