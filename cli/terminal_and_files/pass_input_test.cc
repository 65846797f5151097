/*
 * Checks ReadPassFile and HasScrambledFlag against real files in a temporary directory. Two tables
 * drive the ordinary cases: one pairs file contents with the pass expected from them, the other
 * pairs container bytes with the expected flag. The container bytes come from Sealed, and
 * WithMagic and Cut then spoil one property at a time. Separate tests cover passes over the bound
 * and paths that cannot be read.
 */
#include "pass_input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::TempDir;

struct PassFileCase {
  const char* name;
  std::string contents;
  std::string pass;
};

class PassFileTest : public ::testing::TestWithParam<PassFileCase> {};

TEST_P(PassFileTest, DropsOneTrailingNewline) {
  const TempDir dir;
  const PassInput input = ReadPassFile(dir.Write("pass", GetParam().contents));
  EXPECT_EQ(input.error, 0);
  EXPECT_EQ(input.pass, GetParam().pass);
}

// The zero-byte case gives its lengths, 8 and 7, because a std::string made from the bare literal
// would end at the zero. The longest case is exactly PassLengthLimit + 2 bytes, the most that
// ReadPassFile accepts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassFileTest,
    ::testing::Values(PassFileCase{"NoNewline", "secret", "secret"},
                      PassFileCase{"Newline", "secret\n", "secret"},
                      PassFileCase{"CarriageReturnNewline", "secret\r\n", "secret"},
                      PassFileCase{"OnlyOneOfTwoNewlines", "secret\n\n", "secret\n"},
                      PassFileCase{"LoneCarriageReturnKept", "secret\r", "secret\r"},
                      PassFileCase{"SpacesKept", " secret \n", " secret "},
                      PassFileCase{"OnlyNewline", "\n", ""},
                      PassFileCase{"Empty", "", ""},
                      PassFileCase{"ZeroByteKept", std::string("sec\0ret\n", 8),
                                   std::string("sec\0ret", 7)},
                      PassFileCase{"LongestWithItsNewline", std::string(4096, 'p') + "\r\n",
                                   std::string(4096, 'p')}),
    test::CaseName());

// Only the first 8 bytes of a pass count; a longer file is not a pass file,
// and an endless one must not fill memory.
TEST(PassFileErrorTest, RefusesAPassLongerThanTheBound) {
  const TempDir dir;
  // Three ways past the bound: one byte too many, 4097 bytes left after one of two newlines is
  // dropped, and a stream that has no end.
  for (const std::string& path :
       {dir.Write("long", std::string(4097, 'p')), dir.Write("twoNewlines", std::string(4096, 'p') + "\n\n"),
        std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const PassInput input = ReadPassFile(path);
    EXPECT_EQ(input.error, 0);
    EXPECT_TRUE(input.tooLong);
    EXPECT_EQ(input.pass, "");
  }
}

TEST(PassFileErrorTest, ReportsWhyTheFileCannotBeRead) {
  const TempDir dir;
  EXPECT_EQ(ReadPassFile(dir.File("missing")).error, ENOENT);
  // The empty name stands for the temporary directory itself, hence EISDIR.
  EXPECT_EQ(ReadPassFile(dir.File("")).error, EISDIR);
}

struct FlagCase {
  const char* name;
  ByteBuffer file;
  bool scrambled;
};

// Builds a container with the single entry k=1 in section s. flagValue is handed over even when
// scramble is false; the Plain case expects the flag to read as clear all the same.
ByteBuffer Sealed(bool scramble, std::uint8_t flagValue = 1) {
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  ContainerOptions options;
  options.scramble = scramble;
  options.scrambledFlagValue = flagValue;
  return WriteContainer(body.Build(), options);
}

// Changes only the fourth byte, so the file must hold at least four. The scrambled flag stays set,
// which leaves the magic check as the only reason for a false answer.
ByteBuffer WithMagic(ByteBuffer file, char last) {
  file[3] = static_cast<std::uint8_t>(last);
  return file;
}

// At 31 bytes the file is shorter than MinimumContainerSize, so HasScrambledFlag gives up at its
// short read, before it parses a header.
ByteBuffer Cut(ByteBuffer file, std::size_t size) {
  file.resize(size);
  return file;
}

class ScrambledFlagTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ScrambledFlagTest, AsksOnlyForScrambledContainers) {
  const TempDir dir;
  EXPECT_EQ(HasScrambledFlag(dir.Write("file", GetParam().file).c_str()), GetParam().scrambled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScrambledFlagTest,
    ::testing::Values(FlagCase{"Scrambled", Sealed(true), true},
                      FlagCase{"AnyNonZeroFlag", Sealed(true, 0x80), true},
                      FlagCase{"Plain", Sealed(false), false},
                      FlagCase{"WrongMagic", WithMagic(Sealed(true), 'v'), false},
                      FlagCase{"TooShort", Cut(Sealed(true), 31), false},
                      FlagCase{"Empty", ByteBuffer{}, false}),
    test::CaseName());

TEST(ScrambledFlagMissingFileTest, CountsAsNotScrambled) {
  const TempDir dir;
  EXPECT_FALSE(HasScrambledFlag(dir.File("missing").c_str()));
}

}  // namespace
}  // namespace qorv::cli
