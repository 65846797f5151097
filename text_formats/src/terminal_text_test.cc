#include "qorv/text/terminal_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "text_forms_test_support.h"

namespace qorv::text {
namespace {

struct Conversion {
  const char* name;
  std::string cp932;
  std::string shown;
};

class TerminalTextTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(TerminalTextTest, ConvertsToUtf8WithEscapes) {
  EXPECT_EQ(ToTerminalText(GetParam().cp932), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalTextTest,
    ::testing::Values(
        Conversion{"Empty", "", ""},
        Conversion{"PrintableAsciiUnchanged", "Key_1 = {~}", "Key_1 = {~}"},
        Conversion{"BackslashStays", "C:\\dir\\x41", "C:\\dir\\x41"},
        Conversion{"DoubleByteKanji", "\x93\xFA\x96\x7B", "日本"},
        Conversion{"KanjiAmongAscii", "a\x93\xFA" "b", "a日b"},
        Conversion{"TrailByteInAsciiRange", "\x81\x40\x83\x5C", "\u3000ソ"},
        Conversion{"HalfWidthKatakana", "\xB1\xDF", "ｱﾟ"},
        Conversion{"LeadByteAtEnd", "ab\x93", "ab\\x93"},
        Conversion{"LeadByteBeforeControl", "\x93\x0A\x93\x7F", "\\x93\\x0a\\x93\\x7f"},
        Conversion{"LeadByteBeforeSpace", "\x93 \x93\xFA", "\\x93 日"},
        Conversion{"UnmappedPairEscapedWhole", "\x85\x40" "x", "\\x85\\x40x"},
        Conversion{"UnmappedSingleBytes", "\x80\xA0\xFD\xFE\xFF",
                   "\\x80\\xa0\\xfd\\xfe\\xff"},
        Conversion{"ControlBytes", std::string("\x00\x01\x09\x0A\x0D\x1B[2J\x1F\x7F", 11),
                   "\\x00\\x01\\x09\\x0a\\x0d\\x1b[2J\\x1f\\x7f"},
        Conversion{"MixedValidAndInvalid", "\xB1\x80\x93\xFA\xFC", "ｱ\\x80日\\xfc"}),
    test::CaseName());

class NameTextTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(NameTextTest, ShowsNamesWhole) { EXPECT_EQ(ToNameText(GetParam().cp932), GetParam().shown); }

INSTANTIATE_TEST_SUITE_P(
    Cases, NameTextTest,
    ::testing::Values(
        Conversion{"PlainAndKanji", "Net \x93\xFA", "Net 日"},
        Conversion{"ZeroByteAndWhatFollows", std::string("a\0b", 3), "a\\x00b"},
        Conversion{"PathBackslashesStay", "C:\\dir\\", "C:\\dir\\"},
        Conversion{"BackslashBeforeXDoubled", "\\x41", "\\\\x41"},
        Conversion{"BackslashBeforeBackslashDoubled", "\\\\", "\\\\\\"},
        Conversion{"BackslashBeforeEscapedByteDoubled", "\\\x01", "\\\\\\x01"},
        // The NEC copy of "because" (0x879A) reads as the same character as
        // 0x81E6, which is the one that converts back.
        Conversion{"CopyOfASymbolEscaped", "\x87\x9A\x81\xE6", "\\x87\\x9a\u2235"}),
    test::CaseName());

// A text as `qorv get` prints it and as a form holds it for typing: tabs and
// newlines as they are; in the typed form, whatever typing cannot give back
// escaped, and said to be.
struct TypedCase {
  const char* name;
  std::string cp932;
  std::string lines;  // ToLinesText
  std::string typed;  // ToTypedText
  bool escaped;
};

class TypedTextTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedTextTest, KeepsTabsAndNewlinesAndEscapesWhatCannotBeTyped) {
  const TypedCase& c = GetParam();
  EXPECT_EQ(ToLinesText(c.cp932), c.lines);
  bool escaped = !c.escaped;
  EXPECT_EQ(ToTypedText(c.cp932, escaped), c.typed);
  EXPECT_EQ(escaped, c.escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedTextTest,
    ::testing::Values(
        TypedCase{"Plain", "C:\\x41", "C:\\x41", "C:\\x41", false},
        TypedCase{"TabsAndNewlines", "one\ntwo\tthree\n", "one\ntwo\tthree\n",
                  "one\ntwo\tthree\n", false},
        TypedCase{"KanjiOverLines", "\x93\xFA\n\x96\x7B", "日\n本", "日\n本", false},
        TypedCase{"LeadByteBeforeNewline", "\x93\n", "\\x93\n", "\\x93\n", true},
        TypedCase{"CarriageReturnEscaped", "a\r\nb", "a\\x0d\nb", "a\\x0d\nb", true},
        TypedCase{"ZeroByte", std::string("x\0y", 3), "x\\x00y", "x\\x00y", true},
        // The NEC copy of "because" prints as the character, which typed
        // gives 0x81E6: the form escapes it.
        TypedCase{"CopyOfASymbol", "\x87\x9A\x81\xE6", "\u2235\u2235", "\\x87\\x9a\u2235", true}),
    test::CaseName());

// Every name of up to five of the awkward bytes shows differently from
// every other: enough to spell a literal "\\x0a" beside the byte 0x0a.
// Printable ASCII passes through whole; the character walk, which a leading
// control byte forces, gives every such character the same text.
TEST(TerminalTextTest, PrintableAsciiShowsAsTheCharacterWalkShowsIt) {
  for (int byte = 0x20; byte <= 0x7E; ++byte) {
    const std::string text(2, static_cast<char>(byte));
    EXPECT_EQ(ToTerminalText(text), text) << byte;
    EXPECT_EQ("\\x01" + ToTerminalText(text), ToTerminalText("\x01" + text)) << byte;
    EXPECT_EQ("\\x01" + ToNameText(text), ToNameText("\x01" + text)) << byte;
  }
  EXPECT_EQ(ToNameText("a\\x"), "a\\\\x");
}

TEST(NameTextTest, NoTwoNamesShowTheSame) {
  const std::string alphabet("\\x0a\x0a\x87\x9A\x81\xE6", 9);
  std::map<std::string, std::string> seen;  // shown -> name
  std::vector<std::string> names = {""};
  for (std::size_t length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& name : names) {
      for (const char byte : alphabet) longer.push_back(name + byte);
    }
    for (const std::string& name : longer) {
      const auto [it, fresh] = seen.emplace(ToNameText(name), name);
      EXPECT_TRUE(fresh) << "'" << ToTerminalText(name) << "' and '" << ToTerminalText(it->second)
                         << "' both show as " << it->first;
    }
    names = std::move(longer);
  }
}

}  // namespace
}  // namespace qorv::text
