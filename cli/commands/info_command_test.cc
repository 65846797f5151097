// Golden runs of `qorv info`. The check values were worked out by hand from
// the bytes of each fixture, apart from the library.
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

// Three names, one of them unused, and one key given twice: two sections and
// two entries in the Document.
ByteBuffer Body() {
  BodyBuilder body;
  const std::uint32_t s = body.AddSection("s");
  body.AddSection("unused");
  const std::uint32_t t = body.AddSection("t");
  body.AddInt(s, "k", 1);
  body.AddInt(s, "k", 2);
  body.AddText(t, "x", "y");
  return body.Build();
}

ByteBuffer Plain() {
  ContainerOptions options;
  options.reserved[0] = 0xAB;
  options.reserved[15] = 0x01;
  return WriteContainer(Body(), options);
}

// A stream of literals after the marker, which the body never holds;
// scrambled under a flag byte of 0x80; sealed with the pass "secret".
ByteBuffer Sealed() {
  ByteBuffer stream{0xFE};
  const ByteBuffer body = Body();
  stream.insert(stream.end(), body.begin(), body.end());
  Scramble(stream);
  ContainerOptions options;
  options.compress = true;
  options.scramble = true;
  options.scrambledFlagValue = 0x80;
  options.pass = "secret";
  return SealPayload(stream, options);
}

ByteBuffer WrongMagic() {
  ByteBuffer file = Plain();
  file[3] = 'v';
  return file;
}

const std::string PlainHeader =
    "file size:              95 bytes\n"
    "payload size:           65 bytes\n"
    "magic:                  QORV\n"
    "compressed flag:        0x00\n"
    "scrambled flag:         0x00\n"
    "reserved:               ab000000000000000000000000000001\n"
    "stored check value:     0x3085872787fc622c\n"
    "computed check value:   0x3085872787fc622c (without a pass)\n"
    "matches without a pass: yes\n";

const std::string SealedHeader =
    "file size:              96 bytes\n"
    "payload size:           66 bytes\n"
    "magic:                  QORV\n"
    "compressed flag:        0x01 (set)\n"
    "scrambled flag:         0x80 (set)\n"
    "reserved:               00000000000000000000000000000000\n"
    "stored check value:     0x6b1a750cce7de4ed\n"
    "computed check value:   0x13d90169bc1e819e (without a pass)\n"
    "matches without a pass: no\n";

struct InfoCase {
  const char* name;
  ByteBuffer (*file)();
  std::string pass;  // given in a pass file when not empty
  std::string out;
  std::string reason;  // on standard error after "qorv: PATH: "; empty when read
};

class InfoGoldenTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoGoldenTest, PrintsTheHeaderAndWhatCanBeRead) {
  const InfoCase& c = GetParam();
  const TempDir dir;
  const std::string container = dir.Write("doc.qorv", c.file());
  std::vector<std::string> args{"info", container};
  if (!c.pass.empty()) args.insert(args.end(), {"--pass-file", dir.Write("pass", c.pass)});
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.reason.empty() ? "" : "qorv: " + container + ": " + c.reason + "\n");
  EXPECT_EQ(result.exitCode, c.reason.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, InfoGoldenTest,
    ::testing::Values(
        InfoCase{"Plain", Plain, "",
                 PlainHeader +
                     "body size:              65 bytes\n"
                     "sections:               2\n"
                     "entries:                2\n",
                 ""},
        InfoCase{"SealedWithThePass", Sealed, "secret\n",
                 SealedHeader +
                     "computed with the pass: 0x6b1a750cce7de4ed\n"
                     "matches with the pass:  yes\n"
                     "marker:                 0xfe\n"
                     "body size:              65 bytes\n"
                     "sections:               2\n"
                     "entries:                2\n",
                 ""},
        InfoCase{"SealedWithAWrongPass", Sealed, "wrong\n",
                 SealedHeader +
                     "computed with the pass: 0x6b1a5b0ed271f3e9\n"
                     "matches with the pass:  no\n",
                 "check value mismatch (wrong pass or damaged)"},
        InfoCase{"SealedWithoutAPass", Sealed, "", SealedHeader,
                 "check value mismatch (wrong pass or damaged); the file is damaged, or it "
                 "needs a pass: give the pass with --pass-file FILE, or run on a terminal"},
        // A pass that the container does not need: it is read without one. The
        // value with the pass is the plain one XOR the key that Sealed shows.
        InfoCase{"PlainWithAPass", Plain, "secret\n",
                 PlainHeader +
                     "computed with the pass: 0x4846f342f59f075f\n"
                     "matches with the pass:  no\n"
                     "body size:              65 bytes\n"
                     "sections:               2\n"
                     "entries:                2\n",
                 ""},
        InfoCase{"WrongMagic", WrongMagic, "",
                 "file size:              95 bytes\n"
                 "payload size:           65 bytes\n"
                 "magic:                  QORv\n"
                 "compressed flag:        0x00\n"
                 "scrambled flag:         0x00\n"
                 "reserved:               ab000000000000000000000000000001\n"
                 "stored check value:     0x3085872787fc622c\n"
                 "computed check value:   0x3085872787fc622c (without a pass)\n"
                 "matches without a pass: yes\n",
                 "not a container (wrong magic)"},
        InfoCase{"ShorterThanAHeader", [] { return ByteBuffer(10, 'Q'); }, "",
                 "file size:              10 bytes\n", "too short"},
        InfoCase{"OneByte", [] { return ByteBuffer(1, 'Q'); }, "", "file size:              1 byte\n",
                 "too short"}),
    test::CaseName());

TEST(InfoTest, AMissingFilePrintsNothing) {
  const TempDir dir;
  const std::string missing = dir.File("missing.qorv");
  const RunResult result = RunProgram({"info", missing});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "qorv: " + missing + ": cannot open (No such file or directory)\n");
  EXPECT_EQ(result.exitCode, 1);
}

}  // namespace
}  // namespace qorv::cli
