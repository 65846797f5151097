// The writer's compressors on arbitrary bodies and markers: every level's
// stream expands to the body exactly, starts with the marker and is never
// longer than the marker, the body and one escape per marker byte; the best
// level is never longer than the fast one, and on small bodies it is as short
// as a parse that tries every distance and every length (up to 40 bytes:
// that parse takes cubic time).
#include <algorithm>
#include <vector>

#include "fuzz_support.h"
#include "qorv/codec.h"
#include "qorv/writer.h"

namespace {

using qorv::ByteBuffer;

// The fewest stream bytes that write body with marker, by trying every
// token at every position: literal or escaped marker, and a back-reference
// of every distance and every length that matches.
std::size_t SmallestStream(std::span<const std::uint8_t> body, std::uint8_t marker) {
  const std::size_t n = body.size();
  std::vector<std::size_t> cost(n + 1, 0);
  for (std::size_t p = n; p-- > 0;) {
    cost[p] = (body[p] == marker ? 2 : 1) + cost[p + 1];
    for (std::size_t distance = 1; distance <= std::min<std::size_t>(255, p); ++distance) {
      for (std::size_t length = 1; length <= 255 && p + length <= n; ++length) {
        if (body[p + length - 1] != body[p + length - 1 - distance]) break;
        cost[p] = std::min(cost[p], 3 + cost[p + length]);
      }
    }
  }
  return 1 + cost[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qorv::fuzz::Require;
  qorv::fuzz::FuzzInput input(data, size);
  const std::uint8_t marker = input.Byte();
  // A body from few byte values repeats more: the first byte picks how few.
  const std::uint8_t alphabet = input.Byte();
  ByteBuffer body;
  for (const std::uint8_t b : input.Rest()) {
    body.push_back(alphabet < 2 ? b : static_cast<std::uint8_t>(b % alphabet));
  }
  const std::size_t bound =
      1 + body.size() + static_cast<std::size_t>(std::count(body.begin(), body.end(), marker));

  std::size_t sizes[2] = {};
  for (const qorv::CompressionLevel level :
       {qorv::CompressionLevel::Fast, qorv::CompressionLevel::Best}) {
    const ByteBuffer stream = qorv::Compress(body, marker, level);
    Require(!stream.empty() && stream[0] == marker, "the stream starts with the marker");
    Require(stream.size() <= bound, "never longer than the marker, the body and its escapes");
    ByteBuffer expanded = stream;
    const std::optional<std::size_t> length = qorv::Expand(expanded);
    Require(length.has_value() && expanded == body, "the stream expands to the body");
    sizes[level == qorv::CompressionLevel::Best] = stream.size();
  }
  Require(sizes[1] <= sizes[0], "the best level is never longer than the fast one");
  if (body.size() <= 40) {
    Require(sizes[1] == SmallestStream(body, marker), "the best level is an optimal parse");
  }
  return 0;
}
