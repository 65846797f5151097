// Golden runs of `qorv find`.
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

// Runs `find` on one small fixture and compares standard output, standard error and exit status
// exactly. Hive builds the body, and the test writes it to a new temporary directory for each case
// before it adds the case's arguments and starts the program. All cases share this fixture, so a
// new or changed entry can alter the expected lines of several of them, above all those with a
// broad pattern.
BodyBuilder Hive() {
  BodyBuilder body;
  const std::uint32_t network = body.AddSection("Network");
  body.AddText(network, "Host", "example.org");
  body.AddInt(network, "Port", 0x0000000100000001);
  body.AddReal(network, "Timeout", 2.5);
  const std::uint32_t paths = body.AddSection("paths");
  body.AddText(paths, "Data", "C:\\QORV\\data");
  body.AddText(paths, "tab\tkey", "line\nbreak");
  body.AddText(body.AddSection("\x91\x53\x94\xCA"), "Owner", "\x8E\x52\x93\x63 \x91\xBE\x98\x59");
  return body;
}

struct FindCase {
  const char* name;
  std::vector<std::string> args;  // the container comes first
  std::string out;
  int exitCode;
};

class FindGoldenTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindGoldenTest, PrintsEveryMatchAsSectionKeyAndValue) {
  const TempDir dir;
  // The container path goes in before the case's arguments, which leaves the pattern as the last
  // operand: {"a", "--keys"} becomes find PATH a --keys.
  std::vector<std::string> args{"find", WriteContainerFile(dir, "doc.qorv", Hive())};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.out, GetParam().out);
  // This holds for the cases without a match too: status 3 comes with no message.
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
}

// The expected order is the byte order of the names: "N" is 0x4E, "p" is 0x70, and the section
// shown as 全般 starts with 0x91. For "a", Network gets no line of its own but its Host entry does,
// through example.org. The port 0x0000000100000001 is 4294967297, which a value cut to 32 bits
// would not show. With --keys the empty pattern prints the six entries and no section lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindGoldenTest,
    ::testing::Values(
        FindCase{"EverywhereInWalkOrder", {"a"},
                 "Network\tHost\texample.org\n"
                 "paths\n"
                 "paths\tData\tC:\\QORV\\data\n"
                 "paths\ttab\\x09key\tline\\x0abreak\n",
                 0},
        FindCase{"OnlySections", {"--sections", "a"}, "paths\n", 0},
        FindCase{"OnlyKeys", {"a", "--keys"},
                 "paths\tData\tC:\\QORV\\data\n"
                 "paths\ttab\\x09key\tline\\x0abreak\n",
                 0},
        FindCase{"OnlyValues", {"--values", "a"},
                 "Network\tHost\texample.org\n"
                 "paths\tData\tC:\\QORV\\data\n"
                 "paths\ttab\\x09key\tline\\x0abreak\n",
                 0},
        FindCase{"SectionsAndValues", {"--sections", "--values", "Net"}, "Network\n", 0},
        FindCase{"CaseMatters", {"qorv"}, "", 3},
        FindCase{"IgnoreCase", {"--ignore-case", "qorv"}, "paths\tData\tC:\\QORV\\data\n", 0},
        FindCase{"Japanese", {"山田"}, "全般\tOwner\t山田 太郎\n", 0},
        FindCase{"JapaneseSection", {"--sections", "全"}, "全般\n", 0},
        FindCase{"WholeInteger", {"4294967297"}, "Network\tPort\t4294967297\n", 0},
        FindCase{"EscapesAreText", {"\\x09"}, "paths\ttab\\x09key\tline\\x0abreak\n", 0},
        FindCase{"EmptyMatchesEverything", {"", "--keys"},
                 "Network\tHost\texample.org\n"
                 "Network\tPort\t4294967297\n"
                 "Network\tTimeout\t2.5\n"
                 "paths\tData\tC:\\QORV\\data\n"
                 "paths\ttab\\x09key\tline\\x0abreak\n"
                 "全般\tOwner\t山田 太郎\n",
                 0},
        FindCase{"NothingFound", {"--keys", "example"}, "", 3}),
    test::CaseName());

}  // namespace
}  // namespace qorv::cli
