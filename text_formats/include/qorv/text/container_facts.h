// What a container's bytes say before and after it is read, as `qorv info`
// prints it and as every front end that asks for a pass decides it. Reads
// only the bytes given; never reads past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qorv/codec.h"
#include "qorv/document.h"

namespace qorv::text {

// What the header and the check value of a container's bytes say.
struct SealFacts {
  bool container = false;  // long enough, with the magic
  bool scrambled = false;
  bool matchesWithoutPass = false;
};

SealFacts ReadSealFacts(const ByteBuffer& bytes);

// The header lines of `qorv info` ("LABEL: VALUE", values in one column):
// sizes, magic, flags, reserved bytes, the stored and computed check values,
// and, when pass (up to its first zero byte) is not empty, the check value
// with the pass. Bytes too short for a header give the file size line
// alone.
struct InfoHeader {
  std::string lines;
};

InfoHeader InfoHeaderLines(const ByteBuffer& bytes, std::string_view pass);

// The lines of `qorv info` that need the container read: the marker of a
// compressed body, the body size, the numbers of sections and entries.
// bytes must be what document was opened from, so that the payload decodes.
std::string InfoContentLines(const ByteBuffer& bytes, const Document& document);

// The same lines from what a reader kept of the bytes, for a front end that
// does not keep them: the file size, its first HeaderSize bytes (fewer when
// the file is shorter) and the check value computed over the payload
// without a pass; then the marker (for a compressed body), the body size
// and the counts.
InfoHeader InfoHeaderLines(std::size_t fileSize, std::span<const std::uint8_t> header,
                           CheckValue computed, std::string_view pass);
std::string InfoContentLines(std::optional<std::uint8_t> marker, std::size_t bodySize,
                             std::size_t sections, std::size_t entries);

}  // namespace qorv::text
