/*
 * Checks text input and gathers what is read from it into a document. StartSource comes first, as
 * it drops the byte-order mark and refuses empty or malformed text; ErrorAt turns byte offsets
 * into positions for messages. DocumentAssembler then takes one section at a time: a Begin call
 * makes it current, Put and DeleteKey act on it, and EndSection tells whether it held anything.
 * EndSection has to be asked before the next Begin call, which resets that state.
 */
#include "qorv/text/document_source.h"

#include <algorithm>

#include "qorv/text/code_page.h"
#include "qorv/text/terminal_text.h"

namespace qorv::text {

namespace {

// Bytes of the form 10xxxxxx, which never start a character.
bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at offset, or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t offset) {
  // The offset must be below text.size(); there is no check here.
  const auto first = static_cast<std::uint8_t>(text[offset]);
  if (first < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t lowest = 0;  // the smallest code point of this length: no overlong forms
  if ((first & 0xE0) == 0xC0) {
    length = 2;
    lowest = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3;
    lowest = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text; the loop below would read past it.
  if (text.size() - offset < length) return 0;
  // Keeps the lead byte's payload bits, and each later byte adds six. For E3 81 82 the length is 3
  // and the mask 0x0F: 3, then 0xC1, then 0x3042.
  std::uint32_t code = first & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[offset + i]);
    if (!IsContinuation(byte)) return 0;
    code = code << 6 | (byte & 0x3F);
  }
  // C0 80 decodes to 0, below the 0x80 that two bytes start at, and is refused as overlong.
  // Surrogates are not characters in UTF-8.
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::string Quoted(std::string_view bytes) { return "'" + ToTerminalText(bytes) + "'"; }

}  // namespace

std::string SourceErrorText(std::string_view sourceName, const SourceError& error) {
  return std::string(sourceName) + ":" + std::to_string(error.line) + ":" +
         std::to_string(error.column) + ": " + error.message;
}

SourceError ErrorAt(std::string_view text, std::size_t offset, std::string message) {
  SourceError error{1, 1, std::move(message)};
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte == '\n') {
      error.line += 1;
      error.column = 1;
    } else if (!IsContinuation(byte)) {
      error.column += 1;
    }
  }
  return error;
}

// Gives the offset where the first bad sequence starts, not the byte within it that breaks it.
std::optional<std::size_t> FindInvalidUtf8(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, offset);
    if (length == 0) return offset;
    offset += length;
  }
  return std::nullopt;
}

// Moves the caller's view past the mark, so later offsets and columns count from the first
// character after it.
std::optional<SourceError> StartSource(std::string_view& text) {
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
  // Two marks are what a tool that adds one to text that already had one
  // makes; the second would otherwise read as a character of the text.
  if (text.starts_with(ByteOrderMark)) return ErrorAt(text, 0, "a second byte-order mark");
  // Input of only a mark and blanks ends here too, since the mark is already gone.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return ErrorAt(text, 0, "no sections: the input is empty");
  }
  if (const std::optional<std::size_t> bad = FindInvalidUtf8(text)) {
    return ErrorAt(text, *bad, "not UTF-8");
  }
  return std::nullopt;
}

// On failure, error is set and failedAt, which may be null, receives the byte offset in utf8 of
// the character that did not convert.
std::optional<std::string> EncodeSourceText(std::string_view utf8, std::string& error,
                                            std::size_t* failedAt) {
  std::size_t at = 0;
  std::optional<std::string> encoded = EncodeCp932(utf8, &at);
  if (encoded) return encoded;
  if (failedAt != nullptr) *failedAt = at;
  // At least one byte, so that a malformed sequence, whose length is 0, still shows up in the
  // message.
  const std::size_t length = std::max<std::size_t>(1, Utf8SequenceLength(utf8, at));
  const std::string_view character = utf8.substr(at, length);
  error = "'" + std::string(character) + "' has no code page 932 form";
  // A look-alike would be stored instead and read back as another character.
  if (const std::optional<std::string> lookAlike = Cp932LookAlike(character)) {
    error = "'" + std::string(character) + "' has no exact code page 932 form (it would read "
            "back as '" + *lookAlike + "')";
  }
  return std::nullopt;
}

std::optional<std::string> DocumentAssembler::BeginSection(std::string name) {
  if (name.size() > NameLengthLimit) return "section name longer than 255 bytes";
  // Sections being deleted are not entered in begun_, which is why a section can be deleted and
  // then set.
  if (!begun_.insert(name).second) return "section " + Quoted(name) + " given twice";
  // Reached only after both checks, so a refused name leaves the previous section current.
  section_ = std::move(name);
  sectionHoldsEntries_ = false;
  sectionDeleted_ = false;
  return std::nullopt;
}

std::optional<std::string> DocumentAssembler::BeginDeletedSection(std::string name) {
  if (deletions_ == nullptr) return "only a file of changes (qorv merge) deletes a section";
  if (name.size() > NameLengthLimit) return "section name longer than 255 bytes";
  // Deleted, then set: replaced, since deletions come first. Set, then
  // deleted, would not do what it says.
  if (begun_.contains(name) || deletions_->sections.contains(name)) {
    return "section " + Quoted(name) + " given twice" +
           (begun_.contains(name) ? " (to replace it, delete it before setting it)" : "");
  }
  // Copied here because the next line moves name away.
  section_ = name;
  deletions_->sections.insert(std::move(name));
  sectionDeleted_ = true;
  sectionHoldsEntries_ = true;  // nothing to hold: it goes
  return std::nullopt;
}

// Unlike a section, a key cannot be both deleted and set in one file: this refuses a key already
// set, and Put refuses one already deleted.
std::optional<std::string> DocumentAssembler::DeleteKey(const std::string& key) {
  if (deletions_ == nullptr) return "only a file of changes (qorv merge) deletes a key";
  if (sectionDeleted_) return "section " + Quoted(section_) + " is deleted and takes no entries";
  if (key.size() > NameLengthLimit) return "key longer than 255 bytes";
  const auto section = document_.sections.find(section_);
  if (!deletions_->keys.emplace(section_, key).second ||
      (section != document_.sections.end() && section->second.contains(key))) {
    return "key " + Quoted(key) + " given twice in section " + Quoted(section_);
  }
  // A deletion counts as an entry, so a section of nothing but deletions passes EndSection.
  sectionHoldsEntries_ = true;
  return std::nullopt;
}

// Only reports; it changes no state and does not close the section.
std::optional<std::string> DocumentAssembler::EndSection() const {
  if (sectionHoldsEntries_) return std::nullopt;
  return "section " + Quoted(section_) +
         " holds no entries, and a container keeps only sections that hold entries";
}

// Every check comes before the first write, so a refused entry leaves the document as it was.
std::optional<std::string> DocumentAssembler::Put(const std::string& key,
                                                  const SourceValue& value) {
  if (sectionDeleted_) return "section " + Quoted(section_) + " is deleted and takes no entries";
  if (key.size() > NameLengthLimit) return "key longer than 255 bytes";
  const auto section = document_.sections.find(section_);
  // Without deletions_ only the document is searched, and a section not yet in it has no keys to
  // clash with.
  if ((deletions_ != nullptr && deletions_->keys.contains({section_, key})) ||
      (section != document_.sections.end() && section->second.contains(key))) {
    return "key " + Quoted(key) + " given twice in section " + Quoted(section_);
  }
  if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    PutInt(document_, section_, key, *integer);
  } else if (const auto* real = std::get_if<SourceReal>(&value)) {
    // Passed on as bits rather than as a double, so that the exact pattern, such as that of a NaN,
    // is kept.
    PutRealBits(document_, section_, key, real->bits);
  } else {
    PutText(document_, section_, key, std::get<std::string>(value));
  }
  sectionHoldsEntries_ = true;
  return std::nullopt;
}

}  // namespace qorv::text
