// What the JSON and INI sources of `pack` share: where an error lies, the
// check that the source is UTF-8, the conversion of its texts to code page
// 932, and the Document they fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <string_view>
#include <variant>

#include "qorv/document.h"

namespace qorv::text {

// Names and keys are stored with a one-byte length.
inline constexpr std::size_t NameLengthLimit = 255;

// Why a source was refused, and where: line and column count from 1, the
// column in characters.
struct SourceError {
  std::size_t line = 0;
  std::size_t column = 0;
  std::string message;
};

// "NAME:LINE:COLUMN: MESSAGE", as every front end reports a refused source.
std::string SourceErrorText(std::string_view sourceName, const SourceError& error);

// The error at byte offset of text.
SourceError ErrorAt(std::string_view text, std::size_t offset, std::string message);

// The offset of the first byte that is not part of well-formed UTF-8
// (overlong forms, surrogates and code points above U+10FFFF are not), or
// nullopt when text is UTF-8.
std::optional<std::size_t> FindInvalidUtf8(std::string_view text);

// Readies a whole source for reading: passes over a UTF-8 byte-order mark at
// its start (text then views the rest, where lines and columns count from),
// and refuses a second one, a text that holds nothing but white space (no
// sections: an empty input never makes an empty container) and a text that
// is not UTF-8.
std::optional<SourceError> StartSource(std::string_view& text);

// A UTF-8 text of the source in code page 932, or why it cannot be: the
// message names the first character that has no exact code page 932 form,
// and failedAt, when given, is set to its offset in utf8.
std::optional<std::string> EncodeSourceText(std::string_view utf8, std::string& error,
                                            std::size_t* failedAt = nullptr);

// A real of the source as its 64-bit pattern, never as a double (which could
// quiet a signalling NaN on the way).
struct SourceReal {
  std::uint64_t bits = 0;
};

using SourceValue = std::variant<std::int64_t, SourceReal, std::string>;

// Fills a Document section by section. Refuses, with a message, what a
// container cannot hold and what would otherwise be lost without a word: a
// name or key longer than 255 bytes, a section name or a key (within its
// section) given twice, and a section without entries, which a container
// cannot keep.
// What a file of changes (`qorv merge`) deletes: whole sections, and keys
// within their sections.
struct Deletions {
  std::set<std::string, NameOrder> sections;
  std::set<std::pair<std::string, std::string>> keys;  // section, key
};

class DocumentAssembler {
 public:
  // With deletions, the source is a file of changes, which may also delete
  // sections and keys; without, the delete forms are refused.
  explicit DocumentAssembler(Document& document, Deletions* deletions = nullptr)
      : document_(document), deletions_(deletions) {}

  std::optional<std::string> BeginSection(std::string name);

  // Begins a section that the changes delete: it takes no entries. It may
  // be begun again afterwards (not before) with BeginSection, to replace it.
  std::optional<std::string> BeginDeletedSection(std::string name);

  // Deletes key from the section begun last (changes only).
  std::optional<std::string> DeleteKey(const std::string& key);

  bool TakesDeletions() const { return deletions_ != nullptr; }

  // Into the section begun last; there must be one.
  std::optional<std::string> Put(const std::string& key, const SourceValue& value);

  // Ends the section begun last: refused when nothing was put into it.
  std::optional<std::string> EndSection() const;

 private:
  Document& document_;
  Deletions* deletions_;
  bool sectionDeleted_ = false;
  std::set<std::string, NameOrder> begun_;
  std::string section_;
  bool sectionHoldsEntries_ = false;
};

}  // namespace qorv::text
