// Round trips over random documents: every export form reads back to the
// same Document and writes the same text again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qorv/text/ini_document.h"
#include "qorv/text/json_document.h"
#include "qorv_test_support.h"
#include "random_documents.h"
#include "text_forms_test_support.h"

namespace qorv::text {
namespace {

using qorv::test::Dump;
using test::RandomDocuments;

// A text form of a Document: how it is written and how it is read.
struct Codec {
  const char* name;
  std::string (*write)(const Document& document);
  std::optional<SourceError> (*read)(std::string_view text, Document& document);
};

class CodecRoundTripTest : public ::testing::TestWithParam<Codec> {};

TEST_P(CodecRoundTripTest, ReadsBackToTheSameDocumentAndText) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Document document = RandomDocuments(seed).Next();
    const std::string text = GetParam().write(document);
    Document read;
    const std::optional<SourceError> error = GetParam().read(text, read);
    ASSERT_FALSE(error) << test::Describe(error) << "\n" << text;
    EXPECT_EQ(Dump(read), Dump(document));
    EXPECT_EQ(GetParam().write(read), text);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CodecRoundTripTest,
                         ::testing::Values(Codec{"Json", DocumentToJson, JsonToDocument},
                                           Codec{"Ini", DocumentToIni, IniToDocument}),
                         test::CaseName());

}  // namespace
}  // namespace qorv::text
