/*
 * Checks the three-way merge of documents, and the comparison of the settings two files are stored
 * with, mostly through tables of cases. Entries written as short strings are turned into
 * documents, merged, and the result is turned back into strings, so a failing case prints as
 * readable lines. A merge case compares the whole merged document and the whole conflict list,
 * order included. Two single tests cover what the tables don't: the order of names with bytes
 * above ASCII, and payloads that text would not show exactly. The storage cases start from one
 * common setting and alter a copy.
 */
#include "qorv/editing/three_way_merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv::editing {
namespace {

// An entry as the cases write it: section, key and "i:NUMBER" or "t:TEXT".
struct Entry {
  std::string section;
  std::string key;
  std::string value;
};

// Only the "i:" prefix is tested; otherwise the first two characters are dropped and the rest is
// stored as text. So "i:80" becomes the number 80 and "t:80" the text "80". A value shorter than
// two characters makes substr throw, unless it is empty of both or fits neither prefix exactly.
Document Make(const std::vector<Entry>& entries) {
  Document document;
  for (const Entry& e : entries) {
    if (e.value.starts_with("i:")) {
      PutInt(document, e.section, e.key, std::stoll(e.value.substr(2)));
    } else {
      PutText(document, e.section, e.key, e.value.substr(2));
    }
  }
  return document;
}

// An absent value shows as "-", while a text of one dash would show as "t:-", so the two can't be
// confused. Whatever is not an Int is read as text, so real numbers don't belong in the case
// tables.
std::string Shown(const std::optional<Value>& value) {
  if (!value) return "-";
  if (value->type == ValueType::Int) return "i:" + std::to_string(IntOf(*value));
  return "t:" + std::string(TextOf(*value));
}

// The whole Document as "[S] K=V" lines, so that a difference shows in full.
std::vector<std::string> Lines(const Document& document) {
  std::vector<std::string> lines;
  for (const auto& [section, entries] : document.sections) {
    // A section without entries would add no line and so go unnoticed in the comparison;
    // LastKeyDeletedTakesTheSection depends on this check. It is EXPECT because ASSERT can't be
    // used in a function that returns a value.
    EXPECT_FALSE(entries.empty()) << "empty section " << section;
    for (const auto& [key, value] : entries) {
      // The stored entry is rebuilt as a Value so that documents and conflicts are worded by the
      // same function.
      lines.push_back("[" + std::string(section) + "] " + std::string(key) + "=" +
                      Shown(Value(value.payload, value.type)));
    }
  }
  return lines;
}

struct MergeCase {
  const char* name;
  std::vector<Entry> base, ours, theirs;
  // Listed in the document's own order, not the order of the entries above: "Font" comes before
  // "Lang" though the case adds it last.
  std::vector<std::string> merged;
  // "[S] K base ours theirs" of each conflict.
  std::vector<std::string> conflicts;
};

// Must stay above MergeCases, which copies it during initialization: objects in one source file
// are initialized in the order they are defined. A change here also changes the expected lines of
// the cases below.
const std::vector<Entry> Base = {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:80"},
                                 {"UI", "Lang", "t:ja"}};

// The cases pin one rule per key: a side equal to base yields to the other, equal changes count
// once, and two different changes are a conflict in which ours stays. Being absent counts as a
// value. With Host a.example in base, b.example in ours and c.example in theirs, b.example stays
// and a conflict is listed, while Lang, changed to "en" by theirs alone, is taken quietly.
const MergeCase MergeCases[] = {
    {"NothingChanged", Base, Base, Base,
     {"[Net] Host=t:a.example", "[Net] Port=i:80", "[UI] Lang=t:ja"}, {}},
    {"OursOnlyIsTaken", Base,
     {{"Net", "Host", "t:b.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"}}, Base,
     {"[Net] Host=t:b.example", "[Net] Port=i:80", "[UI] Lang=t:ja"}, {}},
    {"TheirsOnlyIsTaken", Base, Base,
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:8080"}, {"UI", "Lang", "t:ja"}},
     {"[Net] Host=t:a.example", "[Net] Port=i:8080", "[UI] Lang=t:ja"}, {}},
    {"DifferentKeysBothTaken", Base,
     {{"Net", "Host", "t:b.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"}},
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:8080"}, {"UI", "Lang", "t:ja"}},
     {"[Net] Host=t:b.example", "[Net] Port=i:8080", "[UI] Lang=t:ja"}, {}},
    {"SameChangeOnBothTakenOnce", Base,
     {{"Net", "Host", "t:c.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"}},
     {{"Net", "Host", "t:c.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"}},
     {"[Net] Host=t:c.example", "[Net] Port=i:80", "[UI] Lang=t:ja"}, {}},
    {"DeletedByTheirsUnchangedByOurs", Base, Base,
     {{"Net", "Host", "t:a.example"}, {"UI", "Lang", "t:ja"}},
     {"[Net] Host=t:a.example", "[UI] Lang=t:ja"}, {}},
    {"DeletedByOursUnchangedByTheirs", Base, {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:80"}},
     Base, {"[Net] Host=t:a.example", "[Net] Port=i:80"}, {}},
    {"LastKeyDeletedTakesTheSection", Base, Base,
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:80"}},
     {"[Net] Host=t:a.example", "[Net] Port=i:80"}, {}},
    {"DeletedOnBoth", Base, {{"Net", "Host", "t:a.example"}, {"UI", "Lang", "t:ja"}},
     {{"Net", "Host", "t:a.example"}, {"UI", "Lang", "t:ja"}},
     {"[Net] Host=t:a.example", "[UI] Lang=t:ja"}, {}},
    {"SectionAddedOnBothWithDifferentKeysGetsBoth", Base,
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"},
      {"新規", "色", "t:赤"}},
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"},
      {"新規", "幅", "i:640"}},
     {"[Net] Host=t:a.example", "[Net] Port=i:80", "[UI] Lang=t:ja", "[新規] 幅=i:640",
      "[新規] 色=t:赤"},
     {}},
    {"SameKeyChangedDifferentlyIsAConflictKeepingOurs", Base,
     {{"Net", "Host", "t:b.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"}},
     {{"Net", "Host", "t:c.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:en"}},
     {"[Net] Host=t:b.example", "[Net] Port=i:80", "[UI] Lang=t:en"},
     {"[Net] Host t:a.example t:b.example t:c.example"}},
    {"TypeChangeIsAChange", Base,
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "t:80"}, {"UI", "Lang", "t:ja"}},
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:81"}, {"UI", "Lang", "t:ja"}},
     {"[Net] Host=t:a.example", "[Net] Port=t:80", "[UI] Lang=t:ja"},
     {"[Net] Port i:80 t:80 i:81"}},
    {"DeletedByTheirsChangedByOursIsAConflict", Base,
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:81"}, {"UI", "Lang", "t:ja"}},
     {{"Net", "Host", "t:a.example"}, {"UI", "Lang", "t:ja"}},
     {"[Net] Host=t:a.example", "[Net] Port=i:81", "[UI] Lang=t:ja"}, {"[Net] Port i:80 i:81 -"}},
    {"DeletedByOursChangedByTheirsIsAConflictKeepingTheDeletion", Base,
     {{"Net", "Host", "t:a.example"}, {"UI", "Lang", "t:ja"}},
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:81"}, {"UI", "Lang", "t:ja"}},
     {"[Net] Host=t:a.example", "[UI] Lang=t:ja"}, {"[Net] Port i:80 - i:81"}},
    {"AddedOnBothWithDifferentValuesIsAConflict", Base,
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"},
      {"UI", "Font", "t:Gothic"}},
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"},
      {"UI", "Font", "t:Mincho"}},
     {"[Net] Host=t:a.example", "[Net] Port=i:80", "[UI] Font=t:Gothic", "[UI] Lang=t:ja"},
     {"[UI] Font - t:Gothic t:Mincho"}},
    {"SectionDeletedByTheirsWhileOursChangedOneKey", Base,
     {{"Net", "Host", "t:b.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"}},
     {{"UI", "Lang", "t:ja"}}, {"[Net] Host=t:b.example", "[UI] Lang=t:ja"},
     {"[Net] Host t:a.example t:b.example -"}},
    {"CaseTwinsAreTwoKeys", Base,
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"},
      {"Net", "port", "i:1"}},
     {{"Net", "Host", "t:a.example"}, {"Net", "Port", "i:80"}, {"UI", "Lang", "t:ja"},
      {"Net", "PORT", "i:2"}},
     {"[Net] Host=t:a.example", "[Net] PORT=i:2", "[Net] Port=i:80", "[Net] port=i:1",
      "[UI] Lang=t:ja"},
     {}},
};

class MergeThreeWayTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeThreeWayTest, MergesByKey) {
  const MergeCase& c = GetParam();
  Document ours = Make(c.ours);
  // Only ours is given this key, so the last check shows that the merged document carries the key
  // of ours and not that of base or theirs.
  ours.passKey = MakePassKey("pass");
  ThreeWayMerge result;
  // ASSERT ends the test here on failure, before a result that was not filled in is compared.
  ASSERT_TRUE(MergeThreeWay(Make(c.base), ours, Make(c.theirs), result).ok());
  EXPECT_EQ(Lines(result.merged), c.merged);
  std::vector<std::string> conflicts;
  for (const KeyConflict& k : result.conflicts) {
    conflicts.push_back("[" + k.section + "] " + k.key + " " + Shown(k.base) + " " +
                        Shown(k.ours) + " " + Shown(k.theirs));
  }
  EXPECT_EQ(conflicts, c.conflicts);
  EXPECT_EQ(result.merged.passKey, ours.passKey);
}

// The case name becomes the end of the test's name, so GoogleTest needs it to be unique in the
// table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MergeThreeWayTest, testing::ValuesIn(MergeCases),
                         [](const auto& param) { return std::string(param.param.name); });

// As a signed char 0x81 is -127 and would sort before 'A' (65); unsigned it is 129 and sorts
// after. The entries are given with the 0x81 section first, so keeping the order of insertion
// would fail too.
TEST(MergeThreeWay, ConflictsComeInNameOrderWithBytesAboveAscii) {
  // 0x81 sorts after 'Z' only when bytes compare unsigned.
  const Document base = Make({{"\x81\x40", "k", "i:1"}, {"A", "k", "i:1"}});
  // With 1 in base, 2 here and 3 in theirs, both sections conflict, which gives two conflicts to
  // put in order.
  const Document ours = Make({{"\x81\x40", "k", "i:2"}, {"A", "k", "i:2"}});
  const Document theirs = Make({{"\x81\x40", "k", "i:3"}, {"A", "k", "i:3"}});
  ThreeWayMerge result;
  ASSERT_TRUE(MergeThreeWay(base, ours, theirs, result).ok());
  // ASSERT, because the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(result.conflicts.size(), 2u);
  EXPECT_EQ(result.conflicts[0].section, "A");
  EXPECT_EQ(result.conflicts[1].section, "\x81\x40");
}

TEST(MergeThreeWay, KeepsPayloadBytesExactly) {
  // The length is given because a string built from the literal alone would end at the zero byte
  // and hold just "a".
  const std::string withZero("a\0b\x82\xa0", 5);
  Document base = Make({{"S", "k", "i:1"}});
  Document theirs;
  PutText(theirs, "S", "k", withZero);
  // Given as bits, since passing a signalling NaN through a double may turn it into a quiet one
  // and change its bits.
  PutRealBits(theirs, "S", "nan", 0x7ff0000000000001ULL);  // a signalling NaN
  ThreeWayMerge result;
  // Base also stands in for ours, so the changed "k" and the added "nan" both come from theirs
  // without a conflict.
  ASSERT_TRUE(MergeThreeWay(base, base, theirs, result).ok());
  const EntryMap& s = result.merged.sections.at("S");
  EXPECT_EQ(std::string(TextOf(s.at("k"))), withZero);
  // Compared as integers: a NaN is not equal even to itself, so comparing doubles would fail on
  // identical bits.
  EXPECT_EQ(RealBitsOf(s.at("nan")), 0x7ff0000000000001ULL);
}

struct StorageCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture anything; each works only
  // on the object it is handed.
  void (*change)(StoredAs& theirs);
  std::vector<std::string> differ;  // "WHAT: OURS / THEIRS"
};

// Builds a fresh object on each call, so a case's change to theirs can't reach ours. The flag
// bytes and reserved bytes keep their defaults, which the FlagBytes and Reserved cases expect to
// show as 0x01 and zeros.
StoredAs Stored() {
  StoredAs stored;
  stored.settings.compressed = true;
  stored.settings.marker = 0xfe;
  stored.settings.scrambled = true;
  stored.key = MakePassKey("pass");
  stored.settings.sealed = true;
  return stored;
}

const StorageCase StorageCases[] = {
    {"Alike", [](StoredAs&) {}, {}},
    {"AnotherPass", [](StoredAs& t) { t.key = MakePassKey("other"); },
     {"pass: sealed with a pass / sealed with another pass"}},
    {"NoPass", [](StoredAs& t) { t.key = MakePassKey(""); },
     {"pass: sealed with a pass / no pass"}},
    {"NotCompressed", [](StoredAs& t) { t.settings.compressed = false; },
     {"compression: compressed / not compressed"}},
    {"AnotherMarker", [](StoredAs& t) { t.settings.marker = 0x00; },
     {"marker: 0xfe / 0x00"}},
    {"NotScrambled", [](StoredAs& t) { t.settings.scrambled = false; },
     {"scrambling: scrambled / not scrambled"}},
    {"FlagBytes",
     [](StoredAs& t) {
       // Both flags stay true here and only the bytes that stand for them differ, so the case
       // expects two lines about bytes and none about compression or scrambling.
       t.settings.compressedFlag = 0x80;
       t.settings.scrambledFlag = 0x02;
     },
     {"compressed flag byte: 0x01 / 0x80", "scrambled flag byte: 0x01 / 0x02"}},
    {"Reserved", [](StoredAs& t) { t.settings.reserved[15] = 0xab; },
     {"reserved bytes: 00000000000000000000000000000000 / 000000000000000000000000000000ab"}},
};

class CompareStorageTest : public testing::TestWithParam<StorageCase> {};

TEST_P(CompareStorageTest, NamesEveryDifference) {
  StoredAs theirs = Stored();
  GetParam().change(theirs);
  std::vector<std::string> differ;
  // Ours is the first argument, which puts its wording to the left of the slash in the expected
  // lines.
  for (const SettingsConflict& s : CompareStorage(Stored(), theirs)) {
    differ.push_back(s.what + ": " + s.ours + " / " + s.theirs);
  }
  // The whole list is compared, so a difference reported without cause fails as surely as a
  // missing one; Alike expects an empty list.
  EXPECT_EQ(differ, GetParam().differ);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareStorageTest, testing::ValuesIn(StorageCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qorv::editing
