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
#include "smallest_stream.h"

namespace {

using qorv::ByteBuffer;
using qorv::test::SmallestStream;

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
