/*
 * Encodes a body as a stream of tokens, each encoder choosing in its own way between literals and
 * back-references. EncodeStream hands the body to the writer's Compress or to one of the three
 * loops here. Each loop walks from the front of the body to its end, looks for an earlier match
 * and passes its choice to a TokenWriter, which turns it into bytes. ChainFinder holds the search
 * state of the lazy encoder and must not be asked for a lower position than before.
 */
#include "stream_encoders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "qorv/writer.h"

namespace qorv::bench {

namespace {

// Both must fit in one byte of a reference. A distance is at least 1, which leaves the byte 0 free
// for the distance that equals the marker.
constexpr std::size_t MaxDistance = 255;
constexpr std::size_t MaxLength = 255;

class TokenWriter {
 public:
  explicit TokenWriter(std::uint8_t marker, std::size_t bodySize) : marker_(marker) {
    stream_.reserve(bodySize + bodySize / 8 + 1);
    stream_.push_back(marker);
  }
  void Literal(std::uint8_t byte) {
    stream_.push_back(byte);
    if (byte == marker_) stream_.push_back(marker_);  // escaped marker
  }
  // Both arguments must lie in 1 to 255, as the casts drop higher bits. With marker 5, distance 5
  // and length 9 give the bytes 5, 0, 9; with 5, 5 the token would begin like an escaped marker.
  void Reference(std::size_t distance, std::size_t length) {
    // A distance equal to the marker's value is written as 0.
    stream_.insert(stream_.end(), {marker_, distance == marker_ ? std::uint8_t{0}
                                                                : static_cast<std::uint8_t>(distance),
                                   static_cast<std::uint8_t>(length)});
  }
  ByteBuffer Take() { return std::move(stream_); }

 private:
  std::uint8_t marker_;
  ByteBuffer stream_;
};

// A match may run past `at`, over bytes that it produces itself: in "aaaaa", at 1 from 0 with
// longest 4 gives 4. The caller must keep `at + longest` within the body.
std::size_t MatchLength(std::span<const std::uint8_t> body, std::size_t at, std::size_t from,
                        std::size_t longest) {
  std::size_t length = 0;
  while (length < longest && body[at + length] == body[from + length]) ++length;
  return length;
}

std::uint32_t Hash4(const std::uint8_t* bytes, unsigned bits) {
  std::uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  // The product wraps at 32 bits, and its top bits, which depend on all four bytes, become the
  // table index. `bits` must not be 0: a shift by 32 is undefined.
  return (word * 2654435761u) >> (32 - bits);
}

// One candidate per hash of the next four bytes, the latest; taken when it
// matches at least four bytes. Every position is hashed, inside matches too.
ByteBuffer HashGreedy(std::span<const std::uint8_t> body) {
  constexpr unsigned Bits = 12;
  const std::uint8_t marker = LeastFrequentByte(body);
  TokenWriter out(marker, body.size());
  std::vector<std::size_t> latest(std::size_t{1} << Bits, SIZE_MAX);
  std::size_t p = 0;
  while (p < body.size()) {
    std::size_t length = 0;
    std::size_t distance = 0;
    if (body.size() - p >= 4) {
      const std::uint32_t h = Hash4(body.data() + p, Bits);
      const std::size_t candidate = latest[h];
      latest[h] = p;
      // SIZE_MAX must be ruled out first: p - SIZE_MAX wraps to p + 1, which early in the body
      // would pass as a near distance.
      if (candidate != SIZE_MAX && p - candidate <= MaxDistance) {
        length = MatchLength(body, p, candidate, std::min(MaxLength, body.size() - p));
        distance = p - candidate;
      }
    }
    // Different bytes can share a hash, so a candidate may match fewer than four bytes, or none.
    // Those positions become literals.
    if (length < 4) {
      out.Literal(body[p]);
      p += 1;
      continue;
    }
    out.Reference(distance, length);
    for (std::size_t q = p + 1; q < p + length && body.size() - q >= 4; ++q) {
      latest[Hash4(body.data() + q, Bits)] = q;
    }
    p += length;
  }
  return out.Take();
}

// The longest match within reach at `p`, by hash chains of three bytes: the
// nearest of equal length.
struct Match {
  std::size_t length = 0;
  std::size_t distance = 0;
};

class ChainFinder {
 public:
  explicit ChainFinder(std::span<const std::uint8_t> body)
      : body_(body), head_(std::size_t{1} << Bits, SIZE_MAX), previous_(body.size(), SIZE_MAX) {}

  // Adds every position up to `p` (exclusive) not added yet.
  void AddUpTo(std::size_t p) {
    for (; added_ < p && body_.size() - added_ >= 3; ++added_) {
      const std::uint32_t h = Hash3(added_);
      // The old head is linked before it is replaced; otherwise the position would point to itself
      // and the walk in Longest could go on forever.
      previous_[added_] = head_[h];
      head_[h] = added_;
    }
  }

  // Positions are never taken out of the chains, so a lower p than before would meet entries at or
  // after itself. A p equal to the body's size gives an empty Match.
  Match Longest(std::size_t p, std::size_t cap) {
    AddUpTo(p);
    Match best;
    if (body_.size() - p < 3) return best;
    const std::size_t longest = std::min(cap, body_.size() - p);
    // A chain runs from the newest position to the oldest, so the first one out of reach ends the
    // walk. The strict comparison below then keeps the nearest.
    for (std::size_t c = head_[Hash3(p)]; c != SIZE_MAX && p - c <= MaxDistance; c = previous_[c]) {
      const std::size_t length = MatchLength(body_, p, c, longest);
      if (length > best.length) best = {length, p - c};
      if (length == longest) break;
    }
    return best;
  }

 private:
  static constexpr unsigned Bits = 14;
  std::uint32_t Hash3(std::size_t at) const {
    const std::uint32_t word = std::uint32_t{body_[at]} | std::uint32_t{body_[at + 1]} << 8 |
                               std::uint32_t{body_[at + 2]} << 16;
    return (word * 2654435761u) >> (32 - Bits);
  }
  std::span<const std::uint8_t> body_;
  std::vector<std::size_t> head_;
  std::vector<std::size_t> previous_;
  std::size_t added_ = 0;
};

// Lazy matching: a match is put off by one byte when the next position has a
// longer one. References are cut at 16 bytes, so a long repeat becomes many
// short references, and any match of three bytes is taken.
ByteBuffer LazyShort(std::span<const std::uint8_t> body) {
  constexpr std::size_t Cap = 16;
  const std::uint8_t marker = LeastFrequentByte(body);
  TokenWriter out(marker, body.size());
  ChainFinder finder(body);
  std::size_t p = 0;
  Match match = finder.Longest(0, Cap);
  while (p < body.size()) {
    if (match.length < 3) {
      out.Literal(body[p]);
      p += 1;
      if (p < body.size()) match = finder.Longest(p, Cap);
      continue;
    }
    // With 3 bytes matched at p and 5 at p + 1, the byte at p goes out as a literal. The longer
    // match is kept for the next round, where it is compared with its own successor.
    const Match next = p + 1 < body.size() ? finder.Longest(p + 1, Cap) : Match{};
    if (next.length > match.length) {
      out.Literal(body[p]);
      p += 1;
      match = next;
      continue;
    }
    out.Reference(match.distance, match.length);
    p += match.length;
    if (p < body.size()) match = finder.Longest(p, Cap);
  }
  return out.Take();
}

// What a run of bytes costs as literals: a marker byte needs two.
std::size_t LiteralCost(std::span<const std::uint8_t> bytes, std::uint8_t marker) {
  return bytes.size() + static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), marker));
}

}  // namespace

ByteBuffer CompressExhaustive(std::span<const std::uint8_t> body, std::uint8_t marker) {
  TokenWriter out(marker, body.size());
  std::size_t p = 0;
  while (p < body.size()) {
    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    const std::size_t longest = std::min(MaxLength, body.size() - p);
    for (std::size_t distance = 1; distance <= std::min(MaxDistance, p); ++distance) {
      const std::size_t length = MatchLength(body, p, p - distance, longest);
      if (length > bestLength) {
        bestLength = length;
        bestDistance = distance;
        if (length == longest) break;
      }
    }
    // A reference takes three bytes. Two marker bytes cost four as literals, so even that short
    // match pays; three other bytes cost only three and do not.
    if (bestLength > 0 && LiteralCost(body.subspan(p, bestLength), marker) > 3) {
      out.Reference(bestDistance, bestLength);
      p += bestLength;
      continue;
    }
    out.Literal(body[p]);
    p += 1;
  }
  return out.Take();
}

const char* StreamEncoderName(StreamEncoder encoder) {
  switch (encoder) {
    case StreamEncoder::Writer:
      return "writer";
    case StreamEncoder::HashGreedy:
      return "hash_greedy_min4";
    case StreamEncoder::LazyShort:
      return "lazy_short_matches";
    case StreamEncoder::WriterBest:
      return "writer_best";
    case StreamEncoder::Exhaustive:
      return "exhaustive_greedy";
  }
  return "?";
}

// HashGreedy and LazyShort ignore `marker`, so a caller has to read the marker in use from the
// first byte of the stream.
ByteBuffer EncodeStream(StreamEncoder encoder, std::span<const std::uint8_t> body,
                        std::uint8_t marker) {
  switch (encoder) {
    case StreamEncoder::Writer:
      break;
    case StreamEncoder::HashGreedy:
      return HashGreedy(body);
    case StreamEncoder::LazyShort:
      return LazyShort(body);
    case StreamEncoder::WriterBest:
      return Compress(body, marker, CompressionLevel::Best);
    case StreamEncoder::Exhaustive:
      return CompressExhaustive(body, marker);
  }
  return Compress(body, marker);
}

}  // namespace qorv::bench
