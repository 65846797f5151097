// The command-line frame shared by every command. `qorv show`'s parser cases
// (show_command_test.cc) cover the common rules; these cover what show's line
// does not have: several operands, operands that may be empty, values with
// "=", and the frame's own reports.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

// An empty second field makes --flag take no value, so the cases expect --flag=1 to be refused as
// unknown. The N of --value turns up in the message "option '--value' needs a N".
constexpr OptionDefinition Options[] = {{"--flag", "", ""}, {"--value", "N", ""}};
// PATH is the operand whose empty value is an error; NAME and KEY, marked false, take an empty
// string as a real operand. All three are required, so "p n" reports KEY.
constexpr OperandDefinition Operands[] = {{"PATH", true}, {"NAME", false}, {"KEY", false}};
constexpr CommandLineGrammar Grammar = {Options, Operands};

struct LineCase {
  const char* name;
  std::vector<std::string_view> args;
  // For a refused line the expected operands, value and flag are just left empty, since the test
  // returns before it looks at them.
  std::vector<std::string> operands;  // compared only when error is empty
  std::optional<std::string> value;
  bool flag;
  std::string error;
};

class ParseCommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseCommandLineTest, ReadsOperandsInOrderAndOptionsAnywhere) {
  const LineCase& c = GetParam();
  // The views in args point at string literals, so they outlive the parsed line.
  const CommandLine line = ParseCommandLine(c.args, Grammar);
  EXPECT_EQ(line.error, c.error);
  if (!c.error.empty()) return;
  EXPECT_EQ(line.operands, c.operands);
  EXPECT_EQ(line.Value("--value"), c.value);
  EXPECT_EQ(line.Has("--flag"), c.flag);
}

// The value is split off at the first "=", so --value=a=b gives "a=b". The two spellings of an
// option count as one: "--value 1 --value=2" is given twice and refused, while a repeated --flag
// is harmless. After "--" even -h is an operand.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        LineCase{"ThreeOperands", {"p", "n", "k"}, {"p", "n", "k"}, std::nullopt, false, ""},
        LineCase{"OptionsBetweenOperands", {"p", "--flag", "n", "--value", "7", "k"},
                 {"p", "n", "k"}, "7", true, ""},
        LineCase{"EmptyNameIsAnOperand", {"p", "", ""}, {"p", "", ""}, std::nullopt, false, ""},
        LineCase{"ValueAfterEquals", {"--value=a=b", "p", "n", "k"}, {"p", "n", "k"}, "a=b", false,
                 ""},
        LineCase{"FlagTwice", {"--flag", "p", "--flag", "n", "k"}, {"p", "n", "k"}, std::nullopt,
                 true, ""},
        LineCase{"DashesAfterDoubleDash", {"p", "--", "--flag", "-h"}, {"p", "--flag", "-h"},
                 std::nullopt, false, ""},
        LineCase{"MissingNamesTheFirstMissingOperand", {"p", "n"}, {}, std::nullopt, false,
                 "missing KEY"},
        LineCase{"EmptyPath", {"", "n", "k"}, {}, std::nullopt, false, "the PATH path is empty"},
        LineCase{"FlagWithValue", {"--flag=1", "p", "n", "k"}, {}, std::nullopt, false,
                 "unknown option '--flag=1'"},
        LineCase{"PrefixOfAnOption", {"--val", "1", "p", "n", "k"}, {}, std::nullopt, false,
                 "unknown option '--val'"},
        LineCase{"ValueTwice", {"--value", "1", "--value=2", "p", "n", "k"}, {}, std::nullopt,
                 false, "option '--value' given twice"},
        LineCase{"ValueMissing", {"p", "n", "k", "--value"}, {}, std::nullopt, false,
                 "option '--value' needs a N"},
        LineCase{"FourOperands", {"p", "n", "k", "x"}, {}, std::nullopt, false,
                 "unexpected operand 'x'"}),
    test::CaseName());

}  // namespace
}  // namespace qorv::cli
