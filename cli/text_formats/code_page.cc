#include "code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace qorv::cli {

namespace {

bool IsLeadByte(std::uint8_t byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsTrailByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

std::uint8_t ByteAt(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

// One conversion descriptor per direction for the whole run. Code page 932
// has no shift state, so a descriptor can be reused for every text.
class Converter {
 public:
  Converter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
  ~Converter() {
    if (Usable()) iconv_close(descriptor_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts all of in, or returns nullopt and sets failedAt to the offset
  // of the first byte that did not convert.
  std::optional<std::string> Convert(std::string_view in, std::size_t& failedAt) const {
    failedAt = 0;
    if (!Usable()) return std::nullopt;
    std::string out;
    std::array<char, 1024> chunk{};
    char* next = const_cast<char*>(in.data());  // iconv's signature; never written
    std::size_t inLeft = in.size();
    while (inLeft > 0) {
      char* written = chunk.data();
      std::size_t outLeft = chunk.size();
      errno = 0;
      const std::size_t result = iconv(descriptor_, &next, &inLeft, &written, &outLeft);
      out.append(chunk.data(), written);
      // A full chunk only pauses the conversion; any other stop is a byte
      // that does not convert.
      if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);  // clear the error state
        failedAt = in.size() - inLeft;
        return std::nullopt;
      }
    }
    return out;
  }

 private:
  bool Usable() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  iconv_t descriptor_;
};

const Converter& Decoder() {
  static const Converter decoder("UTF-8", "CP932");
  return decoder;
}

const Converter& Encoder() {
  static const Converter encoder("CP932", "UTF-8");
  return encoder;
}

}  // namespace

bool Cp932Characters::Next(Cp932Character& character) {
  if (position_ >= bytes_.size()) return false;
  const std::uint8_t first = ByteAt(bytes_, position_);
  const bool paired = IsLeadByte(first) && position_ + 1 < bytes_.size() &&
                      IsTrailByte(ByteAt(bytes_, position_ + 1));
  character.bytes = bytes_.substr(position_, paired ? 2 : 1);
  position_ += character.bytes.size();
  if (first < 0x80) {
    character.utf8 = std::string(character.bytes);
    return true;
  }
  std::size_t failedAt = 0;
  character.utf8 = Decoder().Convert(character.bytes, failedAt);
  return true;
}

bool ConvertsBack(const Cp932Character& character) {
  if (!character.utf8) return false;
  if (character.bytes.size() == 1 && ByteAt(character.bytes, 0) < 0x80) return true;
  std::size_t failedAt = 0;
  return Encoder().Convert(*character.utf8, failedAt) == character.bytes;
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

namespace {

// The length of the UTF-8 sequence that starts with lead, as its lead byte
// tells; the converter finds out whether the sequence is well formed.
std::size_t SequenceLength(std::uint8_t lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::optional<std::string> EncodeCp932(std::string_view utf8, std::size_t* failedAt) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t offset = 0; offset < utf8.size();) {
    const std::uint8_t lead = ByteAt(utf8, offset);
    if (lead < 0x80) {  // ASCII stands for itself both ways
      out += static_cast<char>(lead);
      offset += 1;
      continue;
    }
    // Bounded by what is left, so that a cut sequence fails in the converter.
    const std::string_view character =
        utf8.substr(offset, std::min(SequenceLength(lead), utf8.size() - offset));
    std::size_t ignored = 0;
    const std::optional<std::string> bytes = Encoder().Convert(character, ignored);
    // A character converts only when its bytes convert back to it: the
    // converter also maps look-alikes (¥ to the byte of \, 〜 to the bytes
    // of ～), which would change the text without a word.
    if (!bytes || bytes->empty() || Decoder().Convert(*bytes, ignored) != character) {
      if (failedAt != nullptr) *failedAt = offset;
      return std::nullopt;
    }
    out += *bytes;
    offset += character.size();
  }
  return out;
}

std::optional<std::string> Cp932LookAlike(std::string_view utf8Character) {
  std::size_t ignored = 0;
  const std::optional<std::string> bytes = Encoder().Convert(utf8Character, ignored);
  if (!bytes || bytes->empty()) return std::nullopt;
  std::optional<std::string> back = Decoder().Convert(*bytes, ignored);
  if (back == utf8Character) return std::nullopt;
  return back;
}

}  // namespace qorv::cli
