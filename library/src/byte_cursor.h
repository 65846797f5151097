// Reads untrusted bytes front to back. Every read first checks that enough
// bytes remain; a failed read consumes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "little_endian.h"

namespace qorv {

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return position_ == bytes_.size(); }
  std::size_t Position() const { return position_; }

  bool ReadU8(std::uint8_t& out) {
    if (Remaining() < 1) return false;  // no byte left
    out = bytes_[position_];
    position_ += 1;
    return true;
  }

  bool ReadU32(std::uint32_t& out) {
    if (Remaining() < 4) return false;  // field cut off by the end
    out = LoadLittleEndian32(bytes_.data() + position_);
    position_ += 4;
    return true;
  }

  bool ReadU64(std::uint64_t& out) {
    if (Remaining() < 8) return false;  // field cut off by the end
    out = LoadLittleEndian64(bytes_.data() + position_);
    position_ += 8;
    return true;
  }

  // A view of the next length bytes, valid while the underlying bytes live.
  bool ReadBytes(std::size_t length, std::string_view& out) {
    if (Remaining() < length) return false;  // length runs past the end
    out = std::string_view(reinterpret_cast<const char*>(bytes_.data() + position_), length);
    position_ += length;
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace qorv
