// The converter the code page 932 tables are made from and held to: the C
// library's iconv "CP932", one character at a time. Only for
// make_cp932_tables.cc and its test, where the C library has iconv.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qorv::text::cp932 {

class ReferenceConverter {
 public:
  ReferenceConverter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
  ~ReferenceConverter() {
    if (Usable()) iconv_close(descriptor_);
  }
  ReferenceConverter(const ReferenceConverter&) = delete;
  ReferenceConverter& operator=(const ReferenceConverter&) = delete;

  bool Usable() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  // One character (at most 16 bytes converted), or nullopt when the
  // converter refuses it.
  std::optional<std::string> operator()(const std::string& in) const {
    char out[16];
    char* written = out;
    std::size_t outLeft = sizeof out;
    char* next = const_cast<char*>(in.data());  // iconv's signature; never written
    std::size_t inLeft = in.size();
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(descriptor_, &next, &inLeft, &written, &outLeft) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(out, written);
  }

 private:
  iconv_t descriptor_;
};

// A code point above ASCII in UTF-8.
inline std::string Utf8Of(std::uint32_t codePoint) {
  std::string out;
  if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | codePoint >> 6);
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | codePoint >> 12);
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | codePoint >> 18);
    out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (codePoint & 0x3F));
  return out;
}

}  // namespace qorv::text::cp932
