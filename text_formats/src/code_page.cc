#include "qorv/text/code_page.h"

#include <algorithm>
#include <cstdint>

#include "cp932_tables.h"

namespace qorv::text {

namespace {

using cp932::IsLeadByte;
using cp932::IsTrailByte;

std::uint8_t ByteAt(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | codePoint >> 6);
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {  // the tables hold BMP characters only
    out += static_cast<char>(0xE0 | codePoint >> 12);
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

// The code point one character of code page 932 reads as (one byte, or a
// lead and trail byte), or 0 when it reads as nothing.
std::uint32_t CodePointOf(std::string_view bytes) {
  const std::uint8_t first = ByteAt(bytes, 0);
  if (bytes.size() == 1) return first < 0x80 ? first : cp932::kSingleByte[first - 0x80];
  return cp932::kPairs[cp932::PairIndex(first, ByteAt(bytes, 1))];
}

// The bytes the mapping gives a code point above ASCII, look-alikes
// included: one byte, or lead << 8 | trail; 0 when it gives none.
std::uint16_t MappedBytesOf(std::uint32_t codePoint) {
  const std::uint16_t* const begin = cp932::kEncodedCodePoints;
  const std::uint16_t* const end = begin + cp932::kEncodedCount;
  if (codePoint > 0xFFFF) return 0;  // the mapping has BMP characters only
  const std::uint16_t* const found = std::lower_bound(begin, end, codePoint);
  if (found == end || *found != codePoint) return 0;
  return cp932::kEncodedBytes[found - begin];
}

// The code point of a mapped byte value as MappedBytesOf gives it.
std::uint32_t CodePointOfMapped(std::uint16_t mapped) {
  if (mapped <= 0xFF) {
    const auto byte = static_cast<std::uint8_t>(mapped);
    return byte < 0x80 ? byte : cp932::kSingleByte[byte - 0x80];
  }
  return cp932::kPairs[cp932::PairIndex(static_cast<std::uint8_t>(mapped >> 8),
                                        static_cast<std::uint8_t>(mapped & 0xFF))];
}

void AppendMapped(std::string& out, std::uint16_t mapped) {
  if (mapped > 0xFF) out += static_cast<char>(mapped >> 8);
  out += static_cast<char>(mapped & 0xFF);
}

// Reads one UTF-8 character at offset: its code point and length, or false
// when the bytes there are no well-formed character (a cut or overlong
// sequence, a surrogate, a code point above U+10FFFF, a stray byte).
bool NextUtf8(std::string_view utf8, std::size_t offset, std::uint32_t& codePoint,
              std::size_t& length) {
  const std::uint8_t lead = ByteAt(utf8, offset);
  std::uint32_t lowest = 0;
  if (lead < 0x80) {
    codePoint = lead, length = 1;
    return true;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    codePoint = lead & 0x1Fu, length = 2, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    codePoint = lead & 0x0Fu, length = 3, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    codePoint = lead & 0x07u, length = 4, lowest = 0x10000;
  } else {
    return false;  // a continuation byte, or a lead byte UTF-8 never uses
  }
  if (utf8.size() - offset < length) return false;  // the sequence is cut
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = ByteAt(utf8, offset + i);
    if ((next & 0xC0) != 0x80) return false;  // not a continuation byte
    codePoint = codePoint << 6 | (next & 0x3Fu);
  }
  return codePoint >= lowest && codePoint <= 0x10FFFF &&
         !(codePoint >= 0xD800 && codePoint <= 0xDFFF);
}

}  // namespace

bool Cp932Characters::Next(Cp932Character& character) {
  if (position_ >= bytes_.size()) return false;
  const std::uint8_t first = ByteAt(bytes_, position_);
  const bool paired = IsLeadByte(first) && position_ + 1 < bytes_.size() &&
                      IsTrailByte(ByteAt(bytes_, position_ + 1));
  character.bytes = bytes_.substr(position_, paired ? 2 : 1);
  position_ += character.bytes.size();
  const std::uint32_t codePoint = CodePointOf(character.bytes);
  // Only the byte 0 reads as U+0000; elsewhere 0 means no mapping.
  if (codePoint == 0 && first != 0) {
    character.utf8.reset();
    return true;
  }
  character.utf8.emplace();
  AppendUtf8(*character.utf8, codePoint);
  return true;
}

bool ConvertsBack(const Cp932Character& character) {
  if (!character.utf8) return false;
  if (character.bytes.size() == 1 && ByteAt(character.bytes, 0) < 0x80) return true;
  std::uint32_t codePoint = 0;
  std::size_t length = 0;
  if (!NextUtf8(*character.utf8, 0, codePoint, length)) return false;
  std::string back;
  if (const std::uint16_t mapped = MappedBytesOf(codePoint)) AppendMapped(back, mapped);
  return back == character.bytes;
}

std::optional<std::string> DecodeCp932Exactly(std::string_view bytes) {
  std::string out;
  Cp932Characters characters(bytes);
  Cp932Character character;
  while (characters.Next(character)) {
    if (!ConvertsBack(character)) return std::nullopt;
    out += *character.utf8;
  }
  return out;
}

std::optional<std::string> EncodeCp932(std::string_view utf8, std::size_t* failedAt) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t offset = 0; offset < utf8.size();) {
    std::uint32_t codePoint = 0;
    std::size_t length = 0;
    const bool wellFormed = NextUtf8(utf8, offset, codePoint, length);
    const std::uint16_t mapped = !wellFormed          ? std::uint16_t{0}
                                 : codePoint < 0x80 ? static_cast<std::uint16_t>(codePoint)
                                                    : MappedBytesOf(codePoint);
    // A character converts only when its bytes read back as it: the mapping
    // also gives look-alikes bytes (¥ those of \, 〜 those of ～), which
    // would change the text without a word. ASCII stands for itself.
    if (!wellFormed || (codePoint != 0 && mapped == 0) ||
        (codePoint >= 0x80 && CodePointOfMapped(mapped) != codePoint)) {
      if (failedAt != nullptr) *failedAt = offset;
      return std::nullopt;
    }
    AppendMapped(out, mapped);
    offset += length;
  }
  return out;
}

std::optional<std::string> Cp932LookAlike(std::string_view utf8Character) {
  std::uint32_t codePoint = 0;
  std::size_t length = 0;
  if (utf8Character.empty() || !NextUtf8(utf8Character, 0, codePoint, length) ||
      length != utf8Character.size() || codePoint < 0x80) {
    return std::nullopt;
  }
  const std::uint16_t mapped = MappedBytesOf(codePoint);
  if (mapped == 0) return std::nullopt;
  const std::uint32_t readsBack = CodePointOfMapped(mapped);
  if (readsBack == codePoint || readsBack == 0) return std::nullopt;
  std::string back;
  AppendUtf8(back, readsBack);
  return back;
}

}  // namespace qorv::text
