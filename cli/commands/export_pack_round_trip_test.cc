// Round trips through the real program: export, pack, export gives the same
// bytes over random documents.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qorv/container.h"
#include "random_documents.h"
#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using qorv::test::Dump;
using test::RandomDocuments;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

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
