// A Document as JSON, written by `export` and read by `pack`, without loss.
//
//   {
//     "format": "qorv",
//     "version": 1,
//     "sections": [
//       {
//         "name": "Network",
//         "entries": [
//           {"key": "Host", "type": "text", "value": "example.org"},
//           {"key": "Port", "type": "int", "value": 8080},
//           {"key": "Timeout", "type": "real", "value": 2.5}
//         ]
//       }
//     ]
//   }
//
// Sections and keys come in the Document's order. "int" values are JSON
// integers, exact over all 64 bits. "real" values are numbers that read back
// to the same double, with ".0" after an integral one; infinities and NaNs
// are the strings "inf", "-inf", "nan" (0x7ff8000000000000) and "nan:" with
// the 16 hex digits of any other NaN's bits. A name, key or text that
// converts from code page 932 and back unchanged is a string; otherwise the
// string shows it as `qorv show` would (\xNN for what does not convert) and
// "nameHex", "keyHex" or "valueHex" beside it holds the exact bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qorv/document.h"
#include "qorv/text/container_settings.h"
#include "qorv/text/document_source.h"
#include "qorv/text/document_text_writer.h"

namespace qorv::text {

// Appends utf8 as a JSON string: quoted, with '"', '\\' and every control
// byte escaped, so that any text stays well formed.
void AppendJsonString(std::string& out, std::string_view utf8);

// The JSON text, appended to text piece by piece (see DocumentTextWriter).
class JsonTextWriter final : public DocumentTextWriter {
 public:
  explicit JsonTextWriter(std::string& text) : text_(text) {}

  void Begin(const ContainerSettings* settings) override;
  void Section(std::string_view name) override;
  void Entry(std::string_view key, ValueType type, std::string_view payload) override;
  void End() override;

 private:
  void EndSection();

  std::string& text_;
  bool inSection_ = false;   // a section has begun
  bool firstEntry_ = true;   // none of its entries has been written yet
};

// The whole JSON text, ending with a newline. The same Document always gives
// the same bytes. With settings, a "settings" member after "version" records
// how the container is stored (see SettingsJson); never the pass.
std::string DocumentToJson(const Document& document);
std::string DocumentToJson(const Document& document,
                           const ContainerSettings* settings);

// Fills an empty document from JSON text. "format" and "version" may be left
// out; every other member named above is required where it applies, and no
// other member is allowed. When both a string and its hex are given, the hex
// holds the bytes and the string must show them as `export` would.
// A byte-order mark at the start is passed over (StartSource); a section
// without entries, like every other refusal, names its line and column.
// A "settings" member, as DocumentToJson writes it, goes to settings when
// given (and is checked either way).
std::optional<SourceError> JsonToDocument(std::string_view json, Document& document);
std::optional<SourceError> JsonToDocument(std::string_view json, Document& document,
                                          std::optional<ContainerSettings>* settings);

// A file of changes for `qorv merge`: as JsonToDocument reads a document,
// and besides a section {"name": ..., "delete": true} (without "entries")
// deletes that section, and an entry {"key": ..., "delete": true} (without
// "type" and "value") deletes that key. What is set goes to sets.
std::optional<SourceError> JsonToChanges(std::string_view json, Document& sets,
                                         Deletions& deletions);

// Whether the whole text is one well-formed JSON value of any kind, after a
// byte-order mark and white space.
bool IsOneJsonValue(std::string_view text);

}  // namespace qorv::text
