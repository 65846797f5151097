/*
 * Checks how the form of a source text is told from its start, and that a form given by the caller
 * wins over that. The table runs DetectSourceForm alone; the last test goes through
 * SourceToDocument to the readers.
 */
#include "qorv/text/source_form.h"

#include <gtest/gtest.h>

#include <string>

#include "text_forms_test_support.h"

namespace qorv::text {
namespace {

struct FormCase {
  const char* name;
  std::string text;
  SourceForm form;
};

class DetectSourceFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(DetectSourceFormTest, TellsJsonFromIni) {
  EXPECT_EQ(DetectSourceForm(GetParam().text), GetParam().form);
}

// The close pairs matter most when the rules change. [true] alone is JSON, but with an entry on
// the next line it is a section header. [""] followed by an entry is a section with an empty name,
// while [] is an empty array.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectSourceFormTest,
    ::testing::Values(
        FormCase{"Object", "{\"sections\": []}", SourceForm::Json},
        FormCase{"ObjectAfterAMarkAndWhiteSpace", "\xEF\xBB\xBF \r\n\t{", SourceForm::Json},
        FormCase{"ArrayOfNumbers", "[1,2]", SourceForm::Json},
        FormCase{"ArrayAfterWhiteSpace", "\n [ -1 ]\n", SourceForm::Json},
        FormCase{"ArrayOfObjectsOverLines", "[\n  {\"name\": \"a\"}\n]\n", SourceForm::Json},
        FormCase{"EmptyArray", "[]", SourceForm::Json},
        FormCase{"ArrayOfStrings", "[\"a\", \"b\"]", SourceForm::Json},
        FormCase{"ArrayOfALiteral", "[true]\n", SourceForm::Json},
        // Broken JSON is reported as JSON when its first line is no header.
        FormCase{"CutArray", "[1, 2", SourceForm::Json},
        FormCase{"Header", "[Network]\nHost = \"example.org\"\n", SourceForm::Ini},
        FormCase{"EmptyQuotedName", "[\"\"]\n\"\" = 1\n", SourceForm::Ini},
        FormCase{"QuotedNameAndComment", "[ \"a]\" ] ; c\nk = 1\n", SourceForm::Ini},
        FormCase{"NumberAsName", "[1]\nk = 1\n", SourceForm::Ini},
        FormCase{"LiteralAsName", "[true]\r\nk = 1\r\n", SourceForm::Ini},
        FormCase{"WordStartingLikeALiteral", "[trueish]", SourceForm::Ini},
        FormCase{"CommentFirst", "; c\n{", SourceForm::Ini},
        FormCase{"Entry", "k = 1", SourceForm::Ini},
        FormCase{"Empty", "", SourceForm::Ini}),
    test::CaseName());

TEST(SourceToDocumentTest, TheFormGivenOverridesTheStart) {
  Document document;
  EXPECT_EQ(test::Describe(SourceToDocument("[1]\nk = 1\n", SourceForm::Json, document)),
            "2:1: text after the end of the document");
  // The same text without a given form has to read as section "1" with k = 1, even behind a byte
  // order mark.
  Document expected;
  PutInt(expected, "1", "k", 1);
  test::ExpectReads(
      [](std::string_view text, Document& read) {
        return SourceToDocument(text, std::nullopt, read);
      },
      "\xEF\xBB\xBF[1]\nk = 1\n", expected);
}

}  // namespace
}  // namespace qorv::text
