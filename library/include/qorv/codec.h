// Payload codec of QORV containers: pass keys, the check value, descrambling
// and expansion.
//
// Every function here works only on its arguments and keeps no state. None of
// them reads outside the bytes it is given, and none writes anywhere but into
// the buffer that it is asked to decode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qorv/byte_buffer.h"
#include "qorv/refusal.h"

namespace qorv {

// 64-bit checksum of a stored payload, possibly with a pass key folded in.
// Byte j of the value (bits 8j..8j+7) is lane j of the checksum.
using CheckValue = std::uint64_t;

// Eight key bytes followed by one zero byte. A first byte of zero means that
// there is no key.
using PassKey = std::array<std::uint8_t, 9>;

// Added per position by a scrambler, subtracted by Descramble.
inline constexpr std::uint8_t ScrambleStep = 0x5B;

// Fills the key positions after the end of a pass shorter than eight bytes.
// Entry 0 is never used: a non-empty pass always supplies byte 0.
inline constexpr std::array<std::uint8_t, 8> KeyFiller = {
    0xA5, 0x3C, 0x96, 0x0F, 0xE1, 0x5A, 0xC3, 0x78};

// Derives the key of a zero-terminated pass text; only its first eight bytes
// count. An empty text (or a null pointer) gives the all-zero "no key".
// A non-empty text always gives a non-zero byte 0.
PassKey MakePassKey(const char* passText);

// The checksum of a payload as stored: lane (i mod 8) accumulates
// (255 - byte) + (i mod 256), modulo 256. A sum of zero is reported as 1, so
// an empty payload gives 1. Makes one pass and allocates nothing.
CheckValue ComputeCheckValue(std::span<const std::uint8_t> payload);

// Folds a key into a check value: XOR with the eight key bytes read as a
// little-endian number. A key whose byte 0 is zero leaves the value unchanged.
CheckValue ApplyPassKey(const PassKey& key, CheckValue value);

// Undoes the scrambling in place: each byte x at position i becomes
// 255 - ((x - ScrambleStep * i) mod 256). The length never changes, nothing is
// allocated, and the pass plays no part.
void Descramble(std::span<std::uint8_t> payload);

// Bodies this long or longer are not expanded: no file below the file size
// limit holds one uncompressed, and a 32-bit process could not hold one.
inline constexpr std::size_t BodySizeLimit = 0x80000000u;

// Replaces a compressed stream (marker byte, then tokens) by the body that it
// expands to, and returns the body's length.
//
// Returns nullopt, with the buffer's contents unspecified, when the stream is
// not well formed: an empty buffer (no marker byte), a token cut short by the
// end, or a back-reference of length above 0 whose distance reaches before the
// first output byte (why: MalformedBody); or when the body would reach
// BodySizeLimit bytes (why: TooLarge). A back-reference of length 0 is well
// formed whatever its distance. Never reads outside the stream or before the
// first output byte. The body is at most 85 times the stream's length. The
// body is written into the same buffer as the stream: the only allocation is
// the buffer's growth to at most body + stream + 32 bytes (none when its
// capacity already suffices), made after the stream has been measured, in
// time linear in its length, and before anything is written. The buffer's
// capacity is not given back.
std::optional<std::size_t> Expand(ByteBuffer& buffer);
std::optional<std::size_t> Expand(ByteBuffer& buffer, RefusalReason& why);

}  // namespace qorv
