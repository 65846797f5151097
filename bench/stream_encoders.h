// Compressors for the benchmarks of Expand, beside the writer's: they make the
// same token streams (marker byte, then literals, escaped markers and
// back-references of one distance byte and one length byte) with other
// choices, as other encoders would, so that Expand is measured on more than
// one encoder's habits.
#pragma once

#include <cstdint>
#include <span>

#include "qorv/codec.h"

namespace qorv::bench {

enum class StreamEncoder {
  Writer,      // the writer's Compress: the longest match at any distance
  HashGreedy,  // hash-based greedy matching, minimum match 4
  LazyShort,   // lazy matching, minimum match 3, references cut at 16 bytes
};
inline constexpr StreamEncoder StreamEncoders[] = {StreamEncoder::Writer, StreamEncoder::HashGreedy,
                                                   StreamEncoder::LazyShort};

const char* StreamEncoderName(StreamEncoder encoder);

// The byte that occurs least often in the body (the lowest such value): the
// marker that costs the fewest escapes.
std::uint8_t LeastFrequentByte(std::span<const std::uint8_t> body);

// A stream that expands to `body`. The writer's encoder uses `marker`; the
// others pick the least frequent byte.
ByteBuffer EncodeStream(StreamEncoder encoder, std::span<const std::uint8_t> body,
                        std::uint8_t marker);

}  // namespace qorv::bench
