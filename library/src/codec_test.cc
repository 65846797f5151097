/*
 * Pins down the check value, the pass key, the descrambling and the expansion of compressed
 * streams through their public functions. Expected results come from hand-worked tables or from
 * slower arithmetic written out here, so the library is not merely compared with itself; Scramble
 * is the exception, as it is tested through its round trip with Descramble. Descramble and Expand
 * work in place, so the tests hand them copies and keep the input for comparison. Random inputs
 * use fixed seeds, which makes a failing length or position repeatable.
 */
#include "qorv/codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "qorv/writer.h"
#include "qorv_test_support.h"

namespace qorv {
namespace {

using test::Bytes;

// The checksum written out the long way: sums per lane in wide integers,
// reduced once at the end.
CheckValue ReferenceCheckValue(const ByteBuffer& payload) {
  // Starting from zeros makes an empty payload sum to 0, which the last line turns into 1: a
  // result of 0 is never returned.
  std::uint64_t sums[8] = {};
  for (std::size_t i = 0; i < payload.size(); ++i) sums[i % 8] += (255u - payload[i]) + i % 256;
  CheckValue value = 0;
  // Lane 0 lands in the lowest byte, so the value reads like eight little-endian bytes.
  for (int j = 0; j < 8; ++j) value |= (sums[j] % 256) << (8 * j);
  return value == 0 ? 1 : value;
}

// Takes the low 8 bits of one draw per byte. The generator is passed by reference, so successive
// calls continue its sequence instead of repeating the same bytes.
ByteBuffer RandomBytes(std::mt19937& rng, std::size_t length) {
  ByteBuffer bytes(length);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

struct CheckValueCase {
  const char* name;
  ByteBuffer payload;
  CheckValue expected;
};

TEST(ComputeCheckValue, GivesTheKnownValues) {
  // A byte b at position i adds 255 - b + i % 256 to lane i % 8. For "abc" that is 158 + 0, 157 +
  // 1 and 156 + 2, so three lanes hold 0x9E. In the nine-byte case 'i' adds 150 + 8 = 158 to lane
  // 0 again, and 316 mod 256 = 0x3C. In the last case the lanes come to 0 or 256, so the value
  // would be 0 and becomes 1.
  const std::vector<CheckValueCase> cases = {
      {"abc", Bytes("abc"), 0x9E9E9EULL},
      {"ninth byte shares lane 0", Bytes("abcdefghi"), 0x9E9E9E9E9E9E9E3CULL},
      {"empty payload", {}, 1},
      {"one zero byte", Bytes({0x00}), 0xFF},
      {"eight FF bytes", ByteBuffer(8, 0xFF), 0x0706050403020100ULL},
      {"every lane wraps to zero", Bytes({0xFF, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputeCheckValue(c.payload), c.expected) << c.name;
  }
}

TEST(ComputeCheckValue, MatchesAStraightforwardSumAtEveryLength) {
  // Lengths past 256 and 512 make positions whose low 8 bits restart.
  std::mt19937 rng(7);
  for (std::size_t length = 0; length <= 1100; ++length) {
    const ByteBuffer payload = RandomBytes(rng, length);
    ASSERT_EQ(ComputeCheckValue(payload), ReferenceCheckValue(payload)) << "length " << length;
  }
  for (int fill : {0x00, 0xFF, 0x80}) {
    // 70000 bytes put 8750 in each lane, so the unreduced lane sums go far beyond 16 bits; a
    // kernel that reduces too late would show here.
    const ByteBuffer payload(70000, static_cast<std::uint8_t>(fill));
    EXPECT_EQ(ComputeCheckValue(payload), ReferenceCheckValue(payload)) << fill;
  }
}

TEST(ComputeCheckValue, PositionsAbove255AddOnlyTheirLow8Bits) {
  // 257 FF bytes: the last one sits at position 256, which adds 0 to lane 0.
  // Lane 0 holds the positions 0, 8, ..., 256: 8 * (0 + 1 + ... + 31) + 0.
  const ByteBuffer payload(257, 0xFF);
  const CheckValue value = ComputeCheckValue(payload);
  // FF bytes complement to 0, so the positions alone count: 8 * 496 = 3968, and 3968 mod 256 =
  // 128.
  EXPECT_EQ(value & 0xFF, (8u * 31u * 32u / 2u) % 256u);
  EXPECT_EQ(value, ReferenceCheckValue(payload));
}

TEST(MakePassKey, FillsShortPassesAndKeepsOnlyEightBytes) {
  struct Case {
    const char* name;
    const char* pass;
    PassKey expected;
  };
  // Filler is taken at the index it fills, not from its start: after "abc" comes entry 3, 0x0F. A
  // null or empty pass gets no filler at all and stays all zero. The cut at eight bytes ignores
  // characters, so a double-byte one at position 7 keeps its first half. The ninth byte stays 0.
  const std::vector<Case> cases = {
      {"empty", "", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"null", nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"one byte", "x", {'x', 0x3C, 0x96, 0x0F, 0xE1, 0x5A, 0xC3, 0x78, 0}},
      {"three bytes", "abc", {'a', 'b', 'c', 0x0F, 0xE1, 0x5A, 0xC3, 0x78, 0}},
      {"seven bytes", "abcdefg", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x78, 0}},
      {"eight bytes", "abcdefgh", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0}},
      {"longer", "abcdefghijkl", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0}},
      {"high bytes", "\x81\xFF", {0x81, 0xFF, 0x96, 0x0F, 0xE1, 0x5A, 0xC3, 0x78, 0}},
      {"double-byte character at position 7", "1234567\x82\xA0",
       {'1', '2', '3', '4', '5', '6', '7', 0x82, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(MakePassKey(c.pass), c.expected) << c.name;
}

TEST(MakePassKey, FillerIsTheAgreedConstants) {
  // Files written elsewhere carry keys made with these values.
  const std::array<std::uint8_t, 8> expected = {0xA5, 0x3C, 0x96, 0x0F, 0xE1, 0x5A, 0xC3, 0x78};
  // Entry 0 shows up in none of the keys above, because a non-empty pass supplies byte 0 itself;
  // this comparison covers it.
  EXPECT_EQ(KeyFiller, expected);
}

// ApplyPassKey takes a zero in byte 0 as "no key", so a real pass must not produce one there. The
// loop starts at 1 because a 0 byte would end the string and make the pass empty.
TEST(MakePassKey, NonEmptyPassNeverMeansNoKey) {
  for (int b = 1; b < 256; ++b) {
    const char pass[2] = {static_cast<char>(b), 0};
    EXPECT_NE(MakePassKey(pass)[0], 0) << b;
  }
}

TEST(ApplyPassKey, FoldsAllEightBytesOnlyWhenByteZeroIsSet) {
  struct Case {
    const char* name;
    PassKey key;
    CheckValue value;
    CheckValue expected;
  };
  // The first eight key bytes, read as a little-endian number, are XORed into the value: 0x88 with
  // 0x01 gives 0x89, and 1 with 0x10 gives 0x11.
  const std::vector<Case> cases = {
      {"no key", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x1122334455667788ULL, 0x1122334455667788ULL},
      {"byte 0 zero, others set", {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0},
       0x1122334455667788ULL, 0x1122334455667788ULL},
      {"byte 0 only", {0x01, 0, 0, 0, 0, 0, 0, 0, 0}, 0x1122334455667788ULL,
       0x1122334455667789ULL},
      {"all eight, little-endian", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0},
       0x0000000000000000ULL, 0x0807060504030201ULL},
      {"all eight over a value", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0},
       0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL},
      {"ninth byte is not read", {0x10, 0, 0, 0, 0, 0, 0, 0, 0xEE}, 1, 0x11},
  };
  for (const auto& c : cases) EXPECT_EQ(ApplyPassKey(c.key, c.value), c.expected) << c.name;
}

TEST(Descramble, OfAnEmptyPayloadChangesNothing) {
  ByteBuffer empty;
  Descramble(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(Descramble, SubtractsTheStepPerPositionThenComplements) {
  // Every byte value at positions across several wraps of the position.
  std::mt19937 rng(11);
  ByteBuffer payload = RandomBytes(rng, 1500);
  // The first 256 positions get each byte value once; the random rest runs through further wraps
  // of the position.
  for (std::size_t i = 0; i < 256; ++i) payload[i] = static_cast<std::uint8_t>(i);
  const ByteBuffer original = payload;
  Descramble(payload);
  ASSERT_EQ(payload.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i) {
    // In C++ the remainder of a negative number is negative, hence the added 256: a difference of
    // -3 becomes 253, and the byte 255 - 253 = 2.
    const int shifted = ((original[i] - ScrambleStep * static_cast<int>(i % 256)) % 256 + 256) % 256;
    ASSERT_EQ(payload[i], 255 - shifted) << "position " << i;
  }
}

TEST(Descramble, UndoesScrambleAtEveryLength) {
  std::mt19937 rng(3);
  for (std::size_t length = 0; length <= 300; ++length) {
    const ByteBuffer plain = RandomBytes(rng, length);
    ByteBuffer bytes = plain;
    Scramble(bytes);
    // The round trip alone would also pass if both functions did nothing, so this checks that
    // Scramble changed the bytes. An empty payload has nothing to change.
    if (length >= 4) {
      EXPECT_NE(bytes, plain) << "length " << length;
    }
    Descramble(bytes);
    ASSERT_EQ(bytes, plain) << "length " << length;
  }
}

// The first byte of stream is its marker. An empty body is a success with no output, unlike
// nullopt.
struct ExpandCase {
  const char* name;
  ByteBuffer stream;
  std::optional<ByteBuffer> body;  // nullopt: the stream is refused
};

TEST(Expand, DecodesWellFormedStreams) {
  // In the worked example the marker is 03. After three literals, 03 00 06 copies 6 bytes from
  // distance 3, since distance byte 0 stands for the marker's own value; the copy overlaps its
  // output and repeats 41 42 43 twice. Then 03 03 is a literal 03, 44 follows, and 03 02 02 copies
  // the last two bytes.
  const std::vector<ExpandCase> cases = {
      {"worked example",
       Bytes({0x03, 0x41, 0x42, 0x43, 0x03, 0x00, 0x06, 0x03, 0x03, 0x44, 0x03, 0x02, 0x02}),
       Bytes({0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x03, 0x44, 0x03, 0x44})},
      {"marker only", Bytes({0x7E}), ByteBuffer{}},
      {"marker 0 escapes a zero byte", Bytes({0x00, 0x41, 0x00, 0x00, 0x42}),
       Bytes({0x41, 0x00, 0x42})},
      {"distance 1 repeats the last byte", Bytes({0x00, 0x41, 0x00, 0x01, 0x03}),
       Bytes({0x41, 0x41, 0x41, 0x41})},
      {"length 0 appends nothing", Bytes({0x05, 0x41, 0x05, 0x01, 0x00, 0x42}),
       Bytes({0x41, 0x42})},
      {"distance byte 0 means 255; length 0 reads nothing",
       Bytes({0xFF, 0x41, 0xFF, 0x00, 0x00, 0xFF, 0xFF}), Bytes({0x41, 0xFF})},
      {"one token gives 255 bytes", Bytes({0x10, 0x20, 0x10, 0x01, 0xFF}), ByteBuffer(256, 0x20)},
      {"length byte may equal the marker", Bytes({0x05, 0x41, 0x05, 0x01, 0x05}),
       ByteBuffer(6, 0x41)},
      {"distance equal to the output length", Bytes({0x05, 0x41, 0x42, 0x05, 0x02, 0x03}),
       Bytes({0x41, 0x42, 0x41, 0x42, 0x41})},
      {"length 0 may reach anywhere", Bytes({0x05, 0x05, 0xC8, 0x00, 0x05, 0x00, 0x00}),
       ByteBuffer{}},
      {"escaped marker at the very end", Bytes({0x05, 0x41, 0x05, 0x05}), Bytes({0x41, 0x05})},
      {"copies bytes that came from an escaped marker",
       Bytes({0x05, 0x05, 0x05, 0x05, 0x01, 0x02}), Bytes({0x05, 0x05, 0x05})},
  };
  for (const auto& c : cases) {
    ByteBuffer buffer = c.stream;
    const std::optional<std::size_t> length = Expand(buffer);
    // Must stop the test on failure, as the next line dereferences length.
    ASSERT_TRUE(length.has_value()) << c.name;
    EXPECT_EQ(*length, c.body->size()) << c.name;
    EXPECT_EQ(buffer, *c.body) << c.name;
  }
}

TEST(Expand, RefusesMalformedStreams) {
  const std::vector<ExpandCase> cases = {
      {"no marker byte", ByteBuffer{}, std::nullopt},
      {"marker cut after its first byte", Bytes({0x05, 0x41, 0x05}), std::nullopt},
      {"back-reference cut after two bytes", Bytes({0x05, 0x41, 0x05, 0x01}), std::nullopt},
      {"marker 0 cut", Bytes({0x00, 0x41, 0x00}), std::nullopt},
      {"back-reference before any output", Bytes({0x05, 0x05, 0x01, 0x01}), std::nullopt},
      {"distance one past the output", Bytes({0x05, 0x41, 0x42, 0x05, 0x03, 0x01}), std::nullopt},
      {"distance byte 0 (the marker's value) past the output",
       Bytes({0x05, 0x41, 0x05, 0x00, 0x01}), std::nullopt},
      {"distance 255 after 254 bytes",
       [] {
         // With marker FF, distance byte 0 means 255, but 254 literals have been output, so the
         // copy would start one byte too early.
         ByteBuffer s = {0xFF};
         s.insert(s.end(), 254, 0x41);
         s.insert(s.end(), {0xFF, 0x00, 0x01});
         return s;
       }(),
       std::nullopt},
      {"well-formed start, cut token at the end",
       Bytes({0x03, 0x41, 0x42, 0x43, 0x03, 0x00, 0x06, 0x03}), std::nullopt},
  };
  for (const auto& c : cases) {
    ByteBuffer buffer = c.stream;
    // Just the refusal is checked; what Expand leaves in the buffer then is not pinned down.
    EXPECT_FALSE(Expand(buffer).has_value()) << c.name;
  }
}

TEST(Expand, ReachesBackExactlyTheOutputLength) {
  // D equal to the output length is the furthest a copy may reach; one more
  // is refused. Checked for every distance, with the marker as distance too.
  for (int marker : {0x00, 0x37, 0xFF}) {
    for (int distance = 1; distance <= 255; ++distance) {
      ByteBuffer stream = {static_cast<std::uint8_t>(marker)};
      std::mt19937 rng(static_cast<unsigned>(distance));
      ByteBuffer literals;
      while (literals.size() < static_cast<std::size_t>(distance)) {
        const auto b = static_cast<std::uint8_t>(rng());
        // A literal equal to the marker would start a token and upset the count, so such draws are
        // skipped until there are exactly distance literals.
        if (b != marker) literals.push_back(b);
      }
      stream.insert(stream.end(), literals.begin(), literals.end());
      // The marker's value in this place would read as an escaped marker, so that distance is
      // written as 0. Marker 0 never needs this, as distances start at 1.
      const int distanceByte = distance == marker ? 0 : distance;
      stream.insert(stream.end(), {static_cast<std::uint8_t>(marker),
                                   static_cast<std::uint8_t>(distanceByte), 0x01});

      ByteBuffer fits = stream;
      ASSERT_EQ(Expand(fits), literals.size() + 1) << marker << "/" << distance;
      // The one copied byte comes from the very start of the output.
      EXPECT_EQ(fits.back(), literals.front()) << marker << "/" << distance;

      // Drop the first literal: the same reference now reaches one too far.
      ByteBuffer tooFar = stream;
      // Index 0 is the marker and has to stay.
      tooFar.erase(tooFar.begin() + 1);
      EXPECT_FALSE(Expand(tooFar).has_value()) << marker << "/" << distance;
    }
  }
}

}  // namespace
}  // namespace qorv
