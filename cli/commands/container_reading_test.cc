// How every reading command gets at its container: from a file, or as a
// stream from standard input, a pipe or a device; and the line that tells why
// a check value did not match.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::PipedRun;
using test::RunProgram;
using test::RunProgramPiped;
using test::RunResult;
using test::TempDir;

// Each reading command, with what follows the container on its line.
const std::vector<std::vector<std::string>> ReadingCommands = {
    {"show"}, {"list"}, {"get", "", "s", "k"}, {"find", "", "k"}, {"export"}, {"info"}};

std::vector<std::string> Args(std::vector<std::string> command, const std::string& container,
                              const std::vector<std::string>& options = {}) {
  if (command.size() == 1) command.emplace_back();
  command[1] = container;
  command.insert(command.begin() + 1, options.begin(), options.end());
  return command;
}

// Standard input ("-") and a process substitution ("/dev/fd/3") give what the
// file gives, pass and all: neither can be seeked in.
TEST(StreamReadingTest, EveryReadingCommandReadsAStreamAsItReadsTheFile) {
  const TempDir dir;
  const std::string container = test::WriteOneEntryContainer(dir, true);
  const std::string pass = dir.Write("pass", "secret\n");
  const std::string bytes = test::ReadWholeFile(container);
  for (const std::vector<std::string>& command : ReadingCommands) {
    SCOPED_TRACE(command.front());
    const RunResult fromFile = RunProgram(Args(command, container, {"--pass-file", pass}));
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    const RunResult fromInput = RunProgramPiped(Args(command, "-", {"--pass-file", pass}), bytes);
    EXPECT_EQ(fromInput.err, "");
    EXPECT_EQ(fromInput.out, fromFile.out);
    EXPECT_EQ(fromInput.exitCode, 0);
    const RunResult fromDescriptor = RunProgramPiped(
        Args(command, "/dev/fd/3", {"--pass-file", pass}), bytes, PipedRun{.inputDescriptor = 3, .fileSizeLimit = {}});
    EXPECT_EQ(fromDescriptor.err, "");
    EXPECT_EQ(fromDescriptor.out, fromFile.out);
    EXPECT_EQ(fromDescriptor.exitCode, 0);
  }
}

struct StreamRefusalCase {
  const char* name;
  std::string container;  // "-" for what input gives
  std::string input;
  std::string message;    // after "qorv: "
};

class StreamRefusalTest : public ::testing::TestWithParam<StreamRefusalCase> {};

// An endless stream that is no container is refused by its first four bytes;
// a short one as too short.
TEST_P(StreamRefusalTest, NamesTheRealCause) {
  const StreamRefusalCase& c = GetParam();
  for (const char* command : {"show", "export"}) {
    SCOPED_TRACE(command);
    const RunResult result = RunProgramPiped({command, c.container}, c.input);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "qorv: " + c.message + "\n");
    EXPECT_EQ(result.exitCode, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamRefusalTest,
    ::testing::Values(
        StreamRefusalCase{"Zeros", "/dev/zero", "", "/dev/zero: not a container (wrong magic)"},
        StreamRefusalCase{"TextOnStandardInput", "-", std::string(1 << 20, 'x'),
                          "standard input: not a container (wrong magic)"},
        StreamRefusalCase{"Empty", "-", "", "standard input: too short"},
        StreamRefusalCase{"MagicAlone", "-", "QORV", "standard input: too short"}),
    test::CaseName());

TEST(StreamReadingTest, StandardInputCannotGiveBothTheContainerAndThePass) {
  const TempDir dir;
  const std::string bytes = test::ReadWholeFile(test::WriteOneEntryContainer(dir, true));
  for (const std::vector<std::string>& command : ReadingCommands) {
    SCOPED_TRACE(command.front());
    const RunResult result = RunProgramPiped(Args(command, "-", {"--pass-file", "-"}), bytes);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("standard input cannot give both"), std::string::npos) << result.err;
    EXPECT_EQ(result.exitCode, 2);
  }
}

struct MismatchCase {
  const char* name;
  bool sealed;      // the container has the pass "secret" (and is scrambled)
  std::string pass; // given with --pass-file when not empty
  bool piped;       // the container comes on standard input
  std::string reason;
};

class MismatchMessageTest : public ::testing::TestWithParam<MismatchCase> {};

// A mismatch says what to do about it where that is known.
TEST_P(MismatchMessageTest, TellsWhatTheMismatchMeans) {
  const MismatchCase& c = GetParam();
  const TempDir dir;
  const std::string container = test::WriteOneEntryContainer(dir, c.sealed);
  std::vector<std::string> options;
  if (!c.pass.empty()) options = {"--pass-file", dir.Write("pass", c.pass)};
  for (const std::vector<std::string>& command : ReadingCommands) {
    SCOPED_TRACE(command.front());
    // info tells both check values, and reads a container with the key that
    // matches: one without a pass opens there (InfoGoldenTest.PlainWithAPass).
    if (command.front() == "info" && !c.sealed && !c.pass.empty()) continue;
    const RunResult result =
        c.piped ? RunProgramPiped(Args(command, "-", options), test::ReadWholeFile(container))
                : RunProgram(Args(command, container, options));
    EXPECT_EQ(result.err,
              "qorv: " + (c.piped ? std::string("standard input") : container) + ": " + c.reason +
                  "\n");
    EXPECT_EQ(result.exitCode, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MismatchMessageTest,
    ::testing::Values(
        MismatchCase{"NoPassButOneGiven", false, "secret\n", false,
                     "check value mismatch (wrong pass or damaged); it has no pass: leave out "
                     "--pass-file"},
        MismatchCase{"NoPassButOneGivenOnAStream", false, "secret\n", true,
                     "check value mismatch (wrong pass or damaged); it has no pass: leave out "
                     "--pass-file"},
        MismatchCase{"PassNeededWithoutATerminal", true, "", false,
                     "check value mismatch (wrong pass or damaged); the file is damaged, or it "
                     "needs a pass: give the pass with --pass-file FILE, or run on a terminal"},
        MismatchCase{"PassNeededOnStandardInput", true, "", true,
                     "check value mismatch (wrong pass or damaged); the file is damaged, or it "
                     "needs a pass: give the pass with --pass-file FILE"},
        MismatchCase{"WrongPass", true, "guess\n", false,
                     "check value mismatch (wrong pass or damaged)"},
        MismatchCase{"WrongPassOnAStream", true, "guess\n", true,
                     "check value mismatch (wrong pass or damaged)"},
        MismatchCase{"WrongUtf8PassFile", true, "パ\n", false,
                     "check value mismatch (wrong pass or damaged); tried as given and as code "
                     "page 932"}),
    test::CaseName());

class PassFileEncodingTest : public ::testing::TestWithParam<test::TypedPassCase> {};

// A pass file holds the pass in code page 932 (as the viewer takes it) or in
// UTF-8 (as an editor writes it): both open the container, as a file and as
// a stream, and a command that writes it back keeps the pass that opened it.
TEST_P(PassFileEncodingTest, BothEncodingsOpen) {
  const test::TypedPassCase& c = GetParam();
  const TempDir dir;
  const std::string container = test::WriteSealedContainer(dir, "doc.qorv", c.sealedWith);
  const std::string bytes = test::ReadWholeFile(container);
  for (const auto& [encoding, pass] : {std::pair{"code page 932", c.sealedWith},
                                       std::pair{"UTF-8", c.typed}}) {
    SCOPED_TRACE(encoding);
    const std::string passFile = dir.Write("pass", pass + "\n");
    const RunResult fromFile = RunProgram({"show", "--pass-file", passFile, container});
    EXPECT_EQ(fromFile.err, "");
    EXPECT_EQ(fromFile.out, "[s]\nk=1\n");
    const RunResult fromInput = RunProgramPiped({"list", "--pass-file", passFile, "-"}, bytes);
    EXPECT_EQ(fromInput.err, "");
    EXPECT_EQ(fromInput.out, "s\n");
    const RunResult edited =
        RunProgram({"set", "--pass-file", passFile, "-o", dir.File("edited.qorv"), "--force",
                    container, "s", "k", "2"});
    ASSERT_EQ(edited.err, "");
    // Written back with the bytes it was sealed with: the viewer's pass.
    const RunResult reopened = RunProgram(
        {"get", "--pass-file", dir.Write("sealed-pass", c.sealedWith), dir.File("edited.qorv"),
         "s", "k"});
    EXPECT_EQ(reopened.err, "");
    EXPECT_EQ(reopened.out, "2\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PassFileEncodingTest, ::testing::ValuesIn(test::TypedPassCases()),
                         test::CaseName());

}  // namespace
}  // namespace qorv::cli
