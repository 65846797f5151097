#include "terminal_text.h"

#include <iconv.h>

#include <array>
#include <cstdint>

namespace qorv::cli {

namespace {

constexpr std::string_view HexDigits = "0123456789abcdef";

void AppendEscaped(std::string& out, std::uint8_t byte) {
  out += "\\x";
  out += HexDigits[byte >> 4];
  out += HexDigits[byte & 0x0F];
}

bool IsLeadByte(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsTrailByte(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

bool IsControlByte(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// One conversion descriptor for the whole run. Code page 932 has no shift
// state, so it can be reused for every character.
class Cp932Converter {
 public:
  Cp932Converter() : descriptor_(iconv_open("UTF-8", "CP932")) {}
  ~Cp932Converter() {
    if (Usable()) iconv_close(descriptor_);
  }
  Cp932Converter(const Cp932Converter&) = delete;
  Cp932Converter& operator=(const Cp932Converter&) = delete;

  // Appends the UTF-8 form of one whole character, or returns false and
  // appends nothing when the bytes are not exactly one mapped character.
  bool AppendOne(std::string_view character, std::string& out) const {
    if (!Usable()) return false;  // no CP932 support: every such byte is escaped
    std::array<char, 8> converted{};
    char* in = const_cast<char*>(character.data());  // iconv's signature, never written
    std::size_t inLeft = character.size();
    char* next = converted.data();
    std::size_t outLeft = converted.size();
    const std::size_t result = iconv(descriptor_, &in, &inLeft, &next, &outLeft);
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);  // clear any error state
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) return false;
    out.append(converted.data(), next);
    return true;
  }

 private:
  bool Usable() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  iconv_t descriptor_;
};

const Cp932Converter& Converter() {
  static const Cp932Converter converter;
  return converter;
}

std::uint8_t ByteAt(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

// Appends the character at index and returns how many bytes it took.
std::size_t AppendCharacter(std::string_view bytes, std::size_t index, std::string& out) {
  const std::uint8_t first = ByteAt(bytes, index);
  if (first < 0x80) {
    if (IsControlByte(first)) {
      AppendEscaped(out, first);
    } else {
      out += static_cast<char>(first);
    }
    return 1;
  }
  std::size_t length = 1;
  if (IsLeadByte(first)) {
    const bool paired = index + 1 < bytes.size() && IsTrailByte(ByteAt(bytes, index + 1));
    if (!paired) {
      AppendEscaped(out, first);
      return 1;
    }
    length = 2;
  }
  const std::string_view character = bytes.substr(index, length);
  if (!Converter().AppendOne(character, out)) {
    for (const char byte : character) AppendEscaped(out, static_cast<std::uint8_t>(byte));
  }
  return length;
}

}  // namespace

std::string ToTerminalText(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size() * 2);
  for (std::size_t index = 0; index < cp932.size();) {
    index += AppendCharacter(cp932, index, out);
  }
  return out;
}

}  // namespace qorv::cli
