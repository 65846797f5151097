// Runs of `qorv pack`: what it builds, which form it reads, and that it
// never leaves a file half written or replaces one unasked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

namespace qorv::cli {
namespace {

using qorv::test::Dump;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

// Describes the same document as Expected() and Ini: section s with the one key k and a text of
// twelve v. The three must change together, since the tests pack one and compare with another.
constexpr std::string_view Json =
    R"({"sections": [{"name": "s", "entries": [{"key": "k", "type": "text", "value": "vvvvvvvvvvvv"}]}]})";

// Built without going through JSON or INI text, so that comparing with it checks the tool's
// parsing as well as its writing.
Document Expected() {
  Document document;
  PutText(document, "s", "k", "vvvvvvvvvvvv");
  return document;
}

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// string, so a missing output shows up as a failed comparison rather than as an error here.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string AsText(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The names in dir, to see that no temporary file stays behind.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives names in no fixed order; sorting lets tests compare with a plain
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// One command line and the writer settings it must lead to. The options are what the user types,
// the fields after them what WriteContainer is given to make the expected file.
struct BuildCase {
  const char* name;
  std::vector<std::string> options;
  // What the writer is expected to have been asked for.
  bool compress;
  std::uint8_t marker;
  bool scramble;
  std::string pass;
};

class PackBuildTest : public ::testing::TestWithParam<BuildCase> {};

// The container is the writer's, with the options asked for.
TEST_P(PackBuildTest, WritesWhatTheWriterMakesWithTheOptionsGiven) {
  const TempDir dir;
  // The file ends with a newline but the pass expected in the cases does not, so these runs also
  // check that the line end is not taken as part of the pass.
  const std::string pass = dir.Write("pass", "sakura-2026\n");
  std::vector<std::string> args{"pack"};
  // The path of the pass file is known only once the test runs, so a case writes "PASS" in its
  // place: "--pass-file", "PASS" becomes "--pass-file" and the path in dir.
  for (const std::string& option : GetParam().options) args.push_back(option == "PASS" ? pass : option);
  const std::string output = dir.File("out.qorv");
  args.insert(args.end(), {dir.Write("in.json", Json), output});
  const RunResult result = RunProgram(args);
  // A successful pack is silent on both streams. This comes before the exit status check so that a
  // failing run shows its message first.
  EXPECT_EQ(result.out + result.err, "");
  ASSERT_EQ(result.exitCode, 0);
  ContainerOptions expected;
  expected.compress = GetParam().compress;
  expected.marker = GetParam().marker;
  expected.scramble = GetParam().scramble;
  expected.pass = GetParam().pass;
  // Compares whole files byte for byte, which works only as long as WriteContainer gives the same
  // bytes for the same body and options.
  EXPECT_EQ(ReadFile(output), AsText(WriteContainer(EncodeDocument(Expected()), expected)));
}

// The marker is given in hexadecimal and in decimal, as a separate argument and after an equals
// sign: 0x76 is 7 * 16 + 6 = 118, so the two cases must build the same file. 255 is the highest
// value a byte can take. PassWithoutScrambling shows that a pass reaches the writer even when
// --scramble is absent.
INSTANTIATE_TEST_SUITE_P(
    Options, PackBuildTest,
    ::testing::Values(
        BuildCase{"Plain", {}, false, 0, false, ""},
        BuildCase{"CompressedWithMarker", {"--compress", "--marker", "0x76"},
                  true, 0x76, false, ""},
        BuildCase{"DecimalMarker", {"--marker=118", "--compress"}, true, 118, false, ""},
        BuildCase{"ScrambledWithPass", {"--scramble", "--pass-file", "PASS"},
                  false, 0, true, "sakura-2026"},
        BuildCase{"PassWithoutScrambling", {"--pass-file", "PASS"},
                  false, 0, false, "sakura-2026"},
        BuildCase{"Everything", {"--compress", "--marker", "255", "--scramble", "--pass-file", "PASS"},
                  true, 255, true, "sakura-2026"}),
    test::CaseName());

// Without --marker the marker is a byte that the body holds least often: here
// one that it does not hold at all, so that no byte needs escaping.
TEST(PackTest, ChoosesAMarkerThatTheBodyDoesNotHold) {
  const TempDir dir;
  const std::string output = dir.File("out.qorv");
  ASSERT_EQ(RunProgram({"pack", "--compress", dir.Write("in.json", Json), output}).exitCode, 0);
  const std::string file = ReadFile(output);
  // Makes sure that there is a byte after the header before it is read as the marker.
  ASSERT_GT(file.size(), HeaderSize);
  const ByteBuffer body = EncodeDocument(Expected());
  // The marker is the first byte after the header. The cast keeps a value of 0x80 or more from
  // becoming negative where char is signed, which would make the count below miss it.
  const auto marker = static_cast<std::uint8_t>(file[HeaderSize]);
  EXPECT_EQ(std::count(body.begin(), body.end(), marker), 0);
  ContainerOptions options;
  options.compress = true;
  options.marker = marker;
  // Building again with that marker given outright must yield the same file, so the automatic
  // choice changes nothing but the marker.
  EXPECT_EQ(file, AsText(WriteContainer(body, options)));
}

// An input text, in either form, that must pack to the document of Expected(), and the options to
// pack it with.
struct SourceCase {
  const char* name;
  std::string source;
  std::vector<std::string> options;
};

class PackSourceTest : public ::testing::TestWithParam<SourceCase> {};

// Opens the packed file again and compares the contents, not the bytes of the file. The input is
// named plain "in", so no file extension can hint at its form.
TEST_P(PackSourceTest, ReadsEitherForm) {
  const TempDir dir;
  const std::string output = dir.File("out.qorv");
  std::vector<std::string> args{"pack"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  args.insert(args.end(), {dir.Write("in", GetParam().source), output});
  const RunResult result = RunProgram(args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  qorv::test::TableGuard guard;
  const DocumentHandle handle = OpenDocument(output.c_str(), "");
  // Ends the test on a handle of 0 or less, before the result of FindDocument is dereferenced.
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Dump(*FindDocument(handle)), Dump(Expected()));
}

constexpr std::string_view Ini = "[s]\nk = \"vvvvvvvvvvvv\"\n";

// Without --format the start of the text decides, after an optional byte-order mark and white
// space: a brace means JSON. The brace inside the opening comment "; {" must not count. The quoted
// name is the close case: its first line, ["s"], would be a complete JSON array by itself, yet the
// text must be read as INI.
INSTANTIATE_TEST_SUITE_P(
    Forms, PackSourceTest,
    ::testing::Values(SourceCase{"JsonByItsBrace", " \r\n\t" + std::string(Json), {}},
                      SourceCase{"IniOtherwise", std::string(Ini), {}},
                      SourceCase{"IniStartingWithAComment", "; {\n" + std::string(Ini), {}},
                      SourceCase{"JsonAfterByteOrderMark", "\xEF\xBB\xBF" + std::string(Json), {}},
                      SourceCase{"IniAfterByteOrderMark", "\xEF\xBB\xBF" + std::string(Ini), {}},
                      SourceCase{"IniWithAQuotedName", "[\"s\"]\n\"k\" = \"vvvvvvvvvvvv\"\n", {}},
                      SourceCase{"FormatNamed", std::string(Ini), {"--format", "ini"}}),
    test::CaseName());

// The second argument of RunProgram is what the program finds on standard input. Empty writer
// options stand for a pack without --compress, --scramble or a pass.
TEST(PackTest, ReadsStandardInput) {
  const TempDir dir;
  const std::string output = dir.File("out.qorv");
  const RunResult result = RunProgram({"pack", "-", output}, Json);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFile(output), AsText(WriteContainer(EncodeDocument(Expected()), {})));
}

// An input file that exists but is empty. It cannot be a FailureCase, where an empty source means
// that there is no input file; even with nothing to point at, the message names the place 1:1.
TEST(PackTest, RefusesAnEmptyInputAndWritesNothing) {
  const TempDir dir;
  const std::string input = dir.Write("in", "");
  const RunResult result = RunProgram({"pack", input, dir.File("out.qorv")});
  EXPECT_EQ(result.err, "qorv: " + input + ":1:1: no sections: the input is empty\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"in"});
}

TEST(PackTest, NeverReplacesAFileUnlessForced) {
  const TempDir dir;
  const std::string input = dir.Write("in.json", Json);
  const std::string output = dir.Write("out.qorv", "precious");
  const RunResult refused = RunProgram({"pack", input, output});
  EXPECT_EQ(refused.err, "qorv: " + output + ": already exists; give --force to replace it\n");
  EXPECT_EQ(refused.exitCode, 1);
  // The refusal must leave the old contents untouched, not merely report an error.
  EXPECT_EQ(ReadFile(output), "precious");

  const RunResult forced = RunProgram({"pack", "--force", input, output});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(ReadFile(output), AsText(WriteContainer(EncodeDocument(Expected()), {})));
  // Looks for leftovers of both runs, the refused and the forced one.
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"in.json", "out.qorv"}));
}

struct FailureCase {
  const char* name;
  std::string source;           // written to "in"; "" leaves no input file
  std::vector<std::string> options;
  std::string reason;           // after "qorv: " and the path it names
  bool namesOutput;             // the reason is about OUTPUT rather than INPUT
};

class PackFailureTest : public ::testing::TestWithParam<FailureCase> {};

// A failure says why, with the place in INPUT, and leaves nothing behind.
TEST_P(PackFailureTest, SaysWhyAndWritesNothing) {
  const FailureCase& c = GetParam();
  const TempDir dir;
  // For an empty source the path is passed on but nothing is written there, so the tool meets a
  // missing file.
  const std::string input = c.source.empty() ? dir.File("in") : dir.Write("in", c.source);
  std::string output = dir.File("out.qorv");
  std::vector<std::string> args{"pack"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  // The folder "missing" is never made, so OUTPUT cannot be created; the check of names below also
  // shows that pack does not create the folder itself.
  if (c.namesOutput) output = dir.File("missing/out.qorv");
  args.insert(args.end(), {input, output});
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.out, "");
  // The reason starts with its own colon, so that it can hold a place (":2:5: ...") or none (":
  // cannot read ...").
  EXPECT_EQ(result.err, "qorv: " + (c.namesOutput ? output : input) + c.reason + "\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(Names(dir), c.source.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{"in"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackFailureTest,
    ::testing::Values(
        FailureCase{"MissingInput", "", {}, ": cannot read (No such file or directory)", false},
        FailureCase{"BadJson", "{\"sections\": [}", {}, ":1:15: not a JSON value", false},
        FailureCase{"BadIni", "[s]\nk = v\n", {},
                    ":2:5: a value is a text in double quotes, an integer or a real", false},
        FailureCase{"JsonReadAsIni", std::string(Json), {"--format=ini"},
                    ":1:1: an entry before the first section header", false},
        // A top level that is not an object is JSON all the same, and refused
        // as such, not taken for INI without sections.
        FailureCase{"JsonArray", "[1,2]", {},
                    ":1:1: the document is an object with \"sections\", not an array", false},
        FailureCase{"JsonArrayAfterMarkAndWhiteSpace", "\xEF\xBB\xBF\n  [\n {}]", {},
                    ":2:3: the document is an object with \"sections\", not an array", false},
        FailureCase{"OnlyWhiteSpace", "\xEF\xBB\xBF \r\n\n", {},
                    ":1:1: no sections: the input is empty", false},
        FailureCase{"SecondByteOrderMark", "\xEF\xBB\xBF\xEF\xBB\xBF" + std::string(Ini), {},
                    ":1:1: a second byte-order mark", false},
        FailureCase{"IniSectionWithoutEntries", "[a]\n" + std::string(Ini), {},
                    ":1:1: section 'a' holds no entries, and a container keeps only sections that "
                    "hold entries",
                    false},
        FailureCase{"JsonSectionWithoutEntries",
                    "{\"sections\": [{\"name\": \"a\", \"entries\": []}]}", {},
                    ":1:15: section 'a' holds no entries, and a container keeps only sections "
                    "that hold entries",
                    false},
        FailureCase{"LookAlike", "[s]\nk = \"〜\"\n", {},
                    ":2:6: '〜' has no exact code page 932 form (it would read back as '～'); give "
                    "its bytes as \\xNN in double quotes",
                    false},
        FailureCase{"OutputFolderMissing", std::string(Json), {},
                    ": cannot write (No such file or directory)", true}),
    test::CaseName());

}  // namespace
}  // namespace qorv::cli
