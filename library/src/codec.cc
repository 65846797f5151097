#include "qorv/codec.h"

#include <cstring>

#include "codec_kernels.h"
#include "expand_tokens.h"
#include "little_endian.h"

namespace qorv {

PassKey MakePassKey(const char* passText) {
  PassKey key{};
  if (passText == nullptr || passText[0] == '\0') return key;  // no pass, no key
  for (std::size_t i = 0; i < 8; ++i) {
    if (passText[i] == '\0') {
      // The rest of the key comes from the filler, so short passes still
      // touch all eight lanes.
      for (std::size_t j = i; j < 8; ++j) key[j] = KeyFiller[j];
      break;
    }
    key[i] = static_cast<std::uint8_t>(passText[i]);
  }
  key[8] = 0;
  return key;
}

CheckValue ComputeCheckValue(std::span<const std::uint8_t> payload) {
  // Vector loops where the CPU has them; the same value as a byte loop.
  return codec_kernels::FastCheckValue(payload);
}

CheckValue ApplyPassKey(const PassKey& key, CheckValue value) {
  if (key[0] == 0) return value;  // no key
  return value ^ LoadLittleEndian64(key.data());
}

void Descramble(std::span<std::uint8_t> payload) {
  // Vector loops where the CPU has them; the same bytes as a byte loop.
  codec_kernels::FastDescramble(payload);
}

std::optional<std::size_t> Expand(ByteBuffer& buffer) {
  RefusalReason ignored;
  return Expand(buffer, ignored);
}

std::optional<std::size_t> Expand(ByteBuffer& buffer, RefusalReason& why) {
  why = RefusalReason::MalformedBody;
  if (buffer.empty()) return std::nullopt;  // not even a marker byte
  const std::uint8_t marker = buffer[0];
  const std::size_t n = buffer.size() - 1;
  const std::optional<expand_tokens::StreamMeasure> measure =
      expand_tokens::MeasureStream(buffer.data() + 1, n, marker, why);
  if (!measure) return std::nullopt;

  if (measure->behindFrom != expand_tokens::StreamMeasure::NotBehind) {
    // The body soon falls far enough behind the stream (escaped markers take
    // two stream bytes each) for the stream to stay where it is: no move.
    why = RefusalReason::None;
    const std::size_t bodyLength = expand_tokens::WriteBodyBehind(buffer.data(), n, marker, *measure);
    buffer.resize(bodyLength);
    return bodyLength;
  }

  // The body is written from the front of the buffer while the stream is read
  // from behind it, far enough back that writing never catches up with
  // reading: one buffer, no copy of the stream.
  const std::size_t streamAt = measure->lead + expand_tokens::WriteSlack;
  if (streamAt > buffer.max_size() - n) {  // a 32-bit process cannot hold both
    why = RefusalReason::TooLarge;
    return std::nullopt;
  }
  const std::size_t total = streamAt + n;
  if (buffer.capacity() >= total) {
    buffer.resize(total);
    std::memmove(buffer.data() + streamAt, buffer.data() + 1, n);
  } else {
    // A new buffer that receives the stream straight at its place; the old
    // one goes when this returns.
    ByteBuffer grown;
    grown.reserve(total);
    grown.resize(streamAt);
    grown.insert(grown.end(), buffer.begin() + 1, buffer.end());
    buffer.swap(grown);
  }
  why = RefusalReason::None;
  const std::size_t bodyLength =
      expand_tokens::WriteBodyInPlace(buffer.data(), streamAt, n, marker, *measure);
  buffer.resize(bodyLength);
  return bodyLength;
}

}  // namespace qorv
