// Compressors for the benchmarks of Expand, beside the writer's: they make the
// same token streams (marker byte, then literals, escaped markers and
// back-references of one distance byte and one length byte) with other
// choices, as other encoders would, so that Expand is measured on more than
// one encoder's habits.
#pragma once

#include <cstdint>
#include <span>

#include "qorv/codec.h"
#include "qorv/writer.h"

namespace qorv::bench {

enum class StreamEncoder {
  Writer,      // the writer's Compress as it is by default (fast)
  HashGreedy,  // hash-based greedy matching, minimum match 4
  LazyShort,   // lazy matching, minimum match 3, references cut at 16 bytes
  WriterBest,  // the writer's Compress at CompressionLevel::Best
  Exhaustive,  // the writer's first Compress: the longest match at any distance, greedily
};
inline constexpr StreamEncoder StreamEncoders[] = {StreamEncoder::Writer, StreamEncoder::HashGreedy,
                                                   StreamEncoder::LazyShort, StreamEncoder::WriterBest,
                                                   StreamEncoder::Exhaustive};

const char* StreamEncoderName(StreamEncoder encoder);

// The byte that occurs least often in the body (the lowest such value): the
// marker that costs the fewest escapes, as qorv and the Python module choose it.
using ::qorv::LeastFrequentByte;

// A stream that expands to `body`. The writer's encoders and the exhaustive
// one use `marker`; the others pick the least frequent byte.
// The writer's first compressor, kept as the reference for the size of what
// the writer's Compress gives: at every token the longest earlier match
// (distance and length up to 255) that is shorter than its literals, the
// nearest of equal length; 255 distances tried at every position.
ByteBuffer CompressExhaustive(std::span<const std::uint8_t> body, std::uint8_t marker);

ByteBuffer EncodeStream(StreamEncoder encoder, std::span<const std::uint8_t> body,
                        std::uint8_t marker);

}  // namespace qorv::bench
