// Golden runs of `qorv list`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;
using test::WriteContainerFile;

// Sections out of byte order, a name in code page 932, names that need
// escapes, and a name in the table that no entry uses (and so is no section).
BodyBuilder Sections() {
  BodyBuilder body;
  // The length 8 is needed for the name with a zero byte: "c", the zero and the six letters of
  // "hidden". Without it the view would end after "c".
  for (const std::string_view name : {std::string_view("b"), std::string_view("B"),
                                      std::string_view("\x93\xFA\x96\x7B"),
                                      std::string_view("c\0hidden", 8), std::string_view("\x80"),
                                      std::string_view(""), std::string_view("tab\there")}) {
    // AddSection gives what AddInt needs to tie the entry to its section; that one entry is what
    // makes the name a listed section.
    body.AddInt(body.AddSection(name), "k", 1);
  }
  body.AddSection("unused");
  return body;
}

struct ListCase {
  const char* name;
  std::vector<std::string> options;
  std::string out;
};

class ListGoldenTest : public ::testing::TestWithParam<ListCase> {};

// One container only, so the expected lines have no path before them.
TEST_P(ListGoldenTest, PrintsEveryNameWholeInByteOrder) {
  const TempDir dir;
  std::vector<std::string> args{"list"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  args.push_back(WriteContainerFile(dir, "doc.qorv", Sections()));
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.out, GetParam().out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
}

// Both outputs start with the empty name's line, and "B" (0x42) comes before "b" (0x62). The raw
// text needs its length, 30, since it holds a zero byte: 1 + 2 + 2 + 9 + 9 + 2 + 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListGoldenTest,
    ::testing::Values(
        ListCase{"Converted", {}, "\nB\nb\nc\\x00hidden\ntab\\x09here\n\\x80\n日本\n"},
        ListCase{"Raw", {"--raw"},
                 std::string("\nB\nb\nc\0hidden\ntab\there\n\x80\n\x93\xFA\x96\x7B\n", 30)}),
    test::CaseName());

// No section gives no output at all, unlike a section with an empty name, which gives a blank
// line.
TEST(ListTest, AnEmptyContainerListsNothing) {
  const TempDir dir;
  const RunResult result = RunProgram({"list", WriteContainerFile(dir, "doc.qorv", BodyBuilder())});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exitCode, 0);
}

}  // namespace
}  // namespace qorv::cli
