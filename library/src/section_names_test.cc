/*
 * Checks SectionNames against small tables built by hand. Table encodes the names, ManyNames and
 * Range supply names and lookup orders, and each test calls Read before NameOf. NameOf walks on
 * from the name it found last when it can, so the order of lookups decides which path a call
 * takes.
 */
#include "section_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qorv/codec.h"

namespace qorv {
namespace {

// A name table followed by one more byte, which is not part of it.
ByteBuffer Table(const std::vector<std::string>& names) {
  ByteBuffer body;
  const auto count = static_cast<std::uint32_t>(names.size());
  // Low byte first: 197 names give C5 00 00 00.
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
  for (const std::string& name : names) {
    body.push_back(static_cast<std::uint8_t>(name.size()));
    body.insert(body.end(), name.begin(), name.end());
  }
  // Keeps the end of the table apart from the end of body, so a Read that merely returned
  // body.size() would fail.
  body.push_back(0xEE);
  return body;
}

// Names of varied length, the empty one among them, over several marks.
std::vector<std::string> ManyNames(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    // The index at the end keeps the non-empty names distinct, so a lookup that lands on a wrong
    // record shows: 8 gives aaaa8.
    names.push_back(i % 7 == 3 ? std::string() : std::string(i % 5 + 1, 'a') + std::to_string(i));
  }
  return names;
}

// first, first + step, ... up to last, both included.
std::vector<std::uint32_t> Range(std::int64_t first, std::int64_t last, std::int64_t step) {
  std::vector<std::uint32_t> indexes;
  // The signed counter can step below 0 and so end a descending run; an unsigned one would wrap
  // and go on.
  for (std::int64_t i = first; step > 0 ? i <= last : i >= last; i += step) {
    indexes.push_back(static_cast<std::uint32_t>(i));
  }
  return indexes;
}

TEST(SectionNames, FindsEveryNameInAnyOrderOfLookups) {
  // 197 names: marks at 0, 64, 128 and 192, with five names in the last stretch.
  constexpr std::uint32_t Count = 3 * SectionNames::Stride + 5;
  const std::vector<std::string> names = ManyNames(Count);
  struct Case {
    std::string name;
    std::vector<std::uint32_t> indexes;
  };
  const std::vector<Case> cases = {
      {"in table order", Range(0, Count - 1, 1)},
      {"backwards", Range(Count - 1, 0, -1)},
      {"every third", Range(0, Count - 1, 3)},
      {"each twice", {0, 0, 1, 1, 63, 63, 64, 64, 65, 65, Count - 1, Count - 1}},
      {"across a mark and back", {62, 63, 64, 65, 63, 62, 64, 1, 128, 127, 129}},
      {"past the table between", {5, Count, 6, 0xFFFFFFFF, 7, Count + 1, 7}},
      {"far apart", {Count - 1, 0, Count - 2, 1, 100, 99, 101}},
  };
  const ByteBuffer body = Table(names);
  for (const Case& c : cases) {
    SectionNames table;
    ASSERT_EQ(table.Read(body).value_or(0), body.size() - 1) << c.name;
    for (std::uint32_t index : c.indexes) {
      const std::string expected = index < Count ? names[index] : "";
      EXPECT_EQ(table.NameOf(index), expected) << c.name << ", index " << index;
    }
  }
}

TEST(SectionNames, ForgetsTheLastNameWhenReadingAnotherTable) {
  const ByteBuffer first = Table({"one", "two", "three"});
  const ByteBuffer second = Table({"uno", "dos"});
  const ByteBuffer cut(second.begin(), second.begin() + 6);  // count, then part of "uno"
  SectionNames table;
  ASSERT_TRUE(table.Read(first).has_value());
  EXPECT_EQ(table.NameOf(1), "two");
  ASSERT_TRUE(table.Read(second).has_value());
  // The lookup of index 1 above is still remembered, so this would give "two" again if Read did
  // not reset it.
  EXPECT_EQ(table.NameOf(1), "dos");
  EXPECT_EQ(table.NameOf(2), "");  // listed in the first table only
  EXPECT_FALSE(table.Read(cut).has_value());
  EXPECT_EQ(table.NameOf(1), "");  // nothing is listed
}

}  // namespace
}  // namespace qorv
