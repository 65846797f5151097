/*
 * Runs ToTerminalText over a table of code page 932 inputs and compares each result with the exact
 * UTF-8 text expected. The rows range from plain ASCII through double-byte and half-width
 * characters to bytes that must come out as \xNN escapes.
 */
#include "terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace qorv::cli {
namespace {

struct Conversion {
  const char* name;
  std::string cp932;
  std::string shown;
};

class TerminalTextTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(TerminalTextTest, ConvertsToUtf8WithEscapes) {
  EXPECT_EQ(ToTerminalText(GetParam().cp932), GetParam().shown);
}

// In 93 0A the second byte is below 0x40 and cannot be a trail byte, so each is escaped on its
// own; 85 40 has the shape of a pair but no mapping, so both bytes are escaped and no "@" appears.
// ControlBytes passes its length, 11, because its first byte is zero and would end the literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalTextTest,
    ::testing::Values(
        Conversion{"Empty", "", ""},
        Conversion{"PrintableAsciiUnchanged", "Key_1 = {~}", "Key_1 = {~}"},
        Conversion{"BackslashStays", "C:\\dir\\x41", "C:\\dir\\x41"},
        Conversion{"DoubleByteKanji", "\x93\xFA\x96\x7B", "日本"},
        Conversion{"KanjiAmongAscii", "a\x93\xFA" "b", "a日b"},
        Conversion{"TrailByteInAsciiRange", "\x81\x40\x83\x5C", "\u3000ソ"},
        Conversion{"HalfWidthKatakana", "\xB1\xDF", "ｱﾟ"},
        Conversion{"LeadByteAtEnd", "ab\x93", "ab\\x93"},
        Conversion{"LeadByteBeforeControl", "\x93\x0A\x93\x7F", "\\x93\\x0a\\x93\\x7f"},
        Conversion{"LeadByteBeforeSpace", "\x93 \x93\xFA", "\\x93 日"},
        Conversion{"UnmappedPairEscapedWhole", "\x85\x40" "x", "\\x85\\x40x"},
        Conversion{"UnmappedSingleBytes", "\x80\xA0\xFD\xFE\xFF",
                   "\\x80\\xa0\\xfd\\xfe\\xff"},
        Conversion{"ControlBytes", std::string("\x00\x01\x09\x0A\x0D\x1B[2J\x1F\x7F", 11),
                   "\\x00\\x01\\x09\\x0a\\x0d\\x1b[2J\\x1f\\x7f"},
        Conversion{"MixedValidAndInvalid", "\xB1\x80\x93\xFA\xFC", "ｱ\\x80日\\xfc"}),
    test::CaseName());

}  // namespace
}  // namespace qorv::cli
