// The code page 932 mapping as tables, so that conversion needs no converter
// of the system's (none on Windows or in WebAssembly gives the same results).
// Made by make_cp932_tables.cc; code_page.h is the interface to use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qorv::text::cp932 {

constexpr bool IsLeadByte(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
constexpr bool IsTrailByte(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

constexpr std::size_t kSingleByteCount = 0x80;  // the bytes 0x80-0xFF
constexpr std::size_t kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);
constexpr std::uint8_t kFirstTrail = 0x40;
constexpr std::uint8_t kLastTrail = 0xFC;
constexpr std::size_t kTrailCount = kLastTrail - kFirstTrail + 1;

// Where a lead and trail byte pair is in kPairs.
constexpr std::size_t PairIndex(std::uint8_t lead, std::uint8_t trail) {
  const std::size_t leadIndex = lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + (0x9F - 0x81 + 1);
  return leadIndex * kTrailCount + (trail - kFirstTrail);
}

// Bytes to characters: the BMP code point each single byte 0x80-0xFF and each
// pair reads as, or 0 where it reads as nothing. Bytes below 0x80 are ASCII.
extern const std::uint16_t kSingleByte[kSingleByteCount];
extern const std::uint16_t kPairs[kLeadCount * kTrailCount];

// Characters to bytes, by code point in ascending order: every character
// above ASCII that the converter gives bytes for, with those bytes (one byte,
// or lead << 8 | trail). Not every entry reads back as its character: the
// converter also maps look-alikes, and characters with two copies read back
// from one of them only.
extern const std::size_t kEncodedCount;
extern const std::uint16_t kEncodedCodePoints[];
extern const std::uint16_t kEncodedBytes[];

}  // namespace qorv::text::cp932
