// Code page 932 (Shift_JIS as Windows writes it), in which containers hold
// their names, keys and texts, and UTF-8, in which the tool talks to people
// and files. Conversions go through the project's own tables
// (cp932_tables.h), one character at a time, the same on every system.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qorv::text {

// One character of a code page 932 text, as Cp932Characters splits it.
struct Cp932Character {
  std::string_view bytes;           // one byte, or a lead byte and its trail byte
  std::optional<std::string> utf8;  // nullopt when the bytes have no mapping
};

// Splits a text into characters: a lead byte (0x81-0x9F, 0xE0-0xFC) followed
// by a trail byte (0x40-0x7E, 0x80-0xFC) is one character; every other byte,
// a lead byte at the end or before a byte that cannot trail included, is one
// character by itself. ASCII bytes, control bytes included, stand for
// themselves.
class Cp932Characters {
 public:
  explicit Cp932Characters(std::string_view bytes) : bytes_(bytes) {}

  // The next character, or false at the end.
  bool Next(Cp932Character& character);

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// Whether the character's UTF-8 form converts back to exactly its bytes.
// Some characters share their UTF-8 form with another (the NEC and IBM
// copies of the same symbol), and only one of them comes back.
bool ConvertsBack(const Cp932Character& character);

// The whole text in UTF-8 when every character converts and converts back to
// the same bytes; nullopt otherwise. Zero and control bytes convert.
std::optional<std::string> DecodeCp932Exactly(std::string_view bytes);

// UTF-8 to code page 932, character by character, and only exactly: a
// character converts when its bytes convert back to the same character, so
// look-alikes (¥ for \, 〜 for ～, − for －) are refused, not substituted.
// On failure (a character without such a form, or bytes that are not UTF-8)
// returns nullopt and sets failedAt, when given, to the offset in utf8 where
// the character starts.
std::optional<std::string> EncodeCp932(std::string_view utf8, std::size_t* failedAt = nullptr);

// For one UTF-8 character that EncodeCp932 refuses although the converter
// maps it: the different character that its bytes read back as (for ¥, \).
// nullopt when the converter has no bytes for it at all.
std::optional<std::string> Cp932LookAlike(std::string_view utf8Character);

}  // namespace qorv::text
