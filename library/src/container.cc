#include "qorv/container.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <string_view>

#include "byte_cursor.h"
#include "little_endian.h"
#include "section_names.h"

namespace qorv {

namespace {

// One entry record as read from the body; the views point into the body.
struct EntryRecord {
  std::uint32_t sectionIndex = 0;
  std::string_view key;
  std::uint8_t tag = 0;
  std::uint64_t number = 0;  // Int and Real: the eight value bytes
  std::string_view text;     // Text
};

// Reads the section name table and every entry record, handing each record to
// visit. Returns the number of records, or -1 as soon as a read would leave
// the body or a record has a type tag that defines no payload.
template <typename Visit>
std::int32_t WalkBody(std::span<const std::uint8_t> body, SectionNames& names, Visit&& visit) {
  const std::optional<std::size_t> tableEnd = names.Read(body);
  if (!tableEnd) return -1;  // count or name table cut off
  ByteCursor cursor(body.subspan(*tableEnd));

  std::int32_t records = 0;
  while (!cursor.AtEnd()) {
    EntryRecord record;
    std::uint8_t keyLength = 0;
    std::uint32_t size = 0;
    if (!cursor.ReadU32(record.sectionIndex) || !cursor.ReadU8(keyLength) ||
        !cursor.ReadBytes(keyLength, record.key) || !cursor.ReadU8(record.tag) ||
        !cursor.ReadU32(size)) {
      return -1;  // record head cut off by the end of the body
    }
    switch (static_cast<ValueType>(record.tag)) {
      case ValueType::Int:
      case ValueType::Real:
        // The size field of a number means nothing; the value is 8 bytes.
        if (!cursor.ReadU64(record.number)) return -1;  // value cut off
        break;
      case ValueType::Text:
        if (!cursor.ReadBytes(size, record.text)) return -1;  // size runs past the end
        break;
      default:
        return -1;  // no payload is defined for this tag, so the next record cannot be found
    }
    if (records == std::numeric_limits<std::int32_t>::max()) return -1;  // count would overflow
    visit(record, names);
    ++records;
  }
  return records;
}

}  // namespace

ContainerHeader ReadContainerHeader(std::span<const std::uint8_t, HeaderSize> bytes) {
  ContainerHeader header;
  std::copy_n(bytes.begin(), header.magic.size(), header.magic.begin());
  header.compressedFlag = bytes[CompressedFlagOffset];
  header.scrambledFlag = bytes[ScrambledFlagOffset];
  std::copy_n(bytes.begin() + ReservedOffset, ReservedSize, header.reserved.begin());
  header.checkValue = LoadLittleEndian64(bytes.data() + CheckValueOffset);
  return header;
}

bool HasContainerMagic(const ContainerHeader& header) { return header.magic == ContainerMagic; }

std::int32_t ParseContainer(ByteBuffer& buffer, Document& document, const PassKey& passKey) {
  RefusalReason ignored;
  return ParseContainer(buffer, document, passKey, ignored);
}

std::int32_t ParseContainer(ByteBuffer& buffer, Document& document, const PassKey& passKey,
                            RefusalReason& why) {
  why = RefusalReason::None;
  if (buffer.size() < MinimumContainerSize) {
    why = RefusalReason::TooShort;
    return -1;
  }
  const ContainerHeader header =
      ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(buffer.data(), HeaderSize));
  if (!HasContainerMagic(header)) {
    why = RefusalReason::NotAContainer;
    return -1;
  }

  // The payload moves to the front of the same buffer.
  buffer.erase(buffer.begin(), buffer.begin() + HeaderSize);
  if (ApplyPassKey(passKey, ComputeCheckValue(buffer)) != header.checkValue) {
    why = RefusalReason::CheckValueMismatch;
    return -1;
  }
  if (header.scrambledFlag != 0) Descramble(buffer);
  if (header.compressedFlag != 0 && !Expand(buffer, why)) return -1;

  // Check the whole body first, so that a refused file leaves the Document
  // as it was; then store.
  SectionNames names;
  const std::int32_t records = WalkBody(buffer, names, [](const EntryRecord&, const auto&) {});
  if (records < 0) {
    why = RefusalReason::MalformedBody;
    return -1;
  }
  WalkBody(buffer, names, [&document](const EntryRecord& record, const SectionNames& table) {
    // An index that the table does not list names the section with the empty name.
    const std::string_view section = table.NameOf(record.sectionIndex);
    switch (static_cast<ValueType>(record.tag)) {
      case ValueType::Int:
        PutInt(document, section, record.key, static_cast<std::int64_t>(record.number));
        break;
      case ValueType::Real:
        PutReal(document, section, record.key, std::bit_cast<double>(record.number));
        break;
      default:
        PutText(document, section, record.key, record.text);
        break;
    }
  });
  return records;
}

}  // namespace qorv
