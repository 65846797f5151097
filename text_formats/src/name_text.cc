#include "qorv/text/name_text.h"

#include "qorv/text/code_page.h"
#include "qorv/text/document_source.h"
#include "qorv/text/exact_text.h"
#include "qorv/text/terminal_text.h"

namespace qorv::text {

namespace {

// The text as it stands, in code page 932, or nullopt.
std::optional<std::string> LiteralName(std::string_view text) {
  if (FindInvalidUtf8(text)) return std::nullopt;
  const std::optional<std::string> encoded = EncodeCp932(text);
  // Encoding may succeed and still lose the character, so the bytes have to decode to the same
  // text again.
  if (!encoded || DecodeCp932Exactly(*encoded) != text) return std::nullopt;
  return encoded;
}

// The name that shows as text, when text is in the shown form of one.
std::optional<std::string> ShownName(std::string_view text) {
  std::string why;
  std::optional<std::string> bytes = NameFromText(text, why);
  // Parsing is lenient, so the bytes are written out again: a text that ToNameText would spell
  // differently is not in the shown form.
  if (!bytes || ToNameText(*bytes) != text) return std::nullopt;
  return bytes;
}

// Whether text in the shown form writes a byte as \xNN (a doubled
// backslash there is one backslash, not the start of an escape).
bool WritesByteEscape(std::string_view shown) {
  for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
    if (shown[i] != '\\') continue;
    if (shown[i + 1] == '\\') {
      // Skips the second backslash of the pair, so that in \\x41 the x is not taken for the start
      // of an escape.
      ++i;
    } else if (shown[i + 1] == 'x') {
      return true;
    }
  }
  return false;
}

}  // namespace

// Never fails: an operand with neither reading, such as bytes that are not UTF-8, is passed on
// unchanged.
std::string NameOperandBytes(std::string_view operand) {
  if (std::optional<std::string> shown = ShownName(operand)) return std::move(*shown);
  if (std::optional<std::string> literal = LiteralName(operand)) return std::move(*literal);
  return std::string(operand);
}

Status CheckNewName(std::string_view operand) {
  const std::optional<std::string> literal = LiteralName(operand);
  const std::optional<std::string> shown = ShownName(operand);
  // Refuses an operand whose two readings are different names, but just when a \xNN is involved.
  // One that has doubled backslashes alone passes as the shown form.
  if (shown && literal && shown != literal && WritesByteEscape(operand)) {
    return {StatusCode::InvalidName,
            "'" + std::string(operand) +
                "' would name bytes given as \\xNN; for the text as typed write each backslash "
                "before \"x\" or \"\\\" twice ('" + ToNameText(*literal) + "')"};
  }
  if (shown) return Status::Ok();
  if (!literal) {
    if (FindInvalidUtf8(operand)) {
      return {StatusCode::InvalidName, "'" + ToNameText(operand) + "' is not UTF-8"};
    }
    return {StatusCode::InvalidName, "'" + std::string(operand) + "' has no exact code page 932 form"};
  }
  return Status::Ok();
}

// Gathers ordinary characters in plain and converts them as a run, when an escape interrupts them
// or the text ends. For A\x83\x70 the A is encoded first, then 0x83 and 0x70 are appended
// untouched. On failure why is set and nullopt returned.
std::optional<std::string> NameFromText(std::string_view shown, std::string& why) {
  std::string bytes;
  std::string plain;  // UTF-8 not yet converted
  const auto convert = [&]() {
    if (plain.empty()) return true;
    std::optional<std::string> encoded = EncodeCp932(plain);
    if (!encoded || DecodeCp932Exactly(*encoded) != plain) {
      why = "'" + plain + "' has no exact code page 932 form";
      return false;
    }
    bytes += *encoded;
    plain.clear();
    return true;
  };
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\') {
      plain += '\\';
      ++i;
      continue;
    }
    // An escape needs all four characters. A cut one such as \x4 at the end stays plain text, as
    // does a single backslash before anything else.
    const bool escape = shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x' &&
                        HexDigitValue(shown[i + 2]) >= 0 && HexDigitValue(shown[i + 3]) >= 0;
    if (!escape) {
      plain += shown[i];
      continue;
    }
    // The run before the escape has to go out first to keep the bytes in order.
    if (!convert()) return std::nullopt;
    bytes += static_cast<char>(HexDigitValue(shown[i + 2]) * 16 + HexDigitValue(shown[i + 3]));
    i += 3;
  }
  if (!convert()) return std::nullopt;
  return bytes;
}

}  // namespace qorv::text
