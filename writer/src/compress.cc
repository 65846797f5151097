// The writer's two compressors of the token stream (see writer.h).
//
// Both write literals, escaped markers and back-references of one distance
// byte (1 to 255) and one length byte. A back-reference always costs three
// stream bytes, so a longer one is never worse than a shorter one at the
// same place; what differs is how hard each looks for them.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qorv/writer.h"

namespace qorv {

namespace {

constexpr std::size_t MaxDistance = 255;
constexpr std::size_t MaxLength = 255;
constexpr std::size_t ReferenceCost = 3;

std::uint32_t Load32(const std::uint8_t* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// How many bytes at a and at b agree, up to limit. Reads inside [a, a + limit)
// and [b, b + limit) only.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t n = 0;
  for (; n + 8 <= limit; n += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      const std::uint64_t differ = x ^ y;
      // The first differing byte is the lowest in memory.
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(differ)
                                                                 : std::countl_zero(differ);
      return n + static_cast<std::size_t>(bit / 8);
    }
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

constexpr std::size_t Block = 16;

// Bit i set where byte i of the Block bytes at `bytes` is the marker.
unsigned MarkerBits(const std::uint8_t* bytes, std::uint8_t marker) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(marker)))));
#else
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: the high bit of each byte that equals the
    // marker, exactly (no borrow runs between bytes), then gathered into the
    // low eight bits by one multiply.
    constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t markers = 0x0101010101010101u * marker;
    unsigned bits = 0;
    for (unsigned half = 0; half < 2; ++half) {
      std::uint64_t word;
      std::memcpy(&word, bytes + 8 * half, 8);
      const std::uint64_t x = word ^ markers;
      const std::uint64_t zero = ~(((x & Low7) + Low7) | x | Low7);
      bits |= static_cast<unsigned>(((zero >> 7) * 0x0102040810204080u) >> 56) << (8 * half);
    }
    return bits;
  } else {
    unsigned bits = 0;
    for (unsigned i = 0; i < Block; ++i) bits |= unsigned{bytes[i] == marker} << i;
    return bits;
  }
#endif
}

// Writes the stream into a buffer sized for the worst case (every body byte
// a marker: two stream bytes each), which ByteBuffer leaves uninitialised,
// so the pages that are never written are never touched. Each body byte
// takes at most two stream bytes and a reference at most one per byte it
// replaces, so while Block body bytes are left to read, at least 2 * Block
// stream bytes are left to write: the block copies below may write past
// what they keep.
class StreamWriter {
 public:
  StreamWriter(ByteBuffer& stream, std::span<const std::uint8_t> body, std::uint8_t marker)
      : stream_(stream), bodyEnd_(body.data() + body.size()), marker_(marker) {
    stream_.resize(1 + 2 * body.size());
    at_ = stream_.data();
    *at_++ = marker;
  }

  // The body bytes [from, to) as literals, each marker escaped. A block is
  // copied whole and the output moves on by the bytes before the first
  // marker in it, so a run between references is one or two copies and no
  // loop over its bytes.
  void Literals(const std::uint8_t* from, const std::uint8_t* to) {
    // Long runs (incompressible stretches) a chunk at a time: copied whole,
    // then from its first marker on once more, one further along, which
    // leaves the marker's escape behind it. Without a marker the second copy
    // writes past the chunk, where the next one writes: no branch that
    // random bytes (a marker in one chunk of four) would mispredict.
    // After LookAhead bytes without a marker, memchr finds the next one: a
    // stretch without any (text that never holds the marker) is one memcpy.
    const std::uint8_t* clearFrom = from;  // no marker from here to `from`
    while (to - from >= static_cast<std::ptrdiff_t>(Chunk) &&
           bodyEnd_ - from >= static_cast<std::ptrdiff_t>(2 * Chunk)) {
      if (from - clearFrom >= static_cast<std::ptrdiff_t>(LookAhead)) [[unlikely]] {
        const auto* found = static_cast<const std::uint8_t*>(
            std::memchr(from, marker_, static_cast<std::size_t>(to - from)));
        const std::uint8_t* stop = found != nullptr ? found : to;
        std::memcpy(at_, from, static_cast<std::size_t>(stop - from));
        at_ += stop - from;
        from = stop;
        clearFrom = stop;
        continue;
      }
      std::uint64_t markers = ChunkMarkerBits(from);
      const auto first = static_cast<std::size_t>(std::countr_zero(markers));
      const std::size_t shift = markers != 0 ? 1 : 0;
      std::memcpy(at_, from, Chunk);
      std::memcpy(at_ + first + shift, from + first, Chunk);
      markers &= markers - 1;
      std::size_t further = shift;
      while (markers != 0) [[unlikely]] {  // a second marker and more
        const auto i = static_cast<std::size_t>(std::countr_zero(markers));
        markers &= markers - 1;
        ++further;
        std::memcpy(at_ + i + further, from + i, Chunk - i);
      }
      at_ += Chunk + further;
      from += Chunk;
      clearFrom = further != 0 ? from : clearFrom;
    }
    while (from < to && bodyEnd_ - from >= static_cast<std::ptrdiff_t>(Block)) {
      const auto left = static_cast<std::size_t>(to - from);
      const unsigned found = MarkerBits(from, marker_);
      std::memcpy(at_, from, Block);
      const std::size_t clear = found != 0 ? static_cast<std::size_t>(std::countr_zero(found)) : Block;
      if (clear >= left) {
        at_ += left;
        return;
      }
      at_ += clear;
      from += clear;
      if (clear < Block) {  // a marker: it is in place, its escape follows
        at_[1] = marker_;
        at_ += 2;
        ++from;
      }
    }
    // Near the body's end.
    for (; from < to; ++from) {
      *at_++ = *from;
      if (*from == marker_) *at_++ = marker_;  // escaped marker
    }
  }

  void Reference(std::size_t distance, std::size_t length) {
    at_[0] = marker_;
    // The distance byte never equals the marker: a distance equal to the
    // marker's value is written as 0.
    at_[1] = distance == marker_ ? 0 : static_cast<std::uint8_t>(distance);
    at_[2] = static_cast<std::uint8_t>(length);
    at_ += 3;
  }

  void Finish() { stream_.resize(static_cast<std::size_t>(at_ - stream_.data())); }

 private:
  static constexpr std::size_t Chunk = 4 * Block;
  static constexpr std::size_t LookAhead = 2048;

  // Bit i set where byte i of the Chunk bytes at `bytes` is the marker.
  std::uint64_t ChunkMarkerBits(const std::uint8_t* bytes) const {
    return std::uint64_t{MarkerBits(bytes, marker_)} |
           std::uint64_t{MarkerBits(bytes + Block, marker_)} << 16 |
           std::uint64_t{MarkerBits(bytes + 2 * Block, marker_)} << 32 |
           std::uint64_t{MarkerBits(bytes + 3 * Block, marker_)} << 48;
  }

  ByteBuffer& stream_;
  const std::uint8_t* bodyEnd_;
  std::uint8_t marker_;
  std::uint8_t* at_ = nullptr;
};

// ---- Fast: one candidate per hash of the next four bytes -------------------

// 2^13 positions of 4 bytes: 32 KiB, within L1. Fewer bits give more
// false candidates (slower), more gave no better streams.
constexpr unsigned FastHashBits = 13;
// After 2^SkipTrigger positions without a match the search steps over more
// bytes at a time, as LZ4 does: incompressible data is passed at memchr speed.
constexpr unsigned SkipTrigger = 6;

std::uint32_t FastHash(std::uint32_t word) { return (word * 2654435761u) >> (32 - FastHashBits); }

ByteBuffer CompressFast(std::span<const std::uint8_t> body, std::uint8_t marker) {
  ByteBuffer stream;
  StreamWriter out(stream, body, marker);
  const std::uint8_t* const base = body.data();
  const std::size_t n = body.size();
  std::size_t anchor = 0;  // first body byte not written yet
  if (n >= 4) {
    // Positions are kept in 32 bits; a stale or wrapped one is harmless, as
    // every candidate is checked against the bytes it claims to match.
    std::array<std::uint32_t, std::size_t{1} << FastHashBits> latest{};
    const std::size_t lastStart = n - 4;  // the last position with four bytes to hash
    std::size_t p = 1;                    // position 0 has nothing behind it
    latest[FastHash(Load32(base))] = 0;
    while (p <= lastStart) {
      // Search for a match of at least four bytes within reach.
      std::size_t attempts = std::size_t{1} << SkipTrigger;
      std::size_t distance = 0;
      bool found = false;
      // While the step is 1, two positions per round: their hashes and
      // table entries are independent work, and the table ends as one at a
      // time leaves it (a match at p puts p + 1 in anyway).
      while (attempts + 1 < std::size_t{2} << SkipTrigger && p + 1 <= lastStart) {
        const std::uint32_t word0 = Load32(base + p);
        const std::uint32_t word1 = Load32(base + p + 1);
        const std::uint32_t h0 = FastHash(word0);
        const std::uint32_t h1 = FastHash(word1);
        const auto here = static_cast<std::uint32_t>(p);
        const std::uint32_t distance0 = here - latest[h0];
        const std::uint32_t distance1 = h1 == h0 ? 1 : here + 1 - latest[h1];
        latest[h0] = here;
        latest[h1] = here + 1;
        if (distance0 - 1 < MaxDistance && Load32(base + p - distance0) == word0) {
          distance = distance0;
          found = true;
          break;
        }
        if (distance1 - 1 < MaxDistance && Load32(base + p + 1 - distance1) == word1) {
          distance = distance1;
          p += 1;
          found = true;
          break;
        }
        p += 2;
        attempts += 2;
      }
      while (!found && p <= lastStart) {
        const std::uint32_t word = Load32(base + p);
        const std::uint32_t h = FastHash(word);
        distance = static_cast<std::uint32_t>(static_cast<std::uint32_t>(p) - latest[h]);
        latest[h] = static_cast<std::uint32_t>(p);
        if (distance - 1 < MaxDistance && Load32(base + p - distance) == word) break;
        p += attempts++ >> SkipTrigger;
      }
      if (p > lastStart) break;
      // Take in the equal bytes just before it that are still literals.
      std::size_t start = p;
      while (start > anchor && start > distance && base[start - 1] == base[start - 1 - distance] &&
             p - start < MaxLength - 4) {
        --start;
      }
      const std::size_t length =
          CommonLength(base + start, base + start - distance, std::min(MaxLength, n - start));
      out.Literals(base + anchor, base + start);
      out.Reference(distance, length);
      // Every third position inside the match becomes a candidate too:
      // config-like text repeats at many small offsets. Every position
      // costs a quarter more time for a slightly larger stream.
      const std::size_t end = start + length;
      for (std::size_t q = p + 1; q < end && q <= lastStart; q += 3) {
        latest[FastHash(Load32(base + q))] = static_cast<std::uint32_t>(q);
      }
      anchor = end;
      p = std::max(end, p + 1);
    }
  }
  out.Literals(base + anchor, base + n);
  out.Finish();
  return stream;
}

// ---- Best: an optimal parse ------------------------------------------------
//
// Let cost(p) be the fewest stream bytes that write the body from p to its
// end. Cutting the first token short never costs more (a literal goes, a
// back-reference loses a byte and keeps its distance), so cost never grows
// with p, and of all back-references at p the longest one is best:
//   cost(p) = min(literal cost of byte p + cost(p + 1), 3 + cost(p + longest(p))).
// So the longest match at every position (any distance) and one backward
// pass give the smallest stream that the format allows for this marker.

constexpr unsigned ChainHashBits = 14;

std::uint32_t ChainHash(const std::uint8_t* at) {
  const std::uint32_t word = std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 |
                             std::uint32_t{at[2]} << 16;
  return (word * 2654435761u) >> (32 - ChainHashBits);
}

ByteBuffer CompressBest(std::span<const std::uint8_t> body, std::uint8_t marker) {
  const std::uint8_t* const base = body.data();
  const std::size_t n = body.size();
  // The longest match at each position and its nearest distance; length 0
  // where none is worth a reference.
  ByteBuffer lengths(n);
  ByteBuffer distances(n);
  {
    // Chains of the last 256 positions by the hash of their next three
    // bytes: step[q % 256] is how far back the chain goes from q (0: no
    // further). Everything within reach is in the chain, so the search is
    // exhaustive for matches of three bytes or more.
    std::vector<std::uint32_t> head(std::size_t{1} << ChainHashBits, UINT32_MAX);
    std::array<std::uint8_t, 256> step{};
    std::size_t lastPair = SIZE_MAX;  // the last position of two marker bytes
    for (std::size_t p = 0; p < n; ++p) {
      std::size_t best = 0;
      std::size_t bestDistance = 0;
      if (n - p >= 3) {
        const std::uint32_t h = ChainHash(base + p);
        const std::size_t longest = std::min(MaxLength, n - p);
        std::size_t c = head[h];
        if (c != UINT32_MAX && p - c <= MaxDistance) {
          for (;;) {
            const std::size_t length = CommonLength(base + p, base + c, longest);
            if (length > best) {
              best = length;
              bestDistance = p - c;
              if (length == longest) break;
            }
            const std::size_t back = step[c & 255];
            if (back == 0 || p - (c - back) > MaxDistance) break;
            c -= back;
          }
        }
        // Link p in; a previous position out of reach ends the chain.
        const std::size_t previous = head[h];
        step[p & 255] = previous != UINT32_MAX && p - previous <= MaxDistance
                            ? static_cast<std::uint8_t>(p - previous)
                            : 0;
        head[h] = static_cast<std::uint32_t>(p);
      }
      // Two marker bytes cost four as literals: a reference of two pays.
      if (best < 2 && n - p >= 2 && base[p] == marker && base[p + 1] == marker) {
        if (lastPair != SIZE_MAX && p - lastPair <= MaxDistance) {
          best = 2;
          bestDistance = p - lastPair;
        }
      }
      if (n - p >= 2 && base[p] == marker && base[p + 1] == marker) lastPair = p;
      lengths[p] = static_cast<std::uint8_t>(best);
      distances[p] = static_cast<std::uint8_t>(bestDistance);
    }
  }
  {
    // Backwards, with the costs of the next 256 positions (a reference
    // reaches at most 255 ahead). A length left at 0 means a literal.
    std::array<std::uint64_t, 256> cost{};
    for (std::size_t p = n; p-- > 0;) {
      const std::uint64_t literal = (base[p] == marker ? 2 : 1) + cost[(p + 1) & 255];
      std::uint64_t chosen = literal;
      if (lengths[p] >= 2) {
        const std::uint64_t reference = ReferenceCost + cost[(p + lengths[p]) & 255];
        if (reference < literal) {
          chosen = reference;
        } else {
          lengths[p] = 0;
        }
      } else {
        lengths[p] = 0;
      }
      cost[p & 255] = chosen;
    }
  }
  ByteBuffer stream;
  StreamWriter out(stream, body, marker);
  std::size_t anchor = 0;
  for (std::size_t p = 0; p < n;) {
    if (lengths[p] == 0) {
      ++p;
      continue;
    }
    out.Literals(base + anchor, base + p);
    out.Reference(distances[p], lengths[p]);
    p += lengths[p];
    anchor = p;
  }
  out.Literals(base + anchor, base + n);
  out.Finish();
  return stream;
}

}  // namespace

ByteBuffer Compress(std::span<const std::uint8_t> body, std::uint8_t marker,
                    CompressionLevel level) {
  return level == CompressionLevel::Best ? CompressBest(body, marker) : CompressFast(body, marker);
}

}  // namespace qorv
