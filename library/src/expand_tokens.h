// The two halves of Expand: measuring a token stream, and writing its body in
// the same buffer that holds the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "qorv/refusal.h"

namespace qorv::expand_tokens {

// What a well-formed stream expands to, learnt before anything is written.
struct StreamMeasure {
  std::size_t bodyLength = 0;
  // How far the body may run ahead of the stream: at least the largest
  // (body bytes written - stream bytes read) after any token, and at most
  // that plus MaxLeadOverrate, and never more than bodyLength. A stream
  // placed at least that largest figure + WriteSlack bytes into the buffer is
  // never overtaken by the body written from the buffer's front.
  std::size_t lead = 0;
  // The longest run of escaped markers: its first stream byte and its
  // number of pairs (0: none). The writer takes its length from here instead
  // of reading the run a second time.
  std::size_t longestEscapesAt = 0;
  std::size_t longestEscapes = 0;
  // Where the stream can stay where Expand gets it, one byte behind the
  // buffer's front (WriteBodyBehind): NotBehind, or a token boundary at most
  // BehindPrefixLimit into the stream from which on, at every token start,
  // the body's end is at least WriteSlack bytes short of the next unread
  // stream byte; before it the body never runs ahead of the stream (lead 0).
  // Only escaped markers bring the body behind the stream, so this is found
  // in streams that start with enough of them.
  std::size_t behindFrom = NotBehind;
  std::size_t bodyAtBehindFrom = 0;  // the body's length there
  static constexpr std::size_t NotBehind = SIZE_MAX;
};

// How far into the stream behindFrom may lie: the tokens before it are
// written one byte at a time.
inline constexpr std::size_t BehindPrefixLimit = 4096;

// How much MeasureStream may overrate the lead: the length of one 64-byte
// chunk of tokens that it sums without walking them, counting the chunk's
// output as written before any of the chunk is read. The exact lead is at
// least what it is at the chunk's end, which is 64 bytes less.
inline constexpr std::size_t MaxLeadOverrate = 64;

// Bytes the writer may put past the end of a token's output: literal runs and
// back-references are copied a whole block at a time.
inline constexpr std::size_t WriteSlack = 32;

// Walks the n stream bytes at `in` (the tokens, without the marker byte) once
// without writing. Returns nullopt when a token is cut off by the end or a
// back-reference of length above 0 reaches before the first output byte
// (why: MalformedBody), or when the body would reach BodySizeLimit (why:
// TooLarge), whichever comes first in the stream. Reads nothing outside the
// n bytes.
std::optional<StreamMeasure> MeasureStream(const std::uint8_t* in, std::size_t n,
                                           std::uint8_t marker, RefusalReason& why);

// The same, one byte at a time: the definition that MeasureStream must match,
// with the exact lead.
std::optional<StreamMeasure> MeasureStreamByteByByte(const std::uint8_t* in, std::size_t n,
                                                     std::uint8_t marker, RefusalReason& why);

// Writes the body of the n-byte stream that starts at buffer + streamAt to
// the front of buffer, and returns its length. The stream must have been
// measured by MeasureStream, and:
//   streamAt >= measure.lead + WriteSlack, and
//   the buffer holds at least streamAt + n bytes (so also bodyLength +
//   WriteSlack).
// Bytes between the body's end and buffer + streamAt + n are left with
// whatever the block copies put there.
std::size_t WriteBodyInPlace(std::uint8_t* buffer, std::size_t streamAt, std::size_t n,
                             std::uint8_t marker);
// The same, with the measure's longest run of escaped markers taken as
// measured: `measure` must be MeasureStream's for this stream.
std::size_t WriteBodyInPlace(std::uint8_t* buffer, std::size_t streamAt, std::size_t n,
                             std::uint8_t marker, const StreamMeasure& measure);

// Writes the body of the n-byte stream at buffer + 1 to the front of buffer
// without moving the stream, and returns its length. `measure` must be
// MeasureStream's for this stream, with behindFrom set, and the buffer must
// hold at least 1 + n bytes.
std::size_t WriteBodyBehind(std::uint8_t* buffer, std::size_t n, std::uint8_t marker,
                            const StreamMeasure& measure);

// One byte at a time from a separate stream to `out`, as long as the body:
// the definition that WriteBodyInPlace must match.
std::size_t WriteBodyByteByByte(const std::uint8_t* in, std::size_t n, std::uint8_t marker,
                                std::uint8_t* out);

}  // namespace qorv::expand_tokens
