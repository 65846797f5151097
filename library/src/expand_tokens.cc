#include "expand_tokens.h"

#include <array>
#include <bit>
#include <cstring>

#include "qorv/codec.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qorv::expand_tokens {

namespace {

constexpr std::size_t Block = 16;

// Bit i set where byte i of the Block bytes at `bytes` is the marker.
unsigned MarkerMask(const std::uint8_t* bytes, std::uint8_t marker) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(marker)))));
#else
  unsigned mask = 0;
  for (unsigned i = 0; i < Block; ++i) mask |= unsigned{bytes[i] == marker} << i;
  return mask;
#endif
}


// Tokens are found a chunk at a time: one mask of the chunk's marker bytes
// is made up front, so that finding the next token waits on a shift and a bit
// count instead of on a load and a compare.
constexpr std::size_t Chunk = 64;

// Bit i set where byte i of the Chunk bytes at `bytes` is the marker.
std::uint64_t ChunkMarkers(const std::uint8_t* bytes, std::uint8_t marker) {
  return std::uint64_t{MarkerMask(bytes, marker)} |
         std::uint64_t{MarkerMask(bytes + Block, marker)} << 16 |
         std::uint64_t{MarkerMask(bytes + 2 * Block, marker)} << 32 |
         std::uint64_t{MarkerMask(bytes + 3 * Block, marker)} << 48;
}

// The most that the tokens starting in one chunk add to the body, escaped
// markers aside: a 255-byte copy for every three bytes, and the literals.
constexpr std::size_t ChunkGrowth = Chunk * 85 + 255;

// Whether every marker byte of a chunk starts a back-reference whose three
// bytes lie in the chunk, given that the chunk starts with a token: no marker
// is a distance or length byte, and none starts a token cut by the chunk's
// end.
bool IsPlainChunk(std::uint64_t markers) {
  return ((markers & (markers << 1)) | (markers & (markers << 2)) | (markers >> (Chunk - 2))) == 0;
}

#if defined(__SSE2__)
// Sums what a plain chunk adds to the body, where the bulk of a compressed
// stream is: one whose every marker byte starts a back-reference that ends
// inside the chunk (no escaped marker, no marker as a distance or length
// byte, no token cut by the chunk's end). Its tokens are then exactly its
// marker bytes, and their lengths, the bytes two places after a marker, are
// summed a block at a time. Reads the two bytes before the chunk, which must
// be there. Returns false for any other chunk.
bool SumPlainChunk(const std::uint8_t* chunk, std::uint8_t marker, std::uint64_t markers,
                   std::size_t& added) {
  if (!IsPlainChunk(markers)) return false;
  const __m128i markerBytes = _mm_set1_epi8(static_cast<char>(marker));
  // Bytes 0 and 1 come after the token before the chunk, not after one in it.
  const __m128i afterFirstTwo = _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, 0, 0);
  __m128i sums = _mm_setzero_si128();
  for (std::size_t k = 0; k < Chunk; k += Block) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + k));
    __m128i isLength = _mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + k - 2)), markerBytes);
    if (k == 0) isLength = _mm_and_si128(isLength, afterFirstTwo);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(bytes, isLength), _mm_setzero_si128()));
  }
  const auto lengths = static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                       static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  added = Chunk - 3 * static_cast<std::size_t>(std::popcount(markers)) + lengths;
  return true;
}
#endif

// How many bytes from `bytes` on, of the `available`, are marker bytes.
std::size_t MarkerRun(const std::uint8_t* bytes, std::size_t available, std::uint8_t marker) {
  std::size_t run = 0;
  while (available - run >= Block) {
    const unsigned others = ~MarkerMask(bytes + run, marker) & 0xFFFFu;
    if (others != 0) return run + static_cast<std::size_t>(std::countr_zero(others));
    run += Block;
  }
  while (run < available && bytes[run] == marker) ++run;
  return run;
}

// The length of the literal run at `in`, of the n bytes there: everything up
// to the next marker or the end. A block without a marker is a branch, not a
// count, so that the next block's load need not wait for this one's.
std::size_t LiteralRun(const std::uint8_t* in, std::size_t n, std::uint8_t marker) {
  std::size_t run = 0;
  while (n - run >= Block) {
    const unsigned found = MarkerMask(in + run, marker);
    if (found != 0) return run + static_cast<std::size_t>(std::countr_zero(found));
    run += Block;
  }
  while (run < n && in[run] != marker) ++run;
  return run;
}

// How many bytes at `in`, of the n there, are whole groups of five
// back-references of length 0 (marker, distance byte, 0). They add nothing to
// the body and reach nowhere, so a stream of nothing else is passed over 15
// bytes at a time. Where the marker is 0 no group matches.
std::size_t EmptyReferences(const std::uint8_t* in, std::size_t n, std::uint8_t marker) {
  constexpr unsigned TokenStarts = 0x1249;  // bytes 0, 3, 6, 9, 12
  constexpr unsigned Lengths = 0x4924;      // bytes 2, 5, 8, 11, 14
  std::size_t skipped = 0;
  while (n - skipped >= Block) {
    const unsigned markers = MarkerMask(in + skipped, marker) & 0x7FFFu;
    const unsigned zeros = MarkerMask(in + skipped, 0) & Lengths;
    if (markers != TokenStarts || zeros != Lengths) break;
    skipped += 15;
  }
  return skipped;
}

// Adds a token's output to the measured body length unless the body would
// reach BodySizeLimit. Checked before adding: a 32-bit size_t would wrap long
// before memory ran out, and the buffer would then be too short for what the
// tokens write.
bool Grow(std::size_t& out, std::size_t length, RefusalReason& why) {
  if (length >= BodySizeLimit - out) {
    why = RefusalReason::TooLarge;
    return false;
  }
  out += length;
  return true;
}

void Copy16(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, Block); }

// Eight bytes through a register: the load is done before the store, so the
// two may overlap.
std::uint64_t Load8(const std::uint8_t* from) {
  std::uint64_t value;
  std::memcpy(&value, from, sizeof value);
  return value;
}
void Store8(std::uint8_t* to, std::uint64_t value) { std::memcpy(to, &value, sizeof value); }

// The largest multiple of each distance up to `size`, without a division.
template <std::size_t size>
constexpr std::array<std::uint8_t, size> WholePeriods = [] {
  std::array<std::uint8_t, size> steps{};
  for (std::size_t d = 1; d < size; ++d) steps[d] = static_cast<std::uint8_t>(d * (size / d));
  return steps;
}();

// For a distance below 8: the mask that keeps its bytes of a little-endian
// word, and the factor that repeats them through the word. The copies do not
// overlap, so the product has no carries, and what passes bit 63 is not
// wanted.
constexpr std::array<std::uint64_t, 8> PeriodMasks = [] {
  std::array<std::uint64_t, 8> masks{};
  for (std::size_t d = 1; d < 8; ++d) masks[d] = (std::uint64_t{1} << (8 * d)) - 1;
  return masks;
}();
constexpr std::array<std::uint64_t, 8> PeriodFactors = [] {
  std::array<std::uint64_t, 8> factors{};
  for (std::size_t d = 1; d < 8; ++d) {
    for (std::size_t shift = 0; shift < 64; shift += 8 * d) factors[d] |= std::uint64_t{1} << shift;
  }
  return factors;
}();

// Writes the `length` bytes of a back-reference at `to`, `distance` bytes
// back (which must lie inside the output, even for length 0), in whole blocks: up to 15 bytes past its end are
// scribbled over and left for the tokens that follow. Each copy reads only
// bytes written before it, or, for the repeated pattern of a short distance,
// the bytes before `to` that it keeps.
// Inlined: a call per token costs as much as the copy.
[[gnu::always_inline]] inline void CopyReference(std::uint8_t* to, std::size_t distance,
                                                 std::size_t length) {
  if (distance >= Block) [[likely]] {
    Copy16(to, to - distance);
    for (std::size_t k = Block; k < length; k += Block) Copy16(to + k, to + k - distance);
    return;
  }
  if (distance >= 8) {
    // Each eight bytes read lie wholly before the eight written.
    for (std::size_t k = 0; k < length; k += 8) Store8(to + k, Load8(to + k - distance));
    return;
  }
  // A short distance: the output repeats the `distance` bytes before `to`.
  std::uint64_t pattern = 0;
  if constexpr (std::endian::native == std::endian::little) {
    pattern = (Load8(to - distance) & PeriodMasks[distance]) * PeriodFactors[distance];
  } else {
    std::uint8_t bytes[8];
    for (std::size_t i = 0; i < 8; ++i) bytes[i] = to[static_cast<std::ptrdiff_t>(i % distance) - static_cast<std::ptrdiff_t>(distance)];
    std::memcpy(&pattern, bytes, sizeof pattern);
  }
  // The pattern is the output at every multiple of the distance.
  const std::size_t step8 = WholePeriods<8>[distance];
  const std::size_t firstBlock = length < Block ? length : Block;
  for (std::size_t k = 0; k < firstBlock; k += step8) Store8(to + k, pattern);
  if (length <= Block) return;
  // Longer: the first block, now written, is the output at every multiple of
  // the distance up to Block.
  std::uint8_t block[Block];
  Copy16(block, to);
  const std::size_t step16 = WholePeriods<Block>[distance];
  for (std::size_t k = step16; k < length; k += step16) Copy16(to + k, block);
}

// Writes the token that starts at in[p], a marker byte, and moves p and o
// past it: a run of escaped markers as far as it goes, or a back-reference
// (and the empty back-references after it).
//
// The run of escaped markers that the measure found longest is not read again:
// from any pair in it, the rest of the run is known.
struct KnownEscapes {
  std::size_t at = 0;
  std::size_t pairs = 0;
};

[[gnu::always_inline]] inline void WriteToken(const std::uint8_t* in, std::size_t n,
                                              std::uint8_t marker, std::size_t& p,
                                              std::uint8_t* out, std::size_t& o,
                                              const KnownEscapes& known) {
  const std::uint8_t second = in[p + 1];
  if (second == marker) [[unlikely]] {
    const std::size_t into = p - known.at;  // wraps for p before the run: then not below
    const std::size_t escaped = into < 2 * known.pairs ? known.pairs - into / 2
                                                       : MarkerRun(in + p, n - p, marker) / 2;
    std::memset(out + o, marker, escaped);
    o += escaped;
    p += 2 * escaped;
    return;
  }
  const std::size_t distance = second != 0 ? second : marker;
  const std::size_t length = in[p + 2];
  p += 3;
  if (length == 0) [[unlikely]] {  // its distance may reach before the output
    p += EmptyReferences(in + p, n - p, marker);
    return;
  }
  CopyReference(out + o, distance, length);
  o += length;
}

// What MeasureStream learns of how far the body runs ahead of the stream,
// and of runs of escaped markers. The lead is the largest (body - stream)
// after any token, kept signed: from where escaped markers first bring the
// body WriteSlack bytes behind the stream on, the largest is kept apart, and
// if it stays that far behind, the stream can stay in place
// (StreamMeasure::behindFrom).
class AheadTracker {
 public:
  // After tokens that may bring the body closer (back-references): `out`
  // body bytes by stream offset p, or no more than `out` at any token start
  // up to p.
  void After(std::size_t p, std::size_t out) {
    const auto bodyAhead = static_cast<std::ptrdiff_t>(out) - static_cast<std::ptrdiff_t>(p);
    most_ = bodyAhead > most_ ? bodyAhead : most_;
  }
  // A run of `pairs` escaped markers at stream offset p, with `out` body
  // bytes before it. Each pair takes the body one byte further behind.
  void Escapes(std::size_t p, std::size_t out, std::size_t pairs) {
    if (pairs > longest_) {
      longest_ = pairs;
      longestAt_ = p;
    }
    if (caught_) return;
    // Pairs needed until out + WriteSlack <= 1 + p.
    constexpr std::size_t Gap = WriteSlack - 1;
    const std::size_t needed = out + Gap > p ? out + Gap - p : 0;
    if (needed <= pairs && p + 2 * needed <= BehindPrefixLimit) {
      caught_ = true;
      behindFrom_ = p + 2 * needed;
      bodyAtBehindFrom_ = out + needed;
      mostBefore_ = most_;
      most_ = -static_cast<std::ptrdiff_t>(Gap);  // where it is now, at most
    }
  }
  void Finish(StreamMeasure& measure) const {
    const std::ptrdiff_t most = caught_ && mostBefore_ > most_ ? mostBefore_ : most_;
    measure.lead = most > 0 ? static_cast<std::size_t>(most) : 0;
    // No lead is more than the body itself.
    if (measure.lead > measure.bodyLength) measure.lead = measure.bodyLength;
    measure.longestEscapes = longest_;
    measure.longestEscapesAt = longestAt_;
    if (caught_ && mostBefore_ <= 0 && most_ <= -static_cast<std::ptrdiff_t>(WriteSlack - 1)) {
      measure.behindFrom = behindFrom_;
      measure.bodyAtBehindFrom = bodyAtBehindFrom_;
    }
  }

 private:
  std::ptrdiff_t most_ = 0;  // at the start: no body, no stream read
  std::ptrdiff_t mostBefore_ = 0;
  std::size_t longest_ = 0;
  std::size_t longestAt_ = 0;
  std::size_t behindFrom_ = 0;
  std::size_t bodyAtBehindFrom_ = 0;
  bool caught_ = false;
};

}  // namespace

std::optional<StreamMeasure> MeasureStream(const std::uint8_t* in, std::size_t n,
                                           std::uint8_t marker, RefusalReason& why) {
  why = RefusalReason::MalformedBody;
  StreamMeasure measure;
  AheadTracker leads;
  std::size_t& out = measure.bodyLength;
  std::size_t p = 0;
  // While a whole chunk and a token cut at its end are there, and the body is
  // so far from the limit that no token in the chunk can reach it.
  while (n - p >= Chunk + 2 && out < BodySizeLimit - ChunkGrowth) {
    const std::size_t base = p;
    const std::uint64_t markers = ChunkMarkers(in + base, marker);
#if defined(__SSE2__)
    // Once 255 bytes are out no distance reaches before them, so a plain
    // chunk needs no token-by-token look. Its tokens are not walked, so the
    // body's lead on the stream is taken as if the chunk's whole output came
    // before any of its bytes were read: never less than a walk would find.
    std::size_t added = 0;
    if (markers != 0 && out >= 255 && base >= 2 &&
        SumPlainChunk(in + base, marker, markers, added)) {
      leads.After(base, out + added);
      out += added;
      p = base + Chunk;
      continue;
    }
#endif
    while (p - base < Chunk) {
      const std::uint64_t ahead = markers >> (p - base);
      if (ahead == 0) {  // literals to the chunk's end
        out += base + Chunk - p;
        p = base + Chunk;
        break;
      }
      const auto literals = static_cast<std::size_t>(std::countr_zero(ahead));
      out += literals;
      p += literals;
      // A token starts inside the chunk, so all its bytes are there.
      if (in[p + 1] == marker) {
        const std::size_t escaped = MarkerRun(in + p, n - p, marker) / 2;
        leads.Escapes(p, out, escaped);
        if (!Grow(out, escaped, why)) return std::nullopt;
        p += 2 * escaped;
        break;  // the run may end past the chunk
      }
      const std::size_t distance = in[p + 1] != 0 ? in[p + 1] : marker;
      const std::size_t length = in[p + 2];
      if (length != 0 && distance > out) return std::nullopt;  // reaches before the output
      out += length;
      p += 3;
      if (length == 0) p += EmptyReferences(in + p, n - p, marker);
      leads.After(p, out);
    }
  }
  // The rest, token by token with every bound checked.
  while (p < n) {
    if (in[p] != marker) {
      const std::size_t literals = LiteralRun(in + p, n - p, marker);
      if (!Grow(out, literals, why)) return std::nullopt;
      p += literals;
      if (p == n) break;
    }
    if (n - p < 2) return std::nullopt;  // marker cut off by the end
    if (in[p + 1] == marker) {
      // Escaped markers, as many pairs as follow; an odd marker left over
      // begins the next token.
      const std::size_t escaped = MarkerRun(in + p, n - p, marker) / 2;
      leads.Escapes(p, out, escaped);
      if (!Grow(out, escaped, why)) return std::nullopt;
      p += 2 * escaped;
      continue;
    }
    if (n - p < 3) return std::nullopt;  // back-reference cut off by the end
    const std::size_t distance = in[p + 1] != 0 ? in[p + 1] : marker;
    const std::size_t length = in[p + 2];
    if (length != 0 && distance > out) return std::nullopt;  // reaches before the output
    if (!Grow(out, length, why)) return std::nullopt;
    p += 3;
    // Only a back-reference can put the body further ahead of the stream.
    leads.After(p, out);
  }
  leads.Finish(measure);
  return measure;
}

std::optional<StreamMeasure> MeasureStreamByteByByte(const std::uint8_t* in, std::size_t n,
                                                     std::uint8_t marker, RefusalReason& why) {
  why = RefusalReason::MalformedBody;
  StreamMeasure measure;
  std::size_t& out = measure.bodyLength;
  std::size_t p = 0;
  while (p < n) {
    std::size_t length = 1;
    if (in[p] != marker) {
      p += 1;
    } else if (n - p < 2) {
      return std::nullopt;  // marker cut off by the end
    } else if (in[p + 1] == marker) {
      p += 2;
    } else if (n - p < 3) {
      return std::nullopt;  // back-reference cut off by the end
    } else {
      const std::size_t distance = in[p + 1] != 0 ? in[p + 1] : marker;
      length = in[p + 2];
      if (length != 0 && distance > out) return std::nullopt;  // reaches before the output
      p += 3;
    }
    if (!Grow(out, length, why)) return std::nullopt;
    if (out > p && out - p > measure.lead) measure.lead = out - p;
  }
  return measure;
}

namespace {

// Writes the body from stream offset p and body offset o on. At every token's
// start the body's end is at least WriteSlack bytes short of the next unread
// stream byte, so no block copy overwrites a token that is still to be read,
// nor reads bytes that it writes.
std::size_t WriteBodyFrom(std::uint8_t* buffer, std::size_t streamAt, std::size_t n,
                          std::uint8_t marker, std::size_t p, std::size_t o,
                          const KnownEscapes& known) {
  const std::uint8_t* const in = buffer + streamAt;
  std::uint8_t* const out = buffer;
  // While a whole chunk is there, and the block after it for the copies of
  // literals that end near its end.
  while (n - p >= Chunk + Block) {
    const std::size_t base = p;
    const std::uint64_t markers = ChunkMarkers(in + base, marker);
    if (o >= 255 && IsPlainChunk(markers)) [[likely]] {
      // Every marker byte starts a back-reference, so the tokens are the
      // mask's bits, found one after another without waiting on any load;
      // the literal runs are the gaps between them. Past 255 bytes of output
      // every distance lies inside it, so a reference of length 0 needs no
      // look of its own.
      std::uint64_t tokens = markers;
      std::size_t at = base;  // the start of the literal run before the next token
      while (tokens != 0) {
        const std::size_t token = base + static_cast<std::size_t>(std::countr_zero(tokens));
        tokens &= tokens - 1;
        const std::size_t literals = token - at;
        Copy16(out + o, in + at);
        for (std::size_t k = Block; k < literals; k += Block) Copy16(out + o + k, in + at + k);
        o += literals;
        const std::uint8_t second = in[token + 1];
        const std::size_t distance = second != 0 ? second : marker;
        const std::size_t length = in[token + 2];
        CopyReference(out + o, distance, length);
        o += length;
        at = token + 3;
      }
      const std::size_t literals = base + Chunk - at;
      for (std::size_t k = 0; k < literals; k += Block) Copy16(out + o + k, in + at + k);
      o += literals;
      p = base + Chunk;
      continue;
    }
    while (p - base < Chunk) {
      const std::uint64_t ahead = markers >> (p - base);
      const std::size_t literals =
          ahead != 0 ? static_cast<std::size_t>(std::countr_zero(ahead)) : base + Chunk - p;
      Copy16(out + o, in + p);
      for (std::size_t k = Block; k < literals; k += Block) Copy16(out + o + k, in + p + k);
      o += literals;
      p += literals;
      if (ahead == 0) break;
      // The mask stays good: what the token writes lies behind p.
      WriteToken(in, n, marker, p, out, o, known);
    }
  }
  // The rest near the stream's end.
  while (p < n) {
    // Literals, a block at a time while a whole block can be read: the block
    // is copied whole and the output moves on by as many bytes as come
    // before the first marker.
    while (p < n && in[p] != marker) {
      if (n - p < Block) {
        while (p < n && in[p] != marker) out[o++] = in[p++];
        break;
      }
      Copy16(out + o, in + p);
      const unsigned found = MarkerMask(in + p, marker);
      if (found == 0) {
        p += Block;
        o += Block;
        continue;
      }
      const auto literals = static_cast<std::size_t>(std::countr_zero(found));
      p += literals;
      o += literals;
      break;
    }
    if (p == n) break;
    WriteToken(in, n, marker, p, out, o, known);
  }
  return o;
}

}  // namespace

std::size_t WriteBodyInPlace(std::uint8_t* buffer, std::size_t streamAt, std::size_t n,
                             std::uint8_t marker) {
  return WriteBodyFrom(buffer, streamAt, n, marker, 0, 0, KnownEscapes{});
}

std::size_t WriteBodyInPlace(std::uint8_t* buffer, std::size_t streamAt, std::size_t n,
                             std::uint8_t marker, const StreamMeasure& measure) {
  return WriteBodyFrom(buffer, streamAt, n, marker, 0, 0,
                       KnownEscapes{measure.longestEscapesAt, measure.longestEscapes});
}

std::size_t WriteBodyBehind(std::uint8_t* buffer, std::size_t n, std::uint8_t marker,
                            const StreamMeasure& measure) {
  // Up to behindFrom one byte at a time: the body never runs ahead of the
  // stream there (lead 0), and each token is read before its output is
  // written, so nothing unread is overwritten.
  const std::uint8_t* const in = buffer + 1;
  std::uint8_t* const out = buffer;
  std::size_t o = 0;
  std::size_t p = 0;
  while (p < measure.behindFrom) {
    const std::uint8_t first = in[p];
    if (first != marker) {
      out[o++] = first;
      p += 1;
      continue;
    }
    const std::uint8_t second = in[p + 1];
    if (second == marker) {
      out[o++] = marker;
      p += 2;
      continue;
    }
    const std::size_t distance = second != 0 ? second : marker;
    const std::size_t length = in[p + 2];
    p += 3;
    for (std::size_t k = 0; k < length; ++k, ++o) out[o] = out[o - distance];
  }
  // From there on the body stays WriteSlack bytes behind: the block writer.
  return WriteBodyFrom(buffer, 1, n, marker, p, o,
                       KnownEscapes{measure.longestEscapesAt, measure.longestEscapes});
}

std::size_t WriteBodyByteByByte(const std::uint8_t* in, std::size_t n, std::uint8_t marker,
                                std::uint8_t* out) {
  std::size_t o = 0;
  for (std::size_t p = 0; p < n;) {
    if (in[p] != marker) {
      out[o++] = in[p];
      p += 1;
    } else if (in[p + 1] == marker) {
      out[o++] = marker;
      p += 2;
    } else {
      const std::size_t distance = in[p + 1] != 0 ? in[p + 1] : marker;
      const std::size_t length = in[p + 2];
      // A length above the distance repeats the last bytes.
      for (std::size_t k = 0; k < length; ++k, ++o) out[o] = out[o - distance];
      p += 3;
    }
  }
  return o;
}

}  // namespace qorv::expand_tokens
