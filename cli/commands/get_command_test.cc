// Golden runs of `qorv get`: each value whole and exact, names given as
// bytes or as shown, and the exit statuses of what is not there.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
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

// Runs `get` on one fixture and compares output, error text and exit status exactly. Values builds
// the body from numbers at the edges of their types, a text with control bytes, and section names
// that are hard to type or that look alike. Two suites share the fixture and GetGoldenTest: the
// first covers how values print, the second how names are matched and what a miss reports. Each
// case gets its own temporary directory, so the container's path is put into the expected error at
// run time.
BodyBuilder Values() {
  BodyBuilder body;
  const std::uint32_t s = body.AddSection("s");
  body.AddInt(s, "int_min", std::numeric_limits<std::int64_t>::min());
  // This is 4294967297; a reader that kept only the low 32 bits would print 1.
  body.AddInt(s, "int_high_word", 0x0000000100000001);
  body.AddReal(s, "real_tenth", 0.1);
  body.AddReal(s, "real_negative_zero", -0.0);
  // The cast sets the exact bits, which differ from those of the usual quiet NaN, so the value has
  // to print as "nan:" and its 16 hex digits.
  body.AddReal(s, "real_nan", std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}));
  // The length is given because of the zero byte: as a plain C string the text would end after
  // "a".
  body.AddText(s, "text", std::string_view("a\0\x93\xFA\n", 5));
  body.AddText(body.AddSection("\x93\xFA\x96\x7B"), "\x8C\xAE", "key");
  body.AddText(body.AddSection("\x80"), "k", "escaped");
  // Two names that show alike: the NEC and the IBM copy of NOT SIGN.
  body.AddText(body.AddSection("\x81\xCA"), "k", "nec");
  body.AddText(body.AddSection("\xEE\xF9"), "k", "ibm");
  body.AddText(body.AddSection(std::string_view("z\0y", 3)), "k", "zero");
  // Four characters, a backslash and then x41, not the letter A; no section is named A, so a
  // lookup that decoded the escape would find nothing.
  body.AddText(body.AddSection("\\x41"), "k", "literal");
  return body;
}

// Expected after the message of a malformed name; it has to change along with the options and
// operands of the command.
constexpr const char* GetUsageLine =
    "usage: qorv get [--type] [--raw] [--hex] [--no-newline] [--pass-file FILE]\n"
    "                [--] CONTAINER SECTION KEY\n";

struct GetCase {
  const char* name;
  std::vector<std::string> args;  // after the container
  std::string out;
  std::string err;  // "PATH" stands for the container's path
  int exitCode;
};

class GetGoldenTest : public ::testing::TestWithParam<GetCase> {};

TEST_P(GetGoldenTest, PrintsTheValueOrSaysWhyNot) {
  const GetCase& c = GetParam();
  const TempDir dir;
  const std::string container = WriteContainerFile(dir, "doc.qorv", Values());
  std::vector<std::string> args{"get", container};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // Cases such as AsBytes pass bytes that are not UTF-8; where these cannot be handed to the
  // program the case is skipped, not failed.
  if (!test::ArgumentsReachTheProgram(args)) GTEST_SKIP() << "arguments that are not UTF-8";
  const RunResult result = RunProgram(args);
  std::string err = c.err;
  // Only the first "PATH" is replaced, so an expected error can name the container once.
  if (const std::size_t at = err.find("PATH"); at != std::string::npos) err.replace(at, 4, container);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, err);
  EXPECT_EQ(result.exitCode, c.exitCode);
}

// The stored text has five bytes: "a", zero, 0x93 0xFA and a newline. Converted, it shows as
// a\x00日 and its own newline, then the one that the command adds. With --raw the same text gives
// six bytes, and five with --no-newline.
INSTANTIATE_TEST_SUITE_P(
    Values, GetGoldenTest,
    ::testing::Values(
        GetCase{"IntAllBits", {"s", "int_min"}, "-9223372036854775808\n", "", 0},
        GetCase{"IntHighWordKept", {"s", "int_high_word"}, "4294967297\n", "", 0},
        GetCase{"RealShortest", {"s", "real_tenth"}, "0.1\n", "", 0},
        GetCase{"RealNegativeZero", {"s", "real_negative_zero"}, "-0\n", "", 0},
        GetCase{"RealNanBits", {"s", "real_nan"}, "nan:7ff0000000000001\n", "", 0},
        // Its lines as they are; other control bytes escaped.
        GetCase{"TextConvertedWhole", {"s", "text"}, "a\\x00日\n\n", "", 0},
        GetCase{"TextRawBytes", {"--raw", "s", "text"}, std::string("a\0\x93\xFA\n\n", 6), "", 0},
        GetCase{"NoNewline", {"--no-newline", "--raw", "s", "text"},
                std::string("a\0\x93\xFA\n", 5), "", 0},
        GetCase{"RawLeavesNumbersAlone", {"--raw", "s", "int_min"}, "-9223372036854775808\n", "",
                0},
        GetCase{"Type", {"s", "real_nan", "--type"}, "real\n", "", 0},
        GetCase{"TypeOfText", {"--type", "s", "text"}, "text\n", "", 0}),
    test::CaseName());

// The stored name \x41 is found both as typed and with its backslash doubled. With --hex, digits
// of either case work, and an empty operand is a valid name of no bytes, so it ends in status 3 as
// a missing section, while the lone digit "8" is a usage error with status 2. The cases with S and
// INT_MIN show that letter case counts.
INSTANTIATE_TEST_SUITE_P(
    Names, GetGoldenTest,
    ::testing::Values(
        GetCase{"AsShown", {"日本", "鍵"}, "key\n", "", 0},
        GetCase{"AsBytes", {"\x93\xFA\x96\x7B", "\x8C\xAE"}, "key\n", "", 0},
        GetCase{"EscapeAsShown", {"\\x80", "k"}, "escaped\n", "", 0},
        GetCase{"ExactBytesWin", {"\xEE\xF9", "k"}, "ibm\n", "", 0},
        // Of the two copies of NOT SIGN, only the NEC one shows as the sign.
        GetCase{"ShownCopyIsTheOneThatConvertsBack", {"￢", "k"}, "nec\n", "", 0},
        GetCase{"OtherCopyAsShown", {"\\xee\\xf9", "k"}, "ibm\n", "", 0},
        GetCase{"ZeroByteInNameAsShown", {"z\\x00y", "k"}, "zero\n", "", 0},
        GetCase{"LiteralEscapeAsBytes", {"\\x41", "k"}, "literal\n", "", 0},
        GetCase{"LiteralEscapeAsShown", {"\\\\x41", "k"}, "literal\n", "", 0},
        GetCase{"HexNames", {"--hex", "93FA967b", "8cae"}, "key\n", "", 0},
        GetCase{"HexEmptyName", {"--hex", "", "6b"}, "", "qorv: PATH: no section ''\n", 3},
        GetCase{"HexMalformed", {"--hex", "8", "6b"}, "",
                std::string("qorv get: SECTION '8' is not hex digits in pairs (--hex)\n") +
                    GetUsageLine,
                2},
        GetCase{"NoSuchSection", {"S", "int_min"}, "", "qorv: PATH: no section 'S'\n", 3},
        GetCase{"NoSuchKey", {"s", "INT_MIN"}, "", "qorv: PATH: no key 'INT_MIN' in section 's'\n",
                3},
        GetCase{"NoSuchKeyInEscapedSection", {"\\x80", "x"}, "",
                "qorv: PATH: no key 'x' in section '\\x80'\n", 3}),
    test::CaseName());

}  // namespace
}  // namespace qorv::cli
