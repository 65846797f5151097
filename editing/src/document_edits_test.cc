// Edits against the plain map operations they stand for, undone and redone
// back to the exact Documents before and after; refused edits leave the
// Document as it was.
#include "qorv/editing/document_edits.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "qorv/writer.h"
#include "qorv_test_support.h"
#include "text_forms_test_support.h"

namespace qorv::editing {
namespace {

using text::Deletions;
using test::Dump;

// "\x83\x65" is テ in code page 932; its second byte is an ASCII letter.
Document Sample() {
  // The values are picked for what an edit could damage: a zero byte inside a text, a NaN that
  // must keep its bits, a two-byte section name, and a section with a single key.
  Document document;
  PutInt(document, "alpha", "count", 7);
  // The length is given because the literal would otherwise end at its zero byte; 9 counts that
  // byte too.
  PutText(document, "alpha", "name", std::string("zero\0byte", 9));
  PutRealBits(document, "alpha", "ratio", 0x7FF0000000000001u);  // a signalling NaN
  PutText(document, "\x83\x65", "Key", "x");
  PutText(document, "solo", "only", "1");
  return document;
}

// Written out again instead of calling the library, whose own helper is private to its file, so
// the expected payloads don't depend on the code under test.
std::string Eight(std::uint64_t bits) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(bits >> (8 * i));
  return bytes;
}

// A test's name from a case's words.
const auto CaseName = [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name)) {
    // GoogleTest accepts only letters, digits and underscores in the name of a parameterized test,
    // so "add a key" becomes "add_a_key". Two cases must not end up with the same name.
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
};

// A refusal in the words of qorv, for which this file's messages are written:
// the detail with its advice for case twins; nullopt when done.
std::optional<std::string> Said(const Status& status) {
  // Returning the words rather than a bool makes a failing ASSERT_EQ against nullopt print the
  // reason for the refusal.
  if (status.ok()) return std::nullopt;
  return status.Message(status.code() == StatusCode::CaseTwin ? "give --case-sensitive to have both"
                                                               : "");
}

std::optional<std::string> Payload(ValueType type, std::string_view text, std::string& why) {
  std::string payload;
  const Status status = PayloadFromExactText(type, text, payload);
  if (status.ok()) return payload;
  why = status.detail();
  return std::nullopt;
}

std::optional<ByteBuffer> Sealed(const Document& document, const text::ContainerSettings& settings,
                                 const PassKey& key, std::string& why) {
  ByteBuffer sealed;
  // The choices are left at their defaults, so the container should follow the settings alone.
  const Status status = SealDocument(document, settings, key, sealed);
  if (status.ok()) return sealed;
  why = status.detail();
  return std::nullopt;
}

// Each case does one change twice, by two routes. The test compares the results, so expected must
// work on the maps directly and not through the edit functions.
struct EditCase {
  const char* name;
  // The edit through this library, and the same change made on the maps.
  std::function<Status(Document&, EditStep&)> edit;
  std::function<void(Document&)> expected;
};

const EditRules kRules;

const EditCase kEdits[] = {
    {"replace a value with another type",
     [](Document& d, EditStep& s) { return PutValue(d, "alpha", "count", ValueType::Text, "seven", kRules, s); },
     [](Document& d) { PutText(d, "alpha", "count", "seven"); }},
    {"add a key",
     [](Document& d, EditStep& s) { return PutValue(d, "alpha", "new", ValueType::Int, Eight(1), kRules, s); },
     [](Document& d) { PutInt(d, "alpha", "new", 1); }},
    {"add a section with its first key",
     [](Document& d, EditStep& s) {
       // A zero byte in the section name and an empty key: both are ordinary names and must pass
       // through the views without being cut short or taken for missing.
       return PutValue(d, std::string("n\0ew", 4), "", ValueType::Real, Eight(0x3FF0000000000000u), kRules, s);
     },
     [](Document& d) { PutRealBits(d, std::string("n\0ew", 4), "", 0x3FF0000000000000u); }},
    {"delete a key",
     [](Document& d, EditStep& s) { return DeleteEntry(d, "alpha", "name", s); },
     [](Document& d) { d.sections.find("alpha")->second.erase(d.sections.find("alpha")->second.find("name")); }},
    {"delete the last key of a section takes the section",
     [](Document& d, EditStep& s) { return DeleteEntry(d, "solo", "only", s); },
     [](Document& d) { d.sections.erase(d.sections.find("solo")); }},
    {"delete a section",
     [](Document& d, EditStep& s) { return DeleteSection(d, "alpha", s); },
     [](Document& d) { d.sections.erase(d.sections.find("alpha")); }},
    {"rename a section past others in name order",
     [](Document& d, EditStep& s) { return RenameSection(d, "alpha", "zulu", kRules, s); },
     [](Document& d) {
       // The same extract, rename and insert the library uses. "zulu" sorts behind "alpha", so a
       // key changed without reinserting the node would leave the map out of order.
       auto node = d.sections.extract(d.sections.find("alpha"));
       node.key() = "zulu";
       d.sections.insert(std::move(node));
     }},
    {"rename a key",
     [](Document& d, EditStep& s) { return RenameEntry(d, "alpha", "count", "a", kRules, s); },
     [](Document& d) {
       EntryMap& entries = d.sections.find("alpha")->second;
       auto node = entries.extract(entries.find("count"));
       node.key() = "a";
       entries.insert(std::move(node));
     }},
    {"a name may differ in case when the rules allow it",
     [](Document& d, EditStep& s) {
       return PutValue(d, "\x83\x65", "key", ValueType::Int, Eight(2), EditRules{true}, s);
     },
     [](Document& d) { PutInt(d, "\x83\x65", "key", 2); }},
};

class EditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditTest, MatchesTheMapsAndUndoesAndRedoesExactly) {
  const EditCase& edit = GetParam();
  Document document = Sample();
  Document expected = Sample();
  edit.expected(expected);
  const std::string before = Dump(document);
  // The encoded body is compared along with the dump, so that an undo has to restore what would be
  // written, not only what the dump shows.
  const ByteBuffer beforeBody = EncodeDocument(document);

  EditStep step;
  ASSERT_EQ(Said(edit.edit(document, step)), std::nullopt);
  EXPECT_EQ(Dump(document), Dump(expected));
  // The second round shows that a redo leaves the step fit for another undo: the nodes have by
  // then been handed back and forth several times.
  for (int round = 0; round < 2; ++round) {
    step.Undo(document);
    EXPECT_EQ(Dump(document), before);
    EXPECT_EQ(EncodeDocument(document), beforeBody);
    step.Redo(document);
    EXPECT_EQ(Dump(document), Dump(expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Edits, EditTest, ::testing::ValuesIn(kEdits), CaseName);

// Many steps, undone all the way back and done again, in the order a user
// takes them: every step finds the Document as it left it.
TEST(EditHistoryTest, StepsUndoneInReverseAndRedoneInOrder) {
  Document document = Sample();
  const std::string original = Dump(document);
  // One step for each edit, as Undo takes back a whole step; sharing one would make the six edits
  // a single undo.
  std::vector<EditStep> steps(6);
  ASSERT_EQ(Said(PutValue(document, "beta", "k", ValueType::Text, "1", kRules, steps[0])), std::nullopt);
  ASSERT_EQ(Said(RenameSection(document, "beta", "gamma", kRules, steps[1])), std::nullopt);
  ASSERT_EQ(Said(PutValue(document, "gamma", "k", ValueType::Text, "2", kRules, steps[2])), std::nullopt);
  ASSERT_EQ(Said(RenameEntry(document, "gamma", "k", "j", kRules, steps[3])), std::nullopt);
  // "j" is the last key of "gamma", so this step removes the section as well, and the next one has
  // to create it anew.
  ASSERT_EQ(Said(DeleteEntry(document, "gamma", "j", steps[4])), std::nullopt);
  ASSERT_EQ(Said(PutValue(document, "gamma", "j", ValueType::Int, Eight(9), kRules, steps[5])), std::nullopt);
  const std::string last = Dump(document);
  // Of the six edits only the final value remains: "beta" was renamed away, and the texts "1" and
  // "2" were replaced or deleted.
  Document expected = Sample();
  PutInt(expected, "gamma", "j", 9);
  EXPECT_EQ(last, Dump(expected));

  for (auto step = steps.rbegin(); step != steps.rend(); ++step) step->Undo(document);
  EXPECT_EQ(Dump(document), original);
  for (EditStep& step : steps) step.Redo(document);
  EXPECT_EQ(Dump(document), last);
}

struct RefusalCase {
  const char* name;
  std::function<Status(Document&, EditStep&)> edit;
  std::string message;
};

// One byte more than the longest name allowed. The refusals quote its first 32 bytes.
const std::string kLong(256, 'n');

// The messages are compared whole. The section in the first is expected as UTF-8 (E3 83 86),
// though the Document holds it as 83 65, because names are converted before they are quoted.
const RefusalCase kRefusals[] = {
    {"new key differs only in case",
     [](Document& d, EditStep& s) { return PutValue(d, "\x83\x65", "KEY", ValueType::Int, Eight(1), kRules, s); },
     "new key 'KEY' differs from 'Key' only in case; give --case-sensitive to have both "
     "(in section '\xE3\x83\x86')"},
    {"new section differs only in case",
     [](Document& d, EditStep& s) { return PutValue(d, "Alpha", "k", ValueType::Int, Eight(1), kRules, s); },
     "new section 'Alpha' differs from 'alpha' only in case; give --case-sensitive to have both"},
    {"renamed section would differ only in case from another",
     [](Document& d, EditStep& s) { return RenameSection(d, "solo", "ALPHA", kRules, s); },
     "new section 'ALPHA' differs from 'alpha' only in case; give --case-sensitive to have both"},
    {"key name over 255 bytes",
     [](Document& d, EditStep& s) { return PutValue(d, "alpha", kLong, ValueType::Int, Eight(1), kRules, s); },
     "key 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn'... in section 'alpha' is longer than 255 bytes"},
    {"section name over 255 bytes by renaming",
     [](Document& d, EditStep& s) { return RenameSection(d, "alpha", kLong, kRules, s); },
     "section name 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn'... is longer than 255 bytes"},
    {"rename onto an existing section",
     [](Document& d, EditStep& s) { return RenameSection(d, "alpha", "solo", kRules, s); },
     "section 'solo' exists already"},
    {"rename onto an existing key",
     [](Document& d, EditStep& s) { return RenameEntry(d, "alpha", "count", "ratio", kRules, s); },
     "key 'ratio' exists already in 'alpha'"},
    {"delete a missing key",
     [](Document& d, EditStep& s) { return DeleteEntry(d, "alpha", "nope", s); },
     "no key 'nope' in section 'alpha'"},
    {"merge adding a case twin is refused whole",
     [](Document& d, EditStep& s) {
       // The deletion and the key "fresh" are valid and are applied before the twin "SOLO" is
       // noticed, so this case passes only if the merge takes its own finished work back.
       Document sets;
       PutText(sets, "alpha", "fresh", "1");
       PutText(sets, "SOLO", "k", "1");
       Deletions deletions;
       deletions.sections.insert("\x83\x65");
       return MergeChanges(d, sets, deletions, kRules, s);
     },
     "new section 'SOLO' differs from 'solo' only in case; give --case-sensitive to have both"},
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, SaysWhyAndLeavesTheDocumentAsItWas) {
  Document document = Sample();
  const std::string before = Dump(document);
  EditStep step;
  EXPECT_EQ(Said(GetParam().edit(document, step)), GetParam().message);
  // A refused edit must not leave a change in the step either, or a later undo would toggle
  // something that was never done.
  EXPECT_TRUE(step.Empty());
  EXPECT_EQ(Dump(document), before);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTest, ::testing::ValuesIn(kRefusals), CaseName);

// Deletions first, then the values: a section deleted and given again is
// replaced; what is not there is no error; one step takes it all back.
TEST(MergeTest, DeletionsFirstThenValuesAsOneStep) {
  Document document = Sample();
  const std::string before = Dump(document);
  Document sets;
  PutText(sets, "alpha", "only-new", "n");
  PutInt(sets, "solo", "only", 3);
  Deletions deletions;
  // "alpha" is deleted and set again, so its three old keys must vanish; "missing" must be passed
  // over quietly.
  deletions.sections = {"alpha", "missing"};
  // "Key" is the only key of its section, which therefore goes too. The key "none" does not exist,
  // and "solo" stays.
  deletions.keys = {{"\x83\x65", "Key"}, {"solo", "none"}};
  EditStep step;
  ASSERT_EQ(Said(MergeChanges(document, sets, deletions, kRules, step)), std::nullopt);

  // Built from an empty Document, not from Sample(), so anything the deletions left behind shows
  // up as a difference.
  Document expected;
  PutText(expected, "alpha", "only-new", "n");
  PutInt(expected, "solo", "only", 3);
  EXPECT_EQ(Dump(document), Dump(expected));
  step.Undo(document);
  EXPECT_EQ(Dump(document), before);
}

TEST(PayloadTest, ExactTextsOfEachType) {
  std::string why;
  // The lowest 64-bit integer, whose magnitude has no positive counterpart. Its bits are a one
  // followed by 63 zeros.
  EXPECT_EQ(Payload(ValueType::Int, "-9223372036854775808", why),
            Eight(0x8000000000000000u));
  EXPECT_EQ(Payload(ValueType::Real, "nan:7ff0000000000001", why),
            Eight(0x7FF0000000000001u));
  EXPECT_EQ(Payload(ValueType::Text, "\xE3\x83\x86", why), "\x83\x65");
  // A null why means that some reason must be given but its wording is not pinned down here. The
  // integer is one above the largest that fits.
  const struct {
    ValueType type;
    const char* text;
    const char* why;
  } refused[] = {
      {ValueType::Int, "9223372036854775808", "'9223372036854775808' is not a 64-bit integer"},
      {ValueType::Real, "1.0x", "'1.0x' is not a real (such as 0.5, 1e+20, inf, nan or nan:BITS)"},
      {ValueType::Text, "\xF0\x9F\x98\x80", nullptr},  // an emoji: no code page 932 form
  };
  for (const auto& each : refused) {
    // Emptied for each case, so that the check at the end of the loop cannot pass on the words of
    // the one before.
    why.clear();
    EXPECT_EQ(Payload(each.type, each.text, why), std::nullopt) << each.text;
    if (each.why) {
      EXPECT_EQ(why, each.why);
    }
    EXPECT_FALSE(why.empty());
  }
}

TEST(SealTest, SealsWithTheSettingsAndRefusesWhatCannotBeWritten) {
  Document document = Sample();
  text::ContainerSettings settings;
  // Settings that differ from one another and set every option compared below, so that a value
  // dropped or put in the wrong place changes the bytes.
  settings.compressed = true;
  settings.marker = 0x7E;
  settings.scrambled = true;
  settings.scrambledFlag = 5;
  std::string why;
  const PassKey key = MakePassKey("pass");
  const std::optional<ByteBuffer> sealed = Sealed(document, settings, key, why);
  ASSERT_TRUE(sealed.has_value()) << why;
  ContainerOptions options;
  options.compress = true;
  options.marker = 0x7E;
  options.scramble = true;
  options.scrambledFlagValue = 5;
  options.passKey = key;
  // Both sides start from the same encoded body, so this tests how the settings become options,
  // not the encoding itself.
  EXPECT_EQ(*sealed, WriteContainer(EncodeDocument(document), options));

  PutText(document, std::string(300, 's'), "k", "v");  // only the maps check nothing
  // Put straight on the maps, the 300-byte name has passed no length check, so the refusal must
  // come from sealing.
  EXPECT_EQ(Sealed(document, settings, key, why), std::nullopt);
  EXPECT_NE(why.find("is longer than 255 bytes"), std::string::npos) << why;
}

}  // namespace
}  // namespace qorv::editing
