// Round trips over random documents: every export form reads back to the
// same Document and writes the same text again, in process and through the
// real program (export, pack, export).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "ini_document.h"
#include "json_document.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using qorv::test::Dump;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

// Makes documents from the pieces that trouble text forms most.
class RandomDocuments {
 public:
  explicit RandomDocuments(std::uint64_t seed) : random_(seed) {}

  Document Next() {
    Document document;
    const std::size_t sections = Below(5);
    for (std::size_t s = 0; s < sections; ++s) {
      const std::string section = Bytes(12);
      const std::size_t entries = 1 + Below(6);
      for (std::size_t e = 0; e < entries; ++e) PutRandomValue(document, section, Bytes(10));
    }
    return document;
  }

 private:
  void PutRandomValue(Document& document, const std::string& section, const std::string& key) {
    switch (Below(3)) {
      case 0: PutInt(document, section, key, static_cast<std::int64_t>(Edge(IntEdges))); break;
      case 1: PutRealBits(document, section, key, Edge(RealEdges)); break;
      default: PutText(document, section, key, Bytes(30)); break;
    }
  }

  // Half the time an edge, otherwise any 64 bits.
  template <std::size_t N>
  std::uint64_t Edge(const std::array<std::uint64_t, N>& edges) {
    return Below(2) == 0 ? edges[Below(N)] : random_();
  }

  std::string Bytes(std::size_t maxPieces) {
    std::string bytes;
    const std::size_t pieces = Below(maxPieces + 1);
    for (std::size_t i = 0; i < pieces; ++i) {
      if (Below(8) == 0) {
        bytes += static_cast<char>(Below(256));
      } else {
        bytes += Pieces[Below(Pieces.size())];
      }
    }
    return bytes;
  }

  std::size_t Below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

  static constexpr std::array<std::uint64_t, 6> IntEdges = {
      0, 1, 0xFFFFFFFFFFFFFFFF, 0x8000000000000000, 0x7FFFFFFFFFFFFFFF, 0x00000000FFFFFFFF};
  static constexpr std::array<std::uint64_t, 9> RealEdges = {
      0x0000000000000000, 0x8000000000000000, 0x7FF0000000000000, 0xFFF0000000000000,
      0x7FF8000000000000, 0xFFF8000000000000, 0x7FF0000000000001, 0x0000000000000001,
      0x3FB999999999999A};
  static constexpr std::array<std::string_view, 37> Pieces = {
      "a", "Z", "0", "-", " ", "=", "[", "]", ";", "#", "\"", "\\", "~", "\t", "\n", "\r",
      std::string_view("\0", 1), "\x1B", "\x7F", "\x80", "\xFF",
      "\x93",      // a lead byte alone, or before the next piece
      "\x93\xFA",  // 日
      "\x82\xA0",  // あ
      "\xB1",      // half-width ｱ
      "\xEE\xF9",  // the IBM copy of ￢, which converts back to 0x81CA
      "\x81\xCA", "\x87\x90", "\xED\x40",
      "\x85\x40",  // a pair without a mapping
      // The characters whose look-alikes the converter would also map to
      // these bytes: ＼ ～ － ― ￠ ∥
      "\x81\x5F", "\x81\x60", "\x81\x7C", "\x81\x5C", "\x81\x91", "\x81\x61",
      "x\\x41"};   // looks like an escape
  std::mt19937_64 random_;
};

// A text form of a Document: how it is written and how it is read.
struct Codec {
  const char* name;
  std::string (*write)(const Document& document);
  std::optional<SourceError> (*read)(std::string_view text, Document& document);
};

class CodecRoundTripTest : public ::testing::TestWithParam<Codec> {};

TEST_P(CodecRoundTripTest, ReadsBackToTheSameDocumentAndText) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Document document = RandomDocuments(seed).Next();
    const std::string text = GetParam().write(document);
    Document read;
    const std::optional<SourceError> error = GetParam().read(text, read);
    ASSERT_FALSE(error) << test::Describe(error) << "\n" << text;
    EXPECT_EQ(Dump(read), Dump(document));
    EXPECT_EQ(GetParam().write(read), text);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CodecRoundTripTest,
                         ::testing::Values(Codec{"Json", DocumentToJson, JsonToDocument},
                                           Codec{"Ini", DocumentToIni, IniToDocument}),
                         test::CaseName());

struct ProgramCase {
  const char* name;
  const char* format;
  std::uint64_t seed;
};

class ProgramRoundTripTest : public ::testing::TestWithParam<ProgramCase> {};

// export, pack, export gives the same bytes, and the packed container holds
// the Document that the first one held, stored the same way: the export's
// settings bring compression and scrambling back, so the bytes are the same.
TEST_P(ProgramRoundTripTest, ExportPackExportGivesTheSameBytes) {
  const ProgramCase& c = GetParam();
  const TempDir dir;
  const Document document = RandomDocuments(c.seed).Next();
  ContainerOptions options;
  options.compress = c.seed % 2 == 0;
  options.scramble = c.seed % 3 == 0;
  const std::string original =
      dir.Write("original.qorv", WriteContainer(EncodeDocument(document), options));
  const std::string format = std::string("--format=") + c.format;

  const RunResult first = RunProgram({"export", format, original});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::string source = dir.Write("source", first.out);
  const std::string packed = dir.File("packed.qorv");
  const RunResult pack = RunProgram({"pack", source, packed});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(pack.out + pack.err, "");
  const RunResult second = RunProgram({"export", format, packed});
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(test::ReadWholeFile(packed), test::ReadWholeFile(original));

  qorv::test::TableGuard guard;
  const DocumentHandle handle = OpenDocument(packed.c_str(), "");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Dump(*FindDocument(handle)), Dump(document));
}

INSTANTIATE_TEST_SUITE_P(
    Seeds, ProgramRoundTripTest,
    ::testing::Values(ProgramCase{"Json1", "json", 1}, ProgramCase{"Json2", "json", 2},
                      ProgramCase{"Json3", "json", 3}, ProgramCase{"Json4", "json", 4},
                      ProgramCase{"Json5", "json", 5}, ProgramCase{"Json6", "json", 6},
                      ProgramCase{"Ini1", "ini", 1}, ProgramCase{"Ini2", "ini", 2},
                      ProgramCase{"Ini3", "ini", 3}, ProgramCase{"Ini4", "ini", 4},
                      ProgramCase{"Ini5", "ini", 5}, ProgramCase{"Ini6", "ini", 6}),
    test::CaseName());

}  // namespace
}  // namespace qorv::cli
