// Golden runs of the commands that change a container (`set`, `delete`,
// `rename`) and of `diff`: the change itself, the settings that the
// rewritten container keeps, and what a refused change leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

// The names in dir, sorted: no temporary file may stay behind.
std::vector<std::string> FilesIn(const TempDir& dir) {
  // directory_iterator gives no fixed order, so the names are sorted to compare with a literal
  // list.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string AsString(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Two sections, Japanese names among them.
Document Original() {
  // The starting content for the edit, diff and merge tests. Their expected output spells out
  // these names and values, so a change here has to be carried into those strings.
  Document document;
  PutInt(document, "s", "n", 7);
  PutText(document, "s", "t", "text");
  // The only key of its section, which lets the cases that delete it check that the emptied
  // section goes too.
  PutReal(document, "\x93\xFA\x96\x7B", "\x8C\xAE", 0.5);  // 日本 / 鍵
  return document;
}

// The same options write the starting container and the expected one, so a setting lost in the
// rewrite shows up as a byte difference.
struct Kind {
  const char* name;
  ContainerOptions options;
  std::string pass;  // in a pass file when not empty
};

// The marker is a parameter so that tests can use different values and see that the one in the
// container is kept, not replaced by a fixed one.
ContainerOptions Compressed(std::uint8_t marker) {
  ContainerOptions options;
  options.compress = true;
  options.marker = marker;
  return options;
}

// Sets the flag values, the pass and two reserved bytes on top of compression and scrambling, so
// that a rewrite that dropped one of them would not match the expected bytes.
ContainerOptions SealedScrambled() {
  ContainerOptions options = Compressed(0xFE);
  options.scramble = true;
  options.scrambledFlagValue = 0x80;
  options.compressedFlagValue = 0x02;
  options.pass = "secret";
  options.reserved[0] = 0xAB;
  options.reserved[15] = 0x01;
  return options;
}

// Scrambling does not need a pass: the entry in Kinds leaves its pass empty, and the edits run on
// it without --pass-file.
ContainerOptions ScrambledWithoutPass() {
  ContainerOptions options;
  options.scramble = true;
  return options;
}

// Every kind is combined with every edit: 4 kinds and 10 edits give 40 runs.
const Kind Kinds[] = {
    {"Plain", {}, ""},
    {"Compressed", Compressed(0x20), ""},
    {"ScrambledWithoutPass", ScrambledWithoutPass(), ""},
    {"CompressedScrambledSealed", SealedScrambled(), "secret"},
};

// The arguments are split around the container because its path is known only once the test has
// made its directory. change performs the edit directly on a Document, without going through the
// command under test.
struct EditCase {
  const char* name;
  std::vector<std::string> args;   // the command's name and options, before the container
  std::vector<std::string> after;  // after the container
  void (*change)(Document&);       // what the same change does to the Document
};

// SetKeepsTheType gives no type option, since n exists already and stays an integer; its value is
// the smallest a 64-bit integer can hold. The names typed in UTF-8 are matched by code page 932
// bytes in the change functions.
const EditCase Edits[] = {
    {"SetKeepsTheType", {"set", "--"}, {"s", "n", "-9223372036854775808"},
     [](Document& d) { PutInt(d, "s", "n", INT64_MIN); }},
    {"SetNewTextConverted", {"set", "--text"}, {"日本", "名前", "山田"},
     [](Document& d) { PutText(d, "\x93\xFA\x96\x7B", "\x96\xBC\x91\x4F", "\x8E\x52\x93\x63"); }},
    {"SetNewSectionReal", {"set", "--real"}, {"new", "r", "nan:7ff0000000000001"},
     [](Document& d) { PutRealBits(d, "new", "r", 0x7FF0000000000001); }},
    {"SetChangesTheType", {"set", "--text"}, {"s", "n", "seven"},
     [](Document& d) { PutText(d, "s", "n", "seven"); }},
    {"SetRawBytes", {"set", "--text", "--raw", "--hex"}, {"73", "72", "\x93\xFA"},
     [](Document& d) { PutText(d, "s", "r", "\x93\xFA"); }},
    {"DeleteKey", {"delete"}, {"s", "t"}, [](Document& d) { d.sections["s"].erase("t"); }},
    {"DeleteLastKeyDropsSection", {"delete"}, {"日本", "鍵"},
     [](Document& d) { d.sections.erase("\x93\xFA\x96\x7B"); }},
    {"DeleteSection", {"delete"}, {"s"}, [](Document& d) { d.sections.erase("s"); }},
    {"RenameSection", {"rename"}, {"s", "日本語"},
     [](Document& d) {
       // A key inside a map is const. Taking the node out allows the name to change while the
       // entries stay with it, and inserting it again puts it in its new place in the order.
       auto node = d.sections.extract("s");
       node.key() = "\x93\xFA\x96\x7B\x8C\xEA";
       d.sections.insert(std::move(node));
     }},
    {"RenameKey", {"rename"}, {"s", "t", "u"},
     [](Document& d) {
       // The same node move one level down: the value of t is carried over to u untouched.
       auto node = d.sections["s"].extract("t");
       node.key() = "u";
       d.sections["s"].insert(std::move(node));
     }},
};

class EditTest : public ::testing::TestWithParam<std::tuple<Kind, EditCase>> {};

// The rewritten file is byte for byte what the writer makes of the changed
// Document with the original's settings.
TEST_P(EditTest, WritesTheChangeWithTheSettingsKept) {
  // Runs one edit on one kind of container, then builds the expected file separately from the
  // Document and the same options.
  const auto& [kind, edit] = GetParam();
  const TempDir dir;
  const std::string container =
      dir.Write("doc.qorv", WriteContainer(EncodeDocument(Original()), kind.options));
  // Set explicitly so that the mode check at the end can tell a kept mode from the 0600 that
  // mkstemp gives a new file.
  chmod(container.c_str(), 0640);
  std::vector<std::string> args = edit.args;
  if (!kind.pass.empty()) {
    // Goes right after the command's name, so it stays ahead of a "--" that ends the options:
    // {"set", "--"} becomes set, --pass-file, FILE, --.
    args.insert(args.begin() + 1, {"--pass-file", dir.Write("pass", kind.pass)});
  }
  args.push_back(container);
  args.insert(args.end(), edit.after.begin(), edit.after.end());
  const RunResult result = RunProgram(args);
  // Checked before the exit code so that a failing run prints the command's own message.
  ASSERT_EQ(result.err, "");
  ASSERT_EQ(result.exitCode, 0);
  Document expected = Original();
  edit.change(expected);
  // This comparison needs WriteContainer to give the same bytes for the same document and options
  // every time.
  EXPECT_EQ(test::ReadWholeFile(container), AsString(WriteContainer(EncodeDocument(expected), kind.options)));
  struct stat status{};
  ASSERT_EQ(stat(container.c_str(), &status), 0);
  // The mask drops the file type bits and keeps the permissions along with the set-id and sticky
  // bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndEdits, EditTest, ::testing::Combine(::testing::ValuesIn(Kinds), ::testing::ValuesIn(Edits)),
    [](const auto& parameters) {
      // Gives names such as Plain_SetKeepsTheType. Google Test wants them unique and made of
      // letters, digits and underscores, which the name fields have to respect.
      return std::string(std::get<0>(parameters.param).name) + "_" + std::get<1>(parameters.param).name;
    });

// err need only be the beginning of the message, so a case may leave off a tail it does not care
// about.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;  // "PATH" stands for the container
  std::string err;                // "PATH" stands for the container
  int exitCode;
};

class RefusedEditTest : public ::testing::TestWithParam<RefusedCase> {};

// Uses the sealed and scrambled container, so each case that gets past the command line has a pass
// to read and settings that could be lost.
TEST_P(RefusedEditTest, LeavesTheContainerAsItWas) {
  const RefusedCase& c = GetParam();
  const TempDir dir;
  const std::string container =
      dir.Write("doc.qorv", WriteContainer(EncodeDocument(Original()), SealedScrambled()));
  const std::string before = test::ReadWholeFile(container);
  const std::string pass = dir.Write("pass", "secret");
  std::vector<std::string> args;
  // Written for every case, not just the merge one, so that the directory listing at the end is
  // the same for all. Its section S differs from the container's s only in case.
  const std::string changes = dir.Write("changes", "[S]\nk = 1\n");
  for (const std::string& arg : c.args) {
    // Arguments that are exactly PATH or CHANGES become the file paths; anything else is passed on
    // as it stands.
    args.push_back(arg == "PATH" ? container : arg == "CHANGES" ? changes : arg);
  }
  // Every case gets the pass this way. A case that brings its own --pass-file therefore ends up
  // with the option twice, and that is the error the WrongPass case expects.
  args.insert(args.begin() + 1, {"--pass-file", pass});
  const RunResult result = RunProgram(args);
  std::string err = c.err;
  // Replaces only the first PATH. Usage errors name the command instead of the container and pass
  // through unchanged.
  if (const std::size_t at = err.find("PATH"); at != std::string::npos) err.replace(at, 4, container);
  // Compares only as many characters as the case gives; the whole message is printed on a
  // mismatch.
  EXPECT_EQ(result.err.substr(0, err.size()), err) << result.err;
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(test::ReadWholeFile(container), before);
  // Exactly the three files made above may remain, so a temporary file left by a refused write
  // fails the test.
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>({"changes", "doc.qorv", "pass"}));
}

// Insisted on, a name that differs only in case is created; a change of
// case in a rename is no twin.
TEST(EditTest, CaseSensitiveCreatesACaseTwin) {
  const TempDir dir;
  const std::string container = dir.Write("doc.qorv", WriteContainer(EncodeDocument(Original()), {}));
  EXPECT_EQ(RunProgram({"set", "--case-sensitive", container, "S", "n", "--int", "1"}).exitCode, 0);
  // Both names now exist, and each get has to find its own: S holds the new 1 while s still holds
  // 7.
  EXPECT_EQ(RunProgram({"get", container, "S", "n"}).out, "1\n");
  EXPECT_EQ(RunProgram({"get", container, "s", "n"}).out, "7\n");
  // T differs only in case from t, the very key being renamed, so no --case-sensitive is needed.
  EXPECT_EQ(RunProgram({"rename", container, "s", "t", "T"}).exitCode, 0);
  // Letters within a two-byte character are no letters: 0x82 0x60 is not 0x82 0x80.
  EXPECT_EQ(RunProgram({"set", "--int", "--hex", container, "8260", "6b", "1"}).exitCode, 0);
  // Neither set is given --case-sensitive, so exit code 0 shows that the two names were not taken
  // for each other's case twin.
  EXPECT_EQ(RunProgram({"set", "--int", "--hex", container, "8280", "6b", "1"}).exitCode, 0);
}

// The case rule is for the names a command is given, never for the names
// already there: a section whose keys differ only in case is renamed, and
// keeps them; a key beside them is set and deleted.
TEST(EditTest, NamesAlreadyThereAreNoCaseTwins) {
  const TempDir dir;
  // The twins K and k come in through pack, so they are already there before any of the edits
  // below runs.
  const std::string ini = dir.Write("twins.ini", "[S]\nK = 1\nk = 2\n");
  const std::string container = dir.File("twins.qorv");
  ASSERT_EQ(RunProgram({"pack", ini, container}).exitCode, 0);
  // The edits run in order on the same file, each on the result of the one before. The first
  // renames S to T, which is why the rest name T.
  for (const std::vector<std::string>& edit :
       {std::vector<std::string>{"rename", container, "S", "T"},
        {"set", container, "T", "K", "3"},
        {"set", "--int", container, "T", "other", "4"},
        {"delete", container, "T", "other"},
        {"rename", container, "T", "K", "L"}}) {
    const RunResult result = RunProgram(edit);
    EXPECT_EQ(result.exitCode, 0) << edit[0] << ": " << result.err;
  }
  // K was set to 3 and then renamed to L, k was never touched, and other came and went. L is
  // listed before k because names are in byte order, where capitals come first.
  EXPECT_EQ(RunProgram({"show", container}).out, "[T]\nL=3\nk=2\n");
}

// One byte over the 255 that the KeyTooLong message gives as the limit.
const std::string LongName(256, 'n');

// The exit codes follow the kind of refusal: 1 for a value or name that the container cannot take,
// 2 for a wrong command line and 3 for a name that does not exist. 9223372036854775808 is one more
// than the largest 64-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedEditTest,
    ::testing::Values(
        RefusedCase{"NotAnInteger", {"set", "PATH", "s", "n", "1.5"},
                    "qorv: PATH: '1.5' is not a 64-bit integer; nothing was written\n", 1},
        RefusedCase{"IntegerOutOfRange", {"set", "PATH", "s", "n", "9223372036854775808"},
                    "qorv: PATH: '9223372036854775808' is not a 64-bit integer", 1},
        // The cause, named as pack and merge name it.
        RefusedCase{"RealBeyondADouble", {"set", "--real", "PATH", "s", "n", "1e999"},
                    "qorv: PATH: 1e999 is beyond the range of a double; nothing was written\n", 1},
        RefusedCase{"RealNotANaN", {"set", "--real", "PATH", "s", "n", "nan:7ff0000000000000"},
                    "qorv: PATH: nan:7ff0000000000000 is not a NaN (its exponent bits must all be "
                    "set and its fraction not zero); nothing was written\n",
                    1},
        RefusedCase{"NegativeIntegerNeedsNoDashes", {"set", "PATH", "s", "n", "-7.5"},
                    "qorv: PATH: '-7.5' is not a 64-bit integer; nothing was written\n", 1},
        // A new name that differs from an existing one only in case.
        RefusedCase{"SectionDiffersOnlyInCase", {"set", "--int", "PATH", "S", "n", "1"},
                    "qorv: PATH: new section 'S' differs from 's' only in case; give "
                    "--case-sensitive to have both; nothing was written\n",
                    1},
        RefusedCase{"KeyDiffersOnlyInCase", {"set", "--int", "PATH", "s", "N", "1"},
                    "qorv: PATH: new key 'N' differs from 'n' only in case; give "
                    "--case-sensitive to have both (in section 's'); nothing was written\n",
                    1},
        RefusedCase{"RenameOntoACaseTwin", {"rename", "PATH", "s", "t", "N"},
                    "qorv: PATH: new key 'N' differs from 'n' only in case; give "
                    "--case-sensitive to have both (in section 's'); nothing was written\n",
                    1},
        RefusedCase{"MergeAddsACaseTwin", {"merge", "PATH", "CHANGES"},
                    "qorv: PATH: new section 'S' differs from 's' only in case", 1},
        RefusedCase{"NewKeyWithoutType", {"set", "PATH", "s", "new", "1"},
                    "qorv set: a new key needs --int, --real or --text\n", 2},
        RefusedCase{"NoCodePage932Form", {"set", "--text", "PATH", "s", "t", "é"},
                    "qorv: PATH: 'é' has no code page 932 form; nothing was written\n", 1},
        RefusedCase{"KeyTooLong", {"set", "--int", "PATH", "s", LongName, "1"},
                    "qorv: PATH: key 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn'... in section 's' is "
                    "longer than 255 bytes; nothing was written\n",
                    1},
        RefusedCase{"DeleteMissingKey", {"delete", "PATH", "s", "x"},
                    "qorv: PATH: no key 'x' in section 's'\n", 3},
        RefusedCase{"DeleteMissingSection", {"delete", "PATH", "x"}, "qorv: PATH: no section 'x'\n",
                    3},
        RefusedCase{"RenameOntoExistingKey", {"rename", "PATH", "s", "t", "n"},
                    "qorv: PATH: key 'n' exists already in 's'; nothing was written\n", 1},
        RefusedCase{"RenameOntoExistingSection", {"rename", "PATH", "s", "日本"},
                    "qorv: PATH: section '日本' exists already; nothing was written\n", 1},
        RefusedCase{"WrongPass", {"set", "PATH", "s", "n", "1", "--pass-file", "/dev/null"},
                    "qorv set: option '--pass-file' given twice", 2}),
    test::CaseName());

// With -o the result goes to another file, which must carry the source's settings as well as the
// change.
TEST(EditTest, OutputElsewhereLeavesTheContainerAlone) {
  const TempDir dir;
  const std::string container =
      dir.Write("doc.qorv", WriteContainer(EncodeDocument(Original()), Compressed(0x20)));
  const std::string before = test::ReadWholeFile(container);
  const std::string copy = dir.File("copy.qorv");
  EXPECT_EQ(RunProgram({"set", "-o", copy, container, "s", "n", "8"}).exitCode, 0);
  // The source must keep its old bytes although the edit succeeded.
  EXPECT_EQ(test::ReadWholeFile(container), before);
  Document expected = Original();
  PutInt(expected, "s", "n", 8);
  EXPECT_EQ(test::ReadWholeFile(copy), AsString(WriteContainer(EncodeDocument(expected), Compressed(0x20))));
  const RunResult again = RunProgram({"set", "-o", copy, container, "s", "n", "9"});
  // copy exists from the first run, so writing there again is refused without --force.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.err, "qorv: " + copy + ": already exists; give --force to replace it\n");
  EXPECT_EQ(RunProgram({"set", "-o", copy, "--force", container, "s", "n", "9"}).exitCode, 0);
  // Each run starts from the untouched source, where n is 7, and the forced one replaces the copy
  // that held 8.
  EXPECT_EQ(RunProgram({"get", copy, "s", "n"}).out, "9\n");
}

TEST(EditTest, TextFromStandardInputIsTakenWhole) {
  const TempDir dir;
  const std::string container = dir.Write("doc.qorv", WriteContainer(EncodeDocument(Original()), {}));
  // One trailing newline goes, as echo or an editor leaves it; the rest stays.
  EXPECT_EQ(RunProgram({"set", container, "s", "t", "-"}, "一行\n\t二行\n\n").exitCode, 0);
  // The input ends in two newlines. One is dropped when the text is stored and get adds one of its
  // own after the value, so two are printed again.
  EXPECT_EQ(RunProgram({"get", container, "s", "t"}).out, "一行\n\t二行\n\n");
  // The same value as stored, in code page 932: set converted the UTF-8 input, and --raw prints it
  // without converting it back.
  EXPECT_EQ(RunProgram({"get", "--raw", container, "s", "t"}).out,
            "\x88\xEA\x8D\x73\n\t\x93\xF1\x8D\x73\n\n");
  EXPECT_EQ(RunProgram({"set", "--raw", container, "s", "t", "-"}, "x\n").exitCode, 0);
  // With --raw, set keeps the input whole, so the stored text is x and a newline; get then adds
  // its own newline after it.
  EXPECT_EQ(RunProgram({"get", "--raw", container, "s", "t"}).out, "x\n\n");
  // Both the pass and the value are asked from standard input, which can serve only one of them,
  // so this is a usage error.
  const RunResult both = RunProgram({"set", "--pass-file", "-", container, "s", "t", "-"}, "x");
  EXPECT_EQ(both.exitCode, 2);
}

// --- diff ---

struct DiffCase {
  const char* name;
  std::vector<std::string> options;
  void (*change)(Document&);  // B is A changed so
  std::string out;
  int exitCode;
};

class DiffTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffTest, ComparesByContent) {
  // A is written with default options and B compressed with a marker, so each case also checks
  // that settings never appear as a difference.
  const DiffCase& c = GetParam();
  const TempDir dir;
  Document changed = Original();
  c.change(changed);
  std::vector<std::string> args{"diff"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(dir.Write("a.qorv", WriteContainer(EncodeDocument(Original()), {})));
  args.push_back(dir.Write("b.qorv", WriteContainer(EncodeDocument(changed), Compressed(0x20))));
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, c.exitCode);
}

// The same content, sealed and compressed on one side: the same.
TEST(DiffTest, SettingsDoNotCount) {
  const TempDir dir;
  const std::string sealed =
      dir.Write("a.qorv", WriteContainer(EncodeDocument(Original()), SealedScrambled()));
  // A second set of settings with the same pass, so that one --pass-file can open both containers.
  ContainerOptions otherSettings = Compressed(0x01);
  otherSettings.pass = "secret";
  const std::string other =
      dir.Write("b.qorv", WriteContainer(EncodeDocument(Original()), otherSettings));
  const RunResult result =
      RunProgram({"diff", "--pass-file", dir.Write("pass", "secret"), sealed, other});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exitCode, 0);
}

// A pass for each side, in order; a container that opens without a pass
// opens so whatever pass is given.
TEST(DiffTest, APassForEachSide) {
  // Two containers with different passes and one without any, to tell apart which pass is tried on
  // which side.
  const TempDir dir;
  ContainerOptions first = Compressed(0x01);
  first.pass = "first";
  ContainerOptions second = SealedScrambled();  // "secret"
  const std::string a = dir.Write("a.qorv", WriteContainer(EncodeDocument(Original()), first));
  const std::string b = dir.Write("b.qorv", WriteContainer(EncodeDocument(Original()), second));
  const std::string plain = dir.Write("plain.qorv", WriteContainer(EncodeDocument(Original()), {}));
  // The files end in a newline that is not part of the pass, and the containers still have to
  // open.
  const std::string firstPass = dir.Write("first", "first\n");
  const std::string secondPass = dir.Write("second", "secret\n");
  // In turn: a pass for each side; one pass with the plain container as B, then as A; and two
  // passes where the first belongs to the plain container and goes unused.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"diff", "--pass-file", firstPass, "--pass-file", secondPass, a, b},
        {"diff", "--pass-file", secondPass, b, plain},
        {"diff", "--pass-file", secondPass, plain, b},
        {"diff", "--pass-file", firstPass, "--pass-file", secondPass, plain, b}}) {
    const RunResult result = RunProgram(args);
    // args[2] is the first pass file's path, printed to tell which run failed.
    EXPECT_EQ(result.err, "") << args[2];
    EXPECT_EQ(result.exitCode, 0);
  }
  // The passes in the other order: A's pass does not open A.
  const RunResult swapped =
      RunProgram({"diff", "--pass-file", secondPass, "--pass-file", firstPass, a, b});
  EXPECT_EQ(swapped.exitCode, 2);
  // "qorv: " is 6 characters and ": " is 2, hence the 8. Only the beginning is compared, enough to
  // show that the error names A, the first container to be opened.
  EXPECT_EQ(swapped.err.substr(0, a.size() + 8), "qorv: " + a + ": ");
  const RunResult three = RunProgram(
      {"diff", "--pass-file", firstPass, "--pass-file", firstPass, "--pass-file", firstPass, a, b});
  // Repeating the right pass does not help: more than two --pass-file options are a usage error,
  // which diff also ends with 2.
  EXPECT_EQ(three.exitCode, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DiffTest,
    ::testing::Values(
        DiffCase{"Same", {}, [](Document&) {}, "", 0},
        DiffCase{"EveryKind", {},
                 [](Document& d) {
                   // One change for each kind of line. The output follows byte order whatever the
                   // order of these steps: in s the keys m, n, t, and then the sections t and 日本,
                   // whose first byte is 0x93.
                   d.sections.erase("\x93\xFA\x96\x7B");
                   PutInt(d, "t", "k", 1);
                   d.sections["s"].erase("t");
                   PutInt(d, "s", "m", 2);
                   PutInt(d, "s", "n", 8);
                 },
                 "+ [s] m=2\n"
                 "* [s] n=7 -> 8\n"
                 "- [s] t=text\n"
                 "+ [t]\n"
                 "+ [t] k=1\n"
                 "- [日本]\n"
                 "- [日本] 鍵=0.5\n",
                 1},
        // Values that the viewer shows alike ("7", "2.500000") show exactly.
        DiffCase{"ViewerShowsAlike", {},
                 [](Document& d) {
                   // 0x100000007 is 2 to the 32nd plus 7, or 4294967303. Its low 32 bits are 7, so
                   // a display cut to 32 bits would show no change.
                   PutInt(d, "s", "n", 0x100000007);
                   PutReal(d, "\x93\xFA\x96\x7B", "\x8C\xAE", 0.5000001);
                 },
                 "* [s] n=7 -> 4294967303\n"
                 "* [日本] 鍵=0.5 -> 0.5000001\n",
                 1},
        DiffCase{"ShownAlikeExact", {"--exact"},
                 [](Document& d) { PutInt(d, "s", "n", 0x100000007); },
                 "* [s] n=int:7 -> int:4294967303\n", 1},
        DiffCase{"TypeChangedExact", {"--exact"}, [](Document& d) { PutText(d, "s", "n", "7"); },
                 "* [s] n=int:7 -> text:7\n", 1}),
    test::CaseName());

TEST(DiffTest, ARefusedContainerIsTrouble) {
  const TempDir dir;
  const std::string a = dir.Write("a.qorv", WriteContainer(EncodeDocument(Original()), {}));
  const RunResult result = RunProgram({"diff", a, dir.File("missing.qorv")});
  // A opened without trouble, yet nothing may be printed, because the comparison starts only once
  // both sides are open.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "qorv: " + dir.File("missing.qorv") +
                            ": cannot open (No such file or directory)\n");
  // 2 and not 1, which a script would read as "the containers differ".
  EXPECT_EQ(result.exitCode, 2);
}

}  // namespace
}  // namespace qorv::cli

namespace qorv::cli {
namespace {

// --- merge ---

struct MergeCase {
  const char* name;
  std::string changes;
  void (*change)(Document&);  // what the same changes do to the Document
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

// Works as the edit test does, but only on the sealed and scrambled container, the kind with the
// most settings to lose.
TEST_P(MergeTest, AppliesTheChangesWithTheSettingsKept) {
  const MergeCase& c = GetParam();
  const TempDir dir;
  const std::string container =
      dir.Write("doc.qorv", WriteContainer(EncodeDocument(Original()), SealedScrambled()));
  const RunResult result = RunProgram({"merge", "--pass-file", dir.Write("pass", "secret"),
                                       container, dir.Write("changes", c.changes)});
  ASSERT_EQ(result.err, "");
  ASSERT_EQ(result.exitCode, 0);
  Document expected = Original();
  c.change(expected);
  // Compares whole files, so a lost setting fails here as surely as a wrong entry.
  EXPECT_EQ(test::ReadWholeFile(container),
            AsString(WriteContainer(EncodeDocument(expected), SealedScrambled())));
}

// In INI, a lone "-" as value deletes a key and "[-name]" a section, while "n = -8" still sets a
// number. JSON says the same with "delete": true. Deleting a name that does not exist changes
// nothing and succeeds, unlike the delete command, which exits with 3.
INSTANTIATE_TEST_SUITE_P(
    Changes, MergeTest,
    ::testing::Values(
        MergeCase{"IniSetsAndDeletes",
                  "[s]\nn = -8\nt = -\nu = \"new\"\n\n[-日本]\n\n[new]\nr = 0.5\n",
                  [](Document& d) {
                    PutInt(d, "s", "n", -8);
                    d.sections["s"].erase("t");
                    PutText(d, "s", "u", "new");
                    d.sections.erase("\x93\xFA\x96\x7B");
                    PutReal(d, "new", "r", 0.5);
                  }},
        MergeCase{"JsonSetsAndDeletes",
                  R"({"sections": [
                       {"name": "s", "entries": [{"key": "t", "delete": true},
                                                 {"key": "n", "type": "text", "value": "x"}]},
                       {"name": "日本", "delete": true}]})",
                  [](Document& d) {
                    d.sections["s"].erase("t");
                    // Merge may change the type of an existing key: n was an integer and becomes
                    // text.
                    PutText(d, "s", "n", "x");
                    d.sections.erase("\x93\xFA\x96\x7B");
                  }},
        MergeCase{"DeletingWhatIsNotThere", "[-gone]\n[s]\nmissing = -\n", [](Document&) {}},
        MergeCase{"DeletingTheLastKeyDropsTheSection", "[日本]\n鍵 = -\n",
                  [](Document& d) { d.sections.erase("\x93\xFA\x96\x7B"); }},
        // Deleted, then given again: replaced in one merge.
        MergeCase{"IniReplacesASection", "[-s]\n\n[s]\nz = 1\n",
                  [](Document& d) {
                    // The section is dropped first, so the old n and t do not survive beside z.
                    d.sections.erase("s");
                    PutInt(d, "s", "z", 1);
                  }},
        MergeCase{"JsonReplacesASection",
                  R"({"sections": [{"name": "s", "delete": true},
                                   {"name": "s", "entries": [{"key": "z", "type": "int", "value": 1}]}]})",
                  [](Document& d) {
                    d.sections.erase("s");
                    PutInt(d, "s", "z", 1);
                  }}),
    test::CaseName());

// Each change file here has to be refused as a whole, and the container compared after every one
// of them.
TEST(MergeTest, RefusedChangesLeaveTheContainerAsItWas) {
  const TempDir dir;
  const std::string container =
      dir.Write("doc.qorv", WriteContainer(EncodeDocument(Original()), Compressed(0x20)));
  const std::string before = test::ReadWholeFile(container);
  for (const auto& [changes, err] :
       {std::pair<std::string, std::string>{"[-s]\nk = 1\n",
                                            ":2:1: section 's' is deleted and takes no entries"},
        {"[s]\nk = - 1\n", ":2:7: text after '-'"},
        {R"({"sections": [{"name": "s", "delete": true, "entries": []}]})",
         ":1:56: a deleted section takes no \"entries\""},
        {"[s]\nk = 1\n[-s]\n",
         ":3:1: section 's' given twice (to replace it, delete it before setting it)"}}) {
    const std::string path = dir.Write("changes", changes);
    const RunResult result = RunProgram({"merge", container, path});
    // The text is compared only up to the length of the expected beginning.
    EXPECT_EQ(result.err.substr(0, ("qorv: " + path + err).size()), "qorv: " + path + err)
        << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(test::ReadWholeFile(container), before);
  }
  // A container where changes are wanted: export it first.
  for (const char* command : {"merge", "pack"}) {
    // The container stands where each command expects text: as the second operand of merge and as
    // the first of pack.
    const RunResult given = std::string(command) == "merge"
                                ? RunProgram({"merge", container, container})
                                : RunProgram({"pack", container, dir.File("y")});
    EXPECT_EQ(given.err, "qorv: " + container + ": a QORV container, not JSON or INI; " + command +
                             " reads the text that `qorv export` writes: export it first\n");
    EXPECT_EQ(given.exitCode, 1);
  }
  EXPECT_EQ(test::ReadWholeFile(container), before);
  // pack knows no deletions.
  const RunResult pack = RunProgram({"pack", dir.Write("d.ini", "[s]\nk = -\n"), dir.File("x")});
  // The lone "-" that deletes a key in merge is an error for pack, which builds a container from
  // nothing.
  EXPECT_EQ(pack.exitCode, 1);
}

}  // namespace
}  // namespace qorv::cli

namespace qorv::cli {
namespace {

// In place, only a regular file is written: a link to a container is read,
// but its target is never written through it.
TEST(EditTest, InPlaceRefusesALinkAndLeavesItsTarget) {
  const TempDir dir;
  // The target is a good container that needs no pass, so the link is the only reason for a
  // refusal.
  const std::string target =
      dir.Write("doc.qorv", WriteContainer(EncodeDocument(Original()), Compressed(0x20)));
  const std::string before = test::ReadWholeFile(target);
  const std::string link = dir.File("link.qorv");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const RunResult result = RunProgram({"set", link, "s", "n", "8"});
  EXPECT_EQ(result.err, "qorv: " + link +
                            ": CONTAINER is a symbolic link, not a regular file; it is never "
                            "written or replaced\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(test::ReadWholeFile(target), before);
  // Checked apart from the target's bytes: renaming a new file over the link would leave the
  // target as it was but turn the link into a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  // Written elsewhere, the same edit goes through.
  EXPECT_EQ(RunProgram({"set", "-o", dir.File("copy.qorv"), link, "s", "n", "8"}).exitCode, 0);
}

}  // namespace
}  // namespace qorv::cli
