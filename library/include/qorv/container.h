// Layout of a container file, and the parser that turns one into a Document.
//
// A container is a 30-byte header followed by the stored payload, which runs
// to the end of the file. All multi-byte integers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qorv/codec.h"
#include "qorv/document.h"
#include "qorv/refusal.h"

namespace qorv {

inline constexpr std::size_t HeaderSize = 30;
// The header and at least two payload bytes.
inline constexpr std::size_t MinimumContainerSize = 32;
inline constexpr std::array<std::uint8_t, 4> ContainerMagic = {'Q', 'O', 'R', 'V'};

// Offsets of the header fields.
inline constexpr std::size_t CompressedFlagOffset = 4;
inline constexpr std::size_t ScrambledFlagOffset = 5;
inline constexpr std::size_t ReservedOffset = 6;
inline constexpr std::size_t ReservedSize = 16;
inline constexpr std::size_t CheckValueOffset = 22;

struct ContainerHeader {
  std::array<std::uint8_t, 4> magic{};
  std::uint8_t compressedFlag = 0;  // any non-zero value means set
  std::uint8_t scrambledFlag = 0;   // any non-zero value means set
  std::array<std::uint8_t, ReservedSize> reserved{};
  CheckValue checkValue = 0;
};

// Reads the header fields from the first HeaderSize bytes; the caller makes
// sure that they are there.
ContainerHeader ReadContainerHeader(std::span<const std::uint8_t, HeaderSize> bytes);

bool HasContainerMagic(const ContainerHeader& header);

// Body layout, after decoding:
//   u32 section count N; N name records (u8 length, bytes);
//   entry records to the end: u32 section index, u8 key length K, K key
//   bytes, u8 type tag, u32 size, then 8 value bytes (Int, Real) or
//   size bytes (Text).
//
// Parses a whole container file held in buffer into document, folding
// passKey into the check value. Returns the number of entry records, or -1
// when the file is refused:
//   TooShort        fewer than 32 bytes;
//   NotAContainer   the magic is not "QORV", letter case included;
//   CheckValueMismatch  the stored check value differs from the computed one;
//   MalformedBody   the stream does not expand, a read would leave the body,
//                   or a record has a type tag other than 1, 2 or 3;
//   TooLarge        the stream would expand to BodySizeLimit bytes or more.
// On -1 the document is unchanged; nothing is put into it before the whole
// body has been checked. The buffer is rewritten in place (header removed,
// payload decoded) and is of no further use. An entry whose section index is
// not in the name table goes into the section with the empty name. Running
// out of memory throws std::bad_alloc.
std::int32_t ParseContainer(ByteBuffer& buffer, Document& document,
                            const PassKey& passKey);
std::int32_t ParseContainer(ByteBuffer& buffer, Document& document,
                            const PassKey& passKey, RefusalReason& why);

// The steps of ParseContainer after DecodeContainer: a decoded body (which
// is left as it is) into document, with the same checks and refusal
// (MalformedBody) and the same result. For a reader that keeps the decoded
// body and builds the Document only when it is needed.
std::int32_t ParseContainerBody(std::span<const std::uint8_t> body, Document& document,
                                RefusalReason& why);

// ---- Reading a body without building a Document ---------------------------
//
// For readers that go through a container once, in name order, and keep
// nothing: printing it, searching it. A Document holds several times the
// body; these leave the body where it is and hand out views into it.

// The first steps of ParseContainer, with the same tests in the same order
// and the same refusals (TooShort, NotAContainer, CheckValueMismatch, and
// from Expand MalformedBody and TooLarge): on success buffer holds the
// decoded body and the result is true. Running out of memory throws
// std::bad_alloc.
bool DecodeContainer(ByteBuffer& buffer, const PassKey& passKey, RefusalReason& why);
// The same, giving the check value computed over the payload without a pass
// once it is known (from the check on, a mismatch included): what `qorv
// info` shows of a container whose bytes are not kept.
bool DecodeContainer(ByteBuffer& buffer, const PassKey& passKey, RefusalReason& why,
                     CheckValue& computed);

// One entry record of a body, as the Document would hold it: section is
// the name that the record's index gives (the empty name for an index past
// the table), payload the value's bytes (Int and Real: the eight bytes).
// The views point into the body.
struct EntryRecordView {
  std::string_view section;
  std::string_view key;
  ValueType type = ValueType::None;
  std::string_view payload;
};

enum class BodyOrder {
  NameOrder,  // every record sorts after the one before it by section name,
              // then key: the Document would list exactly these, in this order
  OtherOrder, // readable, but a Document would sort, merge or replace
  Malformed,  // ParseContainer refuses it as MalformedBody
};

// Checks a decoded body whole: as ParseContainer's checks would find it,
// and whether its records come in name order.
BodyOrder CheckBodyOrder(std::span<const std::uint8_t> body);

// Hands every entry record of a body that CheckBodyOrder has found in name
// order to visit, in body order. The caller checks first: on a body in
// another order the records come in that order, and a malformed body ends
// the walk at the first record that cannot be read.
void VisitBodyInNameOrder(std::span<const std::uint8_t> body,
                          const std::function<void(const EntryRecordView&)>& visit);


// ---- Editing a body section by section -----------------------------------
//
// A body laid out exactly as the writer lays one out (EncodeDocument) can be
// changed by replacing the records of a few sections and copying the rest as
// they stand, and still come out byte for byte as encoding the whole changed
// Document would.

// Where one section's entry records lie in a body: offsets into the body,
// from the first byte of its first record to just past its last.
struct SectionRun {
  std::string_view name;  // into the body
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The sections of a decoded body in table order, when it is laid out as the
// writer lays one out: the names strictly in name order, each used by the
// records that follow in one run in table order, keys strictly in name order
// within a section, and every number with the size field 8. Such a body is
// EncodeDocument of the Document it parses to. Nullopt for any other body,
// a malformed one included (ParseContainer says why it refuses that).
std::optional<std::vector<SectionRun>> FindSectionRuns(std::span<const std::uint8_t> body);

// Hands the entry records of run, one of FindSectionRuns(body), to visit in
// body order.
void VisitSectionRun(std::span<const std::uint8_t> body, const SectionRun& run,
                     const std::function<void(const EntryRecordView&)>& visit);

}  // namespace qorv
