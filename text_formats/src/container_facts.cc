/*
 * Turns a container file's bytes into labelled lines of facts for display, and into a small struct
 * telling whether it is a container, is scrambled and matches its check value without a pass. The
 * header lines need only the file size, the header bytes and a check value computed beforehand, so
 * one InfoHeaderLines overload gathers these from a whole buffer and hands them to the other.
 * InfoContentLines is split likewise: one overload undoes the scrambling and compression on a
 * copy, the other only formats the results.
 */
#include "qorv/text/container_facts.h"

#include <algorithm>
#include <span>

#include "qorv/container.h"
#include "qorv/text/exact_text.h"
#include "qorv/text/terminal_text.h"

namespace qorv::text {

namespace {

// The longest labels here take 23 characters with their colon, so 24 leaves one space before the
// value.
constexpr std::size_t ValueColumn = 24;

void AppendLine(std::string& out, std::string_view label, const std::string& value) {
  std::string line(label);
  line += ':';
  // A label too long for the column still gets one space, as resize never cuts the line here.
  line.resize(std::max(ValueColumn, line.size() + 1), ' ');
  out += line + value + "\n";
}

std::string Bytes(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string Hex64(std::uint64_t value) {
  std::string bytes(8, '\0');
  // Most significant byte first: i = 0 shifts by 56 and i = 7 by 0, so 1 ends in "01" on any
  // platform.
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (56 - 8 * i));
  return "0x" + HexOf(bytes);
}

std::string HexByte(std::uint8_t byte) {
  return "0x" + HexOf(std::string(1, static_cast<char>(byte)));
}

std::string Flag(std::uint8_t flag) { return HexByte(flag) + (flag != 0 ? " (set)" : ""); }

std::string YesNo(bool yes) { return yes ? "yes" : "no"; }

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The caller must have checked that bytes holds at least HeaderSize bytes, as the span is built
// from the bare pointer.
ContainerHeader HeaderOf(const ByteBuffer& bytes) {
  return ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(bytes.data(), HeaderSize));
}

}  // namespace

SealFacts ReadSealFacts(const ByteBuffer& bytes) {
  SealFacts facts;
  if (bytes.size() < MinimumContainerSize) return facts;  // no header to read
  const ContainerHeader header = HeaderOf(bytes);
  if (!HasContainerMagic(header)) return facts;
  facts.container = true;
  facts.scrambled = header.scrambledFlag != 0;
  // Computed over the payload as stored, before any descrambling or expanding.
  facts.matchesWithoutPass =
      ComputeCheckValue(std::span(bytes).subspan(HeaderSize)) == header.checkValue;
  return facts;
}

InfoHeader InfoHeaderLines(const ByteBuffer& bytes, std::string_view pass) {
  // The 0 is never shown: the other overload returns after the file size line.
  if (bytes.size() < HeaderSize) return InfoHeaderLines(bytes.size(), bytes, 0, pass);
  return InfoHeaderLines(bytes.size(), std::span(bytes).first(HeaderSize),
                         ComputeCheckValue(std::span(bytes).subspan(HeaderSize)), pass);
}

InfoHeader InfoHeaderLines(std::size_t fileSize, std::span<const std::uint8_t> headerBytes,
                           CheckValue computed, std::string_view pass) {
  InfoHeader info;
  std::string& out = info.lines;
  AppendLine(out, "file size", Bytes(fileSize));
  // The first test keeps the payload size subtraction from wrapping, the second keeps the
  // fixed-size span inside headerBytes.
  if (fileSize < HeaderSize || headerBytes.size() < HeaderSize) return info;  // refused as too short
  const ContainerHeader header =
      ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(headerBytes.data(), HeaderSize));
  AppendLine(out, "payload size", Bytes(fileSize - HeaderSize));
  AppendLine(out, "magic", ToTerminalText(AsText(header.magic)));
  AppendLine(out, "compressed flag", Flag(header.compressedFlag));
  AppendLine(out, "scrambled flag", Flag(header.scrambledFlag));
  AppendLine(out, "reserved", HexOf(AsText(header.reserved)));
  AppendLine(out, "stored check value", Hex64(header.checkValue));
  AppendLine(out, "computed check value", Hex64(computed) + " (without a pass)");
  const bool matchesWithout = computed == header.checkValue;
  AppendLine(out, "matches without a pass", YesNo(matchesWithout));
  // The pass ends at its first zero byte, as the library takes it.
  const std::string passText(pass.substr(0, pass.find('\0')));
  if (passText.empty()) return info;
  const PassKey passKey = MakePassKey(passText.c_str());
  // The key is applied to the finished check value, so the payload need not be read again.
  const CheckValue keyed = ApplyPassKey(passKey, computed);
  AppendLine(out, "computed with the pass", Hex64(keyed));
  AppendLine(out, "matches with the pass", YesNo(keyed == header.checkValue));
  return info;
}

// Needs a full header and, when the compressed flag is set, at least one byte after it for the
// marker.
std::string InfoContentLines(const ByteBuffer& bytes, const Document& document) {
  const ContainerHeader header = HeaderOf(bytes);
  ByteBuffer body(bytes.begin() + HeaderSize, bytes.end());
  // Must come first: the marker and compressed data are read from the descrambled body.
  if (header.scrambledFlag != 0) Descramble(body);
  std::optional<std::uint8_t> marker;
  if (header.compressedFlag != 0) {
    // Taken before Expand changes body.
    marker = body.front();
    // A failed expansion is reported as a body of 0 bytes.
    if (!Expand(body)) body.clear();
  }
  std::size_t entries = 0;
  for (const auto& [name, section] : document.sections) entries += section.size();
  return InfoContentLines(marker, body.size(), document.sections.size(), entries);
}

std::string InfoContentLines(std::optional<std::uint8_t> marker, std::size_t bodySize,
                             std::size_t sections, std::size_t entries) {
  std::string out;
  if (marker) AppendLine(out, "marker", HexByte(*marker));
  AppendLine(out, "body size", Bytes(bodySize));
  AppendLine(out, "sections", std::to_string(sections));
  AppendLine(out, "entries", std::to_string(entries));
  return out;
}

}  // namespace qorv::text
