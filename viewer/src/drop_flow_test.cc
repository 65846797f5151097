// Dropping files on the main window: every outcome of a drop, what the
// window shows afterwards, and the one error box.
#include "drop_flow.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qorv/text/pass_forms.h"
#include "qorv/writer.h"
#include "resource.h"
#include "viewer_state.h"
#include "viewer_test_support.h"

namespace qorv::viewer::test {
namespace {

// Two sections, so a test can tell which one the viewer lists by itself: the entries of "Network"
// should appear at once, "全般" only as a name, in double-byte text.
ByteBuffer NetworkBody() {
  BodyBuilder body;
  const auto network = body.AddSection("Network");
  body.AddText(network, "Host", "example.org");
  body.AddInt(network, "Port", 8080);
  const auto general = body.AddSection(Cp932("全般"));
  body.AddText(general, "Owner", Cp932("山田"));
  return body.Build();
}

ContainerOptions Scrambled(const std::string& pass) {
  ContainerOptions options;
  options.compress = true;
  options.marker = 0xFE;
  options.scramble = true;
  options.pass = pass;
  return options;
}

// The first section only. Port is stored as an integer, so its row expects the decimal text
// "8080".
const std::vector<std::vector<std::string>> NetworkRows = {{"Host", "example.org"},
                                                          {"Port", "8080"}};

class DropFlow : public MainWindowTest {
 protected:
  std::string Plain(const std::string& name) { return folder_.Write(name, WriteContainer(NetworkBody(), {})); }
  std::string WithPass(const std::string& name, const std::string& pass) {
    return folder_.Write(name, WriteContainer(NetworkBody(), Scrambled(pass)));
  }

  // Holds right after a drop, before another section is clicked: both names are listed, but the
  // entries and the name field belong to the first. The handle is checked too, since rows alone do
  // not prove an open Document.
  void ExpectShownNetwork(const std::string& path) {
    EXPECT_EQ(SectionRows(), (std::vector<std::string>{"Network", Cp932("全般")}));
    EXPECT_EQ(EntryRows(), NetworkRows);
    EXPECT_EQ(ControlText(IDC_FILE_PATH), path);
    EXPECT_EQ(ControlText(IDC_SECTION_NAME), "Network");
    EXPECT_NE(FindDocument(viewerState.currentHandle), nullptr);
  }

  // Judges the last dialog seen; a test that cares how many opened compares the count itself. The
  // emptiness check must be an ASSERT because back() on an empty vector is undefined; it leaves
  // this helper only, and the calling test runs on.
  void ExpectOneErrorBox() {
    ASSERT_FALSE(script_.Seen().empty());
    const SeenDialog& box = script_.Seen().back();
    EXPECT_EQ(Utf8(box.caption), "エラー");
    EXPECT_EQ(Utf8(box.message), "ファイルが読み込めません");
    EXPECT_EQ(box.owner, window_);
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(box.warningIcon);
  }
};

TEST_F(DropFlow, OpensAContainerWithoutAPassWithoutAsking) {
  const std::string path = Plain("plain.qorv");
  Drop(path);
  EXPECT_TRUE(script_.Seen().empty());
  ExpectShownNetwork(path);
  EXPECT_EQ(ControlText(IDC_PASS_SHOWN), "");
  EXPECT_EQ(viewerState.scrambledFlag, 0);
}

TEST_F(DropFlow, AsksForThePassOfAScrambledContainerAndShowsItMasked) {
  struct Case {
    const char* name;
    std::string pass;       // code page 932 bytes
    std::wstring typed;
    std::string mask;       // one mask character per character, not per byte
  };
  const Case cases[] = {
      {"short pass", "abc", L"abc", "***"},
      {"longer than the eight bytes of the key", "sakura-2026", L"sakura-2026", "***********"},
      {"double-byte characters", Cp932("桜さくら"), L"\u685c\u3055\u304f\u3089", "****"},
      // Sealed as `qorv pack` seals a typed pass: the bytes of the project's
      // own code page 932 tables, which must be what the field gives.
      {"sealed by qorv pack from Japanese text",
       qorv::text::SealingPassOfTyped("パス①").bytes.value_or("not converted"), L"\u30d1\u30b9\u2460",
       "***"},
  };
  // Seen() keeps the dialogs of earlier rounds, so the expected total grows by one each round: 1,
  // 2, 3, 4.
  std::size_t prompts = 0;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string path = WithPass("scrambled.qorv", each.pass);
    script_.Expect(TypeThenEnter(each.typed));
    Drop(path);
    ASSERT_EQ(script_.Seen().size(), ++prompts) << "one prompt for each drop";
    EXPECT_EQ(Utf8(script_.Seen().back().caption), "Pass入力");
    ExpectShownNetwork(path);
    // The mask counts characters, while passText keeps bytes: the four characters of "桜さくら" take
    // eight bytes in code page 932 but show as four asterisks.
    EXPECT_EQ(ControlText(IDC_PASS_SHOWN), each.mask);
    EXPECT_EQ(std::string(viewerState.passText), each.pass);
  }
}

// A refused drop, after a scrambled container with the pass "abc" was shown.
struct RefusalCase {
  const char* name;
  // A function and not a path, because the table is built before a test has its temporary folder;
  // each round calls it with the live one.
  std::function<std::string(TempFolder&)> makeFile;
  std::vector<Answer> prompts;  // answers to the pass prompts the drop opens
  bool reachesTheLibrary;       // the new path and pass are shown, the handle is -1
};

// Zero bytes with the magic written over the first four. size must be at least 4: a shorter string
// would be grown to four bytes by replace.
std::string Header(const char* magic, std::size_t size) {
  std::string bytes(size, '\0');
  bytes.replace(0, 4, magic, 4);
  return bytes;
}

ByteBuffer Bytes(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

// The cases fall into two groups. Where the last value is false, the drop ends before the path
// field, the pass field and the handle change. Where it is true, the file is either too short for
// the viewer's header check or passes it, and the library refuses it.
const RefusalCase refusals[] = {
    {"missing file", [](TempFolder& f) { return f.Missing("nothing.qorv"); }, {}, false},
    {"directory", [](TempFolder& f) { return f.MakeFolder("folder.qorv"); }, {}, false},
    {"path longer than the path buffer",
     [](TempFolder& f) { return f.Missing(std::string(600, 'p')); }, {}, false},
    {"magic in lower case",
     [](TempFolder& f) {
       ByteBuffer bytes = WriteContainer(NetworkBody(), {});
       bytes[0] = 'q', bytes[1] = 'o', bytes[2] = 'r', bytes[3] = 'v';
       return f.Write("lower.qorv", bytes);
     },
     {}, false},
    {"wrong pass",
     [](TempFolder& f) { return f.Write("wrong.qorv", WriteContainer(NetworkBody(), Scrambled("right"))); },
     {TypeThenEnter(L"wrong")}, false},
    {"prompt cancelled",
     [](TempFolder& f) { return f.Write("cancel.qorv", WriteContainer(NetworkBody(), Scrambled("right"))); },
     {TypeThenEscape(L"right")}, false},
    {"damaged payload",
     [](TempFolder& f) {
       ByteBuffer bytes = WriteContainer(NetworkBody(), {});
       // Flips one bit of the payload, past the 30-byte header, so the stored check value no
       // longer matches.
       bytes[40] ^= 0x01;
       return f.Write("damaged.qorv", bytes);
     },
     {}, false},
    {"empty file", [](TempFolder& f) { return f.Write("empty.qorv", {}); }, {}, true},
    {"30 bytes, even with a scrambled flag",
     [](TempFolder& f) {
       std::string bytes = Header("QORV", 30);
       // The flag alone must not bring up the prompt: at 30 bytes the file is one short of being
       // checked by the viewer, hence no answers.
       bytes[5] = 1;
       return f.Write("thirty.qorv", Bytes(bytes));
     },
     {}, true},
    {"31 bytes that pass the header check",
     [](TempFolder& f) { return f.Write("short.qorv", SealPayload(ByteBuffer{0x00}, {})); }, {}, true},
    {"malformed body behind a right check value",
     [](TempFolder& f) { return f.Write("malformed.qorv", SealPayload(ByteBuffer{1, 0, 0}, {})); },
     {}, true},
};

TEST_F(DropFlow, EveryRefusalEndsInTheErrorBoxAndLeavesTheWindowAsExpected) {
  for (const RefusalCase& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    // Each round starts from a shown, scrambled container, so that path, mask and handle hold
    // values whose survival can be seen.
    const std::string shownPath = WithPass("shown.qorv", "abc");
    script_.Expect(TypeThenEnter(L"abc"));
    Drop(shownPath);
    const DocumentHandle shown = viewerState.currentHandle;
    ASSERT_NE(FindDocument(shown), nullptr);

    const std::string path = refusal.makeFile(folder_);
    for (const Answer& answer : refusal.prompts) script_.Expect(answer);
    script_.Expect(PressOk());
    const std::size_t seenBefore = script_.Seen().size();
    Drop(path);

    // One box on top of the prompts: a wrong pass adds two dialogs, a missing file one.
    EXPECT_EQ(script_.Seen().size(), seenBefore + refusal.prompts.size() + 1);
    ExpectOneErrorBox();
    EXPECT_EQ(FindDocument(shown), nullptr) << "the shown Document is closed first";
    EXPECT_TRUE(SectionRows().empty());
    EXPECT_TRUE(EntryRows().empty());
    EXPECT_EQ(ControlText(IDC_SECTION_NAME), "Network");
    // Once the library is reached, the new path and an empty pass replace the old ones and the
    // failed open leaves -1; a drop stopped earlier keeps all three values of the one before.
    if (refusal.reachesTheLibrary) {
      EXPECT_EQ(ControlText(IDC_FILE_PATH), path);
      EXPECT_EQ(ControlText(IDC_PASS_SHOWN), "");
      EXPECT_EQ(viewerState.currentHandle, -1);
    } else {
      EXPECT_EQ(ControlText(IDC_FILE_PATH), shownPath);
      EXPECT_EQ(ControlText(IDC_PASS_SHOWN), "***");
      EXPECT_EQ(viewerState.currentHandle, shown) << "kept, though it names nothing now";
    }
    EXPECT_TRUE(GetDocumentTable().empty());
  }
}

TEST_F(DropFlow, RefusesAFileOfTwoGibibytesWithoutReadingIt) {
  const std::string path = folder_.Path() + "\\huge.qorv";
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER size{};
  // 0x80000000 is 2,147,483,648, one more than a signed 32-bit size can hold. Moving the end of
  // the file gives it that length without the test writing any data.
  size.QuadPart = 0x80000000LL;
  const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  // The file was opened with no sharing, so it must be closed before the drop; otherwise the
  // viewer could not open it and the error box would appear for the wrong reason. Closing before
  // the ASSERT also keeps a failure from leaking the handle.
  CloseHandle(file);
  ASSERT_TRUE(sized);

  script_.Expect(PressOk());
  Drop(path);
  DeleteFileA(path.c_str());
  ExpectOneErrorBox();
  EXPECT_TRUE(GetDocumentTable().empty());
}

TEST_F(DropFlow, OpensOnlyTheFirstOfSeveralFiles) {
  const std::string first = Plain("first.qorv");
  // Has no sections, so opening it in place of the first, or after it, would leave the lists
  // empty.
  const std::string second = folder_.Write("second.qorv", WriteContainer(BodyBuilder().Build(), {}));
  Drop({first, second});
  ExpectShownNetwork(first);
  EXPECT_EQ(GetDocumentTable().size(), 1u);
}

TEST_F(DropFlow, DroppingTheShownFileAgainClosesItAndAsksAgain) {
  const std::string path = WithPass("again.qorv", "abc");
  script_.Expect(TypeThenEnter(L"abc"));
  Drop(path);
  const DocumentHandle first = viewerState.currentHandle;
  script_.Expect(TypeThenEnter(L"abc"));
  Drop(path);
  EXPECT_EQ(script_.Seen().size(), 2u);
  EXPECT_NE(viewerState.currentHandle, first);
  EXPECT_EQ(FindDocument(first), nullptr);
  EXPECT_EQ(GetDocumentTable().size(), 1u);
  ExpectShownNetwork(path);
}

TEST_F(DropFlow, AContainerWithoutSectionsShowsEmptyListsWithoutAnError) {
  Drop(Plain("plain.qorv"));
  const std::string empty = folder_.Write("empty-body.qorv", WriteContainer(BodyBuilder().Build(), {}));
  Drop(empty);
  EXPECT_TRUE(script_.Seen().empty());
  EXPECT_TRUE(SectionRows().empty());
  EXPECT_TRUE(EntryRows().empty());
  EXPECT_EQ(ControlText(IDC_FILE_PATH), empty);
  EXPECT_EQ(ControlText(IDC_SECTION_NAME), "Network");
  EXPECT_NE(FindDocument(viewerState.currentHandle), nullptr);
}

TEST_F(DropFlow, AFileWithAJapaneseNameOpensByItsAnsiPath) {
  const std::string path = Plain(Cp932("設定ファイル.qorv"));
  Drop(path);
  ExpectShownNetwork(path);
}

TEST_F(DropFlow, TheNextDropAfterARefusalProceedsNormally) {
  // Refused with no Document open yet, so there is nothing to close and the drop must still get as
  // far as the error box.
  script_.Expect(PressOk());
  Drop(folder_.Missing("nothing.qorv"));
  ClickSectionRow(0);  // on the empty list: nothing to list
  EXPECT_TRUE(EntryRows().empty());
  const std::string path = Plain("plain.qorv");
  Drop(path);
  ExpectShownNetwork(path);
}

}  // namespace
}  // namespace qorv::viewer::test
