// Tests of `qorv show`: its argument parsing, and golden runs of the built
// program on containers made with the writer.
#include "show_command.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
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

constexpr const char* ShowUsageLine =
    "usage: qorv show [--raw] [--pass-file FILE] [--] CONTAINER...\n";
constexpr const char* MismatchReason = "check value mismatch (wrong pass or damaged)";
// Expected where no pass was given: the same mismatch, with advice added. When a pass came from a
// file, the shorter text above is expected.
constexpr const char* NeedsPassReason =
    "check value mismatch (wrong pass or damaged); the file is damaged, or it needs a pass: "
    "give the pass with --pass-file FILE, or run on a terminal";

// --- Argument parsing ---

struct ParseCase {
  const char* name;
  // Views of string literals, so they stay valid for the whole run.
  std::vector<std::string_view> args;
  ShowOptions options;  // compared only when error is empty
  std::string error;
};

class ParseShowArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

// Compares the error first and stops there when one is expected, since these cases do not define
// the options of a refused line.
TEST_P(ParseShowArgumentsTest, ReadsOptionsAnywhere) {
  const ParseCase& c = GetParam();
  const ShowArguments parsed = ParseShowArguments(c.args);
  EXPECT_EQ(parsed.error, c.error);
  if (!c.error.empty()) return;
  EXPECT_EQ(parsed.options.help, c.options.help);
  EXPECT_EQ(parsed.options.raw, c.options.raw);
  EXPECT_EQ(parsed.options.passFile, c.options.passFile);
  EXPECT_EQ(parsed.options.containers, c.options.containers);
}

// The cases pin how words are taken. "--pass-file=p=q" splits at the first "=", giving "p=q". The
// word after "--pass-file" is its value whatever it looks like, so "--raw" there is a file name
// and raw stays false. Parsing goes from left to right: "--help" ends it before "--bogus" is
// looked at, while "--bogus" in front of "--help" is an error. With help asked for, a missing
// CONTAINER is no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseShowArgumentsTest,
    ::testing::Values(
        ParseCase{"OperandOnly", {"a.qorv"}, {false, false, std::nullopt, {"a.qorv"}}, ""},
        ParseCase{"OptionsAfterOperand", {"a.qorv", "--pass-file", "p", "--raw"},
                  {false, true, "p", {"a.qorv"}}, ""},
        ParseCase{"PassFileWithEquals", {"--pass-file=p=q", "a"}, {false, false, "p=q", {"a"}}, ""},
        ParseCase{"PassFileFromStandardInput", {"--pass-file", "-", "a"},
                  {false, false, "-", {"a"}}, ""},
        ParseCase{"PassFileNamedLikeAnOption", {"--pass-file", "--raw", "a"},
                  {false, false, "--raw", {"a"}}, ""},
        ParseCase{"DashIsAnOperand", {"-"}, {false, false, std::nullopt, {"-"}}, ""},
        ParseCase{"DoubleDashEndsOptions", {"--", "--raw"}, {false, false, std::nullopt, {"--raw"}},
                  ""},
        ParseCase{"HelpWinsOverWhatFollows", {"--help", "--bogus"}, {true, false, {}, {}}, ""},
        ParseCase{"ShortHelp", {"a", "-h"}, {true, false, {}, {"a"}}, ""},
        ParseCase{"NoOperand", {"--raw"}, {}, "missing CONTAINER"},
        ParseCase{"SeveralContainers", {"a", "--raw", "b"}, {false, true, std::nullopt, {"a", "b"}},
                  ""},
        ParseCase{"EmptyOperand", {""}, {}, "the CONTAINER path is empty"},
        ParseCase{"UnknownLongOption", {"a", "--bogus"}, {}, "unknown option '--bogus'"},
        ParseCase{"UnknownShortOption", {"-r", "a"}, {}, "unknown option '-r'"},
        ParseCase{"ErrorBeforeHelp", {"--bogus", "--help"}, {}, "unknown option '--bogus'"},
        ParseCase{"PassFileWithoutValue", {"a", "--pass-file"}, {},
                  "option '--pass-file' needs a FILE"},
        ParseCase{"PassFileEmptyValue", {"--pass-file=", "a"}, {},
                  "option '--pass-file' needs a FILE"},
        ParseCase{"PassFileTwice", {"--pass-file", "p", "--pass-file=q", "a"}, {},
                  "option '--pass-file' given twice"}),
    test::CaseName());

// --- Golden runs: what a shown container looks like ---

// Every value type and the edges of its shown text, with a second section
// and a name that no entry uses (and that therefore is no section).
BodyBuilder EveryValueType() {
  BodyBuilder body;
  // The returned number is how entries name their section. "values" is added before "more" and its
  // entries are out of name order, so the expected text holds only if the output is sorted.
  const std::uint32_t values = body.AddSection("values");
  body.AddSection("unused");
  body.AddText(body.AddSection("more"), "k", "v");
  body.AddInt(values, "int_min", INT32_MIN);
  // The low 32 bits are 1, so the high word is lost and "1" is shown.
  body.AddInt(values, "int_high_word", 0x0000000100000001);
  // A positive 64-bit number, 2147483648, whose bit 31 becomes the sign when the low 32 bits are
  // read as signed: shown as -2147483648.
  body.AddInt(values, "int_low_word_sign", 0x80000000);
  body.AddInt(values, "int_seven", 7);
  body.AddInt(values, "int_minus_one", -1);
  body.AddReal(values, "real_tenth", 0.1);
  body.AddReal(values, "real_1e20", 1e20);
  body.AddReal(values, "real_negative", -1.5);
  // The length is given because the literal would otherwise end at its zero byte; the stored text
  // has 5 bytes and shows as "ab".
  body.AddText(values, "text_zero_inside", std::string_view("ab\0cd", 5));
  body.AddText(values, "text_empty", "");
  // 600 bytes go in and 511 are shown.
  body.AddText(values, "text_long", std::string(600, 'x'));
  return body;
}

// Also expected with --raw: nothing in it needs converting or escaping, so both modes must print
// the same.
const std::string EveryValueTypeShown =
    "[more]\n"
    "k=v\n"
    "[values]\n"
    "int_high_word=1\n"
    "int_low_word_sign=-2147483648\n"
    "int_min=-2147483648\n"
    "int_minus_one=-1\n"
    "int_seven=7\n"
    "real_1e20=100000000000000000000.000000\n"
    "real_negative=-1.500000\n"
    "real_tenth=0.100000\n"
    "text_empty=\n"
    "text_long=" + std::string(511, 'x') + "\n"
    "text_zero_inside=ab\n";

// Names in Japanese (code page 932), names and texts that need escapes, and
// sections stored out of byte order.
BodyBuilder NamesAndOrder() {
  BodyBuilder body;
  // In byte order "B" (0x42) comes before "ab" (0x61 0x62) and "b" (0x62), and 0xB1 comes last,
  // after the names that start with 0x63 and 0x93. Comparing signed chars, or ignoring case, would
  // give another order.
  for (const std::string_view name : {"b", "B", "ab", "\xB1"}) {
    body.AddInt(body.AddSection(name), "n", 1);
  }
  body.AddText(body.AddSection("\x93\xFA\x96\x7B"), "\x93\xFA", "\x96\x7B");
  // 8 bytes: "c", the zero byte and "hidden". A name shows whole, unlike a text, which ends at its
  // zero byte.
  body.AddInt(body.AddSection(std::string_view("c\0hidden", 8)), "n", 2);
  const std::uint32_t a = body.AddSection("a");
  // The key starts with an escape sequence that would colour a terminal; written out as \x1b it
  // does nothing there. The newline and carriage return in the text are escaped too, so the entry
  // stays on one line.
  body.AddText(a, "\x1B[31mred", "line1\nline2\r");
  // No backslash is doubled here: the key has "s" after its backslash, and in a text a backslash
  // stays as it is even before "x41".
  body.AddText(a, "back\\slash", "C:\\x41\\dir");
  body.AddText(a, "kana", "\xB1\xB2");
  // 0x93 opens a two-byte character; with nothing after it, it cannot convert and shows as \x93.
  body.AddText(a, "broken", "ok\x93");
  return body;
}

// The same entries with the body in name order, as the writer lists them:
// shown from the body itself, without a Document, the same as above.
BodyBuilder NamesInNameOrder() {
  // Entries must be added in exactly the byte order of NamesAndOrderShown; moving one would make
  // this a second case of the unsorted body.
  BodyBuilder body;
  body.AddInt(body.AddSection("B"), "n", 1);
  const std::uint32_t a = body.AddSection("a");
  body.AddText(a, "\x1B[31mred", "line1\nline2\r");
  body.AddText(a, "back\\slash", "C:\\x41\\dir");
  body.AddText(a, "broken", "ok\x93");
  body.AddText(a, "kana", "\xB1\xB2");
  for (const std::string_view name : {"ab", "b"}) body.AddInt(body.AddSection(name), "n", 1);
  body.AddInt(body.AddSection(std::string_view("c\0hidden", 8)), "n", 2);
  body.AddText(body.AddSection("\x93\xFA\x96\x7B"), "\x93\xFA", "\x96\x7B");
  body.AddInt(body.AddSection("\xB1"), "n", 1);
  return body;
}

const std::string NamesAndOrderShown =
    "[B]\n"
    "n=1\n"
    "[a]\n"
    "\\x1b[31mred=line1\\x0aline2\\x0d\n"
    "back\\slash=C:\\x41\\dir\n"
    "broken=ok\\x93\n"
    "kana=ｱｲ\n"
    "[ab]\n"
    "n=1\n"
    "[b]\n"
    "n=1\n"
    "[c\\x00hidden]\n"
    "n=2\n"
    "[日本]\n"
    "日=本\n"
    "[ｱ]\n"
    "n=1\n";

// Names are written whole: the zero byte and what follows it.
constexpr char NamesAndOrderRawBytes[] =
    "[B]\n"
    "n=1\n"
    "[a]\n"
    "\x1B[31mred=line1\nline2\r\n"
    "back\\slash=C:\\x41\\dir\n"
    "broken=ok\x93\n"
    "kana=\xB1\xB2\n"
    "[ab]\n"
    "n=1\n"
    "[b]\n"
    "n=1\n"
    "[c\0hidden]\n"
    "n=2\n"
    "[\x93\xFA\x96\x7B]\n"
    "\x93\xFA=\x96\x7B\n"
    "[\xB1]\n"
    "n=1\n";
// The size comes from the array because a constructor that takes only a pointer would stop at the
// zero byte in "[c\0hidden]"; the 1 taken off is the literal's own terminator.
const std::string NamesAndOrderRaw(NamesAndOrderRawBytes, sizeof NamesAndOrderRawBytes - 1);

// Turns on compression, scrambling and a pass together, so all of them have to be undone before a
// line can be shown.
ContainerOptions CompressedScrambled(std::string pass) {
  ContainerOptions options;
  options.compress = true;
  options.marker = 0xFE;
  options.scramble = true;
  options.pass = std::move(pass);
  return options;
}

struct GoldenCase {
  const char* name;
  // A function rather than a builder, so the body is made when the test runs; the lambda without
  // captures in the list below converts to it too.
  BodyBuilder (*body)();
  bool sealedWithPass;  // compressed, scrambled, pass "secret"
  bool raw;
  const std::string* shown;
};

class ShowGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

// Builds the container, runs the program on it and compares standard output byte for byte.
// Standard error must be empty as well, so a stray warning also fails the case.
TEST_P(ShowGoldenTest, PrintsExactly) {
  const GoldenCase& c = GetParam();
  const TempDir dir;
  const ContainerOptions options = c.sealedWithPass ? CompressedScrambled("secret") : ContainerOptions{};
  std::vector<std::string> args{"show", WriteContainerFile(dir, "doc.qorv", c.body(), options)};
  if (c.sealedWithPass) {
    args.push_back("--pass-file");
    // The newline at the end of the file is not part of the pass.
    args.push_back(dir.Write("pass", "secret\n"));
  }
  if (c.raw) args.push_back("--raw");
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.out, *c.shown);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
}

const std::string NothingShown;

// Sorted and unsorted bodies share their expected strings, as do plain and sealed ones: neither
// the order in the file nor the settings may show in the output.
INSTANTIATE_TEST_SUITE_P(
    Documents, ShowGoldenTest,
    ::testing::Values(
        GoldenCase{"EveryValueType", EveryValueType, false, false, &EveryValueTypeShown},
        GoldenCase{"EveryValueTypeRaw", EveryValueType, false, true, &EveryValueTypeShown},
        GoldenCase{"EveryValueTypeSealed", EveryValueType, true, false, &EveryValueTypeShown},
        GoldenCase{"NamesConverted", NamesAndOrder, false, false, &NamesAndOrderShown},
        GoldenCase{"NamesRaw", NamesAndOrder, false, true, &NamesAndOrderRaw},
        GoldenCase{"NamesSealed", NamesAndOrder, true, false, &NamesAndOrderShown},
        GoldenCase{"NamesInNameOrder", NamesInNameOrder, false, false, &NamesAndOrderShown},
        GoldenCase{"NamesInNameOrderRaw", NamesInNameOrder, false, true, &NamesAndOrderRaw},
        GoldenCase{"NamesInNameOrderSealed", NamesInNameOrder, true, false, &NamesAndOrderShown},
        GoldenCase{"NoSections", [] { return BodyBuilder(); }, false, false, &NothingShown}),
    test::CaseName());

// --- Where the pass comes from ---

struct PassCase {
  const char* name;
  // Written to the pass file, or fed to standard input when fromStandardInput is set.
  std::string passBytes;
  bool fromStandardInput;  // "--pass-file -"
  bool opens;
};

class ShowPassTest : public ::testing::TestWithParam<PassCase> {};

// The container is the same each time; only the bytes and the source of the pass vary. With a
// wrong pass standard output must stay empty: not even a section heading may come out before the
// refusal.
TEST_P(ShowPassTest, OpensOnlyWithTheRightPass) {
  const PassCase& c = GetParam();
  const TempDir dir;
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  const std::string container = WriteContainerFile(dir, "doc.qorv", body, CompressedScrambled("secret"));
  const std::string passFile = c.fromStandardInput ? "-" : dir.Write("pass", c.passBytes);
  // The second argument is the program's standard input; it is empty when the pass comes from a
  // file.
  const RunResult result = RunProgram({"show", "--pass-file", passFile, container},
                                      c.fromStandardInput ? c.passBytes : "");
  if (c.opens) {
    EXPECT_EQ(result.out, "[s]\nk=1\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
  } else {
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "qorv: " + container + ": " + MismatchReason + "\n");
    EXPECT_EQ(result.exitCode, 1);
  }
}

// One line end is dropped, "\n" or "\r\n". With two newlines "secret\n" remains, which is a
// different pass. A zero byte ends the pass: the 12 bytes are "secret", the zero, "junk" and a
// newline, and only "secret" counts.
INSTANTIATE_TEST_SUITE_P(
    Sources, ShowPassTest,
    ::testing::Values(PassCase{"FileWithNewline", "secret\n", false, true},
                      PassCase{"FileWithCarriageReturnNewline", "secret\r\n", false, true},
                      PassCase{"FileWithoutNewline", "secret", false, true},
                      PassCase{"ZeroByteEndsThePass", std::string("secret\0junk\n", 12), false, true},
                      PassCase{"StandardInput", "secret\r\n", true, true},
                      PassCase{"FileWithTwoNewlines", "secret\n\n", false, false},
                      PassCase{"WrongPass", "Secret\n", false, false},
                      PassCase{"EmptyStandardInput", "", true, false}),
    test::CaseName());

// The container is written without a pass and could be shown, yet a pass file that cannot be read
// still ends the run with status 1.
TEST(ShowPassFileErrorTest, NamesThePassFileAndTheReason) {
  const TempDir dir;
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  const std::string container = WriteContainerFile(dir, "doc.qorv", body);
  const std::string missing = dir.File("missing.pass");
  const std::string directory = dir.File("");
  // std::pair deduces const char* for both literals, so the two pairs have one type, which the
  // braced list needs.
  for (const auto& [passFile, reason] :
       {std::pair{missing, "No such file or directory"}, std::pair{directory, "Is a directory"}}) {
    SCOPED_TRACE(passFile);
    const RunResult result = RunProgram({"show", container, "--pass-file", passFile});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "qorv: " + passFile + ": cannot read pass (" + reason + ")\n");
    EXPECT_EQ(result.exitCode, 1);
  }
}

// --- Refused containers ---

struct RefusalCase {
  const char* name;
  // Writes the container (or not) and returns its path; may add arguments.
  std::string (*make)(const TempDir& dir, std::vector<std::string>& args);
  // Without the program name and path in front and the newline at the end, which the test adds.
  std::string reason;
};

BodyBuilder SmallBody() {
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  return body;
}

std::string Missing(const TempDir& dir, std::vector<std::string>&) { return dir.File("none.qorv"); }

std::string Directory(const TempDir& dir, std::vector<std::string>&) { return dir.File("."); }

std::string TooShort(const TempDir& dir, std::vector<std::string>&) {
  ByteBuffer bytes = WriteContainer(SmallBody().Build(), {});
  // One byte under the minimum, so the limit itself is tested rather than some much shorter file.
  bytes.resize(MinimumContainerSize - 1);
  return dir.Write("short.qorv", bytes);
}

std::string WrongMagic(const TempDir& dir, std::vector<std::string>&) {
  ByteBuffer bytes = WriteContainer(SmallBody().Build(), {});
  // One byte changes and the length stays, so the refusal must come from the magic.
  bytes[3] = 'v';
  return dir.Write("magic.qorv", bytes);
}

// The test appends the container path after this returns, so here the option comes before the
// operand.
std::string WrongPassFile(const TempDir& dir, std::vector<std::string>& args) {
  args.insert(args.end(), {"--pass-file", dir.Write("pass", "guess\n")});
  return WriteContainerFile(dir, "doc.qorv", SmallBody(), CompressedScrambled("secret"));
}

// Standard input is a file, not a terminal: no prompt, and the pass is empty.
std::string NoPassGiven(const TempDir& dir, std::vector<std::string>&) {
  return WriteContainerFile(dir, "doc.qorv", SmallBody(), CompressedScrambled("secret"));
}

std::string Damaged(const TempDir& dir, std::vector<std::string>&) {
  ByteBuffer bytes = WriteContainer(SmallBody().Build(), {});
  // Flips one bit in the last byte. The container has no pass, yet the expected message mentions
  // one: damage and a missing pass give the same mismatch, so both cases share NeedsPassReason.
  bytes.back() ^= 0x01;
  return dir.Write("damaged.qorv", bytes);
}

std::string MalformedBody(const TempDir& dir, std::vector<std::string>&) {
  BodyBuilder body;
  // The bad record is wrapped in a well-formed container, so the run must get past the magic and
  // the check value and stop at the body.
  body.AddRecord(body.AddSection("s"), "k", 9, 8, "12345678");
  return WriteContainerFile(dir, "bad.qorv", body);
}

class ShowRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ShowRefusalTest, ReportsOneLineAndPrintsNothing) {
  const TempDir dir;
  std::vector<std::string> args{"show"};
  // Runs before the path is appended, because it may add options to args.
  const std::string container = GetParam().make(dir, args);
  args.push_back(container);
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "qorv: " + container + ": " + GetParam().reason + "\n");
  EXPECT_EQ(result.exitCode, 1);
}

// The words in parentheses are the C library's own texts for the errors.
INSTANTIATE_TEST_SUITE_P(
    Containers, ShowRefusalTest,
    ::testing::Values(
        RefusalCase{"MissingFile", Missing, "cannot open (No such file or directory)"},
        RefusalCase{"Directory", Directory, "cannot open (Is a directory)"},
        RefusalCase{"TooShort", TooShort, "too short"},
        RefusalCase{"WrongMagic", WrongMagic, "not a container (wrong magic)"},
        RefusalCase{"WrongPass", WrongPassFile, MismatchReason},
        RefusalCase{"NoPassGiven", NoPassGiven, NeedsPassReason},
        RefusalCase{"DamagedPayload", Damaged, NeedsPassReason},
        RefusalCase{"MalformedBody", MalformedBody, "malformed body"}),
    test::CaseName());

// --- Command line ---

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

// Expected when no command was recognised; after a known command its own usage line is expected
// instead.
constexpr const char* MainUsageLine = "usage: qorv COMMAND [OPTIONS] [ARGS] (try 'qorv --help')\n";

class UsageErrorTest : public ::testing::TestWithParam<UsageCase> {};

// No container is made here: the command line must be refused before one is opened, which status 2
// rather than 1 shows.
TEST_P(UsageErrorTest, ExitsWithTwoAndUsage) {
  const RunResult result = RunProgram(GetParam().args);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, GetParam().err);
  EXPECT_EQ(result.exitCode, 2);
}

// The std::string around a first literal is needed because two const char pointers cannot be
// added. The "--pass" case checks that an option is not accepted by its beginning.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(
        UsageCase{"UnknownCommand", {"frob", "x"},
                  std::string("qorv: unknown command 'frob'\n") + MainUsageLine},
        UsageCase{"OptionBeforeCommand", {"--raw", "show", "x"},
                  std::string("qorv: unknown option '--raw'\n") + MainUsageLine},
        UsageCase{"ShowWithoutContainer", {"show"},
                  std::string("qorv show: missing CONTAINER\n") + ShowUsageLine},
        UsageCase{"ExportWithTwoContainers", {"export", "a", "b"},
                  "qorv export: unexpected operand 'b'\n"
                  "usage: qorv export [--format json|ini] [--pass-file FILE] [--] CONTAINER\n"},
        UsageCase{"ShowUnknownOption", {"show", "--pass", "p", "a"},
                  std::string("qorv show: unknown option '--pass'\n") + ShowUsageLine},
        UsageCase{"ShowPassFileWithoutValue", {"show", "a", "--pass-file"},
                  std::string("qorv show: option '--pass-file' needs a FILE\n") + ShowUsageLine}),
    test::CaseName());

// Help wins over the operand too: "show x -h" must succeed although no container x was made.
TEST(HelpTest, GoesToStandardOutputAndSucceeds) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"show", "--help"}, {"show", "x", "-h"}}) {
    SCOPED_TRACE(args.front() + " " + args.back());
    const RunResult result = RunProgram(args);
    EXPECT_TRUE(result.out.starts_with("usage: qorv ")) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
  }
  const RunResult show = RunProgram({"show", "--help"});
  for (const char* documented : {"--raw", "--pass-file FILE", "\\xNN", "lowercase"}) {
    EXPECT_NE(show.out.find(documented), std::string::npos) << documented;
  }
  // The spaces on both sides are meant to match the entry in the list of commands, not the word
  // inside a sentence.
  EXPECT_NE(RunProgram({"--help"}).out.find("  show "), std::string::npos);
}

// --- Output that cannot be written ---

class OutputFailureTest : public ::testing::TestWithParam<std::size_t> {};

constexpr const char* OutputFailure =
    "qorv: cannot write standard output (No space left on device)\n";

// On Linux each write to /dev/full fails for lack of space. Comparing the whole of standard error
// also catches a message printed once per failed write.
TEST_P(OutputFailureTest, IsReportedOnceWithExitOne) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const TempDir dir;
  BodyBuilder body;
  const std::uint32_t section = body.AddSection("s");
  // One entry gives 11 bytes of output ("[s]\nkey0=1\n"); 20000 entries give 208894, which is what
  // makes the larger run write before its end.
  for (std::size_t i = 0; i < GetParam(); ++i) body.AddInt(section, "key" + std::to_string(i), 1);
  const RunResult result =
      RunProgram({"show", WriteContainerFile(dir, "doc.qorv", body)}, "", "/dev/full");
  EXPECT_EQ(result.err, OutputFailure);
  EXPECT_EQ(result.exitCode, 1);
}

// A few lines fail only when flushed at the end; many fail while writing.
INSTANTIATE_TEST_SUITE_P(Sizes, OutputFailureTest, ::testing::Values(1, 20000));

// Help is printed without reading a container, so its write failure is tested separately.
TEST(HelpOutputFailureTest, IsReportedWithExitOne) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const RunResult result = RunProgram({"show", "--help"}, "", "/dev/full");
  EXPECT_EQ(result.err, OutputFailure);
  EXPECT_EQ(result.exitCode, 1);
}

}  // namespace
}  // namespace qorv::cli
