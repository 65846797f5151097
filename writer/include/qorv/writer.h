// Writes QORV containers: for tests, benchmarks, examples and tools. The
// library itself never writes; this is its mirror image, and everything it
// makes reads back through the library exactly.
//
// Besides well-formed containers it makes deliberately broken ones: a body or
// stream can be given as raw bytes, and every header field can be set.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qorv/codec.h"
#include "qorv/container.h"
#include "qorv/document.h"

namespace qorv {

// Collects a body: the section name table, then entry records in the order
// they are added.
class BodyBuilder {
 public:
  // Adds a name record and returns its index.
  std::uint32_t AddSection(std::string_view name);

  void AddInt(std::uint32_t section, std::string_view key, std::int64_t value);
  void AddReal(std::uint32_t section, std::string_view key, double value);
  void AddText(std::uint32_t section, std::string_view key, std::string_view text);

  // Any record, even one that is not well formed: the tag, the size field and
  // the value bytes are written as given. Keys longer than 255 bytes are cut.
  void AddRecord(std::uint32_t section, std::string_view key, std::uint8_t tag,
                 std::uint32_t sizeField, std::string_view valueBytes);

  // Writes this count instead of the number of names added.
  void OverrideSectionCount(std::uint32_t count);

  ByteBuffer Build() const;

 private:
  std::vector<std::string> names_;
  ByteBuffer records_;
  bool countOverridden_ = false;
  std::uint32_t sectionCount_ = 0;
};

// The body of a Document, sections and entries in the Document's order.
// None values are left out.
ByteBuffer EncodeDocument(const Document& document);
// The same behind room bytes left at the front of the buffer (not cleared),
// for WriteContainerInPlace to seal without another copy of the body.
ByteBuffer EncodeDocument(const Document& document, std::size_t room);

// The pieces of such a body, for a writer that puts one together in place
// (an edit that copies the sections it did not change as they stand). Each
// Write function writes at `at`, where the caller has made room for the
// size that its Size function gives, and returns the end of what it wrote.
// The name table: the count, then a record for each name.
inline constexpr std::size_t SectionCountSize = 4;
std::uint8_t* WriteSectionCount(std::uint8_t* at, std::uint32_t count);
std::size_t NameRecordSize(std::string_view name);
std::uint8_t* WriteNameRecord(std::uint8_t* at, std::string_view name);
// The records of one section's entries under section index `section`; None
// values are left out.
std::size_t EntryRecordsSize(const EntryMap& entries);
std::uint8_t* WriteEntryRecords(std::uint8_t* at, std::uint32_t section, const EntryMap& entries);
// Sets the section index of every record in records, which must be whole,
// well-formed records as a body holds them.
void RenumberRecords(std::span<std::uint8_t> records, std::uint32_t section);

// How hard Compress looks for back-references.
enum class CompressionLevel {
  // One candidate per hash of the next four bytes, the latest within reach,
  // stepping faster through data that does not match (as LZ4 does). Time is
  // linear and about that of LZ4_compress_default; a 16 KiB table.
  Fast,
  // The smallest stream that the format allows for the marker: the longest
  // match at every position (hash chains over the 255-byte window) and an
  // optimal choice between literals and references. Slower, and takes two
  // bytes of scratch per body byte.
  Best,
};

// Compresses body into a token stream with the given marker (its first
// byte). A back-reference is written only where it is shorter than the
// literals it replaces, so the stream is never longer than one byte (the
// marker) plus the body plus one byte per body byte equal to the marker.
ByteBuffer Compress(std::span<const std::uint8_t> body, std::uint8_t marker,
                    CompressionLevel level = CompressionLevel::Fast);

// The exact inverse of Descramble.
void Scramble(std::span<std::uint8_t> payload);

struct ContainerOptions {
  bool compress = false;
  std::uint8_t marker = 0;
  CompressionLevel compression = CompressionLevel::Fast;
  bool scramble = false;
  std::string pass;  // folded into the check value; only the first 8 bytes count
  // Folded in instead of pass's key when set: to seal a container again with
  // the key it was opened with, without the pass text.
  std::optional<PassKey> passKey = std::nullopt;
  // The flag bytes written when a flag is set: any non-zero value means set.
  std::uint8_t compressedFlagValue = 1;
  std::uint8_t scrambledFlagValue = 1;
  std::array<std::uint8_t, ReservedSize> reserved{};
};

// The marker that costs least for body: the byte it holds least often (the
// lowest of those), since every body byte equal to the marker takes two.
std::uint8_t LeastFrequentByte(std::span<const std::uint8_t> body);

// Compresses and scrambles the body as asked and seals it under a header.
// The body is left where it lies, and a compressed one is compressed from
// there, not copied first.
ByteBuffer WriteContainer(std::span<const std::uint8_t> body, const ContainerOptions& options);

// WriteContainer of the body that follows HeaderSize bytes of room at the
// front of container, in the same buffer: the payload takes the body's
// place and the header fills the room, so that a large body is not held
// twice (a compressed one is, while its stream is made). Byte for byte what
// WriteContainer writes.
void WriteContainerInPlace(ByteBuffer& container, const ContainerOptions& options);

// Seals a payload as it is to be stored, without compressing or scrambling
// it: the flags say what it claims to be. For hand-made token streams.
ByteBuffer SealPayload(std::span<const std::uint8_t> storedPayload, const ContainerOptions& options);

// The header bytes of a container.
ByteBuffer EncodeHeader(const ContainerHeader& header);

// Writes bytes to a new or truncated file; false on any failure.
bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qorv
