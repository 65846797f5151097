#include "section_names.h"

#include "byte_cursor.h"
#include "qorv/codec.h"

namespace qorv {

namespace {

// Skips one name record; false when it runs past the end.
bool SkipName(ByteCursor& cursor, std::string_view& name) {
  std::uint8_t length = 0;
  return cursor.ReadU8(length) && cursor.ReadBytes(length, name);
}

}  // namespace

std::optional<std::size_t> SectionNames::Read(std::span<const std::uint8_t> body) {
  body_ = body;
  count_ = 0;
  lastIndex_ = 0;
  marks_.clear();
  // Offsets fit in 32 bits: a body is shorter than BodySizeLimit.
  if (body.size() >= BodySizeLimit) return std::nullopt;
  ByteCursor cursor(body);
  std::uint32_t count = 0;
  if (!cursor.ReadU32(count)) return std::nullopt;  // body shorter than its count
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i % Stride == 0) marks_.push_back(static_cast<std::uint32_t>(cursor.Position()));
    std::string_view name;
    if (!SkipName(cursor, name)) return std::nullopt;  // name table cut off
  }
  count_ = count;
  lastIndex_ = count;  // no name found yet
  return cursor.Position();
}

std::string_view SectionNames::NameOf(std::uint32_t index) {
  if (index >= count_) return {};  // not listed: the section with the empty name
  if (index == lastIndex_) return lastName_;
  std::uint32_t at = index - index % Stride;  // the nearest mark
  std::size_t offset = marks_[index / Stride];
  if (lastIndex_ >= at && lastIndex_ < index) {
    at = lastIndex_ + 1;  // the name found last is nearer
    offset = nextOffset_;
  }
  ByteCursor cursor(body_.subspan(offset));
  std::string_view name;
  // Read has walked every one of these records, so none of the reads fails.
  for (std::uint32_t steps = index - at + 1; steps > 0; --steps) {
    if (!SkipName(cursor, name)) return {};
  }
  lastIndex_ = index;
  lastName_ = name;
  nextOffset_ = static_cast<std::uint32_t>(offset + cursor.Position());  // fits, as in Read
  return name;
}

}  // namespace qorv
