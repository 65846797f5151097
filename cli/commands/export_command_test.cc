// Runs of `qorv export`: the program writes what the codecs write, in the
// form asked for, with the container's settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ini_document.h"
#include "json_document.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

struct ExportCase {
  const char* name;
  std::vector<std::string> options;
  std::string (*expected)(const Document& document, const ContainerSettings* settings);
};

class ExportTest : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportTest, WritesTheWholeDocumentInTheFormAskedFor) {
  const TempDir dir;
  const Document document = test::EveryKindDocument();
  ContainerOptions sealed;
  sealed.compress = true;
  sealed.marker = 0x7E;
  sealed.scramble = true;
  sealed.pass = "secret";
  sealed.reserved[3] = 0x5A;
  // What the export must record of how the container is stored.
  ContainerSettings settings;
  settings.compressed = true;
  settings.marker = 0x7E;
  settings.scrambled = true;
  settings.sealed = true;
  settings.reserved[3] = 0x5A;
  std::vector<std::string> args{"export"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  args.insert(args.end(), {"--pass-file", dir.Write("pass", "secret\n"),
                           dir.Write("doc.qorv", WriteContainer(EncodeDocument(document), sealed))});
  const RunResult result = RunProgram(args);
  EXPECT_EQ(result.out, GetParam().expected(document, &settings));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ExportTest,
    ::testing::Values(ExportCase{"JsonByDefault", {}, DocumentToJson},
                      ExportCase{"Json", {"--format", "json"}, DocumentToJson},
                      ExportCase{"Ini", {"--format=ini"}, DocumentToIni}),
    test::CaseName());

TEST(ExportSettingsTest, RecordEachSettingInBothForms) {
  ContainerSettings settings;
  settings.reserved[0] = 0xAB;
  settings.reserved[15] = 0x01;
  const std::string reserved = "ab000000000000000000000000000001";
  EXPECT_EQ(SettingsJson(settings), "{\"compressed\": false, \"scrambled\": false, \"sealed\": "
                                    "false, \"reserved\": \"" + reserved + "\"}");
  EXPECT_EQ(SettingsIniLine(settings),
            "; qorv settings: compressed=no scrambled=no sealed=no reserved=" + reserved + "\n");
  settings.compressed = true;
  settings.marker = 0xFE;
  settings.scrambled = true;
  settings.sealed = true;
  EXPECT_EQ(SettingsJson(settings), "{\"compressed\": true, \"marker\": 254, \"scrambled\": "
                                    "true, \"sealed\": true, \"reserved\": \"" + reserved + "\"}");
  EXPECT_EQ(SettingsIniLine(settings),
            "; qorv settings: compressed=yes marker=0xfe scrambled=yes sealed=yes reserved=" +
                reserved + "\n");
}

}  // namespace
}  // namespace qorv::cli
