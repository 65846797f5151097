/*
 * Writes a document as JSON and reads it back in two stages. JsonParser turns the whole text into
 * a tree of JsonValue, then DocumentReader checks the tree against the format and feeds sections
 * and entries to a DocumentAssembler. Each tree node keeps its offset, so that both stages can
 * report a place in the text. Names and texts that have no exact UTF-8 form get a second member
 * with their bytes in hex, and integers that a double cannot hold exactly go out as strings, so
 * that other JSON tools can pass them on unharmed.
 */
#include "qorv/text/json_document.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "qorv/text/code_page.h"
#include "qorv/text/exact_text.h"
#include "qorv/text/terminal_text.h"
#include "text_cursor.h"

namespace qorv::text {

using namespace std::string_view_literals;

void AppendJsonString(std::string& out, std::string_view utf8) {
  // Bytes from 0x80 up go through unchanged, so the input has to be UTF-8 already. 0x7F is escaped
  // too, although JSON does not ask for it.
  constexpr std::string_view HexDigits = "0123456789abcdef";
  out += '"';
  // Runs that need no escape go in whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(utf8[i]);
    if (byte >= 0x20 && byte != 0x7F && byte != '"' && byte != '\\') continue;
    // Writes what has gathered since the last escape. For a"b the quote at 1 writes a and sets run
    // to 2; the append after the loop writes b.
    out.append(utf8, run, i - run);
    run = i + 1;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += HexDigits[byte >> 4];
        out += HexDigits[byte & 0x0F];
    }
  }
  out.append(utf8, run);
  out += '"';
}

namespace {

// The largest integer that every integer up to it a double holds exactly.
constexpr std::int64_t MaxExactDoubleInteger = (std::int64_t{1} << 53) - 1;

// The integer that a JSON number with a fraction or an exponent stands for
// exactly ("8080.0", "8.08e3"), or nullopt when it is not whole or not
// within the 64-bit range. Decided on the digits, never through a double.
std::optional<std::int64_t> WholeNumberOf(std::string_view text) {
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  std::string digits;
  std::size_t integerDigits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') digits += text[at++];
  // The point is remembered as a count of digits, while digits itself holds the number without it.
  // "8.08e3" gives "808" and 1.
  integerDigits = digits.size();
  if (integerDigits == 0) return std::nullopt;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t before = digits.size();
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') digits += text[at++];
    if (digits.size() == before) return std::nullopt;
  }
  long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    const bool down = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t first = at;
    // Bounded: past a few dozen places the value is out of range anyway.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Stops growing at four digits, so that a long row of exponent digits cannot overflow.
      if (exponent < 1000) exponent = exponent * 10 + (text[at] - '0');
      ++at;
    }
    if (at == first) return std::nullopt;
    if (down) exponent = -exponent;
  }
  if (at != text.size()) return std::nullopt;
  // The exponent moves the point. For "8.08e3" it is 1 + 3 = 4, one more than the three digits, so
  // one zero is appended: 8080. For "125.0e-1" it is 3 - 1 = 2, and the 5 behind it makes the
  // number a fraction.
  const long point = static_cast<long>(integerDigits) + exponent;  // digits before the point
  std::string whole;
  for (long i = 0; i < static_cast<long>(digits.size()); ++i) {
    if (i < point) {
      whole += digits[static_cast<std::size_t>(i)];
    } else if (digits[static_cast<std::size_t>(i)] != '0') {
      return std::nullopt;  // a fraction
    }
  }
  if (point > static_cast<long>(digits.size())) {
    if (point > 40) return std::nullopt;
    whole.append(static_cast<std::size_t>(point) - digits.size(), '0');
  }
  // ParseIntExactText refuses leading zeros, and moving the point can leave some: "0.5e1" gives
  // "05", which becomes "5". With no digits but zeros, or none at all, the number is 0.
  const std::size_t leading = whole.find_first_not_of('0');
  whole = leading == std::string::npos ? "0" : whole.substr(leading);
  if (negative && whole != "0") whole.insert(whole.begin(), '-');
  // The 64-bit range is checked here, on the digits.
  return ParseIntExactText(whole);
}

// A JSON number's whole value as any JSON tool may write it back ("1",
// "1.0"), within what a double holds exactly.
std::optional<std::int64_t> SmallWholeNumberOf(std::string_view text) {
  // Plain digits are exact at any size, so the 2^53 limit does not apply to them: 9007199254740993
  // is taken, but 9007199254740993.0 is not, since a double may have rounded it before it was
  // written.
  if (const std::optional<std::int64_t> exact = ParseIntExactText(text)) return exact;
  const std::optional<std::int64_t> whole = WholeNumberOf(text);
  if (!whole || *whole < -MaxExactDoubleInteger || *whole > MaxExactDoubleInteger) return std::nullopt;
  return whole;
}

// --- Writing ---

// Appends bytes as a JSON string when they are printable ASCII, which is
// its own UTF-8 and needs no \xNN: most names and texts, taken in one scan
// and, without a double quote or backslash, in one piece. False, with
// nothing appended, for any other bytes.
bool AppendPrintableJsonString(std::string& out, std::string_view bytes) {
  // Gathered without a branch per byte, so that the compiler can take many
  // bytes at a time.
  unsigned outside = 0;  // bytes outside 0x20 to 0x7E
  unsigned escaped = 0;  // double quotes and backslashes
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // The subtraction wraps below 0x20, so one comparison covers both ends: 0x1F becomes 0xFF and
    // 0x7F becomes 0x5F, both above 0x5E, while 0x7E becomes 0x5E and passes.
    outside |= static_cast<std::uint8_t>(byte - 0x20) > 0x5E;
    escaped |= (byte == '"') | (byte == '\\');
  }
  if (outside != 0) return false;
  if (escaped != 0) {
    AppendJsonString(out, bytes);
    return true;
  }
  // One append of the whole string, quotes included.
  const std::size_t at = out.size();
  // Two more for the quotes. The pointer is taken after the resize, which may move the buffer.
  out.resize(at + bytes.size() + 2);
  char* const to = out.data() + at;
  to[0] = '"';
  bytes.copy(to + 1, bytes.size());
  to[bytes.size() + 1] = '"';
  return true;
}

// "field": "text", or "field": "shown", "fieldHex": "bytes". field needs no
// escape.
void AppendBytesMembers(std::string& out, std::string_view field, std::string_view bytes) {
  out += '"';
  out += field;
  out += "\": "sv;
  if (AppendPrintableJsonString(out, bytes)) return;
  const std::optional<std::string> exact = DecodeCp932Exactly(bytes);
  // Without an exact form the text is there for people to read, and the hex carries the bytes.
  // "ok" and a lone 0x93 get the hex "6f6b93".
  AppendJsonString(out, exact ? *exact : ToTerminalText(bytes));
  if (exact) return;
  out += ", \"";
  out += field;
  out += "Hex\": ";
  AppendJsonString(out, HexOf(bytes));
}

void AppendValueMembers(std::string& out, ValueType type, std::string_view payload) {
  switch (type) {
    case ValueType::Int: {
      out += "\"type\": \"int\", \"value\": "sv;
      // Beyond what a double holds exactly, a string: tools that read JSON
      // numbers as doubles (jq 1.6, JavaScript) keep a string as it is.
      const auto number = static_cast<std::int64_t>(PayloadBits(payload));
      // The limits themselves are still written as numbers. The type member says int either way,
      // so the reader can tell such a string from a text.
      const bool quoted = number < -MaxExactDoubleInteger || number > MaxExactDoubleInteger;
      if (quoted) out += '"';
      AppendIntExactText(out, number);
      if (quoted) out += '"';
      return;
    }
    case ValueType::Real: {
      const std::uint64_t real = PayloadBits(payload);
      out += "\"type\": \"real\", \"value\": "sv;
      // JSON has no number for an infinity or a NaN, so these go out as strings such as "-inf".
      if (IsFiniteReal(real)) {
        AppendRealMarkedText(out, real);
      } else {
        AppendJsonString(out, RealExactText(real));
      }
      return;
    }
    case ValueType::Text:
      out += "\"type\": \"text\", "sv;
      AppendBytesMembers(out, "value", payload);
      return;
    case ValueType::None: return;
  }
}

// --- Reading: JSON text to a tree ---

struct JsonMember;

// One struct serves each kind, and kind says which of the other fields mean something. It holds
// vectors of itself and of JsonMember, which is not yet defined at this point; std::vector allows
// that as long as the type is complete before the vector is used.
struct JsonValue {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  std::size_t offset = 0;  // where the value starts in the text
  std::string text;        // a number's digits, a string's UTF-8, "true" or "false"
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;
};

// Members keep their order, and repeated names are kept as well, so that CheckObject can refuse
// the second one at its offset.
struct JsonMember {
  std::string name;
  std::size_t offset = 0;
  JsonValue value;
};

// Deeper nesting than the format needs is refused before it can exhaust the
// stack.
constexpr int DepthLimit = 32;

// A recursive descent parser: each Parse method starts at its value, moves the cursor past it and
// returns true, or records an error and returns false. Callers return at once on false, so after
// an error the tree is only partly filled and must not be used.
class JsonParser {
 public:
  // text is UTF-8 (StartSource has checked it).
  explicit JsonParser(std::string_view text) : text_(text), cursor_(text) {}

  std::optional<SourceError> Parse(JsonValue& root) {
    if (ParseValue(root, 0)) {
      SkipWhitespace();
      // One value is the whole document; whatever but whitespace follows it is an error.
      if (!cursor_.AtEnd()) Fail("text after the end of the document");
    }
    return error_;
  }

 private:
  bool ParseValue(JsonValue& value, int depth) {
    SkipWhitespace();
    value.offset = cursor_.Position();
    char next = 0;
    if (!cursor_.Peek(next)) return Fail("the document ends where a value should be");
    if (next == '{' || next == '[') {
      // depth is the number of arrays and objects already open. The outermost has 0, so 32 may be
      // nested and the 33rd is refused.
      if (depth == DepthLimit) return Fail("nested too deeply");
      return next == '{' ? ParseObject(value, depth + 1) : ParseArray(value, depth + 1);
    }
    if (next == '"') {
      value.kind = JsonValue::Kind::String;
      return ParseString(value.text);
    }
    if (next == '-' || (next >= '0' && next <= '9')) return ParseNumber(value);
    // What comes after the word is not looked at here; the caller expects a comma, a closing
    // bracket or the end next.
    for (const std::string_view word : {"true", "false", "null"}) {
      if (!cursor_.TakeWord(word)) continue;
      value.kind = word == "null" ? JsonValue::Kind::Null : JsonValue::Kind::Boolean;
      value.text = word;
      return true;
    }
    return Fail("not a JSON value");
  }

  bool ParseObject(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Object;
    // ParseValue has seen the brace already, so the result is not needed.
    cursor_.TakeIf('{');
    SkipWhitespace();
    // The empty object is settled before the loop. After a comma a name is required, so {"a": 1,}
    // is refused at its brace.
    if (cursor_.TakeIf('}')) return true;
    do {
      SkipWhitespace();
      // The reference stays valid through the nested ParseValue, which adds to member.value's own
      // vectors and not to this one.
      JsonMember& member = value.members.emplace_back();
      member.offset = cursor_.Position();
      if (!cursor_.TakeIf('"')) return Fail("expected a member name in double quotes");
      if (!ParseStringRest(member.name)) return false;
      SkipWhitespace();
      if (!cursor_.TakeIf(':')) return Fail("expected ':' after the member name");
      if (!ParseValue(member.value, depth)) return false;
      SkipWhitespace();
    } while (cursor_.TakeIf(','));
    return cursor_.TakeIf('}') || Fail("expected ',' or '}'");
  }

  bool ParseArray(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Array;
    cursor_.TakeIf('[');
    SkipWhitespace();
    if (cursor_.TakeIf(']')) return true;
    do {
      // After a comma a value is required, so "[1,]" is refused at the bracket.
      if (!ParseValue(value.items.emplace_back(), depth)) return false;
      SkipWhitespace();
    } while (cursor_.TakeIf(','));
    return cursor_.TakeIf(']') || Fail("expected ',' or ']'");
  }

  bool ParseNumber(JsonValue& value) {
    value.kind = JsonValue::Kind::Number;
    // Takes all characters that can occur in a number and then judges them as a whole, so that
    // "01" or "1-2" is reported at its start instead of somewhere inside. The text is kept rather
    // than a double, because DocumentReader needs the exact digits.
    value.text = cursor_.TakeWhile([](char c) {
      return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    });
    if (IsJsonNumber(value.text)) return true;
    return FailAt(value.offset, "not a JSON number");
  }

  bool ParseString(std::string& out) {
    // Separate from ParseStringRest because ParseObject has to test for the quote of a member name
    // itself.
    cursor_.TakeIf('"');
    return ParseStringRest(out);
  }

  // After the opening quote, up to and with the closing one.
  bool ParseStringRest(std::string& out) {
    for (;;) {
      const std::size_t at = cursor_.Position();
      char c = 0;
      if (!cursor_.Take(c)) return Fail("the document ends inside a string");
      if (c == '"') return true;
      // Without the cast, the bytes of a non-ASCII character would be negative where char is
      // signed and count as control characters.
      if (static_cast<std::uint8_t>(c) < 0x20) {
        return FailAt(at, "a control character in a string must be escaped");
      }
      if (c != '\\') {
        out += c;
      } else if (!ParseEscape(out, at)) {
        return false;
      }
    }
  }

  bool ParseEscape(std::string& out, std::size_t at) {
    char c = 0;
    if (!cursor_.Take(c)) return Fail("the document ends inside a string");
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': return ParseUnicodeEscape(out, at);
      default: return FailAt(at, "unknown escape");
    }
  }

  // "\uXXXX", or a surrogate pair of two such escapes.
  bool ParseUnicodeEscape(std::string& out, std::size_t at) {
    std::uint32_t code = 0;
    if (!TakeHex4(code)) return FailAt(at, "'\\u' needs four hex digits");
    // A low surrogate is good only as the second half of a pair, which the next block takes.
    if (code >= 0xDC00 && code <= 0xDFFF) return FailAt(at, "a lone low surrogate");
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (!cursor_.TakeWord("\\u") || !TakeHex4(low) || low < 0xDC00 || low > 0xDFFF) {
        return FailAt(at, "a high surrogate without its low surrogate");
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(out, code);
    return true;
  }

  bool TakeHex4(std::uint32_t& code) {
    for (int i = 0; i < 4; ++i) {
      char c = 0;
      // Looks before taking, so a character that is no hex digit, such as the closing quote, is
      // not consumed. code has to be 0 on entry, as the digits are shifted into it.
      if (!cursor_.Peek(c) || HexDigitValue(c) < 0) return false;
      cursor_.Take(c);
      code = code << 4 | static_cast<std::uint32_t>(HexDigitValue(c));
    }
    return true;
  }

  static void AppendUtf8(std::string& out, std::uint32_t code) {
    // Expects a valid code point: the caller has refused lone surrogates, and a pair gives at most
    // 0x10FFFF. 0xE9 takes two bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  void SkipWhitespace() {
    // These four are all the whitespace that JSON has.
    cursor_.TakeWhile([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  }

  bool Fail(std::string message) { return FailAt(cursor_.Position(), std::move(message)); }

  bool FailAt(std::size_t offset, std::string message) {
    // The first error is kept, so the innermost and most exact message reaches the caller.
    if (!error_) error_ = ErrorAt(text_, offset, std::move(message));
    return false;
  }

  std::string_view text_;
  TextCursor cursor_;
  std::optional<SourceError> error_;
};

// --- Reading: the tree to a Document ---

class DocumentReader {
 public:
  DocumentReader(std::string_view text, Document& document,
                 std::optional<ContainerSettings>* settings, Deletions* deletions = nullptr)
      : text_(text), assembler_(document, deletions), settings_(settings) {}

  std::optional<SourceError> Read(const JsonValue& root) {
    ReadRoot(root);
    return error_;
  }

 private:
  bool ReadRoot(const JsonValue& root) {
    if (root.kind != JsonValue::Kind::Object) {
      return Fail(root, "the document is an object with \"sections\", not " + KindName(root));
    }
    // Unknown and repeated members are refused, so a misspelt name is reported instead of silently
    // ignored.
    if (!CheckObject(root, {"format", "version", "settings", "sections"})) return false;
    if (const JsonValue* settings = Member(root, "settings"); settings && !ReadSettings(*settings)) {
      return false;
    }
    const JsonValue* format = Member(root, "format");
    // Both format and version may be left out, but when present they have to be right.
    if (format && (format->kind != JsonValue::Kind::String || format->text != "qorv")) {
      return Fail(*format, "\"format\" is \"qorv\"");
    }
    const JsonValue* version = Member(root, "version");
    // Compared through SmallWholeNumberOf so that "1.0", as a tool may write it, still counts as
    // 1. A number that is not whole gives nullopt, which also differs from 1.
    if (version && (version->kind != JsonValue::Kind::Number ||
                    SmallWholeNumberOf(version->text) != 1)) {
      return Fail(*version, "this is version 1 of the format");
    }
    const JsonValue* sections = Required(root, "sections", JsonValue::Kind::Array, "an array");
    if (!sections) return false;
    for (const JsonValue& section : sections->items) {
      if (!ReadSection(section)) return false;
    }
    return true;
  }

  // {"delete": true} in a file of changes: whether value says so, or false
  // after a failure.
  bool Deletes(const JsonValue& object, bool& deletes) {
    deletes = false;
    const JsonValue* flag = Member(object, "delete");
    if (flag == nullptr) return true;
    // CheckObject lets "delete" pass in every document, so it is refused here, in the same words
    // as an unknown member, where deletions are not taken.
    if (!assembler_.TakesDeletions()) return Fail(*flag, "unknown member \"delete\"");
    // false is refused as well; there is one way to say that nothing is deleted.
    if (flag->kind != JsonValue::Kind::Boolean || flag->text != "true") {
      return Fail(*flag, "\"delete\" is true, or left out");
    }
    deletes = true;
    return true;
  }

  bool ReadSection(const JsonValue& section) {
    if (!CheckObject(section, {"name", "nameHex", "entries", "delete"})) return false;
    std::string name;
    if (!ReadBytes(section, "name", name)) return false;
    bool deletes = false;
    if (!Deletes(section, deletes)) return false;
    if (deletes) {
      // Even an empty array is refused, because deleting a section and giving its entries
      // contradict each other.
      if (const JsonValue* entries = Member(section, "entries")) {
        return Fail(*entries, "a deleted section takes no \"entries\"");
      }
      if (const std::optional<std::string> refused = assembler_.BeginDeletedSection(name)) {
        return Fail(section, *refused);
      }
      return true;
    }
    // A section is begun, filled and ended in this order. The name goes first because Put and
    // DeleteKey take a key alone and work on the section begun last.
    if (const std::optional<std::string> refused = assembler_.BeginSection(name)) {
      return Fail(section, *refused);
    }
    const JsonValue* entries = Required(section, "entries", JsonValue::Kind::Array, "an array");
    if (!entries) return false;
    for (const JsonValue& entry : entries->items) {
      if (!ReadEntry(entry)) return false;
    }
    // The end of the section is where it is refused for holding no entries.
    if (const std::optional<std::string> refused = assembler_.EndSection()) {
      return Fail(section, *refused);
    }
    return true;
  }

  bool ReadEntry(const JsonValue& entry) {
    if (!CheckObject(entry, {"key", "keyHex", "type", "value", "valueHex", "delete"})) return false;
    std::string key;
    if (!ReadBytes(entry, "key", key)) return false;
    bool deletes = false;
    if (!Deletes(entry, deletes)) return false;
    if (deletes) {
      // Looks at all three so that the message can name the one that is too much.
      for (const char* member : {"type", "value", "valueHex"}) {
        if (const JsonValue* value = Member(entry, member)) {
          return Fail(*value, "a deleted key takes no \"" + std::string(member) + "\"");
        }
      }
      if (const std::optional<std::string> refused = assembler_.DeleteKey(key)) {
        return Fail(entry, *refused);
      }
      return true;
    }
    const JsonValue* type = Required(entry, "type", JsonValue::Kind::String, "a string");
    if (!type) return false;
    SourceValue value;
    if (type->text == "text") {
      std::string text;
      // Text goes through ReadBytes like a name, so it may come as "value", as "valueHex" or as
      // both.
      if (!ReadBytes(entry, "value", text)) return false;
      value = std::move(text);
    } else if (type->text == "int" || type->text == "real") {
      // CheckObject allows "valueHex" in each entry without knowing the type, so numbers refuse it
      // here.
      if (const JsonValue* hex = Member(entry, "valueHex")) {
        return Fail(*hex, "only a text value has \"valueHex\"");
      }
      const JsonValue* number = Member(entry, "value");
      if (!number) return Fail(entry, "missing \"value\"");
      if (!ReadNumber(*number, type->text == "int", value)) return false;
    } else {
      return Fail(*type, "the type is \"int\", \"real\" or \"text\"");
    }
    if (const std::optional<std::string> refused = assembler_.Put(key, value)) {
      return Fail(entry, *refused);
    }
    return true;
  }

  bool ReadNumber(const JsonValue& number, bool isInt, SourceValue& value) {
    if (isInt) {
      constexpr std::string_view IntRange =
          "an int is a whole number from -9223372036854775808 to 9223372036854775807";
      if (number.kind == JsonValue::Kind::String) {
        // How export writes an integer beyond what a double holds exactly.
        if (const std::optional<std::int64_t> parsed = ParseIntExactText(number.text)) {
          value = *parsed;
          return true;
        }
        return Fail(number, "\"" + number.text + "\" is not an int: a string holds the decimal "
                            "digits of one (" + std::string(IntRange) + ")");
      }
      if (number.kind != JsonValue::Kind::Number) return Fail(number, std::string(IntRange));
      // Tried before the forms with a point or exponent, so that full-size integers written as
      // digits are never limited to 2^53.
      const std::optional<std::int64_t> parsed = ParseIntExactText(number.text);
      if (parsed) {
        value = *parsed;
        return true;
      }
      // "8080.0" or "8.08e3": how a tool that holds numbers as doubles may
      // write back an integer, exact while it is within what a double holds.
      if (const std::optional<std::int64_t> whole = SmallWholeNumberOf(number.text)) {
        value = *whole;
        return true;
      }
      // Plain digits that got this far are too large for 64 bits; other numbers have a fraction or
      // an exponent and get the longer explanation.
      if (LooksLikeInteger(number.text)) {
        return Fail(number, number.text + " is out of range: " + std::string(IntRange));
      }
      // A fraction or an exponent: what a tool that holds numbers as doubles
      // writes for a large integer after rounding it.
      return Fail(number, number.text +
                              " is not an exact integer; a tool may have rounded it (jq 1.6 "
                              "rounds integers above 2^53): write the integer's digits, or "
                              "them in a string as export does");
    }
    // Finite reals are numbers; only the others are strings.
    const bool scalar =
        number.kind == JsonValue::Kind::Number || number.kind == JsonValue::Kind::String;
    // A real may be written without a point: 7 is read as 7.0, because here the type member
    // decides and not the form.
    const std::optional<std::uint64_t> parsed =
        scalar ? ParseRealExactText(number.text) : std::nullopt;
    constexpr std::string_view RealForms =
        "a real is a number within the range of a double, or \"inf\", \"-inf\", \"nan\" or "
        "\"nan:\" and 16 hex digits";
    if (!parsed) {
      const std::string why = scalar ? RealTextRefusal(number.text) : std::string();
      return Fail(number, why.empty() ? std::string(RealForms) : why);
    }
    // "1.5" in double quotes parses, but is refused to keep one form for finite reals.
    if (number.kind == JsonValue::Kind::String && IsFiniteReal(*parsed)) {
      return Fail(number, std::string(RealForms));
    }
    value = SourceReal{*parsed};
    return true;
  }

  // The bytes of "field" or "fieldHex": the hex when it is given, which the
  // string, if also given, must show as export shows it.
  bool ReadBytes(const JsonValue& object, std::string_view field, std::string& bytes) {
    const std::string hexField = std::string(field) + "Hex";
    const JsonValue* text = Member(object, field);
    const JsonValue* hex = Member(object, hexField);
    // Both are checked, so a wrong kind is reported even in the member that would not be used.
    for (const JsonValue* given : {text, hex}) {
      if (given && given->kind != JsonValue::Kind::String) return Fail(*given, "expected a string");
    }
    if (hex) {
      std::optional<std::string> decoded = BytesFromHex(hex->text);
      if (!decoded) return Fail(*hex, "expected an even number of hex digits");
      // Someone who edits the shown text and leaves the old hex gets an error here; otherwise the
      // hex would win and the edit would be lost without notice.
      if (text && text->text != ToTerminalText(*decoded)) {
        return Fail(*text, "\"" + std::string(field) + "\" does not match \"" + hexField +
                               "\"; give only one of them");
      }
      bytes = std::move(*decoded);
      return true;
    }
    if (!text) return Fail(object, "missing \"" + std::string(field) + "\"");
    std::string refused;
    // No offset is asked for, because escapes make places in the decoded string differ from those
    // in the file; the error points at the start of the string.
    std::optional<std::string> encoded = EncodeSourceText(text->text, refused);
    if (!encoded) return Fail(*text, refused + "; give its bytes in \"" + hexField + "\"");
    bytes = std::move(*encoded);
    return true;
  }

  // An object whose members are all known, each at most once.
  bool CheckObject(const JsonValue& value, std::initializer_list<std::string_view> known) {
    if (value.kind != JsonValue::Kind::Object) return Fail(value, "expected an object");
    for (std::size_t i = 0; i < value.members.size(); ++i) {
      const JsonMember& member = value.members[i];
      bool isKnown = false;
      for (const std::string_view name : known) isKnown = isKnown || member.name == name;
      if (!isKnown) return FailAt(member.offset, "unknown member \"" + member.name + "\"");
      // This loop stays short: earlier members are all known and all different, so there are no
      // more of them than known names.
      for (std::size_t j = 0; j < i; ++j) {
        if (value.members[j].name == member.name) {
          return FailAt(member.offset, "member \"" + member.name + "\" given twice");
        }
      }
    }
    return true;
  }

  // {"compressed": B, "marker": N, "scrambled": B, "sealed": B, "reserved": HEX}:
  // every member but "marker" required, "marker" with "compressed" alone.
  bool ReadSettings(const JsonValue& object) {
    if (object.kind != JsonValue::Kind::Object) return Fail(object, "\"settings\" is an object");
    if (!CheckObject(object, {"compressed", "marker", "scrambled", "sealed", "reserved"})) {
      return false;
    }
    ContainerSettings settings;
    // Pairs each member name with the field it sets, so that the three flags share one check. All
    // three have to be present, even when false.
    for (const auto& [name, flag] : {std::pair{"compressed", &settings.compressed},
                                     std::pair{"scrambled", &settings.scrambled},
                                     std::pair{"sealed", &settings.sealed}}) {
      const JsonValue* value = Required(object, name, JsonValue::Kind::Boolean, "true or false");
      if (!value) return false;
      *flag = value->text == "true";
    }
    if (const JsonValue* marker = Member(object, "marker")) {
      const std::optional<std::int64_t> number =
          marker->kind == JsonValue::Kind::Number ? SmallWholeNumberOf(marker->text) : std::nullopt;
      // Written as "3" or "3.0" alike, but not as a string. The range is checked before the cast
      // to eight bits would cut the number.
      if (!number || *number < 0 || *number > 255) return Fail(*marker, "a marker is 0 to 255");
      // Relies on the flags having been read above.
      if (!settings.compressed) return Fail(*marker, "a marker goes with \"compressed\": true");
      settings.marker = static_cast<std::uint8_t>(*number);
    }
    const JsonValue* reserved = Required(object, "reserved", JsonValue::Kind::String, "a string");
    if (!reserved) return false;
    const std::optional<std::string> bytes = BytesFromHex(reserved->text);
    // std::copy does not look at the size of its target, so the length has to be right before the
    // copy into the fixed array.
    if (!bytes || bytes->size() != ReservedSize) {
      return Fail(*reserved, "\"reserved\" is 32 hex digits");
    }
    std::copy(bytes->begin(), bytes->end(), settings.reserved.begin());
    // Handed out only when the whole object is good. With a null settings_ it is checked all the
    // same and then dropped.
    if (settings_ != nullptr) *settings_ = settings;
    return true;
  }

  static std::string KindName(const JsonValue& value) {
    switch (value.kind) {
      case JsonValue::Kind::Null: return "null";
      case JsonValue::Kind::Boolean: return "a boolean";
      case JsonValue::Kind::Number: return "a number";
      case JsonValue::Kind::String: return "a string";
      case JsonValue::Kind::Array: return "an array";
      // Leaves the switch for the return below, which also ends the function for the compiler.
      case JsonValue::Kind::Object: break;
    }
    return "an object";
  }

  static const JsonValue* Member(const JsonValue& object, std::string_view name) {
    // Returns a pointer into the tree, valid as long as the tree is. Null means that the member is
    // absent, which is not the same as a JSON null.
    for (const JsonMember& member : object.members) {
      if (member.name == name) return &member.value;
    }
    return nullptr;
  }

  const JsonValue* Required(const JsonValue& object, std::string_view name, JsonValue::Kind kind,
                            std::string_view what) {
    // Null means that an error has been recorded: at the object for a missing member, at the value
    // for one of the wrong kind. The caller just returns false.
    const JsonValue* value = Member(object, name);
    if (!value) {
      Fail(object, "missing \"" + std::string(name) + "\"");
    } else if (value->kind != kind) {
      Fail(*value, "\"" + std::string(name) + "\" is " + std::string(what));
      return nullptr;
    }
    return value;
  }

  bool Fail(const JsonValue& where, std::string message) {
    return FailAt(where.offset, std::move(message));
  }

  bool FailAt(std::size_t offset, std::string message) {
    if (!error_) error_ = ErrorAt(text_, offset, std::move(message));
    return false;
  }

  std::string_view text_;
  DocumentAssembler assembler_;
  std::optional<ContainerSettings>* settings_;
  std::optional<SourceError> error_;
};

}  // namespace

void JsonTextWriter::Begin(const ContainerSettings* settings) {
  // Layout and separators are written by hand in this class, so each method leaves the text where
  // the next one can go on: after this one, inside the open array of sections.
  text_ += "{\n  \"format\": \"qorv\",\n  \"version\": 1,\n";
  if (settings != nullptr) text_ += "  \"settings\": " + SettingsJson(*settings) + ",\n";
  text_ += "  \"sections\": [";
  inSection_ = false;
}

void JsonTextWriter::Section(std::string_view name) {
  // Closes the section before, if there is one. It has to run before inSection_ and firstEntry_
  // change, because it reads both.
  EndSection();
  text_ += inSection_ ? ",\n    {\n      " : "\n    {\n      ";
  inSection_ = true;
  AppendBytesMembers(text_, "name", name);
  text_ += ",\n      \"entries\": [";
  firstEntry_ = true;
}

void JsonTextWriter::Entry(std::string_view key, ValueType type, std::string_view payload) {
  // Returns before the separator is written; a comma without an entry after it would break the
  // JSON.
  if (type == ValueType::None) return;
  // The comma goes in front of each entry but the first, since it is not known here whether
  // another one follows.
  text_ += firstEntry_ ? "\n        {"sv : ",\n        {"sv;
  firstEntry_ = false;
  AppendBytesMembers(text_, "key", key);
  text_ += ", "sv;
  AppendValueMembers(text_, type, payload);
  text_ += '}';
}

void JsonTextWriter::EndSection() {
  // Without entries the array closes on its own line as "[]". inSection_ stays set, and means from
  // here on that some section has been written.
  if (inSection_) text_ += firstEntry_ ? "]\n    }" : "\n      ]\n    }";
}

void JsonTextWriter::End() {
  EndSection();
  // With no sections the bracket closes right behind the opening one, giving "[]".
  text_ += inSection_ ? "\n  ]\n}\n" : "]\n}\n";
}

std::string DocumentToJson(const Document& document, const ContainerSettings* settings) {
  // The writer appends to this string, so it has to outlive the writer.
  std::string text;
  JsonTextWriter writer(text);
  WriteDocumentText(document, settings, writer);
  return text;
}

std::optional<SourceError> JsonToDocument(std::string_view json, Document& document,
                                          std::optional<ContainerSettings>* settings) {
  if (std::optional<SourceError> refused = StartSource(json)) return refused;
  // The tree is built in full before a DocumentReader exists, so a syntax error anywhere leaves
  // document untouched.
  JsonValue root;
  if (std::optional<SourceError> error = JsonParser(json).Parse(root)) return error;
  return DocumentReader(json, document, settings).Read(root);
}

}  // namespace qorv::text

namespace qorv::text {

bool IsOneJsonValue(std::string_view text) {
  // StartSource and the parser return an error or nothing, so a returned value means no. The value
  // may be of any kind; the rules of the document format are not applied.
  if (StartSource(text)) return false;
  JsonValue root;
  return !JsonParser(text).Parse(root);
}

std::optional<SourceError> JsonToDocument(std::string_view json, Document& document) {
  // Settings in the text are still checked, but not handed out.
  return JsonToDocument(json, document, nullptr);
}

std::string DocumentToJson(const Document& document) { return DocumentToJson(document, nullptr); }

std::optional<SourceError> JsonToChanges(std::string_view json, Document& sets,
                                         Deletions& deletions) {
  if (std::optional<SourceError> refused = StartSource(json)) return refused;
  JsonValue root;
  if (std::optional<SourceError> error = JsonParser(json).Parse(root)) return error;
  // Passing deletions lets the reader take "delete": true on sections and entries; the other rules
  // are those of a full document.
  return DocumentReader(json, sets, nullptr, &deletions).Read(root);
}

}  // namespace qorv::text
