/*
 * Runs each encoder over bodies chosen to stress different matches and checks that the stream
 * gives the body back, once through Expand and once through the measuring and writing steps called
 * separately. A second test checks which marker each of three encoders puts at the front of its
 * stream.
 */
#include "stream_encoders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "bench_data.h"
#include "expand_tokens.h"
#include "qorv/codec.h"

namespace qorv::bench {
namespace {

struct Body {
  const char* name;
  ByteBuffer bytes;
};

std::vector<Body> Bodies() {
  // The fixed seed gives the same bodies on each run, so a failure can be repeated.
  std::mt19937 rng(31);
  std::vector<Body> bodies = {{"empty", {}}, {"one byte", {0x42}}, {"config-like", ConfigBody(300)}};
  Body runs{"runs of every period", {}};
  // Short periods make matches that overlap their own output, and 300 bytes is more than one
  // reference of 255 can cover. The random byte after each run breaks the pattern.
  for (std::size_t period = 1; period < 40; ++period) {
    for (std::size_t i = 0; i < 300; ++i) runs.bytes.push_back(static_cast<std::uint8_t>(i % period));
    runs.bytes.push_back(static_cast<std::uint8_t>(rng()));
  }
  bodies.push_back(runs);
  Body noisy{"noise over few byte values", {}};
  for (std::size_t i = 0; i < 20000; ++i) noisy.bytes.push_back(static_cast<std::uint8_t>(rng() % 5));
  bodies.push_back(noisy);
  Body every{"every byte value", {}};
  // 7 is odd, so each full block of 256 bytes holds every value once. Whichever marker is chosen,
  // some literals may need escaping.
  for (std::size_t i = 0; i < 5000; ++i) every.bytes.push_back(static_cast<std::uint8_t>(i * 7 + (i >> 8)));
  bodies.push_back(every);
  return bodies;
}

// Every encoder's stream gives its body back through Expand, and through both
// halves with the stream as close behind the body as the exact measure allows.
TEST(StreamEncoders, StreamsExpandToTheirBodies) {
  for (const StreamEncoder encoder : StreamEncoders) {
    for (const Body& body : Bodies()) {
      SCOPED_TRACE(std::string(StreamEncoderName(encoder)) + ", " + body.name);
      const ByteBuffer stream = EncodeStream(encoder, body.bytes, Marker);
      ASSERT_FALSE(stream.empty());
      // Expand works in the buffer it is given, so it gets a copy; the stream is needed again
      // below.
      ByteBuffer expanded = stream;
      ASSERT_EQ(Expand(expanded), body.bytes.size());
      ASSERT_EQ(expanded, body.bytes);

      // Taken from the stream, because two of the encoders do not use the Marker passed to them.
      const std::uint8_t marker = stream[0];
      const std::size_t n = stream.size() - 1;
      RefusalReason why = RefusalReason::None;
      const auto exact = expand_tokens::MeasureStreamByteByByte(stream.data() + 1, n, marker, why);
      ASSERT_TRUE(exact.has_value());
      const std::size_t streamAt = exact->lead + expand_tokens::WriteSlack;
      ByteBuffer buffer(streamAt + n, 0xEE);
      std::copy(stream.begin() + 1, stream.end(), buffer.begin() + static_cast<std::ptrdiff_t>(streamAt));
      ASSERT_EQ(expand_tokens::WriteBodyInPlace(buffer.data(), streamAt, n, marker),
                body.bytes.size());
      // The body lies at the front of the buffer; what is left behind it is no part of the result.
      buffer.resize(body.bytes.size());
      ASSERT_EQ(buffer, body.bytes);
    }
  }
}

TEST(StreamEncoders, OthersPickTheLeastFrequentByteAsMarker) {
  ByteBuffer body(1000, 0x00);
  for (std::size_t i = 0; i < 256; ++i) body.push_back(static_cast<std::uint8_t>(i));
  body.push_back(0x01);  // 0x02 is now the lowest of those seen once
  EXPECT_EQ(LeastFrequentByte(body), 0x02);
  EXPECT_EQ(EncodeStream(StreamEncoder::HashGreedy, body, Marker)[0], 0x02);
  EXPECT_EQ(EncodeStream(StreamEncoder::LazyShort, body, Marker)[0], 0x02);
  EXPECT_EQ(EncodeStream(StreamEncoder::Writer, body, Marker)[0], Marker);
}

}  // namespace
}  // namespace qorv::bench
