// One viewer window takes a few hundred hostile containers dropped one after
// another: each is shown or ends in the error box as the library decides,
// nothing stays open but the shown Document, and a good container dropped
// last shows correctly.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drop_flow.h"
#include "qorv/container.h"
#include "qorv/document_table.h"
#include "qorv/hostile_containers.h"
#include "qorv/value_text.h"
#include "qorv/writer.h"
#include "resource.h"
#include "viewer_state.h"
#include "viewer_test_support.h"

namespace qorv::viewer::test {
namespace {

// The viewer asks for a pass when a file long enough for its header check
// has the exact magic and a scrambled flag.
bool AsksForThePass(const ByteBuffer& file) {
  return file.size() > HeaderSize && file[0] == 'Q' && file[1] == 'O' && file[2] == 'R' &&
         file[3] == 'V' && file[ScrambledFlagOffset] != 0;
}

// The section names as the list shows them: up to the first zero byte, at
// most 511 bytes, and through the list view's conversion from the ANSI code
// page and back, which replaces sequences that do not map.
std::vector<std::string> ShownSectionNames(const Document& document) {
  std::vector<std::string> names;
  for (const auto& section : document.sections) {
    const std::string_view name = UpToFirstZero(section.first).substr(0, ShownTextLimit);
    names.push_back(AnsiRoundTrip(name));
  }
  return names;
}

// What the library makes of the file with the pass that the viewer hands it:
// the section names it shows, or nothing when it refuses the file.
std::optional<std::vector<std::string>> LibraryOutcome(const std::string& path,
                                                       const std::string& pass) {
  const DocumentHandle handle = OpenDocument(path.c_str(), pass.c_str());
  if (handle == -1) return std::nullopt;
  std::vector<std::string> names = ShownSectionNames(*FindDocument(handle));
  CloseDocument(handle);
  return names;
}

// With QORV_HOSTILE_DROPS=one-per-kind, only the first case of each kind: the
// cases whose names differ only in a trailing number (a cut at each length,
// each header bit) count as one kind. Under an emulator each drop takes
// seconds; the whole table runs where Wine runs natively.
std::vector<HostileContainer> CasesToDrop() {
  std::vector<HostileContainer> cases = HostileContainers();
  const char* const choice = std::getenv("QORV_HOSTILE_DROPS");
  if (choice == nullptr || std::string(choice) != "one-per-kind") return cases;
  std::vector<HostileContainer> chosen;
  std::set<std::string> kinds;
  for (HostileContainer& hostile : cases) {
    const std::size_t end = hostile.name.find_last_not_of("0123456789") + 1;
    if (kinds.insert(hostile.name.substr(0, end)).second) chosen.push_back(std::move(hostile));
  }
  return chosen;
}

using HostileDrops = MainWindowTest;

TEST_F(HostileDrops, EachIsShownOrRefusedAndAGoodOneShowsAfterwards) {
  ASSERT_GE(HostileContainers().size(), 200u);
  const std::vector<HostileContainer> cases = CasesToDrop();
  std::printf("dropping %zu hostile containers\n", cases.size());
  for (const HostileContainer& hostile : cases) {
    SCOPED_TRACE(hostile.name);
    const std::string path = folder_.Write(hostile.name + ".qorv", hostile.file);
    // Without a prompt the viewer has no pass to hand on.
    const bool asks = AsksForThePass(hostile.file);
    const std::string pass = asks ? hostile.pass : std::string();
    const auto expected = LibraryOutcome(path, pass);
    if (asks) script_.Expect(TypeThenEnter(std::wstring(pass.begin(), pass.end())));
    if (!expected) script_.Expect(PressOk());
    const std::size_t seenBefore = script_.Seen().size();
    Drop(path);
    DeleteFileA(path.c_str());

    ASSERT_EQ(script_.Pending(), 0u) << "an expected prompt or error box did not open";
    if (!expected) {
      ASSERT_GT(script_.Seen().size(), seenBefore);
      EXPECT_EQ(Utf8(script_.Seen().back().caption), "エラー");
      EXPECT_TRUE(SectionRows().empty());
      EXPECT_TRUE(GetDocumentTable().empty()) << "nothing stays open after a refusal";
    } else {
      EXPECT_EQ(GetDocumentTable().size(), 1u) << "only the shown Document is open";
      EXPECT_NE(FindDocument(viewerState.currentHandle), nullptr);
      EXPECT_EQ(SectionRows(), *expected);
    }
    ASSERT_EQ(script_.Unexpected(), 0) << "a window opened that the case did not expect";
  }

  BodyBuilder body;
  const auto section = body.AddSection("Network");
  body.AddText(section, "Host", "example.org");
  body.AddInt(section, "Port", 8080);
  const std::string good = folder_.Write("good.qorv", WriteContainer(body.Build(), {}));
  Drop(good);
  EXPECT_EQ(SectionRows(), std::vector<std::string>{"Network"});
  EXPECT_EQ(EntryRows(), (std::vector<std::vector<std::string>>{{"Host", "example.org"},
                                                                 {"Port", "8080"}}));
  EXPECT_EQ(ControlText(IDC_FILE_PATH), good);
  EXPECT_EQ(GetDocumentTable().size(), 1u);
}

}  // namespace
}  // namespace qorv::viewer::test
