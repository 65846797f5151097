/*
 * Checks the text shown for a stored value, from the single formatters up to ValueText, which
 * picks one by the value's type. Integers and texts are compared with written-out results. Reals
 * are compared both with such results and with what snprintf prints here, over chosen edge cases
 * and over random values from a fixed seed, so that a failure repeats. Payloads given as raw bytes
 * pin the stored byte order separately from the formatting.
 */
#include "qorv/value_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qorv_test_support.h"

namespace qorv {
namespace {

using namespace std::string_literals;

// What this machine's C library prints for "%lf"; the library promises the
// same text everywhere.
std::string PrintfText(double value) {
  // With no buffer and size 0, snprintf writes nothing and returns the length needed, without the
  // terminating zero.
  const int length = std::snprintf(nullptr, 0, "%lf", value);
  // One byte more for the zero that snprintf writes; without the room it would drop the last
  // digit. The resize below takes it off again.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%lf", value);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

Value ValueOf(ValueType type, std::string payload) { return Value{std::move(payload), type}; }

TEST(IntText, ShowsTheLowWordAsASignedNumber) {
  struct Case {
    std::int64_t value;
    const char* text;
  };
  // The low word alone decides. The smallest 64-bit value has a low word of 0 and shows "0", while
  // the largest has FFFFFFFF there and shows "-1".
  const std::vector<Case> cases = {
      {-2147483648LL, "-2147483648"},
      {7, "7"},
      {0, "0"},
      {-1, "-1"},
      {2147483647, "2147483647"},
      {0x0000000100000001LL, "1"},         // the high word is not shown
      {0x0000000080000000LL, "-2147483648"},
      {0x00000000FFFFFFFFLL, "-1"},
      {std::numeric_limits<std::int64_t>::min(), "0"},
      {std::numeric_limits<std::int64_t>::max(), "-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(IntText(c.value), c.text) << c.value;
}

TEST(ValueText, IntIsReadFromTheStoredBytes) {
  // The s suffix keeps the zero bytes, at which a plain literal would end when made into a string.
  // The low byte comes first, so these eight bytes are 0x0000000100000001 and the low word gives
  // 1.
  EXPECT_EQ(ValueText(ValueOf(ValueType::Int, "\x01\0\0\0\x01\0\0\0"s)), "1");
  EXPECT_EQ(ValueText(ValueOf(ValueType::Int, "\0\0\0\x80\xFF\xFF\xFF\xFF"s)), "-2147483648");
  EXPECT_EQ(ValueText(ValueOf(ValueType::Int, "\xFF\xFF\xFF\xFF\0\0\0\0"s)), "-1");
}

TEST(RealText, GivesFixedNotationWithSixDecimals) {
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0.1, "0.100000"},
      {1.5, "1.500000"},
      {1e20, "100000000000000000000.000000"},
      {-0.0, "-0.000000"},
      {0.0, "0.000000"},
      {-2.5, "-2.500000"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
      // Every NaN shows alike, whatever its payload: some C++ libraries'
      // to_chars write a signalling one as "nan(snan)".
      {std::numeric_limits<double>::signaling_NaN(), "nan"},
      {-std::numeric_limits<double>::signaling_NaN(), "-nan"},
      {std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}), "nan"},
      {std::bit_cast<double>(std::uint64_t{0xFFF8000000000123}), "-nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(RealText(c.value), c.text) << c.text;
}

TEST(RealText, AgreesWithPrintf) {
  // DBL_MAX has 309 digits before the point, so its negative tests the room in RealText's buffer.
  // Most decimal ties here have no exact double, and the digits must follow the value actually
  // stored.
  const std::vector<double> values = {
      0.1, 1.5, 1e20, -0.0, 0.0, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN,
      std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
      DBL_MIN / 3,
      // Around the sixth decimal: ties, values just below and above them.
      0.5e-6, 1.5e-6, 2.5e-6, 0.0000005, 0.0000015, 0.0000025, 0.0000035, 0.9999995, 0.9999994,
      0.9999996, 1.0000005, 2.0000005, 0.1234565, 0.1234575, 9.9999995, 999999.9999995,
      std::nextafter(0.5e-6, 0.0), std::nextafter(0.5e-6, 1.0), 0.125, 0.375, 1.0 / 3.0,
      2.0 / 3.0, 1e-7, -1e-7, 4e-7, 6e-7,
      // Large integers, exactly representable and not.
      9007199254740992.0, 9007199254740993.0, 1e15, 1e16, 1e17, 1e22, 1e23, 1e100, 1e300,
      123456789.123456789, -987654321.987654321, 4294967296.5, 2147483647.0, -2147483648.0,
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
  };
  for (double v : values) EXPECT_EQ(RealText(v), PrintfText(v)) << PrintfText(v);

  // Every exponent: random bit patterns.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    // All 64 bits are random, so about one pattern in 2048 has every exponent bit set and is an
    // infinity or a NaN.
    const double v = std::bit_cast<double>(static_cast<std::uint64_t>(rng()));
    ASSERT_EQ(RealText(v), PrintfText(v)) << std::hexfloat << v;
  }
  // Short decimals, where rounding at the sixth place decides.
  for (int i = 0; i < 20000; ++i) {
    // The cast comes before the subtraction, which would wrap if it were unsigned. The results run
    // from -1.0 to 0.9999999 in steps of 1e-7, so one in ten ends in a 5 at the seventh place.
    const double v = static_cast<double>(static_cast<std::int64_t>(rng() % 20000000) - 10000000) /
                     1e7;
    ASSERT_EQ(RealText(v), PrintfText(v)) << std::hexfloat << v;
  }
}

TEST(ValueText, RealIsReadFromTheStoredBytes) {
  Document document;
  PutReal(document, "s", "k", 0.1);
  EXPECT_EQ(ValueText(document.sections.at("s").at("k")), "0.100000");
  // Low byte first, the bytes are 0x3FF8000000000000, which is 1.5.
  EXPECT_EQ(ValueText(ValueOf(ValueType::Real, "\0\0\0\0\0\0\xF8\x3F"s)), "1.500000");
}

TEST(ValueText, TextIsCutAtItsFirstZeroAndAtTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  std::string longText;
  // Neighbouring letters differ, so a cut one byte early or late changes the last letter as well
  // as the length.
  for (int i = 0; i < 600; ++i) longText += static_cast<char>('a' + i % 26);
  const std::vector<Case> cases = {
      {"zero inside", "ab\0cd"s, "ab"},
      {"zero first", "\0cd"s, ""},
      {"empty", "", ""},
      {"high bytes kept", "\x82\xA0\x82\xA2", "\x82\xA0\x82\xA2"},
      {"600 bytes", longText, longText.substr(0, 511)},
      {"511 bytes", longText.substr(0, 511), longText.substr(0, 511)},
      {"512 bytes", longText.substr(0, 512), longText.substr(0, 511)},
      {"zero after 511 bytes", longText.substr(0, 511) + "\0tail"s, longText.substr(0, 511)},
      {"zero before the limit", longText.substr(0, 300) + "\0"s + longText,
       longText.substr(0, 300)},
  };
  for (const auto& c : cases) {
    // The zero is looked for first and the limit applied to what is left: with a zero at 300 the
    // text stops there, though 600 more bytes follow.
    EXPECT_EQ(ValueText(ValueOf(ValueType::Text, c.text)), c.shown) << c.name;
  }
}

TEST(ValueText, NoneTakesNoRow) {
  EXPECT_EQ(ValueText(Value{}), std::nullopt);
  Value freed = ValueOf(ValueType::Text, "x");
  // ValueText goes by the type, and a Text with an empty payload would still give an empty string.
  // The expected nullopt therefore needs FreeValue to change the type too.
  FreeValue(freed);
  EXPECT_EQ(ValueText(freed), std::nullopt);
}

TEST(UpToFirstZero, KeepsThePartBeforeTheFirstZero) {
  EXPECT_EQ(UpToFirstZero("abc"), "abc");
  // Without the s suffix the view would already end at the first zero, and the test would pass
  // without any cutting.
  EXPECT_EQ(UpToFirstZero("a\0b\0c"s), "a");
  EXPECT_EQ(UpToFirstZero(""), "");
}

}  // namespace
}  // namespace qorv
