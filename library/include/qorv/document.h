// In-memory model of one opened container: named sections, each holding keys
// with typed values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "qorv/codec.h"

namespace qorv {

// The numbers are also the type tags of entry records in a container.
enum class ValueType : std::int32_t { None = 0, Int = 1, Real = 2, Text = 3 };

// One typed value. The payload is owned by this Value alone:
//   Int and Real: the eight bytes as stored in the file (little-endian);
//   Text: the text's bytes, zero bytes included, with no terminator;
//   None: empty.
struct Value {
  std::string payload;
  ValueType type = ValueType::None;
};

// Readers of a Value's payload. IntOf and RealOf give 0 for a Value of any
// other type; TextOf gives the payload's bytes whatever the type.
std::int64_t IntOf(const Value& value);
double RealOf(const Value& value);
// A Real's eight payload bytes as one 64-bit pattern, 0 for any other type.
// Unlike RealOf, no floating-point register ever holds it: an x87 unit (i386
// and i686 builds) would turn a signalling NaN into a quiet one.
std::uint64_t RealBitsOf(const Value& value);
std::string_view TextOf(const Value& value);

// Name order of keys and section names: byte by byte as unsigned values, a
// string before every longer string that it begins. No case folding, no
// locale, zero bytes compare like any other byte.
struct NameOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

using EntryMap = std::map<std::string, Value, NameOrder>;
using SectionMap = std::map<std::string, EntryMap, NameOrder>;

struct Document {
  SectionMap sections;
  // Path the Document was read from; empty until the open succeeds.
  std::string path;
  // Key folded into the check value when the file was opened.
  PassKey passKey{};
};

// Releases the payload and leaves the Value None.
void FreeValue(Value& value);

// Empties path and key and removes every section with its values.
void ClearDocument(Document& document);

// Store a value under section and key, creating either when missing. A value
// of any type replaces the one there; the entry keeps its place in key order.
void PutInt(Document& document, std::string_view section, std::string_view key,
            std::int64_t value);
void PutReal(Document& document, std::string_view section, std::string_view key,
             double value);
// PutReal of a real given as its 64-bit pattern, stored bit for bit.
void PutRealBits(Document& document, std::string_view section, std::string_view key,
                 std::uint64_t bits);
void PutText(Document& document, std::string_view section, std::string_view key,
             std::string_view text);

// Sets text to exactly length bytes from bytes, zero bytes included.
void BytesToText(std::string& text, std::size_t length, const std::uint8_t* bytes);

}  // namespace qorv
