// The section name table at the front of a body, as a parse needs it: the
// name of a section index, found in bounded time, with memory that is a small
// fraction of the table however many names it holds. Names asked for in
// table order, as a writer's records ask for them, take one step each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qorv {

class SectionNames {
 public:
  // Names 0, Stride, 2 * Stride, ... are marked; a lookup walks at most
  // Stride - 1 name records from the nearest mark.
  static constexpr std::uint32_t Stride = 64;

  // Walks the count and the name records at the front of body, which must
  // outlive this table. Returns the offset just past the table, or nullopt
  // when the table runs past the end of body. Nothing is reserved from the
  // count: one mark (4 bytes) is kept per Stride names actually read, and
  // every name takes at least one byte, so the marks take at most
  // body.size() / 16 bytes, or three times that while they grow.
  std::optional<std::size_t> Read(std::span<const std::uint8_t> body);

  // The name of section index; the empty name for an index past the table.
  // Walks on from the name found last when that is nearer than the mark.
  // The view lives as long as the body.
  std::string_view NameOf(std::uint32_t index);

 private:
  std::span<const std::uint8_t> body_;
  std::uint32_t count_ = 0;
  std::vector<std::uint32_t> marks_;  // offsets into body_ of the marked name records
  // The name found last: its index (count_ when none), the name, and the
  // offset of the record after it.
  std::uint32_t lastIndex_ = 0;
  std::string_view lastName_;
  std::uint32_t nextOffset_ = 0;
};

}  // namespace qorv
