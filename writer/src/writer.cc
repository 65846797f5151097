/*
 * Turns sections of typed values into a flat body (section count, length-prefixed section names,
 * then value records) and seals a body into a container with a header. A body comes from
 * BodyBuilder, which gathers names and records as calls arrive, or from EncodeDocument, which
 * measures first and then fills a buffer of that size. Sealing has a fixed order: compress,
 * scramble, compute the check value over the resulting payload, write the header. The variants
 * with room leave the header's bytes free in front, so an uncompressed body is sealed where it
 * lies.
 */
#include "qorv/writer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qorv {

namespace {

void AppendU32(ByteBuffer& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendU64(ByteBuffer& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void AppendBytes(ByteBuffer& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::string LittleEndianBytes(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

}  // namespace

// Ties go to the lowest byte value, because only a strictly smaller count replaces the current
// choice; an empty body gives 0. For {0, 0, 1} the counts start 2, 1, 0, so the loop moves from 0
// to 1 to 2 and stays there.
std::uint8_t LeastFrequentByte(std::span<const std::uint8_t> body) {
  std::array<std::size_t, 256> counts{};
  for (const std::uint8_t byte : body) counts[byte] += 1;
  std::size_t least = 0;
  for (std::size_t byte = 1; byte < counts.size(); ++byte) {
    if (counts[byte] < counts[least]) least = byte;
  }
  return static_cast<std::uint8_t>(least);
}

// Returns the position of the name, which is the index that records must carry to belong to it.
// Names are not compared, so adding one twice gives two sections with separate indexes.
std::uint32_t BodyBuilder::AddSection(std::string_view name) {
  names_.emplace_back(name.substr(0, 255));
  return static_cast<std::uint32_t>(names_.size() - 1);
}

void BodyBuilder::AddInt(std::uint32_t section, std::string_view key, std::int64_t value) {
  AddRecord(section, key, static_cast<std::uint8_t>(ValueType::Int), 8,
            LittleEndianBytes(static_cast<std::uint64_t>(value)));
}

void BodyBuilder::AddReal(std::uint32_t section, std::string_view key, double value) {
  AddRecord(section, key, static_cast<std::uint8_t>(ValueType::Real), 8,
            LittleEndianBytes(std::bit_cast<std::uint64_t>(value)));
}

void BodyBuilder::AddText(std::uint32_t section, std::string_view key, std::string_view text) {
  AddRecord(section, key, static_cast<std::uint8_t>(ValueType::Text),
            static_cast<std::uint32_t>(text.size()), text);
}

void BodyBuilder::AddRecord(std::uint32_t section, std::string_view key, std::uint8_t tag,
                            std::uint32_t sizeField, std::string_view valueBytes) {
  key = key.substr(0, 255);
  AppendU32(records_, section);
  records_.push_back(static_cast<std::uint8_t>(key.size()));
  AppendBytes(records_, key);
  records_.push_back(tag);
  AppendU32(records_, sizeField);
  AppendBytes(records_, valueBytes);
}

// Changes just the count that Build writes; the names themselves are still written in full.
void BodyBuilder::OverrideSectionCount(std::uint32_t count) {
  countOverridden_ = true;
  sectionCount_ = count;
}

ByteBuffer BodyBuilder::Build() const {
  ByteBuffer body;
  AppendU32(body, countOverridden_ ? sectionCount_ : static_cast<std::uint32_t>(names_.size()));
  for (const std::string& name : names_) {
    body.push_back(static_cast<std::uint8_t>(name.size()));
    AppendBytes(body, name);
  }
  body.insert(body.end(), records_.begin(), records_.end());
  return body;
}

ByteBuffer EncodeDocument(const Document& document) { return EncodeDocument(document, 0); }

// room bytes are left in front for the caller to fill. The size sum and the writes below must
// agree record by record, since the writers advance a raw pointer with no bounds check.
ByteBuffer EncodeDocument(const Document& document, std::size_t room) {
  std::size_t size = room + SectionCountSize;
  for (const auto& [name, entries] : document.sections) {
    size += NameRecordSize(name) + EntryRecordsSize(entries);
  }
  ByteBuffer body(size);
  std::uint8_t* at = WriteSectionCount(body.data() + room,
                                       static_cast<std::uint32_t>(document.sections.size()));
  for (const auto& [name, entries] : document.sections) at = WriteNameRecord(at, name);
  std::uint32_t index = 0;
  // A section's index is its place in this iteration, so this loop must visit the sections in the
  // order their names were written. A section whose values all lack a type still uses up an index.
  for (const auto& [name, entries] : document.sections) {
    at = WriteEntryRecords(at, index++, entries);
  }
  return body;
}

namespace {

std::uint8_t* WriteU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(value >> (8 * i));
  return at;
}

std::uint8_t* WriteBytes(std::uint8_t* at, std::string_view bytes) {
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

// Names and keys longer than 255 bytes are cut, as BodyBuilder cuts them;
// the front ends refuse to write them first (WhyNotWritable).
std::string_view LengthByteName(std::string_view name) { return name.substr(0, 255); }

}  // namespace

std::uint8_t* WriteSectionCount(std::uint8_t* at, std::uint32_t count) { return WriteU32(at, count); }

std::size_t NameRecordSize(std::string_view name) { return 1 + LengthByteName(name).size(); }

std::uint8_t* WriteNameRecord(std::uint8_t* at, std::string_view name) {
  const std::string_view cut = LengthByteName(name);
  *at++ = static_cast<std::uint8_t>(cut.size());
  return WriteBytes(at, cut);
}

std::size_t EntryRecordsSize(const EntryMap& entries) {
  std::size_t size = 0;
  for (const auto& [key, value] : entries) {
    if (value.type == ValueType::None) continue;
    // Index, key length, key, tag, size field and value. An eight-byte number under the key "min"
    // takes 4 + 1 + 3 + 1 + 4 + 8 = 21 bytes.
    size += 4 + 1 + LengthByteName(key).size() + 1 + 4 + value.payload.size();
  }
  return size;
}

std::uint8_t* WriteEntryRecords(std::uint8_t* at, std::uint32_t section, const EntryMap& entries) {
  for (const auto& [key, value] : entries) {
    // Must skip exactly what EntryRecordsSize skips, or the writes would no longer match the
    // measured buffer.
    if (value.type == ValueType::None) continue;
    const std::string_view cut = LengthByteName(key);
    at = WriteU32(at, section);
    *at++ = static_cast<std::uint8_t>(cut.size());
    at = WriteBytes(at, cut);
    *at++ = static_cast<std::uint8_t>(value.type);
    at = WriteU32(at, static_cast<std::uint32_t>(value.payload.size()));
    at = WriteBytes(at, value.payload);
  }
  return at;
}

// Puts section into the index field of consecutive records, stepping over each by its own length.
// The size field is used for Text alone; records with other tags are taken to hold 8 bytes
// whatever it says. The walk ends quietly at a record that is cut off, whose index has been
// overwritten by then.
void RenumberRecords(std::span<std::uint8_t> records, std::uint32_t section) {
  std::size_t at = 0;
  // Each record: index (4), key length K (1), key, tag (1), size (4), value.
  while (records.size() - at >= 10) {  // a whole record head is left
    WriteU32(records.data() + at, section);
    const std::size_t keyLength = records[at + 4];
    if (records.size() - at < 10 + keyLength) break;  // key cut off: not a whole record
    const std::uint8_t tag = records[at + 5 + keyLength];
    const std::uint8_t* size = records.data() + at + 6 + keyLength;
    const std::size_t valueLength =
        tag == static_cast<std::uint8_t>(ValueType::Text)
            ? (static_cast<std::size_t>(size[0]) | static_cast<std::size_t>(size[1]) << 8 |
               static_cast<std::size_t>(size[2]) << 16 | static_cast<std::size_t>(size[3]) << 24)
            : 8;
    // The subtraction cannot wrap, as the check above left at least 10 + keyLength bytes.
    // Comparing the remainder also avoids adding a large valueLength to at.
    if (records.size() - at - 10 - keyLength < valueLength) break;  // value cut off
    at += 10 + keyLength + valueLength;
  }
}

void Scramble(std::span<std::uint8_t> payload) {
  for (std::size_t i = 0; i < payload.size(); ++i) {
    const auto shift = static_cast<std::uint8_t>(ScrambleStep * (i & 0xFF));
    // Complement first, then add, modulo 256; undoing it means subtracting the shift and then
    // complementing. The shifts repeat every 256 positions.
    payload[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(~payload[i]) + shift);
  }
}

ByteBuffer EncodeHeader(const ContainerHeader& header) {
  ByteBuffer out(header.magic.begin(), header.magic.end());
  out.push_back(header.compressedFlag);
  out.push_back(header.scrambledFlag);
  out.insert(out.end(), header.reserved.begin(), header.reserved.end());
  AppendU64(out, header.checkValue);
  return out;
}

namespace {

// The header that seals payload, stored as it is, as options say.
ContainerHeader HeaderSealing(std::span<const std::uint8_t> payload, const ContainerOptions& options) {
  ContainerHeader header;
  header.magic = ContainerMagic;
  header.compressedFlag = options.compress ? options.compressedFlagValue : 0;
  header.scrambledFlag = options.scramble ? options.scrambledFlagValue : 0;
  header.reserved = options.reserved;
  // passKey, when set, takes precedence over pass. The check value covers the payload as stored,
  // so the caller must have compressed and scrambled it already.
  header.checkValue = ApplyPassKey(options.passKey.value_or(MakePassKey(options.pass.c_str())),
                                   ComputeCheckValue(payload));
  return header;
}

}  // namespace

// Does no compressing or scrambling: the options merely set the flags, so they must describe what
// was already done to storedPayload.
ByteBuffer SealPayload(std::span<const std::uint8_t> storedPayload, const ContainerOptions& options) {
  ByteBuffer container = EncodeHeader(HeaderSealing(storedPayload, options));
  container.insert(container.end(), storedPayload.begin(), storedPayload.end());
  return container;
}

namespace {

// Scrambles the payload behind the room of container as asked and writes
// the header that seals it into the room.
void SealStoredPayload(ByteBuffer& container, const ContainerOptions& options) {
  const std::span<std::uint8_t> payload = std::span<std::uint8_t>(container).subspan(HeaderSize);
  if (options.scramble) Scramble(payload);
  const ByteBuffer head = EncodeHeader(HeaderSealing(payload, options));
  std::copy(head.begin(), head.end(), container.begin());
}

// The stream of body behind the header's room.
ByteBuffer CompressBehindRoom(std::span<const std::uint8_t> body, const ContainerOptions& options) {
  ByteBuffer stream = Compress(body, options.marker, options.compression);
  stream.insert(stream.begin(), HeaderSize, 0);
  return stream;
}

}  // namespace

ByteBuffer WriteContainer(std::span<const std::uint8_t> body, const ContainerOptions& options) {
  ByteBuffer container;
  if (options.compress) {
    container = CompressBehindRoom(body, options);
  } else {
    container.resize(HeaderSize + body.size());
    std::copy(body.begin(), body.end(), container.begin() + HeaderSize);
  }
  SealStoredPayload(container, options);
  return container;
}

// container must begin with HeaderSize bytes of room, as EncodeDocument leaves when given that
// room; their old content is overwritten. When compressing, the buffer is replaced, so pointers
// into it become invalid.
void WriteContainerInPlace(ByteBuffer& container, const ContainerOptions& options) {
  if (options.compress) {
    ByteBuffer stream = CompressBehindRoom(std::span<const std::uint8_t>(container).subspan(HeaderSize), options);
    ByteBuffer().swap(container);  // the body is given back before the stream is used
    container = std::move(stream);
  }
  SealStoredPayload(container, options);
}

bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // fwrite may not be given the null data of an empty span.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. It also flushes
  // buffered data, so a full disk may show up just here. A failure leaves whatever was written in
  // place.
  return std::fclose(file) == 0 && written;
}

}  // namespace qorv
