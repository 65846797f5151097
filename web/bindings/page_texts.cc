#include "page_texts.h"

#include <algorithm>
#include <span>

#include "container_settings.h"
#include "exact_text.h"
#include "ini_document.h"
#include "json_document.h"
#include "qorv/container.h"
#include "qorv/value_text.h"
#include "terminal_text.h"

namespace qorv::web {

namespace {

using cli::HexOf;
using cli::ToNameText;
using cli::ToTerminalText;

// A JSON string. The shown texts are UTF-8 with every control byte already
// escaped as \xNN, but the escapes here keep any text well formed.
void AppendJsonString(std::string& out, std::string_view text) {
  constexpr std::string_view HexDigits = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += HexDigits[byte >> 4];
      out += HexDigits[byte & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
}

const char* Bool(bool value) { return value ? "true" : "false"; }

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct HeaderFacts {
  bool container = false;
  bool scrambled = false;
  bool matchesWithoutPass = false;
};

HeaderFacts ReadHeaderFacts(const ByteBuffer& bytes) {
  HeaderFacts facts;
  if (bytes.size() < MinimumContainerSize) return facts;  // no header to read
  const ContainerHeader header =
      ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(bytes.data(), HeaderSize));
  if (!HasContainerMagic(header)) return facts;
  facts.container = true;
  facts.scrambled = header.scrambledFlag != 0;
  facts.matchesWithoutPass =
      ComputeCheckValue(std::span(bytes).subspan(HeaderSize)) == header.checkValue;
  return facts;
}

std::string_view ReasonName(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::None:
      return "none";
    case RefusalReason::CannotOpen:
      return "cannot-open";
    case RefusalReason::TooShort:
      return "too-short";
    case RefusalReason::NotAContainer:
      return "not-a-container";
    case RefusalReason::CheckValueMismatch:
      return "check-value-mismatch";
    case RefusalReason::MalformedBody:
      return "malformed-body";
    case RefusalReason::TooLarge:
      return "too-large";
    case RefusalReason::TooManyOpen:
      return "too-many-open";
  }
  return "refused";
}

// The text `qorv find` looks in for a value: a text converted, a number in
// full.
std::string ValueShown(const Value& value) {
  return value.type == ValueType::Text ? ToTerminalText(TextOf(value))
                                       : cli::ValueExactText(value);
}

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Holds(std::string_view text, std::string_view pattern, bool ignoreCase) {
  if (!ignoreCase) return text.find(pattern) != std::string_view::npos;
  return std::search(text.begin(), text.end(), pattern.begin(), pattern.end(),
                     [](char a, char b) { return FoldCase(a) == FoldCase(b); }) != text.end();
}

// The label column of `qorv info`.
constexpr std::size_t ValueColumn = 24;

void AppendInfoLine(std::string& out, std::string_view label, const std::string& value) {
  std::string line(label);
  line += ':';
  line.resize(std::max(ValueColumn, line.size() + 1), ' ');
  out += line + value + "\n";
}

std::string Bytes(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string Hex64(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (56 - 8 * i));
  return "0x" + HexOf(bytes);
}

std::string HexByte(std::uint8_t byte) { return "0x" + HexOf(std::string(1, static_cast<char>(byte))); }

std::string Flag(std::uint8_t flag) { return HexByte(flag) + (flag != 0 ? " (set)" : ""); }

std::string YesNo(bool yes) { return yes ? "yes" : "no"; }

}  // namespace

std::string HeaderFactsJson(const ByteBuffer& bytes) {
  const HeaderFacts facts = ReadHeaderFacts(bytes);
  return std::string("{\"container\": ") + Bool(facts.container) +
         ", \"scrambled\": " + Bool(facts.scrambled) +
         ", \"matchesWithoutPass\": " + Bool(facts.matchesWithoutPass) + "}";
}

std::string RefusalJson(const Refusal& refusal, const ByteBuffer& bytes, std::string_view pass) {
  std::string message = DescribeRefusal(refusal);
  std::string hint;
  if (refusal.reason == RefusalReason::CheckValueMismatch) {
    // The pass counts up to its first zero byte, as the library takes it.
    const bool passUsed = !pass.empty() && pass.front() != '\0';
    if (passUsed && ReadHeaderFacts(bytes).matchesWithoutPass) {
      hint = "no-pass";
      message += "; it has no pass: give an empty pass";
    }
  }
  std::string out = "{\"reason\": ";
  AppendJsonString(out, ReasonName(refusal.reason));
  out += ", \"hint\": ";
  AppendJsonString(out, hint);
  out += ", \"message\": ";
  AppendJsonString(out, message);
  out += "}";
  return out;
}

std::string SectionListJson(const Document& document) {
  std::string out = "[";
  bool first = true;
  for (const auto& [name, entries] : document.sections) {
    if (!first) out += ",";
    first = false;
    AppendJsonString(out, ToNameText(name));
  }
  out += "]";
  return out;
}

std::string EntryListJson(const EntryMap& entries) {
  std::string out = "[";
  bool first = true;
  for (const auto& [key, value] : entries) {
    const std::optional<std::string> shown = ValueText(value);
    if (!shown) continue;  // a None value takes no row, as in the viewer
    if (!first) out += ",";
    first = false;
    out += "[";
    AppendJsonString(out, ToNameText(key));
    out += ",";
    AppendJsonString(out, ToTerminalText(*shown));
    out += "]";
  }
  out += "]";
  return out;
}

std::string FindJson(const Document& document, std::string_view pattern, bool ignoreCase) {
  std::string sections;
  std::string entries;
  std::size_t sectionIndex = 0;
  for (const auto& [name, entryMap] : document.sections) {
    if (Holds(ToNameText(name), pattern, ignoreCase)) {
      if (!sections.empty()) sections += ",";
      sections += std::to_string(sectionIndex);
    }
    std::size_t row = 0;
    for (const auto& [key, value] : entryMap) {
      if (value.type == ValueType::None) continue;
      if (Holds(ToNameText(key), pattern, ignoreCase) ||
          Holds(ValueShown(value), pattern, ignoreCase)) {
        if (!entries.empty()) entries += ",";
        entries += "[" + std::to_string(sectionIndex) + "," + std::to_string(row) + "]";
      }
      ++row;
    }
    ++sectionIndex;
  }
  return "{\"sections\": [" + sections + "], \"entries\": [" + entries + "]}";
}

std::string InfoText(const ByteBuffer& bytes, std::string_view pass, const Document& document) {
  std::string out;
  AppendInfoLine(out, "file size", Bytes(bytes.size()));
  if (bytes.size() < MinimumContainerSize) return out;  // it did not open then
  const ContainerHeader header =
      ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(bytes.data(), HeaderSize));
  const std::span<const std::uint8_t> payload = std::span(bytes).subspan(HeaderSize);
  const CheckValue computed = ComputeCheckValue(payload);
  AppendInfoLine(out, "payload size", Bytes(payload.size()));
  AppendInfoLine(out, "magic", ToTerminalText(AsText(header.magic)));
  AppendInfoLine(out, "compressed flag", Flag(header.compressedFlag));
  AppendInfoLine(out, "scrambled flag", Flag(header.scrambledFlag));
  AppendInfoLine(out, "reserved", HexOf(AsText(header.reserved)));
  AppendInfoLine(out, "stored check value", Hex64(header.checkValue));
  AppendInfoLine(out, "computed check value", Hex64(computed) + " (without a pass)");
  AppendInfoLine(out, "matches without a pass", YesNo(computed == header.checkValue));
  const std::string passText(pass.substr(0, pass.find('\0')));
  if (!passText.empty()) {
    const CheckValue keyed = ApplyPassKey(MakePassKey(passText.c_str()), computed);
    AppendInfoLine(out, "computed with the pass", Hex64(keyed));
    AppendInfoLine(out, "matches with the pass", YesNo(keyed == header.checkValue));
  }
  ByteBuffer body(bytes.begin() + HeaderSize, bytes.end());
  if (header.scrambledFlag != 0) Descramble(body);
  if (header.compressedFlag != 0) {
    AppendInfoLine(out, "marker", HexByte(body.front()));
    if (!Expand(body)) body.clear();
  }
  AppendInfoLine(out, "body size", Bytes(body.size()));
  std::size_t entries = 0;
  for (const auto& [name, section] : document.sections) entries += section.size();
  AppendInfoLine(out, "sections", std::to_string(document.sections.size()));
  AppendInfoLine(out, "entries", std::to_string(entries));
  return out;
}

std::string ExportText(const Document& document, const ByteBuffer& bytes, bool ini) {
  // The Document keeps the key it opened with: sealed when it has one.
  const cli::ContainerSettings settings = cli::SettingsOf(AsText(bytes), document.passKey);
  return ini ? cli::DocumentToIni(document, &settings) : cli::DocumentToJson(document, &settings);
}

}  // namespace qorv::web
