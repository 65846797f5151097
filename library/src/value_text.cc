#include "qorv/value_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qorv {

std::string_view UpToFirstZero(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

std::string IntText(std::int64_t value) {
  // Only the low word is shown; the high word is not part of the text.
  return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

std::string RealText(double value) {
  // to_chars gives glibc's "%lf" digits exactly, on every C runtime. The
  // longest finite result, -DBL_MAX, has 317 characters.
  // A NaN is "nan" or "-nan" as printf writes it, whatever its payload:
  // libc++ writes a signalling NaN as "nan(snan)".
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  char text[328];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  if (error != std::errc()) return {};
  return std::string(text, end);
}

std::optional<std::string> ValueText(const Value& value) {
  switch (value.type) {
    case ValueType::Int:
      return IntText(IntOf(value));
    case ValueType::Real:
      return RealText(RealOf(value));
    case ValueType::Text: {
      const std::string_view shown = UpToFirstZero(TextOf(value));
      return std::string(shown.substr(0, ShownTextLimit));
    }
    case ValueType::None:
      break;
  }
  return std::nullopt;
}

}  // namespace qorv
