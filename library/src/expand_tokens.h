// The writing half of Expand: turns a measured token stream into its body.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qorv::expand_tokens {

// Writes the body of the n stream bytes at `in` (the tokens, without the
// marker byte) to `out` and returns its length. The stream must have been
// measured first: every token whole, every back-reference of length above 0
// inside the output written before it, and `out` as long as the body. `in`
// and `out` do not overlap. Literal runs and back-references are copied a
// block at a time; a block may write up to 16 bytes past what its token
// gives, but never at or past `bodyLength`.
std::size_t WriteBody(const std::uint8_t* in, std::size_t n, std::uint8_t marker,
                      std::uint8_t* out, std::size_t bodyLength);

// The same, one byte at a time: the definition that WriteBody must match.
std::size_t WriteBodyByteByByte(const std::uint8_t* in, std::size_t n, std::uint8_t marker,
                                std::uint8_t* out);

}  // namespace qorv::expand_tokens
