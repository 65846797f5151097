// Holds the code page 932 tables to the converter they were made from:
// every single byte and byte pair decodes, and every character encodes, as
// glibc's iconv "CP932" does. A difference means the tables must be made
// again (make_cp932_tables.cc), and tells where.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "cp932_reference.h"
#include "cp932_tables.h"
#include "qorv/text/code_page.h"

namespace qorv::text {
namespace {

using cp932::ReferenceConverter;
using cp932::Utf8Of;

class Cp932TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!decoder_.Usable() || !encoder_.Usable()) GTEST_SKIP() << "iconv has no CP932 here";
  }
  // What the converter reads a character of code page 932 as, when it reads
  // it as a character that converts back to the same bytes; nullopt else.
  std::optional<std::string> ConverterReadsExactly(const std::string& bytes) const {
    std::optional<std::string> utf8 = decoder_(bytes);
    if (!utf8 || encoder_(*utf8) != bytes) return std::nullopt;
    return utf8;
  }

  ReferenceConverter decoder_{"UTF-8", "CP932"};
  ReferenceConverter encoder_{"CP932", "UTF-8"};
};

TEST_F(Cp932TablesTest, EveryByteAndPairDecodesAsTheConverterDecodesIt) {
  int differences = 0;
  for (unsigned first = 0x80; first <= 0xFF; ++first) {
    for (unsigned second = 0; second <= 0xFF && differences < 10; ++second) {
      // A pair only after a lead byte; every other byte stands alone.
      const bool pair = cp932::IsLeadByte(static_cast<std::uint8_t>(first));
      if (!pair && second > 0) break;
      std::string bytes(1, static_cast<char>(first));
      if (pair) bytes += static_cast<char>(second);
      // A lead byte before a byte that cannot trail is a character of its
      // own, which reads as nothing, so the whole text does not convert.
      const bool cutPair = pair && !cp932::IsTrailByte(static_cast<std::uint8_t>(second));
      const std::optional<std::string> expected =
          cutPair ? std::nullopt : ConverterReadsExactly(bytes);
      const std::optional<std::string> actual = DecodeCp932Exactly(bytes);
      if (actual != expected) {
        ++differences;
        ADD_FAILURE() << "bytes 0x" << std::hex << first << " 0x" << second;
      }
    }
  }
}

TEST_F(Cp932TablesTest, EveryCharacterEncodesAsTheConverterEncodesIt) {
  int differences = 0;
  for (std::uint32_t codePoint = 0x80; codePoint <= 0x10FFFF && differences < 10; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;  // no characters
    const std::string utf8 = Utf8Of(codePoint);
    const std::optional<std::string> bytes = encoder_(utf8);
    // Exact when the converter's bytes read back as the same character.
    const bool exact = bytes && !bytes->empty() && decoder_(*bytes) == utf8;
    const std::optional<std::string> lookAlike =
        bytes && !bytes->empty() && !exact ? decoder_(*bytes) : std::nullopt;
    if (EncodeCp932(utf8) != (exact ? bytes : std::nullopt) || Cp932LookAlike(utf8) != lookAlike) {
      ++differences;
      ADD_FAILURE() << "U+" << std::hex << codePoint;
    }
  }
}

}  // namespace
}  // namespace qorv::text
