#include "qorv/text/document_text_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "qorv/text/ini_document.h"
#include "qorv/text/json_document.h"
#include "text_forms_test_support.h"

namespace qorv::text {
namespace {

// The text may be taken away after any call, as `export` sends it on in
// chunks: the pieces together are the whole text, with and without settings.
TEST(DocumentTextWriterTest, PiecesTakenAwayAfterEachCallMakeTheWholeText) {
  const Document document = test::EveryKindDocument();
  ContainerSettings settings;
  settings.compressed = true;
  settings.marker = 0x7E;
  const ContainerSettings* const givens[] = {nullptr, &settings};
  for (const ContainerSettings* given : givens) {
    for (const bool json : {true, false}) {
      SCOPED_TRACE(json ? "json" : "ini");
      std::string text;
      std::string pieces;
      JsonTextWriter jsonWriter(text);
      IniTextWriter iniWriter(text);
      DocumentTextWriter& writer = json ? static_cast<DocumentTextWriter&>(jsonWriter) : iniWriter;
      const auto takeAway = [&] {
        pieces += text;
        text.clear();
      };
      writer.Begin(given);
      takeAway();
      for (const auto& [name, entries] : document.sections) {
        writer.Section(name);
        takeAway();
        for (const auto& [key, value] : entries) {
          writer.Entry(key, value.type, value.payload);
          takeAway();
        }
      }
      // A section whose entries are all None: a Document may hold one.
      writer.Section("\xFF none");
      writer.Entry("k", ValueType::None, "");
      takeAway();
      writer.End();
      takeAway();
      Document withNone = document;
      withNone.sections[std::pmr::string("\xFF none")][std::pmr::string("k")] = Value();
      EXPECT_EQ(pieces, json ? DocumentToJson(withNone, given) : DocumentToIni(withNone, given));
    }
  }
}

}  // namespace
}  // namespace qorv::text
