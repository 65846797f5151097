#include "expand_tokens.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qorv::expand_tokens {

namespace {

constexpr std::size_t Block = 16;

// Where the first marker byte is among the Block bytes at `bytes`, or Block
// if there is none.
unsigned FirstMarker(const std::uint8_t* bytes, std::uint8_t marker) {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const auto found = static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(marker)))));
  return found != 0 ? static_cast<unsigned>(std::countr_zero(found)) : unsigned{Block};
#else
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: a byte of the word XOR the marker is zero where
    // the marker is; the lowest flagged byte is exact.
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t Highs = 0x8080808080808080u;
    for (unsigned half = 0; half < Block; half += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + half, sizeof word);
      const std::uint64_t x = word ^ (Ones * marker);
      const std::uint64_t zero = (x - Ones) & ~x & Highs;
      if (zero != 0) return half + static_cast<unsigned>(std::countr_zero(zero)) / 8;
    }
    return Block;
  } else {
    for (unsigned i = 0; i < Block; ++i) {
      if (bytes[i] == marker) return i;
    }
    return Block;
  }
#endif
}

}  // namespace

std::size_t WriteBody(const std::uint8_t* in, std::size_t n, std::uint8_t marker,
                      std::uint8_t* out, std::size_t bodyLength) {
  std::size_t o = 0;
  std::size_t p = 0;
  while (p < n) {
    // Literals, a block at a time while a whole block can be read and
    // written: the block is copied whole, and the output moves on by as many
    // bytes as come before the first marker; what lies beyond is overwritten
    // by the tokens that follow.
    while (p + Block <= n && o + Block <= bodyLength) {
      std::memcpy(out + o, in + p, Block);
      const unsigned literals = FirstMarker(in + p, marker);
      p += literals;
      o += literals;
      if (literals < Block) break;
    }
    // Near either end, one byte at a time.
    while (p < n && in[p] != marker) out[o++] = in[p++];
    if (p == n) break;

    if (in[p + 1] == marker) {  // escaped markers, as many as follow
      do {
        out[o++] = marker;
        p += 2;
      } while (n - p >= 2 && in[p] == marker && in[p + 1] == marker);
      continue;
    }
    const std::size_t distance = in[p + 1] != 0 ? in[p + 1] : marker;
    std::size_t length = in[p + 2];
    p += 3;
    if (length == 0) continue;
    std::uint8_t* to = out + o;
    if (length <= Block && distance >= Block && o + Block <= bodyLength) {
      // Source and destination blocks do not overlap.
      std::memcpy(to, to - distance, Block);
      o += length;
      continue;
    }
    o += length;
    if (distance == 1) {
      std::memset(to, to[-1], length);
      continue;
    }
    // From `to - distance` on, the output repeats with period `distance`, so
    // any multiple of it is as good a distance: doubling it makes each copy
    // twice as long as the last, and no copy overlaps its own source.
    std::size_t step = distance;
    while (length > 0) {
      const std::size_t chunk = length < step ? length : step;
      std::memcpy(to, to - step, chunk);
      to += chunk;
      length -= chunk;
      step += step;
    }
  }
  return o;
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
