// Runs of `qorv pack`: what it builds, which form it reads, and that it
// never leaves a file half written or replaces one unasked.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using qorv::test::Dump;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

// The same content as Expected() and Ini: the tests compare what pack makes of either text with
// that document, so a change to one of the three needs the same change in the others.
constexpr std::string_view Json =
    R"({"sections": [{"name": "s", "entries": [{"key": "k", "type": "text", "value": "vvvvvvvvvvvv"}]}]})";

// Built by hand with PutText and not by a parser, so that an error in reading JSON or INI cannot
// appear on both sides of a comparison.
Document Expected() {
  Document document;
  PutText(document, "s", "k", "vvvvvvvvvvvv");
  return document;
}

// Lets a container from the writer be compared with file contents and captured output, which the
// tests hold as strings.
std::string AsText(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The names in dir, to see that no temporary file stays behind.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no fixed order, so without the sort a comparison with a written-out
  // list could fail by chance. The expected lists must be in sorted order too.
  std::sort(names.begin(), names.end());
  return names;
}

struct BuildCase {
  const char* name;
  // The word PASS among these is replaced by the path of the pass file, which exists only once the
  // test runs.
  std::vector<std::string> options;
  // What the writer is expected to have been asked for.
  bool compress;
  // Stays 0 in the cases that do not compress.
  std::uint8_t marker;
  bool scramble;
  // Empty when no pass is given; otherwise the text of the pass file without its line end.
  std::string pass;
  // Only the cases that give --best name this field; the others rely on Fast being what pack uses
  // by default.
  CompressionLevel compression = CompressionLevel::Fast;
};

class PackBuildTest : public ::testing::TestWithParam<BuildCase> {};

// The container is the writer's, with the options asked for.
TEST_P(PackBuildTest, WritesWhatTheWriterMakesWithTheOptionsGiven) {
  const TempDir dir;
  // The file ends in a newline but the expected pass does not, so the cases that use it also check
  // that the line end is no part of the pass.
  const std::string pass = dir.Write("pass", "sakura-2026\n");
  std::vector<std::string> args{"pack"};
  for (const std::string& option : GetParam().options) args.push_back(option == "PASS" ? pass : option);
  const std::string output = dir.File("out.qorv");
  args.insert(args.end(), {dir.Write("in.json", Json), output});
  const RunResult result = RunProgram(args);
  // Comes before the exit code check and does not stop the test, so that a failing run shows its
  // message as well as its status.
  EXPECT_EQ(result.out + result.err, "");
  ASSERT_EQ(result.exitCode, 0);
  ContainerOptions expected;
  expected.compress = GetParam().compress;
  expected.marker = GetParam().marker;
  expected.scramble = GetParam().scramble;
  expected.pass = GetParam().pass;
  expected.compression = GetParam().compression;
  // Compares whole files byte for byte, which rests on the writer giving equal bytes for equal
  // content and options, scrambled or sealed as well.
  EXPECT_EQ(test::ReadWholeFile(output), AsText(WriteContainer(EncodeDocument(Expected()), expected)));
}

// 0x76 is 118, so the hex and decimal cases ask for one marker; it is also the letter v, of which
// the value is made, so the marker asked for is one the content is full of. 0 and 255 are the two
// ends of a byte. BestAlone expects compression without --compress, since --best brings it along,
// while PassWithoutScrambling shows that a pass does not switch scrambling on.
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
                  true, 255, true, "sakura-2026"},
        BuildCase{"BestAlone", {"--best", "--marker", "0x76"}, true, 0x76, false, "",
                  CompressionLevel::Best},
        BuildCase{"BestAndCompress", {"--compress", "--best", "--marker", "0", "--scramble"},
                  true, 0, true, "", CompressionLevel::Best}),
    test::CaseName());

// Without --marker the marker is a byte that the body holds least often: here
// one that it does not hold at all, so that no byte needs escaping.
TEST(PackTest, ChoosesAMarkerThatTheBodyDoesNotHold) {
  const TempDir dir;
  const std::string output = dir.File("out.qorv");
  ASSERT_EQ(RunProgram({"pack", "--compress", dir.Write("in.json", Json), output}).exitCode, 0);
  const std::string file = test::ReadWholeFile(output);
  // The marker is the first byte after the header, so a file no longer than the header would make
  // the read below run past the end.
  ASSERT_GT(file.size(), HeaderSize);
  const ByteBuffer body = EncodeDocument(Expected());
  // Where char is signed, a byte such as 0xC8 would be -56 and equal to no byte of the body; the
  // count would then be 0 whatever the body held.
  const auto marker = static_cast<std::uint8_t>(file[HeaderSize]);
  EXPECT_EQ(std::count(body.begin(), body.end(), marker), 0);
  ContainerOptions options;
  options.compress = true;
  options.marker = marker;
  // Writing again with the marker just read must give the same file. This shows that the byte
  // really is the marker and not some other byte that the body happens to lack.
  EXPECT_EQ(file, AsText(WriteContainer(body, options)));
}

struct SourceCase {
  const char* name;
  // Written to the file as it is, with any byte-order mark or white space in front.
  std::string source;
  std::vector<std::string> options;
};

class PackSourceTest : public ::testing::TestWithParam<SourceCase> {};

// Reads the packed container back and compares content instead of bytes, so a form counts as read
// correctly only when the whole way from text to opened document keeps it.
TEST_P(PackSourceTest, ReadsEitherForm) {
  const TempDir dir;
  const std::string output = dir.File("out.qorv");
  std::vector<std::string> args{"pack"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  // The input is called "in", without an extension, so the form can be told only from the content
  // or from --format.
  args.insert(args.end(), {dir.Write("in", GetParam().source), output});
  const RunResult result = RunProgram(args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  qorv::test::TableGuard guard;
  const DocumentHandle handle = OpenDocument(output.c_str(), "");
  // A handle above 0 means that the container opened. The test must stop here otherwise, because
  // the next check dereferences what FindDocument returns.
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Dump(*FindDocument(handle)), Dump(Expected()));
}

constexpr std::string_view Ini = "[s]\nk = \"vvvvvvvvvvvv\"\n";

// White space and one byte-order mark are passed over before the form is decided, and a brace
// inside an INI comment does not count. An opening bracket alone decides nothing: ["s"] on its own
// line is a section header here, while [1,2] among the failure cases below is a JSON array. A
// change to the detection has to satisfy both sets.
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

TEST(PackTest, ReadsStandardInput) {
  const TempDir dir;
  const std::string output = dir.File("out.qorv");
  // A dash as INPUT means standard input, which RunProgram fills from its second argument.
  const RunResult result = RunProgram({"pack", "-", output}, Json);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(test::ReadWholeFile(output), AsText(WriteContainer(EncodeDocument(Expected()), {})));
}

TEST(PackTest, RefusesAnEmptyInputAndWritesNothing) {
  const TempDir dir;
  const std::string input = dir.Write("in", "");
  const RunResult result = RunProgram({"pack", input, dir.File("out.qorv")});
  // Even an input without a single byte is given a place, the first line and column, so the
  // message has the same shape as for other faults in the text.
  EXPECT_EQ(result.err, "qorv: " + input + ":1:1: no sections: the input is empty\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"in"});
}

// Both runs use the same directory in turn: the forced run needs the file that the refused run
// left in place.
TEST(PackTest, NeverReplacesAFileUnlessForced) {
  const TempDir dir;
  const std::string input = dir.Write("in.json", Json);
  const std::string output = dir.Write("out.qorv", "precious");
  const RunResult refused = RunProgram({"pack", input, output});
  EXPECT_EQ(refused.err, "qorv: " + output + ": already exists; give --force to replace it\n");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(test::ReadWholeFile(output), "precious");

  const RunResult forced = RunProgram({"pack", "--force", input, output});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(test::ReadWholeFile(output), AsText(WriteContainer(EncodeDocument(Expected()), {})));
  // Replacing also passes through a temporary file's lifetime, so the directory is checked after
  // success as well as after refusal.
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
  // File only gives a path, while Write also creates the file; an empty source therefore stands
  // for an input that does not exist.
  const std::string input = c.source.empty() ? dir.File("in") : dir.Write("in", c.source);
  std::string output = dir.File("out.qorv");
  std::vector<std::string> args{"pack"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  // The parent folder is never made, so opening anything there fails. The directory check at the
  // end also shows that pack does not create the folder itself.
  if (c.namesOutput) output = dir.File("missing/out.qorv");
  args.insert(args.end(), {input, output});
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "qorv: " + (c.namesOutput ? output : input) + c.reason + "\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(Names(dir), c.source.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{"in"});
}

// Lines and columns count from 1, and a leading byte-order mark takes up no column. In
// {"sections": [} the bracket is character 14 and the stray brace 15, hence 1:15. After the mark
// and a line break, two spaces put the array at 2:3. In LookAlike the quote is column 5 and the
// sign column 6; code page 932 would give back a fullwidth tilde for that wave dash, so it is
// refused instead of being changed silently.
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

struct OutputKindCase {
  const char* name;
  // Makes what stands at path; false when this machine cannot.
  bool (*make)(const TempDir& dir, const std::string& path);
  // Any other value is a name inside the test directory, which lets a case spell the same path
  // differently, as "target/" does.
  std::string output;  // the OUTPUT operand, "TARGET" for the path made
  std::string reason;  // after "qorv: OUTPUT: "
};

bool MakeDirectory(const TempDir&, const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }
// The link leads to an existing regular file, which would be acceptable as OUTPUT by itself. A
// pack that followed the link would overwrite victim, and the test looks for that.
bool MakeLink(const TempDir& dir, const std::string& path) {
  return symlink(dir.Write("victim", "victim").c_str(), path.c_str()) == 0;
}
bool MakeFifo(const TempDir&, const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }
// A device with /dev/null's numbers, so that the real one is never at risk;
// only root may make it, and only root could replace /dev/null.
bool MakeNullDevice(const TempDir&, const std::string& path) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

class PackOutputKindTest : public ::testing::TestWithParam<OutputKindCase> {};

// OUTPUT is absent or a regular file; anything else is refused with what it
// is, --force or not, and left as it was.
TEST_P(PackOutputKindTest, RefusesAnythingButARegularFile) {
  const OutputKindCase& c = GetParam();
  const TempDir dir;
  const std::string target = dir.File("target");
  // Making a device needs privileges that an ordinary user lacks, so a failure here skips the case
  // and says why.
  if (!c.make(dir, target)) GTEST_SKIP() << "cannot make it here: " << std::strerror(errno);
  const std::string input = dir.Write("in.json", Json);
  const std::string output = c.output == "TARGET" ? target : dir.File(c.output);
  struct stat before {};
  // lstat describes the link itself; stat would follow it and describe the victim, and a replaced
  // link could go unnoticed.
  ASSERT_EQ(lstat(target.c_str(), &before), 0);
  // Taken once the input and the target exist, so that the later comparison catches a temporary
  // file as well as a target or victim that has gone.
  const std::vector<std::string> names = Names(dir);
  // Both runs meet the same target, so --force is tried on what the first refusal left behind.
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "--force" : "without --force");
    std::vector<std::string> args{"pack"};
    if (force) args.push_back("--force");
    args.insert(args.end(), {input, output});
    const RunResult result = RunProgram(args);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "qorv: " + output + ": " + c.reason + "\n");
    EXPECT_EQ(result.exitCode, 1);
  }
  struct stat after {};
  ASSERT_EQ(lstat(target.c_str(), &after), 0);
  // A new file renamed over the target would bring another inode, and another kind of file would
  // show in the mode.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(Names(dir), names);
  if (c.make == MakeLink) {
    EXPECT_EQ(test::ReadWholeFile(dir.File("victim")), "victim");
  }
}

// Shared by the link, the FIFO and the device. A directory has its own wording, since there the
// user most likely forgot the file name.
const std::string NotRegular = ", not a regular file; it is never written or replaced";

// The message must repeat OUTPUT exactly as given, with the trailing slash in DirectoryWithASlash.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PackOutputKindTest,
    ::testing::Values(
        OutputKindCase{"Directory", MakeDirectory, "TARGET",
                       "OUTPUT is a directory; name the file to write"},
        OutputKindCase{"DirectoryWithASlash", MakeDirectory, "target/",
                       "OUTPUT is a directory; name the file to write"},
        OutputKindCase{"SymbolicLink", MakeLink, "TARGET", "OUTPUT is a symbolic link" + NotRegular},
        OutputKindCase{"Fifo", MakeFifo, "TARGET", "OUTPUT is a FIFO" + NotRegular},
        OutputKindCase{"NullDevice", MakeNullDevice, "TARGET",
                       "OUTPUT is a character device" + NotRegular}),
    test::CaseName());

// --force replaces the bytes, not who may read them.
TEST(PackTest, AReplacedFileKeepsItsPermissions) {
  const TempDir dir;
  const std::string output = dir.Write("out.qorv", "private");
  // chmod is not subject to the umask, so the mode is exactly 0600 however the file was created.
  ASSERT_EQ(chmod(output.c_str(), 0600), 0);
  const RunResult result = RunProgram({"pack", "--force", dir.Write("in.json", Json), output});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  struct stat written {};
  ASSERT_EQ(stat(output.c_str(), &written), 0);
  // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular
  // file's 0100600 becomes 0600.
  EXPECT_EQ(written.st_mode & 07777, 0600u);
  EXPECT_EQ(test::ReadWholeFile(output), AsText(WriteContainer(EncodeDocument(Expected()), {})));
}

// The container goes out alone on standard output: a message or a line end added there would
// corrupt it, so the comparison is exact.
TEST(PackTest, WritesStandardOutputForADash) {
  const TempDir dir;
  const RunResult result = RunProgram({"pack", dir.Write("in.json", Json), "-"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, AsText(WriteContainer(EncodeDocument(Expected()), {})));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"in.json"});
}

// An endless INPUT is refused at the stated bound rather than filling memory.
TEST(PackTest, RefusesAnInputPastItsBound) {
  const TempDir dir;
  const std::string output = dir.File("out.qorv");
  // /dev/zero never ends and reports no useful size, so the bound has to be applied to the bytes
  // as they are read.
  const RunResult result = RunProgram({"pack", "/dev/zero", output});
  EXPECT_EQ(result.err, "qorv: /dev/zero: larger than 256 MiB, the most that pack reads\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(output));
}

// A JSON source whose container is about size bytes.
std::string LargeJson(std::size_t size) {
  // The first raw string ends with the quote that opens the value and the second begins with the
  // one that closes it. The letter v needs no JSON escape, so size letters in the text are size
  // letters in the value.
  return R"({"sections": [{"name": "s", "entries": [{"key": "k", "type": "text", "value": ")" +
         std::string(size, 'v') + R"("}]}]})";
}

// The file-size limit (ulimit -f) fails the write; the temporary file goes,
// and the message names the cause.
TEST(PackTest, AFileSizeLimitLeavesNoTemporaryFile) {
  const TempDir dir;
  // Without --compress the 8192 letters stay as they are, twice the limit of 4096 bytes. The limit
  // applies to the program that is run, not to the test, which writes this larger input itself.
  const std::string input = dir.Write("in.json", LargeJson(8192));
  const std::string output = dir.File("out.qorv");
  const RunResult result =
      test::RunProgramPiped({"pack", input, output}, "", {.inputDescriptor = 0, .fileSizeLimit = 4096});
  // "File too large" is the system's text for EFBIG. Going past the limit also raises SIGXFSZ,
  // which ends a process by default, so the message and exit code 1 can appear only where that
  // signal does not take its default course.
  EXPECT_EQ(result.err, "qorv: " + output + ": cannot write (File too large)\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"in.json"});
}

struct EndingSignal {
  const char* name;
  int signalNumber;
};

class PackSignalTest : public ::testing::TestWithParam<EndingSignal> {};

// A signal that arrives while the temporary file exists removes it, and the
// program still dies of the signal. The program is stopped as soon as the
// temporary file appears, so that the signal surely comes in time.
TEST_P(PackSignalTest, RemovesTheTemporaryFileAndDiesOfTheSignal) {
  const TempDir dir;
  // 16 << 20 is 16777216 letters, or 16 MiB: enough for the write to take a while, which gives the
  // test time to stop the program in the middle.
  const std::string input = dir.Write("in.json", LargeJson(16 << 20));
  const std::string output = dir.File("out.qorv");
  // The flag closes the descriptor when the child starts the program, so the watch belongs to the
  // test alone.
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Added after the input is written and before the fork: the input causes no event, and a file
  // that pack creates cannot be missed.
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
  const std::vector<std::string> args{test::ProgramPath, "pack", input, output};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until execv. Building both
  // before the fork leaves the child nothing to allocate.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    dup2(quiet, 2);
    // An ignored signal stays ignored across execv. If the test was started with SIGPIPE ignored,
    // the BrokenPipe case would otherwise have no effect.
    signal(SIGPIPE, SIG_DFL);
    const struct rlimit noCore = {0, 0};  // SIGQUIT would leave a core file
    setrlimit(RLIMIT_CORE, &noCore);
    execv(test::ProgramPath, argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output that the
    // child shares with the test process.
    _exit(127);
  }
  // Waits for the temporary file: ".out.qorv." and a suffix.
  std::string temporary;
  // The events are read in place through a cast pointer, so the buffer needs their alignment. 4096
  // bytes hold at least one event with the longest file name.
  alignas(struct inotify_event) char events[4096];
  while (temporary.empty()) {
    const ssize_t got = read(watch, events, sizeof events);
    // A signal caught by the test can interrupt the wait; that is no failure, and the read is
    // simply repeated.
    if (got < 0 && errno == EINTR) continue;
    ASSERT_GT(got, 0);
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
      // An event carries a name only when len is above 0. OUTPUT itself, out.qorv, has no leading
      // dot and so does not match the prefix below.
      const std::string name = event->len > 0 ? event->name : "";
      if (name.starts_with(".out.qorv.")) temporary = name;
      // One read can return several events of different lengths. len includes the padding after
      // the name, so header plus len leads exactly to the next event.
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  // SIGSTOP cannot be caught or ignored, so the program halts wherever it is.
  kill(child, SIGSTOP);
  int status = 0;
  // WUNTRACED makes waitpid return when the child stops; without it the call would wait for the
  // child to end. Only after this is it certain that the program no longer moves.
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  close(watch);
  // The program may have finished and renamed its file between the event and the stop. The signal
  // would then test nothing, so the case is skipped.
  if (!std::filesystem::exists(dir.File(temporary))) {
    // SIGKILL ends even a stopped process, so no SIGCONT is needed; the wait after it collects the
    // child.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    GTEST_SKIP() << "the write was over before the program stopped";
  }
  // Sent while the program is stopped, the signal stays pending and takes effect when SIGCONT lets
  // it run, before the write can get to its end.
  kill(child, GetParam().signalNumber);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Demands death by the signal itself. A program that cleaned up and then called exit, even with
  // a code such as 130, would not pass.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signalNumber) << status;
  // Neither the temporary file nor an unfinished out.qorv may be there.
  EXPECT_EQ(Names(dir), std::vector<std::string>{"in.json"});
}

// Each of these ends a process by default and can be caught, so a program can clean up first and
// then let the default action follow.
INSTANTIATE_TEST_SUITE_P(Signals, PackSignalTest,
                         ::testing::Values(EndingSignal{"Interrupt", SIGINT},
                                           EndingSignal{"Terminate", SIGTERM},
                                           EndingSignal{"HangUp", SIGHUP},
                                           EndingSignal{"Quit", SIGQUIT},
                                           EndingSignal{"BrokenPipe", SIGPIPE}),
                         test::CaseName());

}  // namespace
}  // namespace qorv::cli

namespace qorv::cli {
namespace {

// --- The settings that export records ---

ContainerOptions SealedCompressed() {
  ContainerOptions options;
  options.compress = true;
  options.marker = 0x21;
  options.scramble = true;
  options.pass = "secret";
  options.reserved[2] = 0x77;
  return options;
}

struct SettingsCase {
  const char* name;
  const char* format;
  std::vector<std::string> options;  // for pack, before INPUT
  bool withPass;
  int exitCode;
  // Only this many characters are compared, so an empty text checks nothing about standard error.
  std::string err;   // the start of standard error
  // Not looked at when exitCode is not 0, since there is then no container to compare.
  bool sameBytes;    // the packed container is the original byte for byte
};

class PackSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(PackSettingsTest, BuildsTheContainerAsItWasStored) {
  const SettingsCase& c = GetParam();
  const TempDir dir;
  const Document document = test::EveryKindDocument();
  const std::string original =
      dir.Write("original.qorv", WriteContainer(EncodeDocument(document), SealedCompressed()));
  const std::string pass = dir.Write("pass", "secret\n");
  // The original is sealed, so export needs the pass whether or not the case gives it to pack
  // later.
  const RunResult exported =
      RunProgram({"export", std::string("--format=") + c.format, "--pass-file", pass, original});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // No extension again: pack has to find both the form and the recorded settings in the text
  // itself.
  const std::string source = dir.Write("source", exported.out);
  const std::string packed = dir.File("packed.qorv");
  std::vector<std::string> args{"pack"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  if (c.withPass) args.insert(args.end(), {"--pass-file", pass});
  args.insert(args.end(), {source, packed});
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
  if (c.exitCode != 0) {
    EXPECT_FALSE(std::filesystem::exists(packed));
    return;
  }
  // Compares two truth values, so a case with sameBytes false also fails when the files are equal;
  // that is how a dropped seal or an overriding option is seen to take effect.
  EXPECT_EQ(test::ReadWholeFile(packed) == test::ReadWholeFile(original), c.sameBytes);
  // Whatever the settings, the content is the original's.
  if (c.withPass) {
    // diff is given one pass for both containers, which fits only when both are sealed with it.
    // For a container written without the seal, the outputs of two separate show runs are compared
    // instead.
    EXPECT_EQ(RunProgram({"diff", "--pass-file", pass, original, packed}).exitCode, 0);
  } else {
    const RunResult show = RunProgram({"show", packed});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_EQ(show.out, RunProgram({"show", "--pass-file", pass, original}).out);
  }
}

// The first two cases give no option but the pass, so compression, marker, scrambling and the
// reserved bytes can come only from the exported text. A missing pass ends with 1, because it is
// found out from the content of INPUT; the contradictory options end with 2, as a wrong command
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackSettingsTest,
    ::testing::Values(
        SettingsCase{"JsonWithThePass", "json", {}, true, 0, "", true},
        SettingsCase{"IniWithThePass", "ini", {}, true, 0, "", true},
        SettingsCase{"SealedWithoutAPass", "json", {}, false, 1, "qorv: ", false},
        SettingsCase{"SealDropped", "ini", {"--no-seal"}, false, 0, "", false},
        SettingsCase{"OptionsOverride", "json", {"--no-compress", "--no-scramble"}, true, 0, "",
                     false},
        SettingsCase{"SealDroppedAndPassGiven", "json", {"--no-seal"}, true, 2,
                     "qorv pack: '--pass-file' and '--no-seal' exclude each other", false}),
    test::CaseName());

TEST(PackSettingsTest, SaysHowToGiveThePassOfASealedContainer) {
  const TempDir dir;
  // The settings are complete and well formed, with 32 hex digits for the reserved bytes, so the
  // only thing wanting is the pass.
  const std::string source = dir.Write(
      "sealed.ini",
      "; qorv settings: compressed=no scrambled=no sealed=yes reserved=" + std::string(32, '0') +
          "\n[s]\nk = 1\n");
  const RunResult result = RunProgram({"pack", source, dir.File("out.qorv")});
  EXPECT_EQ(result.err, "qorv: " + source +
                            ": its settings say that a pass sealed the container: give the pass "
                            "with --pass-file FILE (or on a terminal), or --no-seal to write it "
                            "without one; nothing was written\n");
  EXPECT_EQ(result.exitCode, 1);
}

struct BadSettingsCase {
  const char* name;
  std::string text;
  // Begins with the line and column, and must match up to the end of the message.
  std::string err;  // after "qorv: PATH:"
};

class PackBadSettingsTest : public ::testing::TestWithParam<BadSettingsCase> {};

TEST_P(PackBadSettingsTest, NamesTheLineAndColumn) {
  const TempDir dir;
  const std::string source = dir.Write("source", GetParam().text);
  const RunResult result = RunProgram({"pack", source, dir.File("out.qorv")});
  EXPECT_EQ(result.err, "qorv: " + source + ":" + GetParam().err + "\n");
  EXPECT_EQ(result.exitCode, 1);
}

// A reserved value of the right length, so that the marker is the only thing wrong in the case
// that uses it.
const std::string Zeros(32, '0');

// "; qorv settings: " is 17 characters long, so the first setting starts at column 18;
// "compressed=no " adds 14, which puts marker= at 32. The INI cases point at the start of the
// whole word, the JSON cases at the value: the short "00" starts at 85 and 256 at 45.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackBadSettingsTest,
    ::testing::Values(
        BadSettingsCase{"IniFlagNotYesOrNo",
                        "; qorv settings: compressed=maybe\n[s]\nk = 1\n",
                        "1:18: compressed= is yes or no"},
        BadSettingsCase{"IniUnknownWord", "; qorv settings: zip=yes\n[s]\nk = 1\n",
                        "1:18: 'zip=yes' is no setting (compressed, marker, scrambled, sealed, "
                        "reserved)"},
        BadSettingsCase{"IniMarkerWithoutCompression",
                        "; qorv settings: compressed=no marker=0x01\n[s]\nk = 1\n",
                        "1:32: marker= goes with compressed=yes"},
        BadSettingsCase{"JsonReservedTooShort",
                        "{\"settings\": {\"compressed\": false, \"scrambled\": false, \"sealed\": "
                        "false, \"reserved\": \"00\"}, \"sections\": []}",
                        "1:85: \"reserved\" is 32 hex digits"},
        BadSettingsCase{"JsonMarkerOutOfRange",
                        "{\"settings\": {\"compressed\": true, \"marker\": 256, \"scrambled\": "
                        "false, \"sealed\": false, \"reserved\": \"" + Zeros + "\"}, \"sections\": []}",
                        "1:45: a marker is 0 to 255"}),
    test::CaseName());

}  // namespace
}  // namespace qorv::cli

namespace qorv::cli {
namespace {

// JSON export, then a tool that reads every number as a double (Python's
// json with parse_int=float, as jq 1.6 and JavaScript read them), then pack
// and merge: every integer comes back exact.
TEST(PackTest, AnExportEditedByADoubleReadingToolPacksBackExactly) {
  const TempDir dir;
  Document document;
  // A double holds every integer only up to 2^53: 2^53 + 1 would become 2^53, and INT64_MAX would
  // become 2^63, which does not fit. Such values survive only if export writes them in a form that
  // the tool does not read as a number. 4294975376 is 2^32 + 8080, so a cut to 32 bits would turn
  // it into 8080, the value listed next.
  for (const std::int64_t value :
       {INT64_MIN, INT64_MAX, std::int64_t{-(1LL << 53)}, std::int64_t{(1LL << 53) - 1},
        std::int64_t{(1LL << 53) + 1}, std::int64_t{4294975376}, std::int64_t{8080},
        std::int64_t{-1}, std::int64_t{0}}) {
    PutInt(document, "ints", "k" + std::to_string(value), value);
  }
  // A real among the integers must stay a real, although after the edit some integers are written
  // with a fraction as well.
  PutReal(document, "reals", "r", 0.1);
  const std::string container = dir.Write("doc.qorv", WriteContainer(EncodeDocument(document), {}));
  const RunResult exported = RunProgram({"export", container});
  ASSERT_EQ(exported.exitCode, 0);
  const std::string json = dir.Write("export.json", exported.out);
  const std::string edited = dir.File("edited.json");
  const std::string script =
      "import json, sys\n"
      "d = json.load(open(sys.argv[1]), parse_int=float)\n"
      "json.dump(d, open(sys.argv[2], 'w'))\n";
  // The shell gets the script in double quotes and the paths in single ones, so the script must
  // hold no double quote, dollar sign or backquote.
  const std::string command =
      "python3 -c \"" + script + "\" '" + json + "' '" + edited + "'";
  // 0 means that the shell found python3 and the script ended without an error; the test needs
  // python3 on the machine.
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Without this the test could pass even if no number had been turned into a double. The real 0.1
  // does not contain ".0", so the match comes from an integer.
  ASSERT_NE(test::ReadWholeFile(edited).find(".0"), std::string::npos);  // doubles, indeed
  const std::string packed = dir.File("packed.qorv");
  const RunResult pack = RunProgram({"pack", edited, packed});
  ASSERT_EQ(pack.err, "");
  // Exporting again compares names, types, values and settings in one step, as text.
  EXPECT_EQ(RunProgram({"export", packed}).out, exported.out);
  // merge reads the same forms.
  const std::string merged = dir.Write("merged.qorv", WriteContainer(EncodeDocument(Document{}), {}));
  const RunResult merge = RunProgram({"merge", merged, edited});
  ASSERT_EQ(merge.err, "");
  EXPECT_EQ(RunProgram({"export", merged}).out, exported.out);
}

}  // namespace
}  // namespace qorv::cli
