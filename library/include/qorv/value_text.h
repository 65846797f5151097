// The texts that show a Document to a person: the same in the viewer's lists
// and in the command-line tool, on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qorv/document.h"

namespace qorv {

// A shown text holds at most this many bytes (a 512-byte buffer with its
// terminating zero).
inline constexpr std::size_t ShownTextLimit = 511;

// A name, key or text as shown: the part before its first zero byte.
std::string_view UpToFirstZero(std::string_view bytes);

// The low 32 bits of the integer as a signed decimal: "-2147483648", "7".
std::string IntText(std::int64_t value);

// Fixed notation with six decimals, as printf's "%lf" gives it with glibc on
// every platform: "0.100000", "-inf", "nan".
std::string RealText(double value);

// The text shown for a value, or nullopt for a value that takes no row (None).
// Text values are cut at their first zero byte and at ShownTextLimit bytes.
std::optional<std::string> ValueText(const Value& value);

}  // namespace qorv
