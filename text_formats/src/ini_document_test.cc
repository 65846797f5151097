/*
 * Checks the INI form both ways: the exact text written for a document that has every kind of
 * value, the document read from that text and from looser hand-written text, and the message for
 * each refusal. Places in messages are "line:column" counted from 1, and a column counts bytes of
 * the line. Adding a value kind or changing the header comment means changing the expected text
 * here too.
 */
#include "qorv/text/ini_document.h"

#include <gtest/gtest.h>

#include <string>

#include "text_forms_test_support.h"

namespace qorv::text {
namespace {

// A raw literal, so each backslash stands in the file as shown: "a\x00b" is the escape of a zero
// byte, not the byte itself. Names that convert both ways stand bare, such as 日, while bytes that
// do not are quoted and escaped.
constexpr std::string_view EveryKindIni =
    R"ini(; QORV document. Texts in double quotes with escapes \\ \" \n \r \t \xNN; reals with a point or exponent, inf, -inf, nan or nan:BITS.
[""]
n = -1

[b]
broken = "ok\x93"
escapes = "q\"b\\n\nt\t\x01\x7f"
inf = -inf
min = -9223372036854775808
nan = nan:fff8000000000000
whole = 1280.0
zeros = "a\x00b"
"\x80" = "x"

[日]
本 = "本"

["\xee\xf9"]
k = 0
)ini";

TEST(IniDocumentTest, WritesEveryKindOfValueAndName) {
  EXPECT_EQ(DocumentToIni(test::EveryKindDocument()), EveryKindIni);
}

TEST(IniDocumentTest, ReadsBackWhatItWrites) {
  // Together with the test before, this shows that writing and reading are inverse for this
  // document.
  test::ExpectReads(IniToDocument, EveryKindIni, test::EveryKindDocument());
}

// Names that a bare form would change or misread go in double quotes.
TEST(IniDocumentTest, QuotesNamesThatCannotStandBare) {
  Document document;
  for (const std::string_view key : {"a=b", " lead", "trail ", "semi;", "#hash", "[x", "q\"",
                                     "back\\", "tab\t", "plain name"}) {
    // The section name "s]" is itself one that needs quotes.
    PutInt(document, "s]", key, 1);
  }
  // Writing an empty document gives the header comment alone, so its size cuts that off. The
  // expected keys are in byte order, not in the order they were put: '[' (0x5B) comes before 'a'
  // (0x61).
  EXPECT_EQ(DocumentToIni(document).substr(DocumentToIni(Document{}).size()),
            "[\"s]\"]\n"
            "\" lead\" = 1\n"
            "\"#hash\" = 1\n"
            "\"[x\" = 1\n"
            "\"a=b\" = 1\n"
            "\"back\\\\\" = 1\n"
            "plain name = 1\n"
            "\"q\\\"\" = 1\n"
            "\"semi;\" = 1\n"
            "\"tab\\t\" = 1\n"
            "\"trail \" = 1\n");
}

// What a person may write that export never does.
TEST(IniDocumentTest, ReadsHandWrittenForms) {
  // Mixes CRLF and LF endings. The section and key names have blanks around them that must not
  // become part of the name, and the last entry has an empty section name, an empty key and a raw
  // tab in its text.
  constexpr std::string_view Written =
      "; comments of both kinds, blank lines, CRLF, tabs\r\n"
      "  # a hash comment\r\n"
      "\r\n"
      "[ 全般 ]   ; a comment after a header\r\n"
      "\tTitle\t=\t\"サンプル\\x41\\x93\"   # after a value\r\n"
      "\"a = b\"=-0\r\n"
      "real = 25E-1\n"
      "[\"\"]\n"
      "\"\" = \"tab\tinside\"\n";
  Document expected;
  // The literal is split before "A" because A is a hex digit, and "\x8BA" would be read as one
  // escape.
  PutText(expected, "\x91\x53\x94\xCA", "Title", "\x83\x54\x83\x93\x83\x76\x83\x8B" "A\x93");
  // "-0" without a point is an int, so its sign is lost.
  PutInt(expected, "\x91\x53\x94\xCA", "a = b", 0);
  PutReal(expected, "\x91\x53\x94\xCA", "real", 2.5);
  PutText(expected, "", "", "tab\tinside");
  test::ExpectReads(IniToDocument, Written, expected);
}

struct ErrorCase {
  const char* name;
  // A std::string because the last case builds its line from 256 repeated characters.
  std::string ini;
  std::string error;  // "LINE:COLUMN: MESSAGE"
};

class IniErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(IniErrorTest, RefusesWithThePlaceAndTheReason) {
  Document document;
  // Describe joins place and message, so a column that is off by one fails the test as well as a
  // changed wording.
  EXPECT_EQ(test::Describe(IniToDocument(GetParam().ini, document)), GetParam().error);
}

// Columns can be counted from the input. In k = "5 ¥" the opening quote is at 5 and the ¥ at 8; in
// k = "\x41\t¥" the escapes take columns 6 to 11, which puts the ¥ at 12. Something missing is
// reported where the line ends, as in "[abc" at 5. A section without entries is reported at its
// own '[', not where the lack is noticed, and a repeated section or key at the repetition. "[a]"
// and "["a"]" are the same name.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniErrorTest,
    ::testing::Values(
        ErrorCase{"NotUtf8", "[a]\nk = \"\xE6\x97\"\n", "2:6: not UTF-8"},
        ErrorCase{"EntryBeforeAnySection", "; c\nk = 1\n",
                  "2:1: an entry before the first section header"},
        ErrorCase{"HeaderNotClosed", "[abc\n", "1:5: expected ']'"},
        ErrorCase{"TextAfterHeader", "[a] b\n", "1:5: text after the section header"},
        ErrorCase{"CommentRightAfterHeader", "[a];c\n",
                  "1:4: text after the section header (a comment needs a blank before it)"},
        ErrorCase{"CommentRightAfterQuotedValue", "[a]\nk = \"v\";c\n",
                  "2:8: text after the closing double quote (a comment needs a blank before it)"},
        ErrorCase{"TwoWordsAsAValue", "[a]\nk = 1 2\n",
                  "2:7: text after the value; a text value needs double quotes"},
        ErrorCase{"UnquotedText", "[a]\nk = 12 monkeys\n",
                  "2:8: text after the value; a text value needs double quotes"},
        ErrorCase{"Empty", "", "1:1: no sections: the input is empty"},
        ErrorCase{"OnlyBlankLines", "\r\n \n\t\n", "1:1: no sections: the input is empty"},
        ErrorCase{"SecondByteOrderMark", "\xEF\xBB\xBF\xEF\xBB\xBF[a]\nk = 1\n",
                  "1:1: a second byte-order mark"},
        ErrorCase{"SectionWithoutEntries", "[a]\n; nothing here\n\n  [b]\nk = 1\n",
                  "1:1: section 'a' holds no entries, and a container keeps only sections that "
                  "hold entries"},
        ErrorCase{"LastSectionWithoutEntries", "[a]\nk = 1\n [\"b\"] ; c\n",
                  "3:2: section 'b' holds no entries, and a container keeps only sections that "
                  "hold entries"},
        ErrorCase{"NanBitsOfANumber", "[a]\nk = nan:0000000000000001\n",
                  "2:5: nan:0000000000000001 is not a NaN (its exponent bits must all be set and "
                  "its fraction not zero)"},
        ErrorCase{"LookAlike", "[a]\nk = \"5 ¥\"\n",
                  "2:8: '¥' has no exact code page 932 form (it would read back as '\\'); give its "
                  "bytes as \\xNN in double quotes"},
        ErrorCase{"NoEquals", "[a]\nkey 1\n", "2:6: expected '='"},
        ErrorCase{"EmptyBareKey", "[a]\n = 1\n",
                  "2:2: a name is missing; an empty name is written \"\""},
        ErrorCase{"ReservedInBareName", "[a;b]\n",
                  "1:3: a name with this character goes in double quotes"},
        ErrorCase{"ControlInBareName", "[a]\nk\x01 = 1\n", "2:2: a control character outside quotes"},
        ErrorCase{"QuoteNotClosed", "[a]\nk = \"abc\n", "2:9: a double quote is missing at the end"},
        ErrorCase{"ControlInQuotes", "[a]\nk = \"a\x1B\"\n", "2:7: a control character must be escaped"},
        ErrorCase{"UnknownEscape", "[a]\nk = \"\\q\"\n",
                  "2:6: unknown escape; the escapes are \\\\ \\\" \\n \\r \\t \\xNN"},
        ErrorCase{"ShortByteEscape", "[a]\nk = \"\\x4\"\n", "2:6: '\\x' needs two hex digits"},
        ErrorCase{"NoCp932Form", "[a]\nk = \"ok é\"\n",
                  "2:9: 'é' has no code page 932 form; give its bytes as \\xNN in double quotes"},
        // The place is the character's own, after escapes of either kind.
        ErrorCase{"NoCp932FormAfterEscapes", "[a]\nk = \"\\x41\\t¥\"\n",
                  "2:12: '¥' has no exact code page 932 form (it would read back as '\\'); give "
                  "its bytes as \\xNN in double quotes"},
        ErrorCase{"NoCp932FormInABareName", "[a]\nké = 1\n",
                  "2:2: 'é' has no code page 932 form; give its bytes as \\xNN in double quotes"},
        ErrorCase{"NoValue", "[a]\nk =\n", "2:4: a value is a text in double quotes, an integer or a real"},
        ErrorCase{"Word", "[a]\nk = yes\n", "2:5: a value is a text in double quotes, an integer or a real"},
        ErrorCase{"RealBeyondADouble", "[a]\nk = 1e400\n", "2:5: 1e400 is beyond the range of a double"},
        ErrorCase{"IntBeyondSixtyFourBits", "[a]\nk = -9223372036854775809\n",
                  "2:5: an integer is from -9223372036854775808 to 9223372036854775807"},
        ErrorCase{"SectionTwice", "[a]\nk = 1\n[\"a\"]\n", "3:1: section 'a' given twice"},
        ErrorCase{"KeyTwice", "[a]\nk = 1\n\"k\" = 2\n", "3:1: key 'k' given twice in section 'a'"},
        ErrorCase{"KeyTooLong", "[a]\n" + std::string(256, 'k') + " = 1\n",
                  "2:1: key longer than 255 bytes"}),
    test::CaseName());

}  // namespace
}  // namespace qorv::text
