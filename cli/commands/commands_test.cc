// What every command does alike: help, usage errors, refused containers and
// passes, and output that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

// Runs the whole program through RunProgram and compares its standard output, standard error and
// exit status with the exact text a user should see. This table drives the checks of usage lines,
// help and the command list, so a command left out of it escapes them. The reading commands share
// one sealed container with the pass "secret", and a second set of tables gives each of them the
// operands that match its contents. The remaining tests cover several containers in one run, and
// the program's behaviour outside a single command.
const Command* const AllCommands[] = {
    &ShowCommand, &ListCommand,  &GetCommand,    &FindCommand,   &ExportCommand, &PackCommand,
    &InfoCommand, &SetCommand,   &DeleteCommand, &RenameCommand, &DiffCommand, &MergeCommand,
    &TextconvCommand, &MergeFileCommand, &GitSetupCommand};

// The usage line and the option table name the same options: one cannot
// gain or lose an option without the other.
TEST(CommandHelpTest, TheUsageLineNamesTheOptionsOfTheTable) {
  for (const Command* command : AllCommands) {
    SCOPED_TRACE(command->name);
    std::set<std::string> inUsage;
    std::string word;
    // Splits the usage line into words at spaces, newlines, brackets and bars; the added space
    // flushes a word that ends the line. "[-o FILE [--force]]" gives "-o", "FILE" and "--force",
    // of which the two with a dash are kept. "--" is dropped because it is no option of the table.
    for (const char c : UsageLine(*command) + " ") {
      if (c == ' ' || c == '\n' || c == '[' || c == ']' || c == '|') {
        if (word.starts_with("-") && word != "--") inUsage.insert(word);
        word.clear();
      } else {
        word += c;
      }
    }
    // Sets ignore order and repeats, which this comparison needs: a repeatable option such as
    // diff's "--pass-file" stands twice in the usage line but once in the table. The order is
    // checked by the exact lines of the next test.
    std::set<std::string> inTable;
    for (const OptionDefinition& option : command->line.options) inTable.emplace(option.name);
    EXPECT_EQ(inUsage, inTable);
  }
}

// The usage lines made from the option tables, as users know them: each
// option in its brackets, alternatives and options within others, and the
// lines wrapped under the first option.
TEST(CommandHelpTest, EachUsageLineIsMadeFromItsTable) {
  // Keyed by command name, so the order of entries does not matter. A command added to AllCommands
  // needs an entry here as well, or the lookup below fails the test.
  const std::map<std::string, std::string> expected = {
      {"delete",
        "usage: qorv delete [--hex] [-o FILE [--force]] [--pass-file FILE]\n"
        "                   [--] CONTAINER SECTION [KEY]"},
      {"diff",
        "usage: qorv diff [--exact] [--pass-file FILE [--pass-file FILE]] [--] A B"},
      {"git-setup", "usage: qorv git-setup [--global]"},
      {"merge-file",
        "usage: qorv merge-file [--pass-file FILE] [--] BASE OURS THEIRS PATH"},
      {"textconv", "usage: qorv textconv [--pass-file FILE] [--] CONTAINER"},
      {"export",
        "usage: qorv export [--format json|ini] [--pass-file FILE] [--] CONTAINER"},
      {"find",
        "usage: qorv find [--sections] [--keys] [--values] [--ignore-case] [--pass-file FILE]\n"
        "                 [--] CONTAINER... PATTERN"},
      {"get",
        "usage: qorv get [--type] [--raw] [--hex] [--no-newline] [--pass-file FILE]\n"
        "                [--] CONTAINER SECTION KEY"},
      {"info",
        "usage: qorv info [--pass-file FILE] [--] CONTAINER..."},
      {"list",
        "usage: qorv list [--raw | --hex] [--pass-file FILE] [--] CONTAINER..."},
      {"merge",
        "usage: qorv merge [--format json|ini] [--case-sensitive] [-o FILE [--force]]\n"
        "                  [--pass-file FILE] [--] CONTAINER CHANGES"},
      {"pack",
        "usage: qorv pack [--format json|ini] [--compress | --best | --no-compress] [--marker N]\n"
        "                 [--scramble | --no-scramble] [--pass-file FILE | --no-seal] [--force]\n"
        "                 [--] INPUT OUTPUT"},
      {"rename",
        "usage: qorv rename [--hex] [--case-sensitive] [-o FILE [--force]] [--pass-file FILE]\n"
        "                   [--] CONTAINER SECTION [KEY] NEW-NAME"},
      {"set",
        "usage: qorv set [--int | --real | --text] [--raw] [--hex] [--case-sensitive]\n"
        "                [-o FILE [--force]] [--pass-file FILE] [--] CONTAINER SECTION KEY VALUE"},
      {"show",
        "usage: qorv show [--raw] [--pass-file FILE] [--] CONTAINER..."},
  };
  for (const Command* command : AllCommands) {
    const auto wanted = expected.find(std::string(command->name));
    // ASSERT and not EXPECT: the lines below dereference `wanted`, which must not happen with the
    // end iterator. The first command without an entry therefore ends the whole test.
    ASSERT_NE(wanted, expected.end()) << command->name;
    EXPECT_EQ(UsageLine(*command), wanted->second);
    // Measures each line of the expected text, which the check above ties to the real one. On the
    // last line find gives npos, which min turns into the size, and start then passes the size and
    // ends the loop. A line may be exactly UsageWidth wide; the first line of "pack" has 87
    // characters.
    for (std::size_t start = 0; start < wanted->second.size();) {
      const std::size_t end = std::min(wanted->second.find('\n', start), wanted->second.size());
      EXPECT_LE(end - start, UsageWidth) << command->name;
      start = end + 1;
    }
  }
}

TEST(CommandHelpTest, EveryCommandExplainsEveryOption) {
  const std::string overview = RunProgram({"--help"}).out;
  for (const Command* command : AllCommands) {
    const std::string name(command->name);
    SCOPED_TRACE(name);
    // The spaces on both sides make this a whole name: "  merge " is not satisfied by the entry of
    // "merge-file".
    EXPECT_NE(overview.find("  " + name + " "), std::string::npos);
    const RunResult help = RunProgram({name, "--help"});
    EXPECT_TRUE(help.out.starts_with(UsageLine(*command) + "\n\n")) << help.out;
    EXPECT_NE(help.out.find("-h, --help"), std::string::npos);
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos);
    for (const OptionDefinition& option : command->line.options) {
      // Two spaces before the name look for the option's own entry. The usage line at the top has
      // a bracket or a single space before an option, so it cannot satisfy this check by itself.
      EXPECT_NE(help.out.find("  " + std::string(option.name)), std::string::npos) << option.name;
    }
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.exitCode, 0);
  }
}

// One wrong command line. The first of args must be the command's name, since the test takes the
// expected prefix and usage from it; problem leaves out the "qorv NAME: " before it and the
// newline after it.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string problem;  // the line before the command's usage
};

class CommandUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CommandUsageTest, ExitsWithTwoAndTheCommandsUsage) {
  // For {"list"} the expected error is "qorv list: missing CONTAINER", a newline, the usage line
  // of list and a newline. The comparison is exact, so an additional message fails it too. A name
  // that is not in AllCommands leaves `usage` empty.
  const RunResult result = RunProgram(GetParam().args);
  const std::string& name = GetParam().args.front();
  std::string usage;
  for (const Command* command : AllCommands) {
    if (command->name == name) usage = UsageLine(*command);
  }
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "qorv " + name + ": " + GetParam().problem + "\n" + usage + "\n");
  EXPECT_EQ(result.exitCode, 2);
}

// The paths "c", "in" and "out" are not created by the test: each line has to be refused for its
// words, before a file error could be reported. "find c" lacks PATTERN and not CONTAINER, because
// the repeated operand needs one word and comes first. 256 is the first number above the marker's
// range, and "0x1g" begins like a number but ends in a letter that is no hexadecimal digit.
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
        UsageCase{"PackBestWithoutCompression", {"pack", "--best", "--no-compress", "in", "out"},
                  "'--best' and '--no-compress' exclude each other"},
        UsageCase{"PackBothFromStandardInput", {"pack", "--pass-file", "-", "-", "out"},
                  "standard input cannot give both INPUT and the pass"},
        UsageCase{"PackPassOnTheCommandLine", {"pack", "--pass", "secret", "in", "out"},
                  "unknown option '--pass'"},
        UsageCase{"InfoUnknownOption", {"info", "--raw", "c"}, "unknown option '--raw'"}),
    test::CaseName());

// The reading commands, each with the operands it needs after the container.
struct ReadingCase {
  const char* name;
  std::vector<std::string> after;
};

// The operands fit the one entry of the test container, key "k" with value 1 in section "s", so
// that each command succeeds once the container opens. With other operands, get or find could fail
// for a reason these tests are not about.
const ReadingCase ReadingCommands[] = {
    {"show", {}}, {"list", {}}, {"get", {"s", "k"}}, {"find", {"k"}}, {"export", {}}, {"info", {}}};

// Puts the options between the command and the container, and the command's other operands last.
// For get, with "c" as the container and "--pass-file=-" as the option, the result is get,
// --pass-file=-, c, s, k.
std::vector<std::string> Args(const ReadingCase& command, const std::string& container,
                              std::vector<std::string> options = {}) {
  std::vector<std::string> args{command.name};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(container);
  args.insert(args.end(), command.after.begin(), command.after.end());
  return args;
}

// The tests open this container with the pass "secret", so a test that changes the pass must
// expect a refusal. The file lies in dir, which has to outlive its use.
std::string Sealed(const TempDir& dir) { return test::WriteOneEntryContainer(dir, true); }

TEST(ReadingCommandsTest, OpenWithThePassFromAFileOrStandardInput) {
  const TempDir dir;
  const std::string container = Sealed(dir);
  for (const ReadingCase& command : ReadingCommands) {
    SCOPED_TRACE(command.name);
    // The pass file ends in a newline and the standard input below does not, yet both must open
    // the container: the line end is no part of the pass. The two runs also cover both spellings,
    // "--pass-file VALUE" and "--pass-file=VALUE".
    const RunResult fromFile =
        RunProgram(Args(command, container, {"--pass-file", dir.Write("pass", "secret\n")}));
    EXPECT_EQ(fromFile.err, "");
    EXPECT_EQ(fromFile.exitCode, 0);
    const RunResult fromInput = RunProgram(Args(command, container, {"--pass-file=-"}), "secret");
    // Comparing with the first run avoids a separate expected text for each command.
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
    // The name is a `const char*`, so it is wrapped in a string_view to compare the characters; a
    // plain != would compare addresses.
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
  const std::string missing = dir.File("missing.pass");
  for (const ReadingCase& command : ReadingCommands) {
    SCOPED_TRACE(command.name);
    const RunResult result = RunProgram(Args(command, container, {"--pass-file", missing}));
    // Holds for info too, unlike with a wrong pass: the pass file is read before the header is
    // printed. The message names the pass file and not the container, since that is the file to
    // put right.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "qorv: " + missing + ": cannot read pass (No such file or directory)\n");
    EXPECT_EQ(result.exitCode, 1);
  }
}

TEST(ReadingCommandsTest, ReportOutputThatCannotBeWritten) {
  // Writing to this device fails with "No space left on device", which gives a full disk without
  // filling one. Systems without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const TempDir dir;
  const std::string container = Sealed(dir);
  const std::string pass = dir.Write("pass", "secret\n");
  for (const ReadingCase& command : ReadingCommands) {
    SCOPED_TRACE(command.name);
    // The empty string is the standard input, and the last argument sends standard output to the
    // device. The container and pass are right, so the status 1 comes from the failed write alone.
    const RunResult result =
        RunProgram(Args(command, container, {"--pass-file", pass}), "", "/dev/full");
    EXPECT_EQ(result.err, "qorv: cannot write standard output (No space left on device)\n");
    EXPECT_EQ(result.exitCode, 1);
  }
}

// --- Several containers in one run ---

struct SeveralCase {
  // A case is run as before, the pass option, the three paths, then after. For find the pattern
  // has to come last, so it stands in after, while "--keys" stands in before.
  const char* name;
  std::vector<std::string> before;  // the command and its options
  std::vector<std::string> after;   // operands after the containers
  std::string out;                  // "ONE" and "TWO" stand for the paths
  int exitCode;
};

class SeveralContainersTest : public ::testing::TestWithParam<SeveralCase> {};

// Two sealed containers read with one pass from standard input, a missing one
// between them: both are handled, the missing one is reported, the status
// says that one failed.
TEST_P(SeveralContainersTest, HandlesEachAndReportsTheRefusedOne) {
  const SeveralCase& c = GetParam();
  // Each container gets a directory of its own, because WriteOneEntryContainer is given no file
  // name that could tell two of them apart.
  const TempDir one;
  const TempDir two;
  const std::string first = test::WriteOneEntryContainer(one, true);
  const std::string second = test::WriteOneEntryContainer(two, true);
  const std::string missing = one.File("missing.qorv");
  std::vector<std::string> args = c.before;
  // The missing path stands in the middle to show that a failure does not stop the run. Standard
  // input can be read only once, so the second container opens only if the pass from the first
  // reading is kept.
  args.insert(args.end(), {"--pass-file", "-", first, missing, second});
  args.insert(args.end(), c.after.begin(), c.after.end());
  const RunResult result = RunProgram(args, "secret\n");
  std::string out = c.out;
  // The paths are known only at run time, so they are filled in here: "ONE:s" becomes the first
  // path followed by ":s". The 3 in replace is the length of both words; a word of another length
  // needs its own count.
  for (const auto& [stand, path] : {std::pair{"ONE", first}, std::pair{"TWO", second}}) {
    for (std::size_t at = out.find(stand); at != std::string::npos; at = out.find(stand)) {
      out.replace(at, 3, path);
    }
  }
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, "qorv: " + missing + ": cannot open (No such file or directory)\n");
  EXPECT_EQ(result.exitCode, c.exitCode);
}

// With several containers, show puts a heading over each and a blank line between them, while list
// and find put the path before each line. "73" is the section name "s" in hexadecimal, byte 0x73.
INSTANTIATE_TEST_SUITE_P(
    Commands, SeveralContainersTest,
    ::testing::Values(
        SeveralCase{"Show", {"show"}, {}, "==> ONE <==\n[s]\nk=1\n\n==> TWO <==\n[s]\nk=1\n", 1},
        SeveralCase{"List", {"list"}, {}, "ONE:s\nTWO:s\n", 1},
        SeveralCase{"ListHex", {"list", "--hex"}, {}, "ONE:73\nTWO:73\n", 1},
        SeveralCase{"Find", {"find", "--keys"}, {"k"}, "ONE:s\tk\t1\nTWO:s\tk\t1\n", 1},
        // Nothing found anywhere, but a container was refused: the refusal
        // decides the status.
        SeveralCase{"FindNothing", {"find"}, {"nowhere"}, "", 1}),
    test::CaseName());

TEST(SeveralContainersTest, InfoHeadsEachContainer) {
  const TempDir one;
  const TempDir two;
  // Not sealed, so no pass is needed and nothing but the headings is under test.
  const std::string first = test::WriteOneEntryContainer(one, false);
  const std::string second = test::WriteOneEntryContainer(two, false);
  const RunResult result = RunProgram({"info", first, second});
  EXPECT_TRUE(result.out.starts_with("==> " + first + " <==\nfile size:")) << result.out;
  // Ties the end of the first report to the start of the second: the entries line must come last,
  // followed by one blank line and the next heading.
  EXPECT_NE(result.out.find("entries:                1\n\n==> " + second + " <==\nfile size:"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
}

TEST(SeveralContainersTest, OneContainerHasNoHeadingOrPrefix) {
  const TempDir dir;
  const std::string container = test::WriteOneEntryContainer(dir, false);
  // One operand keeps the output plain, "s" and not "PATH:s", so a script that reads a single
  // container need not strip a path.
  EXPECT_EQ(RunProgram({"show", container}).out, "[s]\nk=1\n");
  EXPECT_EQ(RunProgram({"list", container}).out, "s\n");
  EXPECT_EQ(RunProgram({"find", container, "1"}).out, "s\tk\t1\n");
}

// --- The program as a whole: version, help, no command, "--" ---

TEST(ProgramTest, VersionGoesToStandardOutput) {
  const RunResult result = RunProgram({"--version"});
  EXPECT_TRUE(result.out.starts_with("qorv ")) << result.out;
  EXPECT_TRUE(result.out.ends_with("\n"));
  // The first newline is also the last character, so the version is exactly one line.
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);
  EXPECT_EQ(result.exitCode, 0);
}

TEST(ProgramTest, HelpCommandGivesTheCommandsHelp) {
  for (const Command* command : AllCommands) {
    const std::string name(command->name);
    SCOPED_TRACE(name);
    const RunResult help = RunProgram({"help", name});
    // Both spellings must give the same text, so this also holds "help NAME" to what the earlier
    // test demands of "NAME --help".
    EXPECT_EQ(help.out, RunProgram({name, "--help"}).out);
    EXPECT_EQ(help.exitCode, 0);
  }
  EXPECT_EQ(RunProgram({"help"}).out, RunProgram({"--help"}).out);
  const RunResult unknown = RunProgram({"help", "frob"});
  EXPECT_EQ(unknown.out, "");
  EXPECT_TRUE(unknown.err.starts_with("qorv: unknown command 'frob'\n")) << unknown.err;
  EXPECT_EQ(unknown.exitCode, 2);
}

TEST(ProgramTest, NoCommandListsTheCommandsOnStandardError) {
  const RunResult result = RunProgram({});
  EXPECT_EQ(result.out, "");
  for (const Command* command : AllCommands) {
    // The newline before the name requires it to start an entry of the list; a mention within a
    // sentence does not count.
    EXPECT_NE(result.err.find("\n  " + std::string(command->name) + " "), std::string::npos)
        << command->name;
  }
  EXPECT_EQ(result.exitCode, 2);
}

// The summary says what the tool does, editing included.
TEST(ProgramTest, HelpSaysWhatTheToolDoes) {
  EXPECT_NE(RunProgram({"help"}).out.find(
                "Reads, searches, compares, edits, exports and builds QORV container files.\n"),
            std::string::npos);
}

TEST(ProgramTest, AnOperandStartingWithADashFollowsTheDoubleDash) {
  const TempDir dir;
  BodyBuilder body;
  // Stores -42 as an integer, so the search below has to match the value by its printed form.
  body.AddInt(body.AddSection("s"), "offset", -42);
  const std::string container = test::WriteContainerFile(dir, "doc.qorv", body);
  const RunResult found = RunProgram({"find", "--values", "--", container, "-42"});
  EXPECT_EQ(found.out, "s\toffset\t-42\n");
  EXPECT_EQ(found.exitCode, 0);
  // No option starts with a digit: a negative number needs no "--".
  const RunResult withoutDashes = RunProgram({"find", "--values", container, "-42"});
  EXPECT_EQ(withoutDashes.out, "s\toffset\t-42\n");
  EXPECT_EQ(withoutDashes.exitCode, 0);
  const RunResult word = RunProgram({"find", container, "-x"});
  // 34 characters cover the error line with its newline and the first three letters of "usage",
  // enough to show that the usage follows without repeating it.
  EXPECT_EQ(word.err.substr(0, 34), "qorv find: unknown option '-x'\nusa");
  EXPECT_EQ(word.exitCode, 2);
  // Every command that takes operands shows "--"; one without takes none.
  for (const Command* command : AllCommands) {
    // Compares two truth values, so it fails both when "[--]" is missing and when it is shown
    // needlessly. git-setup has no operands, and its line ends after "[--global]".
    EXPECT_EQ(UsageLine(*command).find("[--]") != std::string_view::npos,
              !command->line.operands.empty())
        << UsageLine(*command);
  }
}

}  // namespace
}  // namespace qorv::cli
