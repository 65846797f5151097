// Helpers for the tests of the text formats and of every front end that
// reads or writes them: how a refused source reads in a failure, a Document
// with every kind of value and name, and the naming of parameterized cases.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "qorv/document.h"
#include "qorv/text/document_source.h"

namespace qorv::text::test {

// "LINE:COLUMN: MESSAGE" of a refused source, or "no error".
std::string Describe(const std::optional<SourceError>& error);

// Reads text with read (JsonToDocument, IniToDocument) and expects it to
// give exactly the Document expected.
void ExpectReads(std::optional<SourceError> (*read)(std::string_view, Document&),
                 std::string_view text, const Document& expected);

// Every kind of value and of name that the text forms must keep: names and
// keys that are exact in UTF-8, that need escapes, that are empty, that hold
// a byte without a mapping or the second copy of a character; the edges of
// integers and reals; texts with zero and control bytes.
Document EveryKindDocument();

// Names each case of a parameterized test by its "name" field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& tested) const {
    return tested.param.name;
  }
};

}  // namespace qorv::text::test

namespace qorv::text {
namespace {

// Shows a test case by its name in failure messages. Declared in the same
// unnamed namespace as each test file's case types, where gtest finds it.
template <typename Case>
  requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

}  // namespace
}  // namespace qorv::text
