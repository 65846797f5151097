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

namespace {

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

// Walks the tokens once without writing, to learn the body's length and to
// reject a stream that is not well formed, or whose body is too long to hold,
// before anything is allocated.
std::optional<std::size_t> MeasureExpansion(const std::uint8_t* in, std::size_t n,
                                            std::uint8_t marker, RefusalReason& why) {
  why = RefusalReason::MalformedBody;
  std::size_t out = 0;
  std::size_t p = 0;
  while (p < n) {
    if (in[p] != marker) {
      if (!Grow(out, 1, why)) return std::nullopt;
      p += 1;
      continue;
    }
    if (n - p < 2) return std::nullopt;  // marker cut off by the end
    const std::uint8_t c = in[p + 1];
    if (c == marker) {
      if (!Grow(out, 1, why)) return std::nullopt;
      p += 2;
      continue;
    }
    if (n - p < 3) return std::nullopt;  // back-reference cut off by the end
    const std::size_t distance = c != 0 ? c : marker;
    const std::size_t length = in[p + 2];
    if (length != 0 && distance > out) return std::nullopt;  // reaches before the output
    if (!Grow(out, length, why)) return std::nullopt;
    p += 3;
  }
  return out;
}

}  // namespace

std::optional<std::size_t> Expand(ByteBuffer& buffer) {
  RefusalReason ignored;
  return Expand(buffer, ignored);
}

std::optional<std::size_t> Expand(ByteBuffer& buffer, RefusalReason& why) {
  why = RefusalReason::MalformedBody;
  if (buffer.empty()) return std::nullopt;  // not even a marker byte
  const std::uint8_t marker = buffer[0];
  const std::size_t n = buffer.size() - 1;
  const std::optional<std::size_t> bodyLength =
      MeasureExpansion(buffer.data() + 1, n, marker, why);
  if (!bodyLength) return std::nullopt;
  why = RefusalReason::None;

  const ByteBuffer input(buffer.begin() + 1, buffer.end());
  buffer.clear();  // nothing to carry over if the buffer has to grow
  buffer.resize(*bodyLength);
  const std::uint8_t* in = input.data();
  // The stream was measured above: every token is whole and every copy stays
  // inside the output written so far.
  return expand_tokens::WriteBody(in, n, marker, buffer.data(), buffer.size());
}

}  // namespace qorv
