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

void ExpectLeadWithinItsBounds(const StreamMeasure& measure, const StreamMeasure& exact,
                               const char* what) {
  EXPECT_GE(measure.lead, exact.lead) << what;
  EXPECT_LE(measure.lead, exact.lead + MaxLeadOverrate) << what;
  EXPECT_LE(measure.lead, measure.bodyLength) << what;
}

// A stream as a compressor makes one: short literal runs between
// back-references, escaped markers rare, a length byte now and then equal to
// the marker, and `size` bytes or a few more.
Bytes CompressorLikeStream(std::mt19937& rng, std::uint8_t marker, std::size_t size) {
  Bytes stream;
  std::size_t out = 0;
  auto pick = [&rng](std::size_t below) { return static_cast<std::size_t>(rng() % below); };
  while (stream.size() < size) {
    for (std::size_t run = pick(9); run > 0; --run, ++out) {
      auto byte = static_cast<std::uint8_t>(rng());
      stream.push_back(byte != marker ? byte : static_cast<std::uint8_t>(byte ^ 1));
    }
    if (pick(50) == 0) {
      stream.insert(stream.end(), {marker, marker});
      out += 1;
      continue;
    }
    if (out == 0) continue;
    const auto distanceByte = static_cast<std::uint8_t>(1 + pick(out < 255 ? out : 255));
    if (distanceByte == marker) continue;  // that would be an escaped marker
    const std::size_t length = pick(20) == 0 ? marker : pick(10) == 0 ? pick(256) : 3 + pick(12);
    stream.insert(stream.end(), {marker, distanceByte, static_cast<std::uint8_t>(length)});
    out += length;
  }
  return stream;
}

// Checks what the measure claims beyond length and lead against a walk of the
// tokens: the longest run of escaped markers, and that from behindFrom on the
// body stays WriteSlack bytes behind the stream left at buffer + 1 (and
// before it never runs ahead).
void ExpectBehindClaimsHold(const Bytes& stream, std::uint8_t marker, const StreamMeasure& measure,
                            const char* what) {
  std::size_t longest = 0;
  std::size_t longestAt = 0;
  std::size_t runAt = 0;
  std::size_t run = 0;
  bool behindIsABoundary = false;
  std::size_t out = 0;
  std::size_t p = 0;
  const bool behind = measure.behindFrom != StreamMeasure::NotBehind;
  auto checkBoundary = [&] {
    if (!behind) return;
    if (p == measure.behindFrom) {
      behindIsABoundary = true;
      EXPECT_EQ(out, measure.bodyAtBehindFrom) << what;
    }
    if (p < measure.behindFrom) {
      EXPECT_LE(out, p) << what << ", before behindFrom at " << p;
    } else {
      EXPECT_LE(out + WriteSlack, p + 1) << what << ", after behindFrom at " << p;
    }
  };
  checkBoundary();
  while (p < stream.size()) {
    if (stream[p] == marker && stream[p + 1] == marker) {
      if (run == 0) runAt = p;
      ++run;
      if (run > longest) {
        longest = run;
        longestAt = runAt;
      }
      out += 1;
      p += 2;
    } else {
      run = 0;
      if (stream[p] != marker) {
        out += 1;
        p += 1;
      } else {
        out += stream[p + 2];
        p += 3;
      }
    }
    checkBoundary();
  }
  EXPECT_EQ(measure.longestEscapes, longest) << what;
  if (longest != 0) {
    EXPECT_EQ(measure.longestEscapesAt, longestAt) << what;
  }
  if (behind) {
    EXPECT_TRUE(behindIsABoundary) << what;
    EXPECT_LE(measure.behindFrom, BehindPrefixLimit) << what;
  }
}

// Measures the stream both ways, then writes its body in place, with the
// stream exactly as far back as the measure allows and the buffer no longer
// than it must be, and compares it with the byte loop's.
void ExpectSameBody(const Bytes& stream, std::uint8_t marker, const char* what) {
  RefusalReason why = RefusalReason::None;
  const std::optional<StreamMeasure> measure =
      MeasureStream(stream.data(), stream.size(), marker, why);
  ASSERT_TRUE(measure.has_value()) << what;
  RefusalReason plainWhy = RefusalReason::None;
  const std::optional<StreamMeasure> plainMeasure =
      MeasureStreamByteByByte(stream.data(), stream.size(), marker, plainWhy);
  ASSERT_TRUE(plainMeasure.has_value()) << what;
  ASSERT_EQ(measure->bodyLength, plainMeasure->bodyLength) << what;
  ExpectLeadWithinItsBounds(*measure, *plainMeasure, what);

  Bytes plain(stream.size() * 85);
  plain.resize(WriteBodyByteByByte(stream.data(), stream.size(), marker, plain.data()));
  ASSERT_EQ(measure->bodyLength, plain.size()) << what;

  // As far forward as the exact lead allows, so that a block copy writing
  // one byte too far lands on a token still to be read.
  const std::size_t streamAt = plainMeasure->lead + WriteSlack;
  Bytes buffer(streamAt + stream.size(), 0xEE);
  std::copy(stream.begin(), stream.end(), buffer.begin() + static_cast<std::ptrdiff_t>(streamAt));
  ASSERT_EQ(WriteBodyInPlace(buffer.data(), streamAt, stream.size(), marker), plain.size()) << what;
  buffer.resize(plain.size());
  ASSERT_EQ(buffer, plain) << what << ", marker " << int{marker} << ", stream length "
                           << stream.size();

  ExpectBehindClaimsHold(stream, marker, *measure, what);
  // With the longest run of escaped markers taken from the measure.
  Bytes known(streamAt + stream.size(), 0xEE);
  std::copy(stream.begin(), stream.end(), known.begin() + static_cast<std::ptrdiff_t>(streamAt));
  ASSERT_EQ(WriteBodyInPlace(known.data(), streamAt, stream.size(), marker, *measure), plain.size())
      << what;
  known.resize(plain.size());
  ASSERT_EQ(known, plain) << what << ", with the known run";
  // And with the stream left where Expand gets it, in a buffer no longer
  // than the stream and its marker byte.
  if (measure->behindFrom != StreamMeasure::NotBehind) {
    Bytes behind(1 + stream.size());
    behind[0] = marker;
    std::copy(stream.begin(), stream.end(), behind.begin() + 1);
    ASSERT_EQ(WriteBodyBehind(behind.data(), stream.size(), marker, *measure), plain.size())
        << what;
    behind.resize(plain.size());
    ASSERT_EQ(behind, plain) << what << ", stream left in place";
  }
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

// Where most 64-byte chunks hold nothing but plain back-references and
// literals, which the measure sums without walking them.
TEST(WriteBody, MatchesTheByteLoopOnCompressorLikeStreams) {
  std::mt19937 rng(25);
  for (int marker = 0; marker < 256; ++marker) {
    const Bytes stream = CompressorLikeStream(rng, static_cast<std::uint8_t>(marker), 3000);
    ExpectSameBody(stream, static_cast<std::uint8_t>(marker), "compressor-like tokens");
  }
}

// Chunks of nothing but back-references and literals once 255 bytes are out,
// which the writer takes from the chunk's mask alone: every distance, the
// lengths around each block size, length 0, and literal runs of 0 to 40
// bytes between them.
TEST(WriteBody, MatchesTheByteLoopOnPlainChunksOfEveryDistanceAndLength) {
  std::mt19937 rng(26);
  const std::size_t lengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 200, 255};
  for (const std::uint8_t marker : std::initializer_list<std::uint8_t>{0x00, 0x03, 0xF5}) {
    Bytes stream;
    auto literals = [&](std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) {
        auto byte = static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() : rng() % 4);
        stream.push_back(byte != marker ? byte : static_cast<std::uint8_t>(byte + 1));
      }
    };
    literals(300);
    for (int distanceByte = 0; distanceByte < 256; ++distanceByte) {
      if (distanceByte == marker || (distanceByte == 0 && marker == 0)) continue;
      for (const std::size_t length : lengths) {
        stream.insert(stream.end(), {marker, static_cast<std::uint8_t>(distanceByte),
                                     static_cast<std::uint8_t>(length)});
        literals(rng() % 3 == 0 ? rng() % 41 : rng() % 3);
      }
    }
    ExpectSameBody(stream, marker, "plain chunks");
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
  // Runs of marker bytes around the block size, odd ones ending in a
  // back-reference, each behind a literal so that the reference has output.
  for (std::size_t run = 1; run <= 70; ++run) {
    Case c{"a run of marker bytes", {0x41}};
    c.stream.insert(c.stream.end(), run, marker);
    if (run % 2 == 1) c.stream.insert(c.stream.end(), {0x01, 9});
    cases.push_back(c);
  }
  // Runs of back-references of length 0, passed over five at a time, then a
  // token of each other kind.
  for (std::size_t run = 1; run <= 40; ++run) {
    Case c{"a run of empty back-references", {0x41}};
    for (std::size_t i = 0; i < run; ++i) {
      c.stream.insert(c.stream.end(), {marker, static_cast<std::uint8_t>(1 + i % 200), 0});
    }
    c.stream.insert(c.stream.end(), {0x42, marker, marker, marker, 2, 3});
    cases.push_back(c);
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

// Streams that are cut short, reach before the output, or are noise with
// markers in them: the measure must refuse at the same token, for the same
// reason, and agree on everything it gives for the rest.
// Escaped markers first bring the body behind the stream, so that the stream
// can stay where it is; tokens after them may keep it there or catch up
// (a long back-reference, literals do not count), near the prefix limit or
// past it.
TEST(WriteBody, MatchesTheByteLoopWhenEscapedMarkersLeadTheStream) {
  std::mt19937 rng(24);
  int leftInPlace = 0;
  int moved = 0;
  for (const std::size_t pairs : {0, 1, 30, 31, 32, 33, 40, 100, 2000, 2100, 5000}) {
    for (const std::uint8_t marker : std::initializer_list<std::uint8_t>{0x00, 0x03, 0xF5}) {
      for (int round = 0; round < 6; ++round) {
        Bytes stream(rng() % 40, static_cast<std::uint8_t>(marker ^ 0x40));
        for (std::size_t i = 0; i < pairs; ++i) stream.insert(stream.end(), {marker, marker});
        Bytes tail = round % 3 == 0   ? RandomStream(rng, marker, rng() % 400)
                     : round % 3 == 1 ? CompressorLikeStream(rng, marker, rng() % 400)
                                      : Bytes{};
        // A long reference right after the run: the body catches up.
        if (round % 3 == 2 && marker != 0x01) {
          tail = {marker, 1, 255, marker, 1, static_cast<std::uint8_t>(pairs % 256)};
        }
        stream.insert(stream.end(), tail.begin(), tail.end());
        // A literal first so that a reference right after the run has
        // something behind it even with no pairs.
        stream.insert(stream.begin(), static_cast<std::uint8_t>(marker ^ 0x41));
        ExpectSameBody(stream, marker, "escaped markers first");
        RefusalReason why = RefusalReason::None;
        const auto measure = MeasureStream(stream.data(), stream.size(), marker, why);
        ASSERT_TRUE(measure.has_value());
        (measure->behindFrom != StreamMeasure::NotBehind ? leftInPlace : moved) += 1;
      }
    }
  }
  // Both ways were taken.
  EXPECT_GT(leftInPlace, 20);
  EXPECT_GT(moved, 20);
}

TEST(MeasureStream, AgreesWithTheByteLoopOnMalformedStreams) {
  std::mt19937 rng(24);
  for (int marker = 0; marker < 256; marker += 3) {
    const auto m = static_cast<std::uint8_t>(marker);
    std::vector<Bytes> streams;
    for (const Bytes& whole : {RandomStream(rng, m, 400), CompressorLikeStream(rng, m, 700)}) {
      for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        streams.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      }
    }
    for (int round = 0; round < 50; ++round) {
      Bytes noise(rng() % 120);
      for (std::uint8_t& byte : noise) {
        byte = rng() % 4 == 0 ? m : static_cast<std::uint8_t>(rng() % 40);
      }
      streams.push_back(noise);
    }
    for (const Bytes& stream : streams) {
      RefusalReason why = RefusalReason::None;
      RefusalReason plainWhy = RefusalReason::None;
      const auto measure = MeasureStream(stream.data(), stream.size(), m, why);
      const auto plain = MeasureStreamByteByByte(stream.data(), stream.size(), m, plainWhy);
      ASSERT_EQ(measure.has_value(), plain.has_value()) << "marker " << marker;
      ASSERT_EQ(why, plainWhy) << "marker " << marker;
      if (!plain) continue;
      ASSERT_EQ(measure->bodyLength, plain->bodyLength) << "marker " << marker;
      ExpectLeadWithinItsBounds(*measure, *plain, "a well-formed cut or noise");
      ExpectSameBody(stream, m, "a well-formed cut or noise");
    }
  }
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
    ASSERT_EQ(buffer, ByteBuffer(expected.begin(), expected.end())) << "marker " << marker;
  }
}

}  // namespace
}  // namespace qorv::expand_tokens
