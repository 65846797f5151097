/*
 * Checks which byte forms a pass yields, in which order, how they are described, and which one
 * opens a container. The form lists are compared as plain bytes through BytesOf, and their names
 * through the text of DescribeTriedForms. For matching, SealedWith writes real containers with a
 * known pass, so the check value comes from the writer itself. The last suite covers sealing,
 * where a pass gives code page 932 bytes or a refusal.
 */
#include "qorv/text/pass_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorv/writer.h"
#include "text_forms_test_support.h"

namespace qorv::text {
namespace {

std::vector<std::string> BytesOf(const std::vector<PassForm>& forms) {
  std::vector<std::string> out;
  for (const PassForm& form : forms) out.push_back(form.bytes);
  return out;
}

// One typed pass and what it should become. A forms list shorter than the names in tried means
// that two encodings were merged under one key.
struct TypedCase {
  const char* name;
  std::string typed;
  std::vector<std::string> forms;  // bytes, in the order tried
  std::string tried;
};

class TypedPassFormsTest : public ::testing::TestWithParam<TypedCase> {};

// No system form is passed, so the lists hold the code page 932 and UTF-8 forms, or the typed
// bytes alone.
TEST_P(TypedPassFormsTest, CodePage932FirstThenUtf8) {
  const std::vector<PassForm> forms = TypedPassForms(GetParam().typed);
  EXPECT_EQ(BytesOf(forms), GetParam().forms);
  EXPECT_EQ(DescribeTriedForms(forms), GetParam().tried);
}

// The literal "\x8D\xF7" "1" is split because a hex escape takes in as many hex digits as follow,
// and would swallow the 1. An empty pass still yields one form, with empty bytes, but no
// description.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedPassFormsTest,
    ::testing::Values(
        TypedCase{"Japanese", "パス", {"\x83\x70\x83\x58", "パス"},
                  "tried as code page 932 and as UTF-8"},
        // The same bytes either way: tried once, and said as both.
        TypedCase{"Ascii", "open-sesame", {"open-sesame"}, "tried as code page 932 and as UTF-8"},
        TypedCase{"Mixed", "pw桜1", {"pw\x8D\xF7" "1", "pw桜1"},
                  "tried as code page 932 and as UTF-8"},
        // NEC row 13 and an IBM extension kanji: the bytes the viewer gets.
        TypedCase{"NecAndIbmCharacters", "①髙", {"\x87\x40\xFB\xFC", "①髙"},
                  "tried as code page 932 and as UTF-8"},
        // The first eight bytes are the same: one key, tried once.
        TypedCase{"DifferentOnlyAfterEightBytes", "12345678日", {"12345678\x93\xFA"},
                  "tried as code page 932 and as UTF-8"},
        TypedCase{"NoCodePage932Form", "café", {"café"}, "tried as UTF-8"},
        TypedCase{"NotUtf8", "\x83\x70\x83\x58", {"\x83\x70\x83\x58"}, "tried as typed"},
        TypedCase{"Empty", "", {""}, ""}),
    test::CaseName());

// é has no code page 932 form, so UTF-8 leads, and the caller's code page 1252 bytes follow under
// their own name.
TEST(TypedPassFormsTest, TheSystemCodePageComesLast) {
  const std::vector<PassForm> forms =
      TypedPassForms("é1", PassForm{"\xE9" "1", {"code page 1252"}});
  EXPECT_EQ(BytesOf(forms), (std::vector<std::string>{"é1", "\xE9" "1"}));
  EXPECT_EQ(DescribeTriedForms(forms), "tried as UTF-8 and as code page 1252");
}

// The bytes of a pass file. An empty tried means that the bytes as given were the sole form, which
// needs no word.
struct FileCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> forms;
  std::string tried;
};

class PassFileFormsTest : public ::testing::TestWithParam<FileCase> {};

// The order is the reverse of a typed pass: the file's own bytes lead, and the converted form is a
// second guess.
TEST_P(PassFileFormsTest, TheBytesFirstThenTheirCodePage932Form) {
  const std::vector<PassForm> forms = PassFileForms(GetParam().bytes);
  EXPECT_EQ(BytesOf(forms), GetParam().forms);
  EXPECT_EQ(DescribeTriedForms(forms), GetParam().tried);
}

// Two cases stay at one form for different reasons: "\x83\x70\x83\x58" is not UTF-8 and so is not
// converted, while "café" is UTF-8 but has no code page 932 form.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassFileFormsTest,
    ::testing::Values(
        FileCase{"Utf8Japanese", "パス", {"パス", "\x83\x70\x83\x58"},
                 "tried as given and as code page 932"},
        FileCase{"CodePage932", "\x83\x70\x83\x58", {"\x83\x70\x83\x58"}, ""},
        FileCase{"Ascii", "secret", {"secret"}, ""},
        FileCase{"Utf8WithoutCodePage932Form", "café", {"café"}, ""}),
    test::CaseName());

// A container sealed with key bytes, and the forms that open it.
ByteBuffer SealedWith(const std::string& pass) {
  // One section with one integer is enough of a body for the check value to cover.
  BodyBuilder body;
  body.AddInt(body.AddSection("S"), "K", 1);
  ContainerOptions options;
  options.scramble = true;
  options.pass = pass;
  return WriteContainer(body.Build(), options);
}

// The results are positions in the list. For a typed パス, 0 is the code page 932 form and 1 the
// UTF-8 form.
TEST(MatchingPassFormTest, TheCheckValueChoosesTheForm) {
  const std::vector<PassForm> forms = TypedPassForms("パス");
  EXPECT_EQ(MatchingPassForm(forms, SealedWith("\x83\x70\x83\x58")), 0u);
  EXPECT_EQ(MatchingPassForm(forms, SealedWith("パス")), 1u);
  // A wrong pass has to give nullopt and not 0, which would mean that the first form matched.
  EXPECT_EQ(MatchingPassForm(forms, SealedWith("other")), std::nullopt);
  // Ten zero bytes are no container, and must be turned down without reading a header from them.
  EXPECT_EQ(MatchingPassForm(forms, ByteBuffer(10, 0)), std::nullopt);
  // The same container as in the first check now matches at 1, because a pass file's list starts
  // with the UTF-8 bytes.
  EXPECT_EQ(MatchingPassForm(PassFileForms("パス"), SealedWith("\x83\x70\x83\x58")), 1u);
  // The pass to open with: the form that matches, else the first.
  EXPECT_EQ(OpeningPass(forms, SealedWith("パス")), "パス");
  // Nothing matches here, so the code page 932 form comes back as the first of the list.
  EXPECT_EQ(OpeningPass(forms, SealedWith("other")), "\x83\x70\x83\x58");
  EXPECT_EQ(OpeningPass({}, SealedWith("other")), "");
}

// Either bytes is set and refusal is empty, or the other way round.
struct SealingCase {
  const char* name;
  std::string typed;
  std::optional<std::string> bytes;
  std::string refusal;
};

class SealingPassTest : public ::testing::TestWithParam<SealingCase> {};

// Both members are compared, so a refusal that still carried bytes would fail too.
TEST_P(SealingPassTest, CodePage932OrARefusalNamingTheCharacter) {
  const SealingPass sealing = SealingPassOfTyped(GetParam().typed);
  EXPECT_EQ(sealing.bytes, GetParam().bytes);
  EXPECT_EQ(sealing.refusal, GetParam().refusal);
}

// ä and ¥ are refused in different words: the first has no form at all, the second has one that
// would read back as a backslash.
INSTANTIATE_TEST_SUITE_P(
    Cases, SealingPassTest,
    ::testing::Values(
        SealingCase{"Japanese", "パス", "\x83\x70\x83\x58", ""},
        SealingCase{"NecCharacter", "①", "\x87\x40", ""},
        SealingCase{"NoForm", "pässe", std::nullopt,
                    "cannot seal with this pass: 'ä' has no code page 932 form, and the "
                    "viewer takes a pass as code page 932"},
        SealingCase{"LookAlike", "¥100", std::nullopt,
                    "cannot seal with this pass: '¥' has no exact code page 932 form (it "
                    "would read back as '\\'), and the viewer takes a pass as code page 932"},
        SealingCase{"NotUtf8", "a\xFF", std::nullopt,
                    "cannot seal with this pass: it is not UTF-8 text (byte 2)"}),
    test::CaseName());

}  // namespace
}  // namespace qorv::text
