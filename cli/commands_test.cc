// What every command does alike: help, usage errors, refused containers and
// passes, and output that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

// Runs the program with chosen arguments and compares its output, error text and exit status with
// what is expected. The help and usage tests walk this table and take their expected text from the
// command definitions themselves, so a reworded usage line needs no change here. The reading tests
// walk a second table, ReadingCommands, and run each of its rows against a container that Sealed
// writes into a temporary directory and that the pass "secret" opens. Args puts options, container
// and remaining operands in order for those runs.
const Command* const AllCommands[] = {&ShowCommand,   &ListCommand, &GetCommand, &FindCommand,
                                      &ExportCommand, &PackCommand, &InfoCommand};

TEST(CommandHelpTest, EveryCommandExplainsEveryOption) {
  const std::string overview = RunProgram({"--help"}).out;
  for (const Command* command : AllCommands) {
    const std::string name(command->name);
    SCOPED_TRACE(name);
    // The general help pads each name with spaces after a two-space indent, so the row for get
    // begins "  get ". Searching with the spaces keeps a short name from being found inside
    // another word.
    EXPECT_NE(overview.find("  " + name + " "), std::string::npos);
    const RunResult help = RunProgram({name, "--help"});
    // The usage line must open the help and be followed by an empty line; a match further down
    // would not do.
    EXPECT_TRUE(help.out.starts_with(std::string(command->usage) + "\n\n")) << help.out;
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
    // The options come from the command's own definition, so an option added there is checked here
    // without a new test.
    for (const OptionDefinition& option : command->line.options) {
      EXPECT_NE(help.out.find("  " + std::string(option.name)), std::string::npos) << option.name;
    }
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.exitCode, 0);
  }
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  // Only the text between "qorv NAME: " and the line's end; the test adds both.
  std::string problem;  // the line before the command's usage
};

class CommandUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandUsageTest, ExitsWithTwoAndTheCommandsUsage) {
  const RunResult result = RunProgram(GetParam().args);
  // The first argument must be the name of a command in AllCommands. With another name the loop
  // below finds no usage, and the comparison would expect an empty line in its place.
  const std::string& name = GetParam().args.front();
  std::string usage;
  for (const Command* command : AllCommands) {
    if (command->name == name) usage = command->usage;
  }
  EXPECT_EQ(result.out, "");
  // For the arguments {"list"} this expects "qorv list: missing CONTAINER", then the usage of
  // list, each on its own line. The whole error text is compared, so an extra line fails the test
  // too.
  EXPECT_EQ(result.err, "qorv " + name + ": " + GetParam().problem + "\n" + usage + "\n");
  EXPECT_EQ(result.exitCode, 2);
}

// The files named here are not created: each mistake has to be found from the arguments alone. 256
// is the first number past the marker's range, and 0x1g starts like a hexadecimal number but ends
// in a letter that is no digit. The marker is given both as a separate argument and joined with
// "=".
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandUsageTest,
    ::testing::Values(
        UsageCase{"ListWithoutContainer", {"list"}, "missing CONTAINER"},
        UsageCase{"GetWithoutKey", {"get", "c", "s"}, "missing KEY"},
        UsageCase{"GetWithFourOperands", {"get", "c", "s", "k", "x"}, "unexpected operand 'x'"},
        UsageCase{"FindWithoutPattern", {"find", "c"}, "missing PATTERN"},
        UsageCase{"ExportToXml", {"export", "--format", "xml", "c"},
                  "the FORMAT is json or ini, not 'xml'"},
        UsageCase{"PackWithoutOutput", {"pack", "in"}, "missing OUTPUT"},
        UsageCase{"PackEmptyOutput", {"pack", "in", ""}, "the OUTPUT path is empty"},
        UsageCase{"PackMarkerWithoutCompress", {"pack", "--marker", "1", "in", "out"},
                  "option '--marker' goes with '--compress'"},
        UsageCase{"PackMarkerTooLarge", {"pack", "--compress", "--marker", "256", "in", "out"},
                  "the marker N is 0 to 255, not '256'"},
        UsageCase{"PackMarkerNotANumber", {"pack", "--compress", "--marker=0x1g", "in", "out"},
                  "the marker N is 0 to 255, not '0x1g'"},
        UsageCase{"PackBothFromStandardInput", {"pack", "--pass-file", "-", "-", "out"},
                  "standard input cannot give both INPUT and the pass"},
        UsageCase{"PackPassOnTheCommandLine", {"pack", "--pass", "secret", "in", "out"},
                  "unknown option '--pass'"},
        UsageCase{"InfoUnknownOption", {"info", "--raw", "c"}, "unknown option '--raw'"}),
    test::CaseName());

// The reading commands, each with the operands it needs after the container.
struct ReadingCase {
  const char* name;
  // What follows the container on the command line, empty for a command that takes the container
  // alone.
  std::vector<std::string> after;
};

// The operands must fit the entry in the sealed container: get has to find key k in section s, and
// find has to match k, or the runs that expect status 0 would end with another one.
const ReadingCase ReadingCommands[] = {
    {"show", {}}, {"list", {}}, {"get", {"s", "k"}}, {"find", {"k"}}, {"export", {}}, {"info", {}}};

// Builds the arguments in the order command, options, container, operands. For get with a pass
// file p this gives: get --pass-file p CONTAINER s k.
std::vector<std::string> Args(const ReadingCase& command, const std::string& container,
                              std::vector<std::string> options = {}) {
  std::vector<std::string> args{command.name};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(container);
  args.insert(args.end(), command.after.begin(), command.after.end());
  return args;
}

std::string Sealed(const TempDir& dir) { return test::WriteOneEntryContainer(dir, true); }

TEST(ReadingCommandsTest, OpenWithThePassFromAFileOrStandardInput) {
  const TempDir dir;
  const std::string container = Sealed(dir);
  for (const ReadingCase& command : ReadingCommands) {
    SCOPED_TRACE(command.name);
    // The file ends in a newline and the standard input below does not. Both must give the same
    // pass, which shows that the trailing newline is dropped.
    const RunResult fromFile =
        RunProgram(Args(command, container, {"--pass-file", dir.Write("pass", "secret\n")}));
    EXPECT_EQ(fromFile.err, "");
    EXPECT_EQ(fromFile.exitCode, 0);
    const RunResult fromInput = RunProgram(Args(command, container, {"--pass-file=-"}), "secret");
    EXPECT_EQ(fromInput.out, fromFile.out);
    EXPECT_EQ(fromInput.exitCode, 0);
  }
}

// Only `info` prints something before it finds out: the header.
TEST(ReadingCommandsTest, RefuseAWrongPassWithOneLineAndExitOne) {
  const TempDir dir;
  const std::string container = Sealed(dir);
  const std::string pass = dir.Write("pass", "guess\n");
  for (const ReadingCase& command : ReadingCommands) {
    SCOPED_TRACE(command.name);
    const RunResult result = RunProgram(Args(command, container, {"--pass-file", pass}));
    // The name is a plain char pointer, so the string_view is needed to compare the characters and
    // not the addresses.
    if (std::string_view(command.name) != "info") {
      EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(result.err,
              "qorv: " + container + ": check value mismatch (wrong pass or damaged)\n");
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST(ReadingCommandsTest, NameAPassFileThatCannotBeRead) {
  const TempDir dir;
  const std::string container = Sealed(dir);
  // Nothing is written at this path, which is what makes the read fail with the message expected
  // below.
  const std::string missing = dir.File("missing.pass");
  for (const ReadingCase& command : ReadingCommands) {
    SCOPED_TRACE(command.name);
    const RunResult result = RunProgram(Args(command, container, {"--pass-file", missing}));
    // Here info is held to empty output as well, unlike with a wrong pass: the pass file fails
    // before there is a header to show.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "qorv: " + missing + ": cannot read pass (No such file or directory)\n");
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST(ReadingCommandsTest, ReportOutputThatCannotBeWritten) {
  // On Linux, writing to this device fails as if the disk were full. Elsewhere it may not exist,
  // and then there is nothing to test with.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const TempDir dir;
  const std::string container = Sealed(dir);
  const std::string pass = dir.Write("pass", "secret\n");
  for (const ReadingCase& command : ReadingCommands) {
    SCOPED_TRACE(command.name);
    // The empty string is the standard input; the last argument is where standard output goes.
    const RunResult result =
        RunProgram(Args(command, container, {"--pass-file", pass}), "", "/dev/full");
    EXPECT_EQ(result.err, "qorv: cannot write standard output (No space left on device)\n");
    EXPECT_EQ(result.exitCode, 1);
  }
}

}  // namespace
}  // namespace qorv::cli
