/*
 * Turns a document into the bytes of a container and writes bytes to disk. BodyBuilder gathers
 * section names and records in two separate stores and joins them in Build; EncodeDocument drives
 * it from a Document. WriteContainer then compresses, scrambles and seals that body, in this
 * order, because the check value in the header covers the payload as it is stored. Integers go out
 * low byte first, whatever the byte order of the machine.
 */
#include "qorv/writer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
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

// Ties go to the smallest byte, since a later one must be strictly rarer to win, and an empty body
// gives 0. For {0, 0, 1}, byte 1 beats byte 0, then byte 2 wins with no occurrence.
std::uint8_t LeastFrequentByte(std::span<const std::uint8_t> body) {
  std::array<std::size_t, 256> counts{};
  for (const std::uint8_t byte : body) counts[byte] += 1;
  std::size_t least = 0;
  for (std::size_t byte = 1; byte < counts.size(); ++byte) {
    if (counts[byte] < counts[least]) least = byte;
  }
  return static_cast<std::uint8_t>(least);
}

std::uint32_t BodyBuilder::AddSection(std::string_view name) {
  // The length is stored in one byte, so at most 255 bytes are kept. Names are not merged: adding
  // one twice gives two indices.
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

// An int under the key "a" takes 4 + 1 + 1 + 1 + 4 + 8 = 19 bytes. sizeField is written as given
// and section is not looked up in names_, so the caller keeps both consistent.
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
  // Records follow the whole name table, which is why they are collected apart: a section may
  // still be added after records were.
  body.insert(body.end(), records_.begin(), records_.end());
  return body;
}

ByteBuffer EncodeDocument(const Document& document) {
  BodyBuilder builder;
  for (const auto& [name, entries] : document.sections) {
    const std::uint32_t index = builder.AddSection(name);
    for (const auto& [key, value] : entries) {
      // The section is already added here, so one holding nothing but such values still gets its
      // name into the body.
      if (value.type == ValueType::None) continue;
      builder.AddRecord(index, key, static_cast<std::uint8_t>(value.type),
                        static_cast<std::uint32_t>(value.payload.size()), value.payload);
    }
  }
  return builder.Build();
}

void Scramble(std::span<std::uint8_t> payload) {
  for (std::size_t i = 0; i < payload.size(); ++i) {
    // The shift starts over after 256 bytes. It is added after the complement, so undoing it means
    // subtracting first. At i = 0 the shift is 0 and 0x00 becomes 0xFF.
    const auto shift = static_cast<std::uint8_t>(ScrambleStep * (i & 0xFF));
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

ByteBuffer SealPayload(std::span<const std::uint8_t> storedPayload, const ContainerOptions& options) {
  ContainerHeader header;
  header.magic = ContainerMagic;
  header.compressedFlag = options.compress ? options.compressedFlagValue : 0;
  header.scrambledFlag = options.scramble ? options.scrambledFlagValue : 0;
  header.reserved = options.reserved;
  header.checkValue =
      ApplyPassKey(options.passKey.value_or(MakePassKey(options.pass.c_str())),
                   ComputeCheckValue(storedPayload));
  ByteBuffer container = EncodeHeader(header);
  container.insert(container.end(), storedPayload.begin(), storedPayload.end());
  return container;
}

ByteBuffer WriteContainer(std::span<const std::uint8_t> body, const ContainerOptions& options) {
  ByteBuffer payload = options.compress ? Compress(body, options.marker, options.compression)
                                        : ByteBuffer(body.begin(), body.end());
  if (options.scramble) Scramble(payload);
  return SealPayload(payload, options);
}

bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // fwrite may not be given the null data of an empty span.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may fail to go out only then.
  return std::fclose(file) == 0 && written;
}

}  // namespace qorv
