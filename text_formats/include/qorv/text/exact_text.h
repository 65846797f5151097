// Texts that read back to exactly what they were made from: 64-bit integers,
// doubles (infinities and every NaN included) and bytes as hex. `get`,
// `find`, `export` and `pack` use them, so that a value written by one reads
// back the same in another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qorv/document.h"

namespace qorv::text {

// The type's name in every text of the tool: "int", "real", "text" ("none"
// for a value without one).
std::string_view TypeName(ValueType type);

// The whole integer in signed decimal: "-9223372036854775808".
std::string IntExactText(std::int64_t value);
void AppendIntExactText(std::string& out, std::int64_t value);

// Reals travel through the tool as the 64 bits of their payload, never as a
// double: on i386 and i686 a double passes through the x87 unit, which turns
// a signalling NaN into a quiet one and so would change the value.
//
// Whether bits are a finite real (neither an infinity nor a NaN).
bool IsFiniteReal(std::uint64_t bits);

// The shortest decimal that reads back to the same double ("0.1", "1e+20",
// "-0", "1280"); "inf" and "-inf"; "nan" for the quiet NaN 0x7ff8000000000000
// and "nan:" with the 16 lowercase hex digits of the whole bit pattern for
// every other NaN ("nan:fff8000000000000").
std::string RealExactText(std::uint64_t bits);

// RealExactText, with ".0" after a finite number that would otherwise read
// as an integer ("1280.0", "-0.0"), so that the text alone tells a real.
std::string RealMarkedText(std::uint64_t bits);
void AppendRealMarkedText(std::string& out, std::uint64_t bits);

// The 64 bits of an Int or Real payload (eight bytes, little-endian), or 0
// for a payload of any other length, as IntOf and RealBitsOf read a Value.
std::uint64_t PayloadBits(std::string_view payload);

// IntExactText or RealExactText of an int or real value; a text's bytes as
// they are; empty for None.
std::string ValueExactText(const Value& value);

// A JSON-style integer: an optional "-", then "0" or digits not starting with
// "0"; within the 64-bit signed range. nullopt otherwise.
std::optional<std::int64_t> ParseIntExactText(std::string_view text);

// What RealExactText and RealMarkedText write, and any JSON-style number
// (optional "-", digits, optional fraction, optional exponent) within the
// range of a double, as the real's bits. nullopt otherwise.
std::optional<std::uint64_t> ParseRealExactText(std::string_view text);

// Why ParseRealExactText refuses text, for a message: a "nan:" form whose
// bits are no NaN, or whose digits are not 16 hex digits, or a number beyond
// the range of a double. Empty when text is not meant as a real at all.
std::string RealTextRefusal(std::string_view text);

// Whether text is a JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view text);

// Whether text is a JSON number without fraction or exponent.
bool LooksLikeInteger(std::string_view text);

// 0 to 15 for a hex digit of either case, -1 for any other character.
int HexDigitValue(char digit);

// Two lowercase hex digits per byte.
std::string HexOf(std::string_view bytes);

// The bytes of an even number of hex digits of either case; nullopt otherwise.
std::optional<std::string> BytesFromHex(std::string_view hex);

}  // namespace qorv::text
