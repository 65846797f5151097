// The reference for the best compression level: the fewest stream bytes
// that write a body with a marker, found by trying every token at every
// position (a literal or an escaped marker, and a back-reference of every
// distance and every length that matches). Quadratic in the window: for
// small bodies in tests and fuzzing only.
#ifndef QORV_WRITER_TESTING_SMALLEST_STREAM_H_
#define QORV_WRITER_TESTING_SMALLEST_STREAM_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qorv::test {

inline std::size_t SmallestStream(std::span<const std::uint8_t> body, std::uint8_t marker) {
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
  return 1 + cost[0];  // the marker byte that starts every stream
}

}  // namespace qorv::test

#endif  // QORV_WRITER_TESTING_SMALLEST_STREAM_H_
