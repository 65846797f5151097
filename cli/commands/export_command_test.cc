// Runs of `qorv export`: the program writes what the codecs write, in the
// form asked for, with the container's settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "container_reading.h"
#include "qorv/document_table.h"
#include "qorv/text/ini_document.h"
#include "qorv/text/json_document.h"
#include "shared_libraries.h"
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

// --- From the body in name order, and from a Document ---
//
// A container whose records are in name order is written from its body as
// it is read; any other from the Document that the library builds. Both
// must give the text that DocumentToJson and DocumentToIni give for what the
// container holds.

// Every kind of value and name, with a few more that only a container body
// brings: a key with a zero byte, an empty text, Japanese in names and
// texts, a name that INI quotes, and numbers at their edges.
Document EveryKindAndMore() {
  Document document = test::EveryKindDocument();
  PutText(document, "\x93\xFA\x96\x7B", "\x82\xA0", "\x93\xFA\x96\x7B\xB1\xB2");
  PutText(document, "\x93\xFA\x96\x7B", std::string_view("k\0z", 3), "");
  PutInt(document, "[a]=b", " spaced ", std::numeric_limits<std::int64_t>::max());
  PutInt(document, "[a]=b", "exact", (std::int64_t{1} << 53) - 1);
  PutRealBits(document, "[a]=b", "minus zero", 0x8000000000000000);
  PutRealBits(document, "[a]=b", "signalling", 0x7FF0000000000001);
  PutReal(document, "[a]=b", "tenth", 0.1);
  return document;
}

// Enough entries that the text goes out in several chunks.
Document ManyEntries() {
  Document document;
  for (int s = 0; s < 300; ++s) {
    const std::string section = "section." + std::to_string(1000 + s);
    for (int k = 0; k < 15; ++k) {
      const std::string key = "key_" + std::to_string(k);
      switch ((s + k) % 4) {
        case 0: PutInt(document, section, key, s * 1000003LL - k); break;
        case 1: PutReal(document, section, key, s / 7.0 + k); break;
        case 2: PutText(document, section, key, "/usr/share/" + section + "/\x93\xFA" + key); break;
        default: PutText(document, section, key, std::string_view("a\0\"b\\", 5)); break;
      }
    }
  }
  return document;
}

// How the records of a Document are laid out in a body.
enum class Layout {
  NameOrder,         // as the writer lists them
  SectionNameTwice,  // name order, each section's entries under two name records
  Reversed,          // sections and keys backwards
  KeyTwice,          // name order but for a first key stored twice, the later value kept
};

void AddValue(BodyBuilder& body, std::uint32_t section, std::string_view key, const Value& value) {
  body.AddRecord(section, key, static_cast<std::uint8_t>(value.type),
                 static_cast<std::uint32_t>(value.payload.size()), value.payload);
}

ByteBuffer BodyOf(const Document& document, Layout layout) {
  if (layout == Layout::NameOrder) return EncodeDocument(document);
  BodyBuilder body;
  if (layout == Layout::Reversed) {
    for (auto section = document.sections.rbegin(); section != document.sections.rend(); ++section) {
      const std::uint32_t index = body.AddSection(section->first);
      for (auto entry = section->second.rbegin(); entry != section->second.rend(); ++entry) {
        AddValue(body, index, entry->first, entry->second);
      }
    }
    return body.Build();
  }
  bool first = true;
  for (const auto& [name, entries] : document.sections) {
    std::uint32_t index = body.AddSection(name);
    std::size_t at = 0;
    for (const auto& [key, value] : entries) {
      if (layout == Layout::SectionNameTwice && at++ == entries.size() / 2 && at > 1) {
        index = body.AddSection(name);
      }
      if (layout == Layout::KeyTwice && first) {
        AddValue(body, index, key, Value("replaced", ValueType::Text));
        first = false;
      }
      AddValue(body, index, key, value);
    }
  }
  return body.Build();
}

struct PathCase {
  const char* name;
  Document (*document)();
  Layout layout;
  bool sealed;    // compressed, scrambled and sealed with the pass "secret"
  bool fromBody;  // written from the body, without a Document
};

class ExportPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ExportPathTest, BothWaysWriteWhatTheDocumentWrites) {
  const PathCase& c = GetParam();
  const TempDir dir;
  const Document document = c.document();
  ContainerOptions options;
  ContainerSettings settings;
  if (c.sealed) {
    options.compress = settings.compressed = true;
    options.marker = settings.marker = 0xFE;
    options.scramble = settings.scrambled = true;
    options.pass = "secret";
    settings.sealed = true;
  }
  const std::string container =
      dir.Write("doc.qorv", WriteContainer(BodyOf(document, c.layout), options));
  // Always a pass file, even an empty one: a terminal on standard input must
  // not bring the prompt, which takes the Document's way.
  const std::string passFile = dir.Write("pass", c.sealed ? "secret\n" : "");

  for (const auto& [format, expected] :
       {std::pair{"json", DocumentToJson(document, &settings)},
        std::pair{"ini", DocumentToIni(document, &settings)}}) {
    SCOPED_TRACE(format);
    const RunResult result =
        RunProgram({"export", "--format", format, "--pass-file", passFile, container});
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
  }

  // Which way it went: only the Document's way opens one.
  qorv::test::TableGuard guard;
  const std::size_t openBefore = GetDocumentTable().size();
  std::optional<bool> fromBody;
  EntryReader reader;
  reader.start = [&](const std::string&, const ContainerSettings&) {
    fromBody = GetDocumentTable().size() == openBefore;
  };
  reader.entry = [](const EntryRecordView&) {};
  reader.finish = [](const std::string&) {};
  EXPECT_EQ(ReadContainerEntries(container, passFile, reader), std::nullopt);
  EXPECT_EQ(fromBody, c.fromBody);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ExportPathTest,
    ::testing::Values(
        PathCase{"NameOrder", EveryKindAndMore, Layout::NameOrder, false, true},
        PathCase{"NameOrderSealed", EveryKindAndMore, Layout::NameOrder, true, true},
        PathCase{"SectionNameTwice", EveryKindAndMore, Layout::SectionNameTwice, false, true},
        PathCase{"Reversed", EveryKindAndMore, Layout::Reversed, false, false},
        PathCase{"ReversedSealed", EveryKindAndMore, Layout::Reversed, true, false},
        PathCase{"KeyTwice", EveryKindAndMore, Layout::KeyTwice, false, false},
        PathCase{"ManyEntries", ManyEntries, Layout::NameOrder, true, true},
        PathCase{"ManyEntriesReversed", ManyEntries, Layout::Reversed, false, false},
        PathCase{"Empty", [] { return Document{}; }, Layout::NameOrder, false, true}),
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
