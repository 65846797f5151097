#include "qorv/text/exact_text.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace qorv::text {

namespace {

constexpr std::uint64_t QuietNanBits = 0x7FF8000000000000;
constexpr std::string_view NanWithBits = "nan:";
constexpr std::string_view HexDigits = "0123456789abcdef";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits at the start of text.
std::size_t DigitsAt(std::string_view text) {
  std::size_t length = 0;
  while (length < text.size() && IsDigit(text[length])) ++length;
  return length;
}

}  // namespace

bool IsJsonNumber(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  const std::size_t whole = DigitsAt(text);
  if (whole == 0 || (whole > 1 && text[0] == '0')) return false;
  text.remove_prefix(whole);
  if (text.starts_with('.')) {
    text.remove_prefix(1);
    const std::size_t fraction = DigitsAt(text);
    if (fraction == 0) return false;
    text.remove_prefix(fraction);
  }
  if (text.starts_with('e') || text.starts_with('E')) {
    text.remove_prefix(1);
    if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
    const std::size_t exponent = DigitsAt(text);
    if (exponent == 0) return false;
    text.remove_prefix(exponent);
  }
  return text.empty();
}

namespace {

constexpr std::uint64_t ExponentBits = 0x7FF0000000000000;
constexpr std::uint64_t FractionBits = 0x000FFFFFFFFFFFFF;
constexpr std::uint64_t SignBit = 0x8000000000000000;

bool IsNanBits(std::uint64_t bits) {
  return (bits & ExponentBits) == ExponentBits && (bits & FractionBits) != 0;
}

std::optional<std::uint64_t> ParseNan(std::string_view text) {
  if (text == "nan") return QuietNanBits;
  if (!text.starts_with(NanWithBits) || text.size() != NanWithBits.size() + 16) return std::nullopt;
  const std::optional<std::string> bytes = BytesFromHex(text.substr(NanWithBits.size()));
  if (!bytes) return std::nullopt;
  std::uint64_t bits = 0;
  for (const char byte : *bytes) bits = bits << 8 | static_cast<std::uint8_t>(byte);
  if (!IsNanBits(bits)) return std::nullopt;  // the bits of a number are no NaN
  return bits;
}

}  // namespace

std::string_view TypeName(ValueType type) {
  switch (type) {
    case ValueType::Int: return "int";
    case ValueType::Real: return "real";
    case ValueType::Text: return "text";
    case ValueType::None: break;
  }
  return "none";
}

std::string IntExactText(std::int64_t value) {
  std::string text;
  AppendIntExactText(text, value);
  return text;
}

void AppendIntExactText(std::string& out, std::int64_t value) {
  char text[24];  // 20 digits and the sign at the most
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  out.append(text, end);
}

bool IsFiniteReal(std::uint64_t bits) { return (bits & ExponentBits) != ExponentBits; }

namespace {

// RealExactText written into text, without an allocation: its length. 32
// characters hold every form ("nan:" and 16 digits, or a double's shortest
// decimal).
std::size_t WriteRealExactText(std::uint64_t bits, char (&text)[32]) {
  const auto copy = [&text](std::string_view form) {
    form.copy(text, form.size());
    return form.size();
  };
  if (IsNanBits(bits)) {
    if (bits == QuietNanBits) return copy("nan");
    std::size_t length = copy(NanWithBits);
    for (int shift = 60; shift >= 0; shift -= 4) text[length++] = HexDigits[(bits >> shift) & 0xF];
    return length;
  }
  if (!IsFiniteReal(bits)) return copy((bits & SignBit) != 0 ? "-inf" : "inf");
  // The shortest round-trip form. A finite double passes any floating-point
  // unit unchanged.
  const auto [end, error] = std::to_chars(text, text + sizeof text, std::bit_cast<double>(bits));
  return error == std::errc() ? static_cast<std::size_t>(end - text) : 0;
}

}  // namespace

std::string RealExactText(std::uint64_t bits) {
  char text[32];
  return std::string(text, WriteRealExactText(bits, text));
}

std::string RealMarkedText(std::uint64_t bits) {
  std::string text;
  AppendRealMarkedText(text, bits);
  return text;
}

void AppendRealMarkedText(std::string& out, std::uint64_t bits) {
  char text[32];
  const std::string_view written(text, WriteRealExactText(bits, text));
  out += written;
  // A finite double's shortest form is a JSON number: only a point or an
  // exponent tells it from an integer.
  if (IsFiniteReal(bits) && !written.empty() &&
      written.find_first_of(".eE") == std::string_view::npos) {
    out += ".0";
  }
}

std::uint64_t PayloadBits(std::string_view payload) {
  if (payload.size() != 8) return 0;
  std::uint64_t bits = 0;
  for (std::size_t i = 8; i-- > 0;) bits = bits << 8 | static_cast<std::uint8_t>(payload[i]);
  return bits;
}

std::string ValueExactText(const Value& value) {
  switch (value.type) {
    case ValueType::Int: return IntExactText(IntOf(value));
    case ValueType::Real: return RealExactText(RealBitsOf(value));
    case ValueType::Text: return std::string(TextOf(value));
    case ValueType::None: break;
  }
  return {};
}

bool LooksLikeInteger(std::string_view text) {
  return IsJsonNumber(text) && text.find_first_of(".eE") == std::string_view::npos;
}

std::optional<std::int64_t> ParseIntExactText(std::string_view text) {
  if (!LooksLikeInteger(text)) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> ParseRealExactText(std::string_view text) {
  if (text == "inf") return ExponentBits;
  if (text == "-inf") return SignBit | ExponentBits;
  if (text.starts_with("nan")) return ParseNan(text);
  if (!IsJsonNumber(text)) return std::nullopt;
  double value = 0;
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 200000
  // libc++ before 20 (the WebAssembly build's) has no from_chars of a
  // double; strtod of the C locale reads the same, correctly rounded. The
  // text is a JSON number, so strtod reads no hex, inf or nan forms. strtod
  // says ERANGE for a subnormal result too, which from_chars takes: out of
  // range is only too large (an infinity) or too small for any but zero.
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  if (errno == ERANGE && (value == 0 || std::isinf(value))) return std::nullopt;
#else
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range, too large or too small for a double, is no exact text.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
#endif
  return std::bit_cast<std::uint64_t>(value);
}

std::string RealTextRefusal(std::string_view text) {
  if (text.starts_with(NanWithBits)) {
    const std::string_view digits = text.substr(NanWithBits.size());
    if (digits.size() != 16 || !BytesFromHex(digits)) {
      return std::string(text) + " is not a NaN: \"nan:\" is followed by 16 hex digits";
    }
    return std::string(text) +
           " is not a NaN (its exponent bits must all be set and its fraction not zero)";
  }
  if (IsJsonNumber(text)) return std::string(text) + " is beyond the range of a double";
  return {};
}

int HexDigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

std::string HexOf(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    hex += HexDigits[byte >> 4];
    hex += HexDigits[byte & 0x0F];
  }
  return hex;
}

std::optional<std::string> BytesFromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigitValue(hex[i]);
    const int low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

}  // namespace qorv::text
