// What the fuzz targets of the JSON and INI forms share: the checks that a
// refusal points into the text, and that a Document goes through both forms
// and comes back the same.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "qorv/document.h"
#include "qorv/text/document_source.h"
#include "qorv/text/ini_document.h"
#include "qorv/text/json_document.h"
#include "qorv/text/source_form.h"

namespace qorv::fuzz {

// A refusal names a reason and a line and column inside the text (or just
// after its end): the column of a line is at most its length in bytes plus one.
inline void RequireRefusalInside(std::string_view text, const text::SourceError& refused) {
  Require(!refused.message.empty(), "a refusal says why");
  Require(refused.line >= 1 && refused.column >= 1, "lines and columns count from 1");
  std::size_t lineStart = 0;
  for (std::size_t line = 1; line < refused.line; ++line) {
    const std::size_t newline = text.find('\n', lineStart);
    Require(newline != std::string_view::npos, "the line of a refusal is in the text");
    lineStart = newline + 1;
  }
  const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
  Require(refused.column <= lineEnd - lineStart + 1, "the column of a refusal is in its line");
}

// Every section of an accepted source holds entries: a container keeps no
// other.
inline void RequireNoEmptySection(const Document& document) {
  for (const auto& [name, entries] : document.sections) {
    Require(!entries.empty(), "a source with an empty section is refused");
  }
}

// The Document written as JSON and as INI reads back the same, each text is
// taken for its own form, and writing again gives the same text.
inline void RequireTextFormsRoundTrip(const Document& document) {
  using ReadFunction = std::optional<text::SourceError> (*)(std::string_view, Document&);
  using WriteFunction = std::string (*)(const Document&);
  struct Form {
    text::SourceForm form;
    WriteFunction write;
    ReadFunction read;
  };
  for (const Form& form : {Form{text::SourceForm::Json, text::DocumentToJson, text::JsonToDocument},
                           Form{text::SourceForm::Ini, text::DocumentToIni, text::IniToDocument}}) {
    const std::string text = form.write(document);
    Document again;
    Require(!form.read(text, again), "an exported text is read back");
    Require(SameSections(again, document), "an exported text reads back to the same Document");
    Require(form.write(again) == text, "export, read, export gives the same text");
    Require(text::DetectSourceForm(text) == form.form, "an exported text is taken for its form");
  }
}

}  // namespace qorv::fuzz
