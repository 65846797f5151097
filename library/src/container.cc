#include "qorv/container.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "byte_cursor.h"
#include "document_appender.h"
#include "little_endian.h"
#include "section_names.h"

namespace qorv {

namespace {

// One entry record as read from the body; the views point into the body.
struct EntryRecord {
  std::uint32_t sectionIndex = 0;
  std::string_view key;
  std::uint8_t tag = 0;
  std::uint32_t sizeField = 0;  // a text's length; the writer's 8 for a number
  std::string_view payload;  // Int and Real: the eight value bytes; Text: its bytes
};

// Reads every entry record in records (the body after the name table),
// handing each to visit. Returns the number of records, or -1 as soon as a
// read would leave the body or a record has a type tag that defines no
// payload.
template <typename Visit>
std::int32_t WalkRecords(std::span<const std::uint8_t> records, Visit&& visit) {
  ByteCursor cursor(records);
  std::int32_t count = 0;
  while (!cursor.AtEnd()) {
    EntryRecord record;
    std::uint8_t keyLength = 0;
    if (!cursor.ReadU32(record.sectionIndex) || !cursor.ReadU8(keyLength) ||
        !cursor.ReadBytes(keyLength, record.key) || !cursor.ReadU8(record.tag) ||
        !cursor.ReadU32(record.sizeField)) {
      return -1;  // record head cut off by the end of the body
    }
    switch (static_cast<ValueType>(record.tag)) {
      case ValueType::Int:
      case ValueType::Real:
        // The size field of a number means nothing; the value is 8 bytes.
        if (!cursor.ReadBytes(8, record.payload)) return -1;  // value cut off
        break;
      case ValueType::Text:
        if (!cursor.ReadBytes(record.sizeField, record.payload)) return -1;  // size runs past the end
        break;
      default:
        return -1;  // no payload is defined for this tag, so the next record cannot be found
    }
    if (count == std::numeric_limits<std::int32_t>::max()) return -1;  // count would overflow
    visit(record);
    ++count;
  }
  return count;
}

// Stores records, which WalkRecords has accepted, into document in their
// order, as the Put functions would.
void StoreRecords(std::span<const std::uint8_t> records, SectionNames& names,
                  Document& document) {
  DocumentAppender appender(document);
  std::optional<std::uint32_t> selected;  // section index of the record before
  WalkRecords(records, [&](const EntryRecord& record) {
    // The records of a section come together: its name is looked up once per
    // run of records, not once per record.
    if (record.sectionIndex != selected) {
      // An index that the table does not list names the section with the empty name.
      appender.SelectSection(names.NameOf(record.sectionIndex));
      selected = record.sectionIndex;
    }
    // Int and Real payloads are the value bytes as stored in the file.
    appender.Put(record.key, static_cast<ValueType>(record.tag), record.payload);
  });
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

bool DecodeContainer(ByteBuffer& buffer, const PassKey& passKey, RefusalReason& why) {
  CheckValue computed = 0;
  return DecodeContainer(buffer, passKey, why, computed);
}

bool DecodeContainer(ByteBuffer& buffer, const PassKey& passKey, RefusalReason& why,
                     CheckValue& computed) {
  why = RefusalReason::None;
  if (buffer.size() < MinimumContainerSize) {
    why = RefusalReason::TooShort;
    return false;
  }
  const ContainerHeader header =
      ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(buffer.data(), HeaderSize));
  if (!HasContainerMagic(header)) {
    why = RefusalReason::NotAContainer;
    return false;
  }

  // The payload moves to the front of the same buffer.
  buffer.erase(buffer.begin(), buffer.begin() + HeaderSize);
  computed = ComputeCheckValue(buffer);
  if (ApplyPassKey(passKey, computed) != header.checkValue) {
    why = RefusalReason::CheckValueMismatch;
    return false;
  }
  if (header.scrambledFlag != 0) Descramble(buffer);
  return header.compressedFlag == 0 || Expand(buffer, why).has_value();
}

std::int32_t ParseContainer(ByteBuffer& buffer, Document& document, const PassKey& passKey,
                            RefusalReason& why) {
  if (!DecodeContainer(buffer, passKey, why)) return -1;
  return ParseContainerBody(buffer, document, why);
}

std::int32_t ParseContainerBody(std::span<const std::uint8_t> body, Document& document,
                                RefusalReason& why) {
  why = RefusalReason::None;
  // Check the whole body first, so that a refused file leaves the Document
  // as it was; then store.
  SectionNames names;
  const std::optional<std::size_t> tableEnd = names.Read(body);  // nullopt: table cut off
  const std::int32_t records =
      tableEnd ? WalkRecords(body.subspan(*tableEnd), [](const EntryRecord&) {}) : -1;
  if (records < 0) {
    why = RefusalReason::MalformedBody;
    return -1;
  }
  StoreRecords(body.subspan(*tableEnd), names, document);
  return records;
}

BodyOrder CheckBodyOrder(std::span<const std::uint8_t> body) {
  SectionNames names;
  const std::optional<std::size_t> tableEnd = names.Read(body);
  if (!tableEnd) return BodyOrder::Malformed;  // the name table is cut off
  const NameOrder before;
  bool ordered = true;
  bool first = true;
  std::optional<std::uint32_t> selected;
  std::string_view section;
  std::string_view key;
  const std::int32_t records = WalkRecords(body.subspan(*tableEnd), [&](const EntryRecord& record) {
    if (!ordered) return;  // still read to the end: a malformed record refuses the body
    std::string_view name = section;
    if (record.sectionIndex != selected) {
      name = names.NameOf(record.sectionIndex);
      selected = record.sectionIndex;
    }
    // Strictly after the record before, by section name and then key.
    if (!first && !(before(section, name) || (name == section && before(key, record.key)))) {
      ordered = false;
    }
    first = false;
    section = name;
    key = record.key;
  });
  if (records < 0) return BodyOrder::Malformed;
  return ordered ? BodyOrder::NameOrder : BodyOrder::OtherOrder;
}

void VisitBodyInNameOrder(std::span<const std::uint8_t> body,
                          const std::function<void(const EntryRecordView&)>& visit) {
  SectionNames names;
  const std::optional<std::size_t> tableEnd = names.Read(body);
  if (!tableEnd) return;
  std::optional<std::uint32_t> selected;
  EntryRecordView view;
  WalkRecords(body.subspan(*tableEnd), [&](const EntryRecord& record) {
    if (record.sectionIndex != selected) {
      view.section = names.NameOf(record.sectionIndex);
      selected = record.sectionIndex;
    }
    view.key = record.key;
    view.type = static_cast<ValueType>(record.tag);
    view.payload = record.payload;
    visit(view);
  });
}


std::optional<std::vector<SectionRun>> FindSectionRuns(std::span<const std::uint8_t> body) {
  // Offsets are kept as sizes; a body is shorter than BodySizeLimit anyway.
  if (body.size() >= BodySizeLimit) return std::nullopt;
  ByteCursor cursor(body);
  std::uint32_t count = 0;
  if (!cursor.ReadU32(count)) return std::nullopt;  // body shorter than its count
  // Every name takes at least its length byte: a count beyond the body is
  // refused before anything is reserved for it.
  if (count > cursor.Remaining()) return std::nullopt;
  std::vector<SectionRun> runs;
  runs.reserve(count);
  const NameOrder before;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t length = 0;
    std::string_view name;
    if (!cursor.ReadU8(length) || !cursor.ReadBytes(length, name)) {
      return std::nullopt;  // name table cut off
    }
    // The writer lists each name once, in name order.
    if (i > 0 && !before(runs.back().name, name)) return std::nullopt;
    runs.push_back({name, 0, 0});
  }
  const std::size_t tableEnd = cursor.Position();
  // The section of the record before; count while no record has been read.
  std::uint32_t current = count;
  std::string_view key;
  bool laidOut = true;
  std::size_t offset = tableEnd;
  const std::int32_t records = WalkRecords(body.subspan(tableEnd), [&](const EntryRecord& record) {
    if (!laidOut) return;  // still read to the end, as the parser would
    if (record.sectionIndex >= count) {
      laidOut = false;  // the empty name's section, which the writer names in the table
      return;
    }
    const std::size_t size = 4 + 1 + record.key.size() + 1 + 4 + record.payload.size();
    const bool next = current == count ? record.sectionIndex == 0 : record.sectionIndex == current + 1;
    if (next) {
      // The first record of the next section in the table.
      if (current != count) runs[current].end = offset;
      current = record.sectionIndex;
      runs[current].begin = offset;
    } else if (record.sectionIndex != current || !before(key, record.key)) {
      laidOut = false;  // a section out of turn, or a key not after the one before
      return;
    }
    // A number's size field is the writer's 8; the parser ignores any other.
    if (record.tag != static_cast<std::uint8_t>(ValueType::Text) && record.sizeField != 8) {
      laidOut = false;
      return;
    }
    key = record.key;
    offset += size;
  });
  if (records < 0 || !laidOut) return std::nullopt;
  // Every name is used: the writer lists only sections that it writes.
  if (count > 0 && current != count - 1) return std::nullopt;
  if (count > 0) runs[current].end = offset;
  return runs;
}

void VisitSectionRun(std::span<const std::uint8_t> body, const SectionRun& run,
                     const std::function<void(const EntryRecordView&)>& visit) {
  if (run.begin > run.end || run.end > body.size()) return;  // not a run of this body
  EntryRecordView view;
  view.section = run.name;
  WalkRecords(body.subspan(run.begin, run.end - run.begin), [&](const EntryRecord& record) {
    view.key = record.key;
    view.type = static_cast<ValueType>(record.tag);
    view.payload = record.payload;
    visit(view);
  });
}

}  // namespace qorv
