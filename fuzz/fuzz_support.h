// What the fuzz targets share: the entry point that libFuzzer and the replay
// program both call, a reader that turns any input into a whole recipe, and
// the checks that end a run loudly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "qorv/document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace qorv::fuzz {

// Stops the run when a property does not hold. libFuzzer keeps the input that
// got here as a crash; the replay program fails its test.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property violated: %s\n", property);
  std::abort();
}

// Takes pieces from the front of an input. Once the input is used up every
// piece is zero or empty, so any input makes a whole recipe.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool Empty() const { return position_ == bytes_.size(); }

  std::uint8_t Byte() { return Empty() ? 0 : bytes_[position_++]; }

  // Up to length bytes: fewer when the input ends first.
  std::string_view Bytes(std::size_t length) {
    const std::size_t taken = std::min(length, bytes_.size() - position_);
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + position_);
    position_ += taken;
    return {start, taken};
  }

  std::span<const std::uint8_t> Rest() {
    const std::span<const std::uint8_t> rest = bytes_.subspan(position_);
    position_ = bytes_.size();
    return rest;
  }

  // Eight bytes, little-endian, assembled with shifts.
  std::uint64_t Word() {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    return word;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Two models hold the same sections, keys, types and payload bytes (so NaN
// reals compare by their bits).
inline bool SameSections(const Document& a, const Document& b) {
  if (a.sections.size() != b.sections.size()) return false;
  for (auto sa = a.sections.begin(), sb = b.sections.begin(); sa != a.sections.end(); ++sa, ++sb) {
    if (sa->first != sb->first || sa->second.size() != sb->second.size()) return false;
    for (auto ea = sa->second.begin(), eb = sb->second.begin(); ea != sa->second.end();
         ++ea, ++eb) {
      if (ea->first != eb->first || ea->second.type != eb->second.type ||
          ea->second.payload != eb->second.payload) {
        return false;
      }
    }
  }
  return true;
}

inline std::size_t EntryCount(const Document& document) {
  std::size_t count = 0;
  for (const auto& [name, entries] : document.sections) count += entries.size();
  return count;
}

}  // namespace qorv::fuzz
