// Expand on arbitrary bytes, against a reference expander written out
// independently: both must agree on every stream, a body is at most 85 times
// the stream, and nothing is read outside either.
#include <optional>

#include "fuzz_support.h"
#include "qorv/codec.h"

namespace {

using qorv::ByteBuffer;

// The tokens decoded one at a time into a growing vector, every read checked
// against the end of the stream and the start of the output.
std::optional<ByteBuffer> ReferenceExpand(const std::uint8_t* stream, std::size_t size) {
  if (size == 0) return std::nullopt;
  const std::uint8_t marker = stream[0];
  ByteBuffer body;
  std::size_t p = 1;
  while (p < size) {
    const std::uint8_t b = stream[p];
    if (b != marker) {
      body.push_back(b);
      p += 1;
    } else if (p + 1 < size && stream[p + 1] == marker) {
      body.push_back(marker);
      p += 2;
    } else if (p + 2 < size) {
      const std::size_t distance = stream[p + 1] == 0 ? marker : stream[p + 1];
      const std::size_t length = stream[p + 2];
      if (length > 0 && distance > body.size()) return std::nullopt;
      for (std::size_t k = 0; k < length; ++k) body.push_back(body[body.size() - distance]);
      p += 3;
    } else {
      return std::nullopt;  // a token cut by the end
    }
  }
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qorv::fuzz::Require;
  ByteBuffer buffer(data, data + size);
  qorv::RefusalReason why = qorv::RefusalReason::None;
  const std::optional<std::size_t> length = qorv::Expand(buffer, why);
  const std::optional<ByteBuffer> expected = ReferenceExpand(data, size);

  Require(length.has_value() == expected.has_value(), "Expand and the reference agree on refusal");
  if (!length) {
    Require(why == qorv::RefusalReason::MalformedBody, "a refused small stream is malformed");
    return 0;
  }
  Require(why == qorv::RefusalReason::None, "an expanded stream gives no reason");
  Require(*length == buffer.size(), "the returned length is the buffer's");
  Require(buffer == *expected, "Expand gives the reference body");
  Require(buffer.size() <= 85 * (size - 1), "a body is at most 85 times its stream");
  return 0;
}
