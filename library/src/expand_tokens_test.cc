#include "expand_tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <vector>

#include "qorv/codec.h"

namespace qorv::expand_tokens {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A well-formed stream of exactly `size` bytes (without the marker byte) of
// random tokens: literals, escaped markers, and back-references of every
// distance byte and length, overlapping or not, with length 0 at any
// distance. Small distances and short lengths come more often.
Bytes RandomStream(std::mt19937& rng, std::uint8_t marker, std::size_t size) {
  Bytes stream;
  std::size_t out = 0;
  auto pick = [&rng](std::size_t below) { return static_cast<std::size_t>(rng() % below); };
  while (stream.size() < size) {
    const std::size_t room = size - stream.size();
    const std::size_t kind = pick(room >= 3 ? 4 : room >= 2 ? 2 : 1);
    if (kind == 0) {  // literal
      auto byte = static_cast<std::uint8_t>(rng());
      if (byte == marker) byte = static_cast<std::uint8_t>(byte + 1);
      stream.push_back(byte);
      out += 1;
    } else if (kind == 1) {  // escaped marker
      stream.insert(stream.end(), {marker, marker});
      out += 1;
    } else {  // back-reference
      std::uint8_t distanceByte = 0;
      do {
        distanceByte = static_cast<std::uint8_t>(pick(2) == 0 ? 1 + pick(8) : pick(256));
      } while (distanceByte == marker);
      const std::size_t distance = distanceByte != 0 ? distanceByte : marker;
      std::size_t length = pick(3) == 0 ? pick(256) : pick(20);
      if (distance == 0 || distance > out) length = 0;  // reaches before the output
      stream.insert(stream.end(), {marker, distanceByte, static_cast<std::uint8_t>(length)});
      out += length;
    }
  }
  return stream;
}

// Writes with both versions into buffers with guard bytes after the body and
// compares them, guards included.
void ExpectSameBody(const Bytes& stream, std::uint8_t marker, const char* what) {
  const std::size_t guard = 64;
  Bytes plain(stream.size() * 85 + guard, 0xEE);
  const std::size_t length = WriteBodyByteByByte(stream.data(), stream.size(), marker, plain.data());
  plain.resize(length + guard);
  Bytes fast(length + guard, 0xEE);
  ASSERT_EQ(WriteBody(stream.data(), stream.size(), marker, fast.data(), length), length) << what;
  ASSERT_EQ(fast, plain) << what << ", marker " << int{marker} << ", stream length "
                         << stream.size();
}

TEST(WriteBody, MatchesTheByteLoopForEveryMarkerValue) {
  std::mt19937 rng(21);
  for (int marker = 0; marker < 256; ++marker) {
    for (int round = 0; round < 20; ++round) {
      const Bytes stream = RandomStream(rng, static_cast<std::uint8_t>(marker), 1 + rng() % 600);
      ExpectSameBody(stream, static_cast<std::uint8_t>(marker), "random tokens");
    }
  }
}

TEST(WriteBody, MatchesTheByteLoopAtEveryStreamLength) {
  std::mt19937 rng(22);
  for (std::size_t size = 0; size <= 300; ++size) {
    for (const std::uint8_t marker : std::initializer_list<std::uint8_t>{0x00, 0x01, 0x7F, 0xF5, 0xFF}) {
      ExpectSameBody(RandomStream(rng, marker, size), marker, "random tokens");
    }
  }
}

// Streams of one kind of token each, where the block copies are longest.
TEST(WriteBody, MatchesTheByteLoopOnUniformStreams) {
  const std::uint8_t marker = 0x5A;
  struct Case {
    const char* name;
    Bytes stream;
  };
  std::vector<Case> cases = {{"literals only", {}}, {"escaped markers only", {}}};
  for (std::size_t i = 0; i < 1000; ++i) {
    cases[0].stream.push_back(static_cast<std::uint8_t>(i % 0x5A));
    cases[1].stream.insert(cases[1].stream.end(), {marker, marker});
  }
  for (int distance = 1; distance < 256; ++distance) {
    if (distance == marker) continue;
    Case c{"a run of literals, then long references", {}};
    for (int i = 0; i < distance; ++i) c.stream.push_back(static_cast<std::uint8_t>(i * 7 % 0x5A));
    for (int i = 0; i < 20; ++i) {
      c.stream.insert(c.stream.end(), {marker, static_cast<std::uint8_t>(distance), 255});
    }
    cases.push_back(c);
  }
  for (const Case& c : cases) ExpectSameBody(c.stream, marker, c.name);
}

TEST(WriteBody, ExpandGivesTheByteLoopsBody) {
  std::mt19937 rng(23);
  for (int marker = 0; marker < 256; marker += 5) {
    const Bytes stream = RandomStream(rng, static_cast<std::uint8_t>(marker), 2000);
    Bytes expected(stream.size() * 85);
    expected.resize(WriteBodyByteByByte(stream.data(), stream.size(),
                                        static_cast<std::uint8_t>(marker), expected.data()));
    ByteBuffer buffer(1 + stream.size());
    buffer[0] = static_cast<std::uint8_t>(marker);
    std::copy(stream.begin(), stream.end(), buffer.begin() + 1);
    const std::optional<std::size_t> length = Expand(buffer);
    ASSERT_EQ(length, expected.size()) << "marker " << marker;
    ASSERT_EQ(buffer, expected) << "marker " << marker;
  }
}

}  // namespace
}  // namespace qorv::expand_tokens
