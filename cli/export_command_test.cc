// Runs of `qorv export`: the program writes what the codecs write, in the
// form asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini_document.h"
#include "json_document.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

// Exports one document in each form and compares the program's output with what the codec function
// gives for the same document in memory. Each case pairs the options with that function, and the
// test writes the document to a compressed and scrambled container first, so reading it back is
// covered as well.
struct ExportCase {
  const char* name;
  std::vector<std::string> options;
  std::string (*expected)(const Document& document);
};

class ExportTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportTest, WritesTheWholeDocumentInTheFormAskedFor) {
  const TempDir dir;
  const Document document = test::EveryKindDocument();
  ContainerOptions sealed;
  sealed.compress = true;
  sealed.scramble = true;
  sealed.pass = "secret";
  std::vector<std::string> args{"export"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  // The pass file ends in a newline that is not part of the pass; the container's path comes last,
  // as the operand.
  args.insert(args.end(), {"--pass-file", dir.Write("pass", "secret\n"),
                           dir.Write("doc.qorv", WriteContainer(EncodeDocument(document), sealed))});
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.out, GetParam().expected(document));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
}

// The case without options and the one with json share a function, which fixes JSON as the
// default. The ini case also covers a value joined with "=".
INSTANTIATE_TEST_SUITE_P(
    Forms, ExportTest,
    ::testing::Values(ExportCase{"JsonByDefault", {}, DocumentToJson},
                      ExportCase{"Json", {"--format", "json"}, DocumentToJson},
                      ExportCase{"Ini", {"--format=ini"}, DocumentToIni}),
    test::CaseName());

}  // namespace
}  // namespace qorv::cli
