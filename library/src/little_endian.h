// Multi-byte fields of a container are little-endian. They are assembled
// with shifts, so the host's byte order and alignment never matter.
#pragma once

#include <cstdint>

namespace qorv {

inline std::uint32_t LoadLittleEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t LoadLittleEndian64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(LoadLittleEndian32(p)) |
         static_cast<std::uint64_t>(LoadLittleEndian32(p + 4)) << 32;
}

inline void StoreLittleEndian64(std::uint64_t value, std::uint8_t* p) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace qorv
