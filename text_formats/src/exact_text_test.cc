/*
 * Pins down the text forms of 64-bit reals and integers and the hex form of bytes, in both
 * directions. Reals are passed as bit patterns, not as doubles, so that negative zero and the
 * separate NaNs stay distinguishable when compared. A table drives the round trips; the plain
 * tests list what the parsers take and refuse.
 */
#include "qorv/text/exact_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "text_forms_test_support.h"

namespace qorv::text {
namespace {

struct RealCase {
  const char* name;
  // Compared as an integer because a NaN is unequal to itself as a double, and -0.0 equals 0.0.
  std::uint64_t bits;
  std::string exact;
  std::string marked;
};

class RealTextTest : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealTextTest, WritesTheShortestTextAndReadsBackTheSameBits) {
  const RealCase& c = GetParam();
  EXPECT_EQ(RealExactText(c.bits), c.exact);
  EXPECT_EQ(RealMarkedText(c.bits), c.marked);
  // Both forms must parse to the same bits: "1280" and "1280.0" are one real, and the added ".0"
  // is no more than a mark.
  for (const std::string& text : {c.exact, c.marked}) {
    EXPECT_EQ(ParseRealExactText(text), c.bits) << text;
  }
}

// The marked form differs where the shortest text has neither point nor exponent, as "1280" and
// "-0"; inf and nan get no ".0". One NaN, 0x7FF8000000000000, is plain "nan", and the other two
// listed spell out their 16 hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealTextTest,
    ::testing::Values(
        RealCase{"Tenth", std::bit_cast<std::uint64_t>(0.1), "0.1", "0.1"},
        RealCase{"Integral", std::bit_cast<std::uint64_t>(1280.0), "1280", "1280.0"},
        RealCase{"Large", std::bit_cast<std::uint64_t>(1e20), "1e+20", "1e+20"},
        RealCase{"NegativeZero", 0x8000000000000000, "-0", "-0.0"},
        RealCase{"SmallestSubnormal", 1, "5e-324", "5e-324"},
        RealCase{"Subnormal", std::bit_cast<std::uint64_t>(1e-310), "1e-310", "1e-310"},
        RealCase{"LargestSubnormal", 0x000FFFFFFFFFFFFF, "2.225073858507201e-308",
                 "2.225073858507201e-308"},
        RealCase{"Largest", 0x7FEFFFFFFFFFFFFF, "1.7976931348623157e+308",
                 "1.7976931348623157e+308"},
        RealCase{"Infinity", 0x7FF0000000000000, "inf", "inf"},
        RealCase{"NegativeInfinity", 0xFFF0000000000000, "-inf", "-inf"},
        RealCase{"QuietNan", 0x7FF8000000000000, "nan", "nan"},
        RealCase{"NegativeNan", 0xFFF8000000000000, "nan:fff8000000000000",
                 "nan:fff8000000000000"},
        RealCase{"SignallingNanWithPayload", 0x7FF0000000000001, "nan:7ff0000000000001",
                 "nan:7ff0000000000001"}),
    test::CaseName());

TEST(ParseRealExactTextTest, TakesJsonNumbersAndRefusesTheRest) {
  EXPECT_EQ(ParseRealExactText("2.5e-1"), std::bit_cast<std::uint64_t>(0.25));
  EXPECT_EQ(ParseRealExactText("7"), std::bit_cast<std::uint64_t>(7.0));
  // Rounded to a subnormal is read; rounded to zero or an infinity is not.
  EXPECT_EQ(ParseRealExactText("3e-324"), 1u);
  // "2e-324" is under half of the smallest subnormal (about 4.94e-324) and would round to zero,
  // where "3e-324" rounds up to it. The first "nan:" case has 15 digits; the second has 16, but
  // they are the bits of infinity.
  for (const char* refused : {"", "+1", ".5", "1.", "01", "1e", "0x10", "1e400", "1e-400",
                              "2e-324", "-1e-400", "-nan",
                              "nan:7ff000000000000", "nan:7ff0000000000000", "NaN", "Inf",
                              " 1", "1 "}) {
    EXPECT_EQ(ParseRealExactText(refused), std::nullopt) << refused;
  }
}

TEST(IntExactTextTest, CoversAllSixtyFourBits) {
  constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(IntExactText(Min), "-9223372036854775808");
  EXPECT_EQ(IntExactText(Max), "9223372036854775807");
  EXPECT_EQ(ParseIntExactText("-9223372036854775808"), Min);
  EXPECT_EQ(ParseIntExactText("9223372036854775807"), Max);
  // Integers have no negative zero, so the sign is dropped here, unlike in the real "-0".
  EXPECT_EQ(ParseIntExactText("-0"), 0);
  for (const char* refused : {"9223372036854775808", "-9223372036854775809", "1.0", "1e3", "+1",
                              "01", "", "-"}) {
    EXPECT_EQ(ParseIntExactText(refused), std::nullopt) << refused;
  }
}

TEST(HexTest, ReadsEitherCaseAndWritesLowercase) {
  // The length is given because the first byte is zero and would end a plain C string.
  EXPECT_EQ(HexOf(std::string("\x00\xAB\xff", 3)), "00abff");
  EXPECT_EQ(BytesFromHex("00aBFf"), std::string("\x00\xAB\xff", 3));
  EXPECT_EQ(BytesFromHex(""), "");
  EXPECT_EQ(BytesFromHex("abc"), std::nullopt);
  EXPECT_EQ(BytesFromHex("0g"), std::nullopt);
}

}  // namespace
}  // namespace qorv::text
