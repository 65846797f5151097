#include "qorv/text/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "text_forms_test_support.h"

namespace qorv::text {
namespace {

struct ExactCase {
  const char* name;
  std::string cp932;
  std::optional<std::string> utf8;
};

class DecodeExactlyTest : public ::testing::TestWithParam<ExactCase> {};

TEST_P(DecodeExactlyTest, ConvertsOnlyWhatComesBackUnchanged) {
  EXPECT_EQ(DecodeCp932Exactly(GetParam().cp932), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeExactlyTest,
    ::testing::Values(
        ExactCase{"Empty", "", ""},
        ExactCase{"AsciiWithBackslashAndTilde", "C:\\dir~", "C:\\dir~"},
        ExactCase{"ZeroAndControlBytes", std::string("a\0\x1B\x7F", 4), std::string("a\0\x1B\x7F", 4)},
        ExactCase{"Kanji", "\x93\xFA\x96\x7B", "日本"},
        ExactCase{"HalfWidthKatakana", "\xB1", "ｱ"},
        ExactCase{"LeadByteAtEnd", "a\x93", std::nullopt},
        ExactCase{"UnmappedByte", "\x80", std::nullopt},
        ExactCase{"UnmappedPair", "\x85\x40", std::nullopt},
        // The IBM copy of NOT SIGN converts to the same character as the NEC
        // copy 0x81CA, which is the one that comes back.
        ExactCase{"SecondCopyOfACharacter", "\xEE\xF9", std::nullopt},
        ExactCase{"FirstCopyOfACharacter", "\x81\xCA", "￢"}),
    test::CaseName());

TEST(EncodeCp932Test, ConvertsUtf8AndTellsWhereItStopped) {
  EXPECT_EQ(EncodeCp932("a日本"), "a\x93\xFA\x96\x7B");
  EXPECT_EQ(EncodeCp932(std::string("\0x", 2)), std::string("\0x", 2));
  std::size_t failedAt = 99;
  EXPECT_EQ(EncodeCp932("ab日é", &failedAt), std::nullopt);
  EXPECT_EQ(failedAt, 5u);  // "é" has no code page 932 form
  EXPECT_EQ(EncodeCp932("\xFF", &failedAt), std::nullopt);
  EXPECT_EQ(failedAt, 0u);
}

// The converter maps some characters to the bytes of a look-alike, which
// reads back as the look-alike: those are refused, and only the character
// that the bytes read back as converts.
struct LookAlikeCase {
  const char* name;
  std::string refused;     // has no exact form
  std::string readsBack;   // what the converter's bytes for it read back as
  std::string bytes;       // the bytes of readsBack
};

class EncodeLookAlikeTest : public ::testing::TestWithParam<LookAlikeCase> {};

TEST_P(EncodeLookAlikeTest, RefusesTheLookAlikeAndConvertsTheCharacterItself) {
  const LookAlikeCase& tested = GetParam();
  std::size_t failedAt = 99;
  EXPECT_EQ(EncodeCp932("ab" + tested.refused, &failedAt), std::nullopt);
  EXPECT_EQ(failedAt, 2u);
  EXPECT_EQ(Cp932LookAlike(tested.refused), tested.readsBack);
  EXPECT_EQ(EncodeCp932(tested.readsBack), tested.bytes);
  EXPECT_EQ(DecodeCp932Exactly(tested.bytes), tested.readsBack);
  EXPECT_EQ(Cp932LookAlike(tested.readsBack), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeLookAlikeTest,
    ::testing::Values(LookAlikeCase{"YenSign", "¥", "\\", "\\"},
                      LookAlikeCase{"Overline", "‾", "~", "~"},
                      LookAlikeCase{"NotSign", "¬", "￢", "\x81\xCA"},
                      LookAlikeCase{"CentSign", "¢", "￠", "\x81\x91"},
                      LookAlikeCase{"EmDash", "—", "―", "\x81\x5C"},
                      LookAlikeCase{"WaveDash", "〜", "～", "\x81\x60"},
                      LookAlikeCase{"DoubleVerticalLine", "‖", "∥", "\x81\x61"},
                      LookAlikeCase{"MinusSign", "−", "－", "\x81\x7C"}),
    test::CaseName());

// Long texts cross the converter's internal chunks.
TEST(EncodeCp932Test, ConvertsTextsLongerThanOneChunk) {
  std::string utf8;
  std::string cp932;
  for (int i = 0; i < 1000; ++i) {
    utf8 += "日x";
    cp932 += "\x93\xFAx";
  }
  EXPECT_EQ(EncodeCp932(utf8), cp932);
  EXPECT_EQ(DecodeCp932Exactly(cp932), utf8);
}

}  // namespace
}  // namespace qorv::text
