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

// Writes the stream into a buffer sized for the worst case (every body byte
// a marker: two stream bytes each), which ByteBuffer leaves uninitialised,
// so the pages that are never written are never touched.
class StreamWriter {
 public:
  StreamWriter(ByteBuffer& stream, std::size_t bodySize, std::uint8_t marker)
      : stream_(stream), marker_(marker) {
    stream_.resize(1 + 2 * bodySize);
    at_ = stream_.data();
    *at_++ = marker;
  }

  void Literals(const std::uint8_t* from, const std::uint8_t* to) {
    // Short runs (most of them, between references) eight bytes at a time
    // while no marker is among them; long ones (incompressible stretches)
    // with memchr between the markers.
    if (to - from < 32) {
      constexpr std::uint64_t Ones = 0x0101010101010101u;
      const std::uint64_t markers = Ones * marker_;
      while (to - from >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        const std::uint64_t x = word ^ markers;
        if (((x - Ones) & ~x & (Ones << 7)) != 0) break;  // a marker among them
        std::memcpy(at_, from, 8);
        at_ += 8;
        from += 8;
      }
      for (; from < to; ++from) {
        *at_++ = *from;
        if (*from == marker_) *at_++ = marker_;  // escaped marker
      }
      return;
    }
    while (from < to) {
      const auto* found = static_cast<const std::uint8_t*>(
          std::memchr(from, marker_, static_cast<std::size_t>(to - from)));
      const std::uint8_t* stop = found != nullptr ? found : to;
      std::memcpy(at_, from, static_cast<std::size_t>(stop - from));
      at_ += stop - from;
      from = stop;
      if (found != nullptr) {
        *at_++ = marker_;
        *at_++ = marker_;
        ++from;
      }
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
  ByteBuffer& stream_;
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
  StreamWriter out(stream, body.size(), marker);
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
      for (;;) {
        const std::uint32_t word = Load32(base + p);
        const std::uint32_t h = FastHash(word);
        distance = static_cast<std::uint32_t>(static_cast<std::uint32_t>(p) - latest[h]);
        latest[h] = static_cast<std::uint32_t>(p);
        if (distance - 1 < MaxDistance && Load32(base + p - distance) == word) break;
        p += attempts++ >> SkipTrigger;
        if (p > lastStart) break;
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
  StreamWriter out(stream, n, marker);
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
