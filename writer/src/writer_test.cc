/*
 * Checks the writer mainly by running its output through the reading side: containers are opened
 * or parsed, streams expanded, scrambled bytes descrambled, and the result is compared with the
 * input. The RoundTrip tests go the whole way through a file on disk, while the Compress tests
 * also look at stream sizes and at the tokens inside. Documents are compared by the text that Dump
 * makes of them. Random inputs come from generators with fixed seeds, so a failing case comes back
 * on the next run.
 */
#include "qorv/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qorv/container.h"
#include "qorv/document_table.h"
#include "qorv_test_support.h"
#include "smallest_stream.h"

namespace qorv {
namespace {

using namespace std::string_literals;
using test::Dump;
using test::SmallestStream;

// Every kind of content the format carries: the empty section name, zero
// bytes and bytes >= 0x80 in names, every byte value (so every marker needs
// escapes), long runs and repeats (so back-references occur), and the odd
// doubles.
Document RichDocument() {
  Document document;
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
  // Doubling the 256 bytes puts the second copy at distance 256, one past the farthest
  // back-reference of 255, so it cannot be written as a reference to the first.
  PutText(document, "", "every byte", allBytes + allBytes);
  PutText(document, "", "empty", "");
  PutInt(document, "numbers", "min", std::numeric_limits<std::int64_t>::min());
  PutInt(document, "numbers", "max", std::numeric_limits<std::int64_t>::max());
  PutInt(document, "numbers", "seven", 7);
  PutReal(document, "numbers", "negative zero", -0.0);
  PutReal(document, "numbers", "infinity", std::numeric_limits<double>::infinity());
  PutReal(document, "numbers", "nan", std::bit_cast<double>(0x7FF8DEADBEEF0001ULL));
  PutReal(document, "numbers", "denormal", std::numeric_limits<double>::denorm_min());
  // The s suffix keeps the full length of each literal; as plain C strings these would end at the
  // inner zero byte.
  PutText(document, "s\0x"s, "k\0y"s, "zero\0inside"s);
  PutText(document, "\x82\xA0\x82\xA2", "\x93\xFA", "\x96\x7B");
  PutText(document, "runs", "a", std::string(1000, 'a'));
  PutText(document, "runs", "zero", std::string(700, '\0'));
  PutText(document, "runs", "pattern", [] {
    std::string text;
    // Period 7, raised by one every 300 characters: position 299 gives '5' + 0 = '5' and position
    // 300 gives '6' + 1 = '7'. A repeat at distance 7 therefore breaks at 300, 600 and 900.
    for (int i = 0; i < 1200; ++i) text += static_cast<char>("0123456789"[i % 7] + i / 300);
    return text;
  }());
  return document;
}

ContainerOptions Options(bool compress, std::uint8_t marker, bool scramble, std::string pass) {
  ContainerOptions options;
  options.compress = compress;
  options.marker = marker;
  options.scramble = scramble;
  options.pass = std::move(pass);
  return options;
}

// Writes document, stores the container as a file, and opens it again.
// Returns the opened Document's dump, or the refusal.
class RoundTrip : public ::testing::Test {
 protected:
  // The container goes through a real file because OpenDocument takes a path. A refused open has
  // no handle to close and gives a text starting with "refused:", which cannot be mistaken for the
  // expected dump. refusal, when given, is assigned after a successful open too.
  std::string WriteAndOpen(const Document& document, const ContainerOptions& options,
                           const std::string& openPass, Refusal* refusal = nullptr) {
    const ByteBuffer file = WriteContainer(EncodeDocument(document), options);
    const std::string path = dir_.File("round.qorv");
    EXPECT_TRUE(WriteFileBytes(path, file));
    Refusal why;
    const DocumentHandle handle = OpenDocument(path.c_str(), openPass.c_str(), why);
    if (refusal != nullptr) *refusal = why;
    if (handle < 0) return "refused: " + DescribeRefusal(why);
    const std::string dump = Dump(*FindDocument(handle));
    CloseDocument(handle);
    return dump;
  }

  // GoogleTest builds a new fixture for each test, so each starts with its own guard and
  // directory. guard_ is declared first and so outlives dir_.
  const test::TableGuard guard_;
  const test::TempDir dir_;
};

TEST_F(RoundTrip, EveryMarkerEveryPassScrambledOrNot) {
  const Document document = RichDocument();
  const std::string expected = Dump(document);
  // The lengths 0, 1, 7, 8, 9 and 20 lie on both sides of the eight bytes that count in a pass.
  const std::vector<std::string> passes = {"",         "p",         "seven77", "eight888",
                                           "nine99999", "twenty bytes long!!!"};
  for (const std::string& pass : passes) {
    for (bool scramble : {false, true}) {
      EXPECT_EQ(WriteAndOpen(document, Options(false, 0, scramble, pass), pass), expected)
          << "uncompressed, scramble " << scramble << ", pass " << pass.size();
      // Each marker value is tried, since the marker decides which bytes need escapes and which
      // distance is stored as 0. With 6 passes and both scramble settings this makes 6 * 2 * 256 =
      // 3072 compressed files; ASSERT stops at the first mismatch instead of reporting thousands.
      for (int marker = 0; marker < 256; ++marker) {
        ASSERT_EQ(WriteAndOpen(document,
                               Options(true, static_cast<std::uint8_t>(marker), scramble, pass),
                               pass),
                  expected)
            << "marker " << marker << ", scramble " << scramble << ", pass " << pass.size();
      }
    }
  }
}

TEST_F(RoundTrip, OnlyTheFirstEightBytesOfThePassCount) {
  const Document document = RichDocument();
  const std::string expected = Dump(document);
  const ContainerOptions options = Options(true, 0x20, true, "abcdefgh-written");
  for (const std::string pass : {"abcdefgh-written", "abcdefgh", "abcdefgh-other pass"}) {
    EXPECT_EQ(WriteAndOpen(document, options, pass), expected) << pass;
  }
  // Each of these differs within the first eight bytes: too short, changed at the eighth or at the
  // first byte, empty, or shifted by one.
  for (const std::string pass : {"abcdefg", "abcdefgH", "Abcdefgh-written", "", "bcdefgh-"}) {
    Refusal why;
    EXPECT_EQ(WriteAndOpen(document, options, pass, &why).substr(0, 8), "refused:") << pass;
    EXPECT_EQ(why.reason, RefusalReason::CheckValueMismatch) << pass;
  }
  Refusal why;
  WriteAndOpen(document, Options(false, 0, false, ""), "any", &why);
  EXPECT_EQ(why.reason, RefusalReason::CheckValueMismatch);
}

// A key given as such seals exactly as the pass it was made from.
TEST_F(RoundTrip, AKeySealsAsItsPass) {
  const Document document = RichDocument();
  // pass stays empty while passKey is set, so equal output also shows that the key wins over the
  // pass.
  ContainerOptions byKey = Options(true, 0x20, true, "");
  byKey.passKey = MakePassKey("secret");
  EXPECT_EQ(WriteContainer(EncodeDocument(document), byKey),
            WriteContainer(EncodeDocument(document), Options(true, 0x20, true, "secret")));
  EXPECT_EQ(WriteAndOpen(document, byKey, "secret"), Dump(document));
}

std::string RandomName(std::mt19937& rng) {
  // Zero bytes, ASCII and bytes >= 0x80, and many short names so that
  // prefixes and equal names occur.
  static const std::string alphabet = "\0aAbB_z\x7F\x80\x81\xE0\xFF"s;
  std::string name;
  // About three names in four have 0 to 2 bytes; from 12 characters that allows just 1 + 12 + 144
  // = 157 different ones, so repeats are frequent.
  const std::size_t length = rng() % 4 == 0 ? rng() % 40 : rng() % 3;
  for (std::size_t i = 0; i < length; ++i) name += alphabet[rng() % alphabet.size()];
  return name;
}

std::string RandomText(std::mt19937& rng) {
  std::string text;
  const std::size_t length = rng() % 3 == 0 ? rng() % 4000 : rng() % 40;
  switch (rng() % 4) {
    case 0:  // random bytes
      for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(rng());
      break;
    case 1: {  // a random pattern of up to 255 bytes, repeated
      std::string pattern(1 + rng() % 255, '\0');
      for (char& c : pattern) c = static_cast<char>(rng());
      while (text.size() < length) text += pattern;
      text.resize(length);
      break;
    }
    case 2:  // runs of a few byte values
      while (text.size() < length) text.append(rng() % 300, static_cast<char>(rng() % 3));
      text.resize(length);
      break;
    default:  // repeats with small changes
      for (std::size_t i = 0; i < length; ++i) {
        // The guard i >= 50 keeps the index in range: the farthest look back is i - 1 - 49 = i -
        // 50. From there on about one byte in 16 is new, which breaks the repeats at random
        // points.
        text += i >= 50 && rng() % 16 != 0 ? text[i - 1 - rng() % 50] : static_cast<char>(rng());
      }
      break;
  }
  return text;
}

Document RandomDocument(std::mt19937& rng) {
  Document document;
  const int sections = static_cast<int>(rng() % 8);
  for (int s = 0; s < sections; ++s) {
    const std::string section = RandomName(rng);
    const int entries = 1 + static_cast<int>(rng() % 12);
    for (int e = 0; e < entries; ++e) {
      const std::string key = RandomName(rng);
      switch (rng() % 3) {
        case 0:
          PutInt(document, section, key, static_cast<std::int64_t>(
                                             static_cast<std::uint64_t>(rng()) << 32 | rng()));
          break;
        case 1:
          PutReal(document, section, key,
                  std::bit_cast<double>(static_cast<std::uint64_t>(rng()) << 32 | rng()));
          break;
        default:
          PutText(document, section, key, RandomText(rng));
          break;
      }
    }
  }
  return document;
}

TEST_F(RoundTrip, RandomDocuments) {
  std::mt19937 rng(20240601);
  for (int round = 0; round < 300; ++round) {
    const Document document = RandomDocument(rng);
    const bool compress = rng() % 4 != 0;
    const auto marker = static_cast<std::uint8_t>(rng());
    const bool scramble = rng() % 2 == 0;
    std::string pass;
    // 0 to 20 bytes with values 1 to 255: a zero byte would end the pass early, as it is handed on
    // through c_str().
    for (std::size_t n = rng() % 21; pass.size() < n;) pass += static_cast<char>(1 + rng() % 255);
    ASSERT_EQ(WriteAndOpen(document, Options(compress, marker, scramble, pass), pass),
              Dump(document))
        << "round " << round;
  }
}

TEST(EncodeDocument, LeavesOutValuesWithoutType) {
  Document document;
  PutInt(document, "s", "kept", 1);
  document.sections["s"]["none"];
  // This section's name is still written and counted, yet it gets no records, and the expected
  // document does not contain it.
  document.sections["only none"]["none"];

  ByteBuffer container = WriteContainer(EncodeDocument(document), {});
  Document parsed;
  EXPECT_EQ(ParseContainer(container, parsed, PassKey{}), 1);
  Document expected;
  PutInt(expected, "s", "kept", 1);
  EXPECT_EQ(Dump(parsed), Dump(expected));
}

// The tokens of a compressed stream, as far as the tests need them.
struct StreamStats {
  std::size_t longestReference = 0;
  std::size_t farthestReference = 0;
};

// Walks the three kinds of token: a plain byte, a doubled marker for a literal marker, and marker,
// distance, length for a back-reference. at() throws on a stream that ends inside a token, so the
// test fails rather than reading past the end.
StreamStats ScanTokens(const ByteBuffer& stream) {
  StreamStats stats;
  const std::uint8_t marker = stream.at(0);
  for (std::size_t p = 1; p < stream.size();) {
    if (stream[p] != marker) {
      p += 1;
    } else if (stream.at(p + 1) == marker) {
      p += 2;
    } else {
      // A distance equal to the marker would read as a doubled marker, so it is stored as 0. With
      // marker 0x41 the bytes 41 00 05 mean distance 65 and length 5.
      const std::size_t distance = stream[p + 1] != 0 ? stream[p + 1] : marker;
      stats.farthestReference = std::max(stats.farthestReference, distance);
      stats.longestReference = std::max<std::size_t>(stats.longestReference, stream.at(p + 2));
      p += 3;
    }
  }
  return stats;
}

std::vector<std::pair<std::string, ByteBuffer>> AdversarialBodies(std::uint8_t marker) {
  std::mt19937 rng(marker);
  std::vector<std::pair<std::string, ByteBuffer>> bodies;
  bodies.push_back({"empty", {}});
  bodies.push_back({"one marker byte", {marker}});
  bodies.push_back({"marker run", ByteBuffer(1000, marker)});
  bodies.push_back({"zero run", ByteBuffer(1000, 0)});
  // The sum wraps, so for marker 255 this is a run of zeros again.
  bodies.push_back({"run of another byte", ByteBuffer(1000, static_cast<std::uint8_t>(marker + 1))});
  {
    // Equal bytes lie 256 apart, out of reach of a reference, so the stream is all literals: the
    // marker, 768 bytes and 3 escapes, 772 in total.
    ByteBuffer ascending;
    for (int r = 0; r < 3; ++r) {
      for (int b = 0; b < 256; ++b) ascending.push_back(static_cast<std::uint8_t>(b));
    }
    bodies.push_back({"every byte, three times", ascending});
  }
  {
    ByteBuffer alternating;
    for (int i = 0; i < 600; ++i) {
      // The odd positions count 1, 3, 5 and so on, modulo 256. An odd marker meets its own value
      // there, which puts three markers in a row.
      alternating.push_back(i % 2 == 0 ? marker : static_cast<std::uint8_t>(i));
    }
    bodies.push_back({"marker between other bytes", alternating});
  }
  {
    ByteBuffer pairs;
    for (int i = 0; i < 600; ++i) pairs.push_back(i % 3 == 2 ? 0 : marker);
    bodies.push_back({"marker pairs and zeros", pairs});
  }
  {
    ByteBuffer random(3000);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    bodies.push_back({"random", random});
  }
  // 255 is the farthest distance a reference can state and 256 is just out of reach; with periods
  // 1 to 4 a long reference overlaps the bytes it produces.
  for (std::size_t period : {255u, 256u, 254u, 1u, 2u, 3u, 4u}) {
    ByteBuffer pattern(period);
    for (auto& b : pattern) b = static_cast<std::uint8_t>(rng());
    pattern[0] = marker;
    ByteBuffer repeated;
    while (repeated.size() < 2000) repeated.insert(repeated.end(), pattern.begin(), pattern.end());
    bodies.push_back({"period " + std::to_string(period), repeated});
  }
  return bodies;
}

constexpr CompressionLevel Levels[] = {CompressionLevel::Fast, CompressionLevel::Best};

const char* LevelName(CompressionLevel level) {
  return level == CompressionLevel::Best ? "best" : "fast";
}

TEST(Compress, ExpandGivesTheBodyBackForEveryMarkerAndLevel) {
  for (int m = 0; m < 256; ++m) {
    const auto marker = static_cast<std::uint8_t>(m);
    for (const auto& [name, body] : AdversarialBodies(marker)) {
      for (const CompressionLevel level : Levels) {
        SCOPED_TRACE(name + ", marker " + std::to_string(m) + ", " + LevelName(level));
        const ByteBuffer stream = Compress(body, marker, level);
        // An empty body still yields one byte, the marker, which the reader needs to tell tokens
        // apart.
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(stream[0], marker);
        // Never more than the literals: the marker, the body, its escapes.
        const auto escapes = static_cast<std::size_t>(std::count(body.begin(), body.end(), marker));
        EXPECT_LE(stream.size(), 1 + body.size() + escapes);
        ByteBuffer expanded = stream;
        const std::optional<std::size_t> length = Expand(expanded);
        ASSERT_TRUE(length.has_value());
        EXPECT_EQ(*length, body.size());
        ASSERT_EQ(expanded, body);
      }
    }
  }
}

TEST(Compress, UsesBackReferencesUpToTheirLimits) {
  for (int m : {0x00, 0x41, 0xFF}) {
    for (const CompressionLevel level : Levels) {
      SCOPED_TRACE(std::to_string(m) + ", " + LevelName(level));
      const auto marker = static_cast<std::uint8_t>(m);
      std::mt19937 rng(static_cast<unsigned>(m));
      ByteBuffer pattern(255);
      for (auto& b : pattern) b = static_cast<std::uint8_t>(rng());
      ByteBuffer body;
      for (int r = 0; r < 6; ++r) body.insert(body.end(), pattern.begin(), pattern.end());
      const ByteBuffer stream = Compress(body, marker, level);
      const StreamStats stats = ScanTokens(stream);
      EXPECT_EQ(stats.farthestReference, 255u);
      EXPECT_EQ(stats.longestReference, 255u);
      // The first 255 bytes go out as literals and the other 5 * 255 fit in 5 references of 3
      // bytes: 1 + 255 + 15 = 271 plus escapes, well below the limit of 540.
      EXPECT_LT(stream.size(), 2 * pattern.size() + 30);

      // A run shrinks to a literal and back-references of distance 1.
      const ByteBuffer run(10000, static_cast<std::uint8_t>(marker ^ 0x55));
      // One marker and one literal, then 9999 bytes in references of up to 255: 39 of them cover
      // 9945 and a 40th the rest, so the bound of 2 + 3 * 40 = 122 is met just by using full
      // lengths. The xor makes the run's byte differ from the marker, so the literal needs no
      // escape.
      EXPECT_LE(Compress(run, marker, level).size(), 2u + 3u * (10000u / 255u + 1u));
    }
  }
}

// The best level is an optimal parse: as short as trying everything, on
// bodies where greedy choices lose (marker pairs, overlapping repeats, matches
// that a longer one one byte later should win over).
TEST(Compress, BestIsAsShortAsTryingEveryParse) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    // Marker and body bytes both come from a few small values, so escapes and short repeats are
    // frequent. At least every third trial uses marker 0.
    const auto marker = static_cast<std::uint8_t>(trial % 3 == 0 ? 0 : rng() % 4);
    const std::size_t alphabet = 2 + rng() % 5;
    ByteBuffer body(rng() % 400);
    for (auto& b : body) b = static_cast<std::uint8_t>(rng() % alphabet);
    SCOPED_TRACE("trial " + std::to_string(trial));
    const ByteBuffer best = Compress(body, marker, CompressionLevel::Best);
    EXPECT_EQ(best.size(), SmallestStream(body, marker));
    EXPECT_LE(best.size(), Compress(body, marker, CompressionLevel::Fast).size());
    ByteBuffer expanded = best;
    ASSERT_TRUE(Expand(expanded).has_value());
    ASSERT_EQ(expanded, body);
  }
}

// Incompressible bytes pass through at the bound: no reference is written
// where it would not pay, whatever the level.
TEST(Compress, IncompressibleBodyCostsItsEscapesAndNoMore) {
  std::mt19937 rng(11);
  ByteBuffer body(1 << 20);
  for (auto& b : body) b = static_cast<std::uint8_t>(rng());
  const std::uint8_t marker = 0x3C;
  const auto escapes = static_cast<std::size_t>(std::count(body.begin(), body.end(), marker));
  for (const CompressionLevel level : Levels) {
    const ByteBuffer stream = Compress(body, marker, level);
    EXPECT_LE(stream.size(), 1 + body.size() + escapes) << LevelName(level);
    // A reference takes 3 bytes, so it pays just where the literals would take 4 or more. In
    // random data such repeats within 255 bytes are rare, and 64 bytes allow for the few that
    // occur by chance.
    EXPECT_GE(stream.size() + 64, 1 + body.size() + escapes) << LevelName(level);
  }
}

// Long literal stretches go a chunk at a time, with a marker's escape put in
// behind it, and stretches with no marker for a while go to memchr and one
// copy: every density of markers, markers at chunk edges and in a row, and
// marker-free stretches on either side of the length that switches.
TEST(Compress, LongLiteralStretchesKeepEveryMarker) {
  std::mt19937 rng(12);
  constexpr std::uint8_t marker = 0xA7;
  // Draws a byte that is never the marker: 0xA7 itself is turned into 0xA6, so the markers in a
  // body are exactly those the test put there.
  auto other = [&rng] {
    const auto b = static_cast<std::uint8_t>(rng());
    return b != marker ? b : static_cast<std::uint8_t>(b ^ 1);
  };
  std::vector<std::pair<std::string, ByteBuffer>> bodies;
  for (const unsigned oneIn : {1u, 2u, 3u, 17u, 64u, 256u, 4096u, 0u}) {
    ByteBuffer body(20000);
    for (auto& b : body) b = oneIn != 0 && rng() % oneIn == 0 ? marker : other();
    bodies.push_back({"one marker in " + std::to_string(oneIn), body});
  }
  // 2048 and 2112 = 2048 + 64 are each tried together with the lengths one below and one above.
  for (const std::size_t clear : {2000u, 2047u, 2048u, 2049u, 2111u, 2112u, 2113u, 5000u}) {
    ByteBuffer body(clear);
    for (auto& b : body) b = other();
    // Between two clear stretches come 200 bytes with 40 markers in them, and the body ends on a
    // marker, so the second stretch is closed by one too.
    for (int i = 0; i < 200; ++i) body.push_back(i % 5 == 0 ? marker : other());
    for (std::size_t i = 0; i < clear; ++i) body.push_back(other());
    body.push_back(marker);
    bodies.push_back({"clear stretch of " + std::to_string(clear), body});
  }
  {
    ByteBuffer edges(4096);
    for (auto& b : edges) b = other();
    for (std::size_t at : {63u, 64u, 127u, 128u, 129u, 191u, 1000u, 1001u, 1002u, 1003u}) edges[at] = marker;
    bodies.push_back({"markers at chunk edges and in a row", edges});
  }
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    const ByteBuffer stream = Compress(body, marker, CompressionLevel::Fast);
    ByteBuffer expanded = stream;
    ASSERT_TRUE(Expand(expanded).has_value());
    EXPECT_EQ(expanded, body);
    const auto escapes = static_cast<std::size_t>(std::count(body.begin(), body.end(), marker));
    EXPECT_LE(stream.size(), 1 + body.size() + escapes);
  }
}

TEST(Scramble, IsTheExactInverseOfDescramble) {
  std::mt19937 rng(99);
  // Up to 600 the shift pattern, which repeats after 256 bytes, starts over twice; length 0 covers
  // the empty payload.
  for (std::size_t length = 0; length <= 600; ++length) {
    ByteBuffer original(length);
    for (auto& b : original) b = static_cast<std::uint8_t>(rng());
    ByteBuffer bytes = original;
    Scramble(bytes);
    Descramble(bytes);
    ASSERT_EQ(bytes, original) << length;
    Descramble(bytes);
    Scramble(bytes);
    ASSERT_EQ(bytes, original) << length;
  }
}

TEST(WriteContainer, LaysOutTheHeader) {
  const ByteBuffer body = {0, 0, 0, 0};
  ContainerOptions options = Options(true, 0x11, true, "pw");
  // Values other than 1 show that the flags are written as given and not reduced to 0 or 1.
  options.compressedFlagValue = 2;
  options.scrambledFlagValue = 255;
  options.reserved[0] = 0xAB;
  options.reserved[15] = 0xCD;
  const ByteBuffer file = WriteContainer(body, options);
  ASSERT_GE(file.size(), HeaderSize);
  const ContainerHeader header =
      ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(file.data(), HeaderSize));
  EXPECT_TRUE(HasContainerMagic(header));
  EXPECT_EQ(header.compressedFlag, 2);
  EXPECT_EQ(header.scrambledFlag, 255);
  EXPECT_EQ(header.reserved, options.reserved);
  const std::span<const std::uint8_t> payload = std::span(file).subspan(HeaderSize);
  // Calculated over the stored payload, compressed and scrambled, and not over body.
  EXPECT_EQ(header.checkValue, ApplyPassKey(MakePassKey("pw"), ComputeCheckValue(payload)));

  // Without flags the payload is the body itself.
  const ByteBuffer plain = WriteContainer(body, {});
  EXPECT_EQ(ByteBuffer(plain.begin() + HeaderSize, plain.end()), body);
  EXPECT_EQ(plain[CompressedFlagOffset], 0);
  EXPECT_EQ(plain[ScrambledFlagOffset], 0);
}

// A body sealed from where it lies (a reader's, left as it is) and one
// sealed behind room in its own buffer are the same container.
TEST(WriteContainer, FromWhereTheBodyLiesAsInPlace) {
  Document document;
  for (int i = 0; i < 200; ++i) PutText(document, "s" + std::to_string(i % 7), "k" + std::to_string(i), "vv");
  const ByteBuffer body = EncodeDocument(document);
  for (const bool compress : {false, true}) {
    for (const bool scramble : {false, true}) {
      const ContainerOptions options = Options(compress, 0x7E, scramble, "pw");
      ByteBuffer inPlace = EncodeDocument(document, HeaderSize);
      WriteContainerInPlace(inPlace, options);
      EXPECT_EQ(WriteContainer(body, options), inPlace) << compress << scramble;
      // WriteContainer scrambles its own copy, so the body it was given must come out unchanged.
      EXPECT_EQ(body, EncodeDocument(document));
    }
  }
}

TEST(BodyBuilder, CutsKeysAndNamesTo255Bytes) {
  BodyBuilder body;
  // 300 has to be cut: squeezed into the single length byte it would become 44, and a reader would
  // lose its place in the body.
  const std::uint32_t s = body.AddSection(std::string(300, 'n'));
  body.AddText(s, std::string(300, 'k'), "v");
  ByteBuffer container = WriteContainer(body.Build(), {});
  Document parsed;
  ASSERT_EQ(ParseContainer(container, parsed, PassKey{}), 1);
  Document expected;
  PutText(expected, std::string(255, 'n'), std::string(255, 'k'), "v");
  EXPECT_EQ(Dump(parsed), Dump(expected));
}

TEST(WriteFileBytes, ReportsFailure) {
  const test::TempDir dir;
  // fopen creates a file but not a missing directory, so it gives null here and the write reports
  // false.
  EXPECT_FALSE(WriteFileBytes(dir.File("no such directory/file"), ByteBuffer{1, 2, 3}));
  const std::string path = dir.File("written");
  ASSERT_TRUE(WriteFileBytes(path, ByteBuffer{1, 2, 3}));
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
}

}  // namespace
}  // namespace qorv
