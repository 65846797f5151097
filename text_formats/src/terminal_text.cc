#include "qorv/text/terminal_text.h"

#include <vector>

#include "qorv/text/code_page.h"

namespace qorv::text {

namespace {

bool IsControlByte(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// Printable ASCII (0x20 to 0x7E) is in code page 932 what it is in UTF-8,
// one byte for one character, and needs no escape: most names and texts are
// nothing else, and pass through whole without being taken apart.
bool IsPrintableAscii(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

}  // namespace

void AppendByteEscape(std::string& out, std::uint8_t byte) {
  constexpr std::string_view HexDigits = "0123456789abcdef";
  out += "\\x";
  out += HexDigits[byte >> 4];
  out += HexDigits[byte & 0x0F];
}

namespace {

// Converts character by character; keep says which characters stay as
// they are (their UTF-8 form), and every other one is escaped byte by byte.
// Whether any was escaped goes to escaped.
template <typename Keep>
std::string ConvertedText(std::string_view cp932, Keep keep, bool& escaped) {
  escaped = false;
  if (IsPrintableAscii(cp932)) return std::string(cp932);
  std::string out;
  out.reserve(cp932.size() * 2);
  Cp932Characters characters(cp932);
  Cp932Character character;
  while (characters.Next(character)) {
    if (keep(character)) {
      out += character.utf8 ? std::string_view(*character.utf8) : character.bytes;
      continue;
    }
    escaped = true;
    for (const char byte : character.bytes) AppendByteEscape(out, static_cast<std::uint8_t>(byte));
  }
  return out;
}

// A character that converts and is no control byte: shown as it is.
bool IsShown(const Cp932Character& character) {
  return character.utf8 && !IsControlByte(static_cast<std::uint8_t>(character.bytes.front()));
}

bool IsLineOrTab(const Cp932Character& character) {
  return character.bytes == "\n" || character.bytes == "\t";
}

}  // namespace

std::string ToTerminalText(std::string_view cp932) {
  bool escaped = false;
  // A lambda, not the function's address, so that the walk inlines it: this
  // is the conversion of every line `qorv show` prints.
  return ConvertedText(cp932, [](const Cp932Character& character) { return IsShown(character); },
                       escaped);
}

std::string ToLinesText(std::string_view cp932) {
  bool escaped = false;
  return ConvertedText(cp932, [](const Cp932Character& character) {
    return IsLineOrTab(character) || IsShown(character);
  }, escaped);
}

std::string ToTypedText(std::string_view cp932, bool& escaped) {
  return ConvertedText(cp932, [](const Cp932Character& character) {
    return IsLineOrTab(character) || (IsShown(character) && ConvertsBack(character));
  }, escaped);
}

std::string ToNameText(std::string_view cp932) {
  // A backslash may need doubling: that takes the character walk below.
  if (IsPrintableAscii(cp932) && cp932.find('\\') == std::string_view::npos) {
    return std::string(cp932);
  }
  // Each character's text first, so that a backslash can look at what follows it.
  std::vector<std::string> pieces;
  Cp932Characters characters(cp932);
  Cp932Character character;
  while (characters.Next(character)) {
    const auto first = static_cast<std::uint8_t>(character.bytes.front());
    std::string piece;
    if (!IsControlByte(first) && ConvertsBack(character)) {
      piece = *character.utf8;
    } else {
      for (const char byte : character.bytes) AppendByteEscape(piece, static_cast<std::uint8_t>(byte));
    }
    pieces.push_back(std::move(piece));
  }
  std::string out;
  out.reserve(cp932.size() * 2);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    out += pieces[i];
    const bool readAsEscape = i + 1 < pieces.size() && (pieces[i + 1].front() == 'x' ||
                                                       pieces[i + 1].front() == '\\');
    if (pieces[i] == "\\" && readAsEscape) out += '\\';
  }
  return out;
}

}  // namespace qorv::text
