// Writes cp932_tables.cc, the code page 932 tables that code_page.cc converts
// with, to standard output, from the system's iconv converter "CP932" (glibc's
// is the reference the tables were made from and the test compares with):
//
//   ./make_cp932_tables > text_formats/src/cp932_tables.cc
//
// Every single byte 0x80-0xFF, every lead and trail byte pair, and every code
// point are put to the converter; what it maps, the tables hold.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cp932_reference.h"
#include "cp932_tables.h"

namespace {

// The code point of a UTF-8 text of one BMP character, or 0 when it is not
// one (the tables hold BMP characters only, and no character maps to 0).
std::uint32_t BmpCodePointOf(const std::string& utf8) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[i])); };
  if (utf8.size() == 2) return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
  if (utf8.size() == 3) return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
  return 0;
}

void PrintTable(const char* declaration, const std::vector<std::uint32_t>& values) {
  std::printf("%s = {", declaration);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::printf(i % 12 == 0 ? "\n    0x%04X," : " 0x%04X,", static_cast<unsigned>(values[i]));
  }
  std::printf("\n};\n\n");
}

}  // namespace

int main() {
  using namespace qorv::text::cp932;
  const ReferenceConverter decoder("UTF-8", "CP932");
  const ReferenceConverter encoder("CP932", "UTF-8");
  if (!decoder.Usable() || !encoder.Usable()) {
    std::fprintf(stderr, "make_cp932_tables: iconv has no CP932\n");
    return 1;
  }
  std::vector<std::uint32_t> single(kSingleByteCount, 0);
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (const auto utf8 = decoder(std::string(1, static_cast<char>(byte)))) {
      single[byte - 0x80] = BmpCodePointOf(*utf8);
    }
  }
  std::vector<std::uint32_t> pairs(kLeadCount * kTrailCount, 0);
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLeadByte(static_cast<std::uint8_t>(lead))) continue;
    for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      if (const auto utf8 = decoder(bytes)) {
        pairs[PairIndex(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail))] =
            BmpCodePointOf(*utf8);
      }
    }
  }
  std::vector<std::uint32_t> codePoints;
  std::vector<std::uint32_t> encoded;
  for (std::uint32_t codePoint = 0x80; codePoint <= 0x10FFFF; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;  // no characters
    const auto bytes = encoder(Utf8Of(codePoint));
    // Some characters (the tag characters) convert to nothing: no mapping.
    if (!bytes || bytes->empty()) continue;
    if (codePoint > 0xFFFF || bytes->size() > 2) {
      std::fprintf(stderr, "make_cp932_tables: U+%X does not fit the tables\n", codePoint);
      return 1;
    }
    const auto first = static_cast<unsigned char>((*bytes)[0]);
    codePoints.push_back(codePoint);
    encoded.push_back(bytes->size() == 1 ? first
                                         : (first << 8 | static_cast<unsigned char>((*bytes)[1])));
  }
  std::printf(
      "// Code page 932 as glibc's iconv converter \"CP932\" maps it, made by\n"
      "// make_cp932_tables.cc; cp932_tables_test.cc holds them to the converter.\n"
      "// Do not edit: run the program again.\n"
      "#include \"cp932_tables.h\"\n\n"
      "namespace qorv::text::cp932 {\n\n");
  PrintTable("const std::uint16_t kSingleByte[kSingleByteCount]", single);
  PrintTable("const std::uint16_t kPairs[kLeadCount * kTrailCount]", pairs);
  std::printf("const std::size_t kEncodedCount = %zu;\n\n", codePoints.size());
  PrintTable("const std::uint16_t kEncodedCodePoints[]", codePoints);
  PrintTable("const std::uint16_t kEncodedBytes[]", encoded);
  std::printf("}  // namespace qorv::text::cp932\n");
  return 0;
}
