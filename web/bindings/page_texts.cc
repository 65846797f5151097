/*
 * Turns container bytes, refusals and opened documents into strings for the page, mostly JSON put
 * together by hand. Brackets, numbers and booleans are appended directly, while names, keys,
 * values and messages pass through AppendJsonString to be quoted. A section is identified by its
 * position in document.sections, and an entry by a row number that passes over None values.
 * SectionListJson, EntryListJson and FindJson walk the maps in the same order, so positions from
 * FindJson fit the other two lists as long as the document has not changed in between.
 */
#include "page_texts.h"

#include <span>

#include "qorv/container.h"
#include "qorv/text/container_facts.h"
#include "qorv/text/container_settings.h"
#include "qorv/text/exact_text.h"
#include "qorv/text/find_match.h"
#include "qorv/text/ini_document.h"
#include "qorv/text/json_document.h"
#include "qorv/text/terminal_text.h"
#include "qorv/value_text.h"

namespace qorv::web {

namespace {

using text::AppendJsonString;
using text::ToNameText;
using text::ToTerminalText;

// JSON's spelling of a bool; std::to_string would give 1 or 0.
const char* Bool(bool value) { return value ? "true" : "false"; }

// The views point at string literals, so they stay valid after the call.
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
  // Reached only by a value outside the cases above. Without a default label, compilers that check
  // enum switches can warn about an enumerator not listed.
  return "refused";
}

}  // namespace

std::string HeaderFactsJson(const ByteBuffer& bytes) {
  const text::SealFacts facts = text::ReadSealFacts(bytes);
  return std::string("{\"container\": ") + Bool(facts.container) +
         ", \"scrambled\": " + Bool(facts.scrambled) +
         ", \"matchesWithoutPass\": " + Bool(facts.matchesWithoutPass) + "}";
}

std::string RefusalJson(const Refusal& refusal, const ByteBuffer& bytes, std::string_view pass,
                        std::string_view tried) {
  std::string message = DescribeRefusal(refusal);
  std::string hint;
  if (refusal.reason == RefusalReason::CheckValueMismatch) {
    // The pass counts up to its first zero byte, as the library takes it.
    const bool passUsed = !pass.empty() && pass.front() != '\0';
    // The no-pass hint takes precedence over tried. A pass that starts with a zero byte is not
    // empty but counts as unused, so it gets neither addition.
    if (passUsed && text::ReadSealFacts(bytes).matchesWithoutPass) {
      hint = "no-pass";
      message += "; it has no pass: give an empty pass";
    } else if (passUsed && !tried.empty()) {
      message += "; " + std::string(tried);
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

std::string EntryExactText(const Value& value) {
  // As `qorv get` prints it: all 64 bits, the shortest exact real, the whole
  // text with its tabs and newlines.
  return value.type == ValueType::Text ? text::ToLinesText(TextOf(value)) : text::ValueExactText(value);
}

std::string EntryTypedJson(const Value& value) {
  bool escaped = false;
  // Must run before escaped is written out, as ToTypedText sets it; for other types it stays
  // false.
  const std::string text =
      value.type == ValueType::Text ? text::ToTypedText(TextOf(value), escaped) : text::ValueExactText(value);
  std::string out = "{\"text\": ";
  AppendJsonString(out, text);
  out += ", \"escaped\": ";
  out += Bool(escaped);
  out += "}";
  return out;
}

std::string EntryRowJson(std::string_view key, const Value& value, std::size_t row) {
  std::string out = "[";
  AppendJsonString(out, ToNameText(key));
  out += ",";
  // Without a value text the column becomes an empty string, so the row keeps its five elements.
  AppendJsonString(out, ToTerminalText(ValueText(value).value_or("")));
  out += ",";
  // A long text is asked for alone (EntryExactText) when it is wanted.
  if (value.type == ValueType::Text && TextOf(value).size() > ExactTextInListLimit) {
    // A bare null, distinct from the quoted "" of an empty text. The limit counts stored bytes:
    // 4096 still come in full, 4097 give null.
    out += "null";
  } else {
    AppendJsonString(out, EntryExactText(value));
  }
  out += ",";
  AppendJsonString(out, text::TypeName(value.type));
  out += ",";
  out += std::to_string(row);
  out += "]";
  return out;
}

std::string EntryListJson(const EntryMap& entries) {
  std::string out = "[";
  std::size_t row = 0;
  for (const auto& [key, value] : entries) {
    if (value.type == ValueType::None) continue;  // takes no row, as in the viewer
    // row counts only written rows, so a leading None value leaves no stray comma: None, Int, Text
    // give rows 0 and 1.
    if (row != 0) out += ",";
    out += EntryRowJson(key, value, row++);
  }
  out += "]";
  return out;
}

std::string FindJson(const Document& document, std::string_view pattern, bool ignoreCase) {
  const text::FindMatcher matcher(pattern, ignoreCase);
  std::string sections;
  std::string entries;
  std::size_t sectionIndex = 0;
  for (const auto& [name, entryMap] : document.sections) {
    if (matcher.Holds(ToNameText(name))) {
      if (!sections.empty()) sections += ",";
      sections += std::to_string(sectionIndex);
    }
    std::size_t row = 0;
    for (const auto& [key, value] : entryMap) {
      // Must skip exactly what EntryListJson skips, or the row numbers drift apart.
      if (value.type == ValueType::None) continue;
      // One test for key or value, so an entry matching by both is listed once.
      if (matcher.Holds(ToNameText(key)) || matcher.Holds(text::ValueFindText(value))) {
        if (!entries.empty()) entries += ",";
        entries += "[" + std::to_string(sectionIndex) + "," + std::to_string(row) + "]";
      }
      // Advances for entries that do not match too: with None, "host", "port" in section 1, a
      // match on "port" alone gives [1,1].
      ++row;
    }
    ++sectionIndex;
  }
  return "{\"sections\": [" + sections + "], \"entries\": [" + entries + "]}";
}

std::string InfoText(const ByteBuffer& bytes, std::string_view pass, const Document& document) {
  return text::InfoHeaderLines(bytes, pass).lines + text::InfoContentLines(bytes, document);
}

// Both formats receive the same settings, by a pointer that is never null here.
std::string ExportText(const Document& document, const text::ContainerSettings& settings, bool ini) {
  return ini ? text::DocumentToIni(document, &settings) : text::DocumentToJson(document, &settings);
}

}  // namespace qorv::web
