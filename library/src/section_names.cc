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
  return cursor.Position();
}

std::string_view SectionNames::NameOf(std::uint32_t index) const {
  if (index >= count_) return {};  // not listed: the section with the empty name
  ByteCursor cursor(body_.subspan(marks_[index / Stride]));
  std::string_view name;
  // Read has walked every one of these records, so none of the reads fails.
  for (std::uint32_t i = index % Stride + 1; i > 0; --i) {
    if (!SkipName(cursor, name)) return {};
  }
  return name;
}

}  // namespace qorv
