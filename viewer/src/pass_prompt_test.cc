// The pass prompt on its own, owned by a real main window: what it shows,
// what each way of ending it hands back, and the quit message.
#include "pass_prompt.h"

#include <string>

#include <gtest/gtest.h>

#include "resource.h"
#include "viewer_test_support.h"

namespace qorv::viewer::test {
namespace {


// Runs the prompt over the test's main window with answer queued.
struct PromptOutcome {
  std::int32_t result;
  std::string text;
};

class PassPromptTest : public MainWindowTest {
 protected:
  PromptOutcome Run(Answer answer) {
    script_.Expect(std::move(answer));
    char destination[TextBufferSize];
    std::fill(std::begin(destination), std::end(destination), 'x');  // shows a missing terminator
    const std::int32_t result = PromptForPass(destination, window_);
    return {result, destination};
  }
};

TEST_F(PassPromptTest, OpensEmptyFocusedAndMaskedWithItsCaptionAndMessage) {
  Run(TypeThenEnter(L""));
  ASSERT_EQ(script_.Seen().size(), 1u);
  const SeenDialog& prompt = script_.Seen()[0];
  EXPECT_EQ(Utf8(prompt.caption), "Pass入力");
  EXPECT_EQ(Utf8(prompt.message), "暗号化されています。Passを入力して下さい。");
  EXPECT_EQ(prompt.fieldText, "");
  EXPECT_TRUE(prompt.fieldFocused);
  EXPECT_TRUE(prompt.fieldStyle & ES_PASSWORD);
  EXPECT_NE(prompt.passwordCharacter, 0u) << "typed characters show as a mask character";
  EXPECT_EQ(prompt.fieldLimit, 511);
  EXPECT_EQ(prompt.owner, window_);
  EXPECT_FALSE(prompt.ownerEnabled) << "the main window takes no input while the prompt is open";
  EXPECT_EQ(prompt.buttons, std::vector<std::string>{"OK"});
  // Not centred: it opens at its template position 0, 0, at the top left
  // (Wine places it at the screen's origin, Windows at the owner's client
  // origin).
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  EXPECT_LE(prompt.topLeft.x, origin.x);
  EXPECT_LE(prompt.topLeft.y, origin.y);
  EXPECT_TRUE(IsWindowEnabled(window_)) << "the owner is enabled again afterwards";
}

struct EndingCase {
  const char* name;
  Answer answer;
  std::int32_t result;
  std::string text;  // code page 932 bytes
};

TEST_F(PassPromptTest, EachWayOfEndingHandsBackItsResultAndText) {
  const EndingCase cases[] = {
      {"Enter", TypeThenEnter(L"sakura"), PromptAccepted, "sakura"},
      {"OK button", TypeThenClickOk(L"sakura"), PromptAccepted, "sakura"},
      {"Enter on an empty field", TypeThenEnter(L""), PromptAccepted, ""},
      {"spaces kept", TypeThenEnter(L" two  words "), PromptAccepted, " two  words "},
      {"Japanese pass as code page 932", TypeThenEnter(L"\u685c\u3055\u304f\u3089"), PromptAccepted,
       Cp932("桜さくら")},
      {"Escape drops what was typed", TypeThenEscape(L"sakura"), PromptCancelled, ""},
      {"close box drops what was typed", TypeThenClose(L"sakura"), PromptCancelled, ""},
  };
  for (const EndingCase& ending : cases) {
    SCOPED_TRACE(ending.name);
    const PromptOutcome outcome = Run(ending.answer);
    EXPECT_EQ(outcome.result, ending.result);
    EXPECT_EQ(outcome.text, ending.text);
  }
}

TEST_F(PassPromptTest, TakesAtMost511Bytes) {
  const PromptOutcome outcome = Run(TypeThenEnter(std::wstring(600, L'a')));
  EXPECT_EQ(outcome.result, PromptAccepted);
  EXPECT_EQ(outcome.text, std::string(511, 'a'));
}

TEST_F(PassPromptTest, OpensEmptyAgainAfterAPassWasEntered) {
  Run(TypeThenEnter(L"first"));
  Run(TypeThenEnter(L""));
  ASSERT_EQ(script_.Seen().size(), 2u);
  EXPECT_EQ(script_.Seen()[1].fieldText, "");
}

TEST_F(PassPromptTest, TheQuitMessageEndsItAndIsPostedAgain) {
  const PromptOutcome outcome = Run(PostQuit());
  EXPECT_EQ(outcome.result, PromptAbandoned);
  EXPECT_EQ(outcome.text, "");
  EXPECT_TRUE(TakeQuitMessage()) << "the program's own loop must still see the quit message";
}

TEST(PassPromptAlone, EndsAtOnceWhenItCannotBeCreated) {
  // An owner that is no window: the prompt cannot be created, and there is
  // nothing to wait for.
  const HWND gone = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  char destination[TextBufferSize] = "left over";
  EXPECT_EQ(PromptForPass(destination, gone), PromptAbandoned);
  EXPECT_STREQ(destination, "");
  EXPECT_FALSE(TakeQuitMessage());
}

}  // namespace
}  // namespace qorv::viewer::test
