// A Document as INI, written by `export --format ini` and read by `pack`,
// without loss.
//
//   ; QORV document ...
//   [Network]
//   Host = "example.org"
//   Port = 8080
//   Timeout = 2.5
//
// Texts are always in double quotes; integers are bare decimals, exact over
// all 64 bits; reals carry a point or an exponent ("1280.0", "1e+20") or are
// inf, -inf, nan (0x7ff8000000000000) or nan: with the 16 hex digits of any
// other NaN's bits. Inside double quotes, \\ is a backslash, \" a double
// quote, \n \r \t a newline, carriage return and tab, and \xNN one byte
// given by two hex digits, for bytes that are not a code page 932 character
// (or not one that converts back to the same bytes) and for other control
// bytes. Everything else is UTF-8, stored in code page 932.
//
// A section name or key is written bare when it is not empty, needs no
// escape, holds none of [ ] = ; # " \ and neither starts nor ends with a
// space; otherwise it is in double quotes: ["a]b"], "" = 1. Lines starting
// with ; or # are comments, as is anything after a value, following a space.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qorv/document.h"
#include "qorv/text/container_settings.h"
#include "qorv/text/document_source.h"
#include "qorv/text/document_text_writer.h"

namespace qorv::text {

// The INI text, appended to text piece by piece (see DocumentTextWriter).
class IniTextWriter final : public DocumentTextWriter {
 public:
  explicit IniTextWriter(std::string& text) : text_(text) {}

  void Begin(const ContainerSettings* settings) override;
  void Section(std::string_view name) override;
  void Entry(std::string_view key, ValueType type, std::string_view payload) override;
  void End() override;

 private:
  std::string& text_;
  bool firstSection_ = true;  // no section written yet: none needs a blank line before it
};

// The whole INI text: a comment line, then each section, a blank line
// between two. The same Document always gives the same bytes.
// With settings, a second comment line records how the container is stored
// (see SettingsIniLine); never the pass.
std::string DocumentToIni(const Document& document);
std::string DocumentToIni(const Document& document, const ContainerSettings* settings);

// Fills an empty document from INI text. Lines end with "\n" or "\r\n";
// spaces and tabs around names, "=" and values are ignored. A byte-order
// mark at the start is passed over (StartSource). Refused, with the line and
// column and what the text is taken for: an entry before the first section
// header, a section without entries (at its header), and text after a
// header or a value other than a comment that follows a blank. Text with
// comments alone is an empty document, as `export` writes an empty
// container; text with nothing but white space is refused.
// A comment line that starts with SettingsIniPrefix, before the first
// section, is read as settings (and checked) and goes to settings when given.
std::optional<SourceError> IniToDocument(std::string_view ini, Document& document);
std::optional<SourceError> IniToDocument(std::string_view ini, Document& document,
                                         std::optional<ContainerSettings>* settings);

// A file of changes for `qorv merge`: as IniToDocument reads a document, and
// besides "[-NAME]" deletes the section NAME (a section whose name starts
// with "-" is written in double quotes there) and "KEY = -" deletes the key.
// What is set goes to sets.
std::optional<SourceError> IniToChanges(std::string_view ini, Document& sets,
                                        Deletions& deletions);

}  // namespace qorv::text
