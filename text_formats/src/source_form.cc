/*
 * Tells JSON from INI by how a text begins, and passes it to the matching reader unless the caller
 * names the form. A brace means JSON, and a start other than a bracket means INI. The hard case is
 * "[", which opens both a JSON array and a section header; the helpers settle it by what follows
 * the bracket and by the shape of the first line. LooksLikeAContainer is separate and recognises
 * binary input.
 */
#include "qorv/text/source_form.h"

#include "qorv/text/ini_document.h"
#include "qorv/text/json_document.h"

namespace qorv::text {

namespace {

constexpr std::string_view WhiteSpace = " \t\r\n";

// The text from its first character other than white space on.
std::string_view AfterWhiteSpace(std::string_view text) {
  const std::size_t first = text.find_first_not_of(WhiteSpace);
  // The check for npos is needed because substr throws when its start lies past the end.
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Whether text starts with a JSON literal that ends there.
bool StartsWithJsonWord(std::string_view text) {
  for (const std::string_view word : {"true", "false", "null"}) {
    if (!text.starts_with(word)) continue;
    const std::string_view rest = text.substr(word.size());
    // The word must end here, at the end of the text, a comma, a closing bracket or white space.
    // So [true] may be an array, but [trueish] is a section name.
    return rest.empty() || rest.find_first_of(",]") == 0 ||
           rest.find_first_of(WhiteSpace) == 0;
  }
  return false;
}

// Looks at what follows "[", which is why "]" counts as well: it closes an empty array.
bool CanStartJsonValue(std::string_view text) {
  if (text.empty()) return false;
  const char first = text.front();
  return (first >= '0' && first <= '9') || first == '-' || first == '{' || first == '[' ||
         first == ']' || first == '"' || StartsWithJsonWord(text);
}

// "[", a name up to the last "]" of the line, then blanks and perhaps a
// comment after a blank: the shape of a section header, quoting aside.
bool LooksLikeSectionHeader(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  // Searches from the right because a quoted name may itself hold a bracket. In [ "a]" ] ; c the
  // rest is " ; c", with the semicolon at position 1, so the line passes as a header.
  const std::size_t close = line.rfind(']');
  if (close == std::string_view::npos) return false;
  const std::string_view rest = line.substr(close + 1);
  const std::size_t after = rest.find_first_not_of(" \t");
  if (after == std::string_view::npos) return true;
  // Position 0 would mean that the comment mark touches the bracket, which is no header.
  return after > 0 && (rest[after] == ';' || rest[after] == '#');
}

}  // namespace

SourceForm DetectSourceForm(std::string_view text) {
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
  const std::string_view start = AfterWhiteSpace(text);
  if (start.starts_with('{')) return SourceForm::Json;
  // [Network] ends here as INI, since N cannot start a JSON value.
  if (!start.starts_with('[') || !CanStartJsonValue(AfterWhiteSpace(start.substr(1)))) {
    return SourceForm::Ini;
  }
  // Both tests are needed. [1] alone is a complete JSON value. [1] followed by k = 1 is not, and
  // its first line is a header, so it is INI. The cut array [1, 2 is neither, and goes to the JSON
  // reader so that the error speaks of JSON.
  if (IsOneJsonValue(text) || !LooksLikeSectionHeader(start)) return SourceForm::Json;
  return SourceForm::Ini;
}

// Detection drops a byte order mark from its own view alone, so the reader still receives the text
// with the mark.
std::optional<SourceError> SourceToDocument(std::string_view text,
                                            std::optional<SourceForm> form, Document& document,
                                            std::optional<ContainerSettings>* settings) {
  return (form ? *form : DetectSourceForm(text)) == SourceForm::Json
             ? JsonToDocument(text, document, settings)
             : IniToDocument(text, document, settings);
}

// Chooses the form as SourceToDocument does, but reads changes: values to set go to sets, removals
// to deletions.
std::optional<SourceError> ChangesToDocument(std::string_view text,
                                             std::optional<SourceForm> form, Document& sets,
                                             Deletions& deletions) {
  return (form ? *form : DetectSourceForm(text)) == SourceForm::Json
             ? JsonToChanges(text, sets, deletions)
             : IniToChanges(text, sets, deletions);
}

bool LooksLikeAContainer(std::string_view bytes) {
  if (!bytes.starts_with("QORV")) return false;
  // The substr call stops at the end of shorter input, so a bare "QORV" leaves nothing to look at
  // and gives false.
  for (const char c : bytes.substr(4, 28)) {
    const auto byte = static_cast<unsigned char>(c);
    // A control character other than tab, line feed or carriage return is not expected in text, so
    // one among these 28 bytes tells a container from a text that happens to begin with QORV.
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return true;
  }
  return false;
}

}  // namespace qorv::text
