/*
 * Pins down the JSON form of a Document from both sides: the exact text that DocumentToJson
 * writes, and what JsonToDocument accepts or refuses. One shared literal serves the writing test
 * and the reading test, so a change of format must satisfy both. Further tests cover integers near
 * the limit of a double and spellings that only a person would write. Refusals are rows of a table
 * run by one parameterised test, split into text that is not JSON and JSON of the wrong shape, and
 * each row fixes the place as well as the wording.
 */
#include "qorv/text/json_document.h"

#include <gtest/gtest.h>

#include <string>

#include "text_forms_test_support.h"

namespace qorv::text {
namespace {

// Compared byte for byte, so indentation and the final newline count. In the raw string,
// backslashes belong to the JSON: "ok\\x93" reads as ok, a backslash and x93, which merely
// displays the stray byte, while "valueHex" 6f6b93 carries the real bytes. A hex member appears
// where the shown text alone would not give the bytes back: ￢ also has the code page 932 form 81
// CA, so eef9 has to be spelled out. Sections and keys stand in byte order, the names being empty,
// 62, 93 FA and EE F9.
constexpr std::string_view EveryKindJson = R"json({
  "format": "qorv",
  "version": 1,
  "sections": [
    {
      "name": "",
      "entries": [
        {"key": "n", "type": "int", "value": -1}
      ]
    },
    {
      "name": "b",
      "entries": [
        {"key": "broken", "type": "text", "value": "ok\\x93", "valueHex": "6f6b93"},
        {"key": "escapes", "type": "text", "value": "q\"b\\n\nt\t\u0001\u007f"},
        {"key": "inf", "type": "real", "value": "-inf"},
        {"key": "min", "type": "int", "value": "-9223372036854775808"},
        {"key": "nan", "type": "real", "value": "nan:fff8000000000000"},
        {"key": "whole", "type": "real", "value": 1280.0},
        {"key": "zeros", "type": "text", "value": "a\u0000b"},
        {"key": "\\x80", "keyHex": "80", "type": "text", "value": "x"}
      ]
    },
    {
      "name": "日",
      "entries": [
        {"key": "本", "type": "text", "value": "本"}
      ]
    },
    {
      "name": "￢", "nameHex": "eef9",
      "entries": [
        {"key": "k", "type": "int", "value": 0}
      ]
    }
  ]
}
)json";

TEST(JsonDocumentTest, WritesEveryKindOfValueAndName) {
  EXPECT_EQ(DocumentToJson(test::EveryKindDocument()), EveryKindJson);
  // With nothing to list, the array closes on its own line as [], yet the header members and the
  // final newline remain.
  EXPECT_EQ(DocumentToJson(Document{}),
            "{\n  \"format\": \"qorv\",\n  \"version\": 1,\n  \"sections\": []\n}\n");
}

// Reads the fixed literal rather than fresh output of DocumentToJson, so a mistake made alike by
// writer and reader cannot cancel itself out.
TEST(JsonDocumentTest, ReadsBackWhatItWrites) {
  test::ExpectReads(JsonToDocument, EveryKindJson, test::EveryKindDocument());
}

// Integers beyond what a double holds exactly are strings, so that a tool
// that reads JSON numbers as doubles keeps them; both forms read back, and a
// whole number written back with ".0" or an exponent is exact within 2^53.
TEST(JsonDocumentTest, LargeIntegersAreStrings) {
  // 2^53 - 1 is the last integer whose neighbours are both exact as doubles. 2^53 is exact too,
  // but 2^53 + 1 rounds to it, so a tool that sees 9007199254740992 cannot tell which was meant.
  // That is why strings start at Edge + 1 and not one later.
  constexpr std::int64_t Edge = (std::int64_t{1} << 53) - 1;
  // The json field is the value as it stands in the output, so the quotes inside it are what tells
  // a string from a number. The rows take both sides of the limit in each sign, then the two ends
  // of the 64-bit range.
  const struct {
    std::int64_t value;
    std::string json;
  } cases[] = {{Edge, "9007199254740991"},
               {-Edge, "-9007199254740991"},
               {Edge + 1, "\"9007199254740992\""},
               {-Edge - 1, "\"-9007199254740992\""},
               {INT64_MAX, "\"9223372036854775807\""},
               {INT64_MIN, "\"-9223372036854775808\""}};
  for (const auto& c : cases) {
    Document document;
    PutInt(document, "s", "k", c.value);
    const std::string json = DocumentToJson(document);
    // The closing brace ties down the end of the value: without it, 9007199254740991 would also be
    // found in 9007199254740991.0. The space after the colon ties down the start, so a quoted
    // number does not pass for a bare one.
    EXPECT_NE(json.find("\"value\": " + c.json + "}"), std::string::npos) << json;
    test::ExpectReads(JsonToDocument, json, document);
  }
  // One element has to name the pair type, as a list of bare braces gives the compiler nothing to
  // deduce from. The rows show that 8.08e3 is 8080, that -0.0 loses its sign and becomes 0, and
  // that a small integer may come as a string although export writes it bare. Edge with ".0" is
  // still exact; the Schema table refuses 9007199254740993.0.
  for (const auto& [written, value] :
       {std::pair<std::string, std::int64_t>{"8080.0", 8080}, {"8.08e3", 8080}, {"-0.0", 0},
        {"9007199254740991.0", Edge}, {"\"12\"", 12}, {"1.0e0", 1}}) {
    Document expected;
    PutInt(expected, "s", "k", value);
    // "version" is itself written as 1.0 here, so the leniency for whole numbers covers the header
    // too.
    test::ExpectReads(JsonToDocument,
                      R"({"version": 1.0, "sections": [{"name": "s", "entries": [{"key": "k", )"
                      R"("type": "int", "value": )" + written + "}]}]}",
                      expected);
  }
}

// What a person may write that export never does: members in any order,
// "format" and "version" left out, hex in capitals, escapes, exponents.
TEST(JsonDocumentTest, ReadsHandWrittenForms) {
  constexpr std::string_view Written = R"json(
    {"sections": [
      {"entries": [{"type": "real", "value": 25E-1, "key": "r"},
                   {"keyHex": "93fa", "type": "text", "valueHex": "00FF"},
                   {"key": "k", "keyHex": "6b", "type": "int", "value": 0}],
       "nameHex": "7a"},
      {"name": "\u3042\/", "entries": [{"key": "e", "type": "text", "value": ""}]}
    ]})json";
  Document expected;
  PutReal(expected, "z", "r", 2.5);
  // The length 2 is needed because the value starts with a zero byte: a view made from the pointer
  // alone would stop there and be empty.
  PutText(expected, "z", "\x93\xFA", std::string_view("\0\xFF", 2));
  PutInt(expected, "z", "k", 0);
  PutText(expected, "\x82\xA0/", "e", "");
  test::ExpectReads(JsonToDocument, Written, expected);
}

// One refused input and its full report. The texts are std::string because some rows are built at
// run time, such as the one with 40 brackets. GoogleTest wants names in a suite to be unique and
// made of letters, digits or underscores, so keep to that when adding rows.
struct ErrorCase {
  const char* name;
  std::string json;
  std::string error;  // "LINE:COLUMN: MESSAGE"
};

// Holds no state of its own; it exists so that both tables below can feed the same test body.
class JsonErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Compares the whole report, so rewording a message or moving its column breaks the row. What the
// document holds after a refusal is not checked.
TEST_P(JsonErrorTest, RefusesWithThePlaceAndTheReason) {
  Document document;
  EXPECT_EQ(test::Describe(JsonToDocument(GetParam().json, document)), GetParam().error);
}

// Wraps the members of a single entry in a valid document on one line, which fixes the columns the
// rows expect. The entry's brace is column 41, where a missing member is reported, and the members
// start at 42. After "key": "k", the type's value is at 62, and the value is at 78 for "int" but
// 79 for "real" or "text", one letter longer. Changing this frame shifts all of those numbers.
std::string Entry(std::string_view members) {
  return R"({"sections": [{"name": "s", "entries": [{)" + std::string(members) + "}]}]}";
}

// Lines and columns count from 1, and a leading byte-order mark takes no column. A bad number is
// reported at its first digit and a bad escape at its backslash, but a raw control character at
// itself. TrailingComma gives 1:17 and not 1:15, where a number stands in place of a section, so
// broken syntax is reported ahead of wrong shape. In NestedTooDeeply the first bracket is column
// 14, so column 45 is the 32nd, or the 33rd open level counting the object.
INSTANTIATE_TEST_SUITE_P(
    Syntax, JsonErrorTest,
    ::testing::Values(
        ErrorCase{"Empty", "", "1:1: no sections: the input is empty"},
        ErrorCase{"OnlyWhiteSpaceAndAMark", "\xEF\xBB\xBF \n\t", "1:1: no sections: the input is empty"},
        ErrorCase{"SecondByteOrderMark", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "1:1: a second byte-order mark"},
        ErrorCase{"NotJson", "sections", "1:1: not a JSON value"},
        ErrorCase{"NotUtf8", "{\"sections\":\n [\"\xC3\x28\"]}", "2:4: not UTF-8"},
        ErrorCase{"TextAfterTheEnd", "{\"sections\": []} {", "1:18: text after the end of the document"},
        ErrorCase{"CutShort", "{\"sections\": [", "1:15: the document ends where a value should be"},
        ErrorCase{"MissingComma", "{\"sections\": [] \"x\": 1}", "1:17: expected ',' or '}'"},
        ErrorCase{"TrailingComma", "{\"sections\": [1,]}", "1:17: not a JSON value"},
        ErrorCase{"BadNumber", "{\"sections\": [01]}", "1:15: not a JSON number"},
        ErrorCase{"RawControlInString", "{\"na\tme\": 1}",
                  "1:5: a control character in a string must be escaped"},
        ErrorCase{"UnknownEscape", "{\"\\q\": 1}", "1:3: unknown escape"},
        ErrorCase{"ShortUnicodeEscape", "{\"\\u12\": 1}", "1:3: '\\u' needs four hex digits"},
        ErrorCase{"LoneLowSurrogate", "{\"\\udc00\": 1}", "1:3: a lone low surrogate"},
        ErrorCase{"HighSurrogateAlone", "{\"\\ud800x\": 1}",
                  "1:3: a high surrogate without its low surrogate"},
        ErrorCase{"NestedTooDeeply", "{\"sections\": " + std::string(40, '['),
                  "1:45: nested too deeply"}),
    test::CaseName());

// A wrong value is reported where it starts, an unknown or repeated member at its name, and a
// missing member or repeated entry at the opening brace. Several rows also have empty "entries",
// yet expect the complaint about the name, so the order of checks matters. SectionTwice matches
// "a" with hex 61, so names are compared as bytes. Limits are tried one step past: 256 bytes for a
// name, 2^63 for an int. The two NaN rows with 16 digits fail differently: one has no exponent
// bits set, the other a zero fraction.
INSTANTIATE_TEST_SUITE_P(
    Schema, JsonErrorTest,
    ::testing::Values(
        ErrorCase{"NotAnObject", "[]", "1:1: the document is an object with \"sections\", not an array"},
        ErrorCase{"NumberAfterAMarkAndSpace", "\xEF\xBB\xBF\n  7",
                  "2:3: the document is an object with \"sections\", not a number"},
        ErrorCase{"SectionWithoutEntries",
                  "{\"sections\": [\n  {\"name\": \"a\", \"entries\": [{\"key\": \"k\", \"type\": \"int\", \"value\": 1}]},\n"
                  "  {\"name\": \"b\", \"entries\": []}]}",
                  "3:3: section 'b' holds no entries, and a container keeps only sections that hold "
                  "entries"},
        ErrorCase{"NoSections", "{}", "1:1: missing \"sections\""},
        ErrorCase{"SectionsNotAnArray", "{\"sections\": {}}", "1:14: \"sections\" is an array"},
        ErrorCase{"UnknownMember", "{\"sections\": [], \"extra\": 1}",
                  "1:18: unknown member \"extra\""},
        ErrorCase{"MemberTwice", "{\"sections\": [], \"sections\": []}",
                  "1:18: member \"sections\" given twice"},
        ErrorCase{"OtherFormat", "{\"format\": \"ini\", \"sections\": []}",
                  "1:12: \"format\" is \"qorv\""},
        ErrorCase{"OtherVersion", "{\"version\": 2, \"sections\": []}",
                  "1:13: this is version 1 of the format"},
        ErrorCase{"SectionWithoutName", "{\"sections\": [{\"entries\": []}]}",
                  "1:15: missing \"name\""},
        ErrorCase{"NameNotAString", "{\"sections\": [{\"name\": 1, \"entries\": []}]}",
                  "1:24: expected a string"},
        ErrorCase{"NameWithoutCp932Form", "{\"sections\": [{\"name\": \"é\", \"entries\": []}]}",
                  "1:24: 'é' has no code page 932 form; give its bytes in \"nameHex\""},
        ErrorCase{"SurrogatePairWithoutCp932Form",
                  R"({"sections": [{"name": "\ud83d\ude00", "entries": []}]})",
                  "1:24: '\xF0\x9F\x98\x80' has no code page 932 form; give its bytes in \"nameHex\""},
        ErrorCase{"NameDoesNotShowTheHex",
                  R"({"sections": [{"name": "x", "nameHex": "79", "entries": []}]})",
                  "1:24: \"name\" does not match \"nameHex\"; give only one of them"},
        ErrorCase{"OddHex", "{\"sections\": [{\"nameHex\": \"abc\", \"entries\": []}]}",
                  "1:27: expected an even number of hex digits"},
        ErrorCase{"NameTooLong",
                  "{\"sections\": [{\"name\": \"" + std::string(256, 'a') + "\", \"entries\": []}]}",
                  "1:15: section name longer than 255 bytes"},
        ErrorCase{"SectionTwice",
                  "{\"sections\": [{\"name\": \"a\", \"entries\": [{\"key\": \"k\", \"type\": \"int\", \"value\": 1}]},\n"
                  "              {\"nameHex\": \"61\", \"entries\": []}]}",
                  "2:15: section 'a' given twice"},
        ErrorCase{"KeyTwice",
                  R"({"sections": [{"name": "s", "entries": [)"
                  R"({"key": "k", "type": "int", "value": 1}, {"key": "k", "type": "text", "value": ""}]}]})",
                  "1:82: key 'k' given twice in section 's'"},
        ErrorCase{"NoType", Entry(R"("key": "k", "value": 1)"), "1:41: missing \"type\""},
        ErrorCase{"UnknownType", Entry(R"("key": "k", "type": "bool", "value": true)"),
                  "1:62: the type is \"int\", \"real\" or \"text\""},
        ErrorCase{"IntWithFraction", Entry(R"("key": "k", "type": "int", "value": 1.5)"),
                  "1:78: 1.5 is not an exact integer; a tool may have rounded it (jq 1.6 rounds "
                  "integers above 2^53): write the integer's digits, or them in a string as "
                  "export does"},
        ErrorCase{"IntStringNotDecimal", Entry(R"("key": "k", "type": "int", "value": "0x10")"),
                  "1:78: \"0x10\" is not an int: a string holds the decimal digits of one (an "
                  "int is a whole number from -9223372036854775808 to 9223372036854775807)"},
        // What jq 1.6 makes of 12345678901234567890 and of 9007199254740993.
        ErrorCase{"IntRoundedByATool",
                  Entry(R"("key": "k", "type": "int", "value": 1.2345678901234568e+19)"),
                  "1:78: 1.2345678901234568e+19 is not an exact integer; a tool may have rounded "
                  "it (jq 1.6 rounds integers above 2^53): write the integer's digits, or them "
                  "in a string as export does"},
        ErrorCase{"IntWithAPointZero",
                  Entry(R"("key": "k", "type": "int", "value": 9007199254740993.0)"),
                  "1:78: 9007199254740993.0 is not an exact integer; a tool may have rounded it "
                  "(jq 1.6 rounds integers above 2^53): write the integer's digits, or them in a "
                  "string as export does"},
        ErrorCase{"IntBeyondSixtyFourBits",
                  Entry(R"("key": "k", "type": "int", "value": 9223372036854775808)"),
                  "1:78: 9223372036854775808 is out of range: an int is a whole number from "
                  "-9223372036854775808 to 9223372036854775807"},
        ErrorCase{"IntAsBoolean", Entry(R"("key": "k", "type": "int", "value": true)"),
                  "1:78: an int is a whole number from -9223372036854775808 to 9223372036854775807"},
        ErrorCase{"FiniteRealAsString", Entry(R"("key": "k", "type": "real", "value": "2.5")"),
                  "1:79: a real is a number within the range of a double, or \"inf\", \"-inf\", "
                  "\"nan\" or \"nan:\" and 16 hex digits"},
        ErrorCase{"RealOutOfRange", Entry(R"("key": "k", "type": "real", "value": 1e999)"),
                  "1:79: 1e999 is beyond the range of a double"},
        ErrorCase{"NanBitsOfANumber",
                  Entry(R"("key": "k", "type": "real", "value": "nan:0000000000000001")"),
                  "1:79: nan:0000000000000001 is not a NaN (its exponent bits must all be set and "
                  "its fraction not zero)"},
        ErrorCase{"NanBitsOfInfinity",
                  Entry(R"("key": "k", "type": "real", "value": "nan:7ff0000000000000")"),
                  "1:79: nan:7ff0000000000000 is not a NaN (its exponent bits must all be set and "
                  "its fraction not zero)"},
        ErrorCase{"NanWithShortBits", Entry(R"("key": "k", "type": "real", "value": "nan:7ff8")"),
                  "1:79: nan:7ff8 is not a NaN: \"nan:\" is followed by 16 hex digits"},
        ErrorCase{"RealNotAScalar", Entry(R"("key": "k", "type": "real", "value": [])"),
                  "1:79: a real is a number within the range of a double, or \"inf\", \"-inf\", "
                  "\"nan\" or \"nan:\" and 16 hex digits"},
        // Characters that the converter would store as a look-alike.
        ErrorCase{"YenSign", Entry(R"("key": "k", "type": "text", "value": "C:¥dir")"),
                  "1:79: '¥' has no exact code page 932 form (it would read back as '\\'); give its "
                  "bytes in \"valueHex\""},
        ErrorCase{"WaveDash", Entry(R"("key": "〜", "type": "int", "value": 1)"),
                  "1:49: '〜' has no exact code page 932 form (it would read back as '～'); give its "
                  "bytes in \"keyHex\""},
        ErrorCase{"HexOfANumber",
                  Entry(R"("key": "k", "type": "int", "value": 1, "valueHex": "01")"),
                  "1:93: only a text value has \"valueHex\""},
        ErrorCase{"TextWithoutValue", Entry(R"("key": "k", "type": "text")"),
                  "1:41: missing \"value\""}),
    test::CaseName());

}  // namespace
}  // namespace qorv::text
