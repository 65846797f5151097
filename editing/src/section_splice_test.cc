// A spliced edit against the same edit of the whole Document: the sealed
// bytes must be the same for every kind of change (a section added before
// others, so that every later record is renumbered; one removed; one
// renamed past others), and a refusal must be the same refusal. Bodies laid
// out otherwise than the writer lays them out are not spliced at all.
#include "qorv/editing/section_splice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "qorv/editing/document_edits.h"
#include "qorv/writer.h"
#include "random_documents.h"

namespace qorv::editing {
namespace {

// Sections "b", "d", "f" and "\x83\x65" (テ in code page 932), in name order.
Document Sample() {
  Document document;
  PutInt(document, "b", "count", 7);
  // The length is given because a plain literal would end at the NUL: 4 bytes would go in, not 9.
  PutText(document, "b", "name", std::string("zero\0byte", 9));
  // Put in as bits, since passing a signalling NaN through a double may quiet it and change the
  // stored bytes.
  PutRealBits(document, "b", "ratio", 0x7FF0000000000001u);  // a signalling NaN
  PutText(document, "d", "Key", "x");
  PutText(document, "d", "other", "");
  PutInt(document, "f", "only", -1);
  // 0x83 sorts after the ASCII letters because names compare as unsigned bytes. The second byte,
  // 0x65, is also an ASCII 'e', but folding leaves the second byte of a double-byte character
  // alone.
  PutText(document, "\x83\x65", "k", "v");
  return document;
}

// The payload of an Int: eight bytes, lowest first, so Eight(3) is 03 and then seven zero bytes.
// The shift is done on the unsigned value, so -1 gives eight bytes of 0xFF.
std::string Eight(std::int64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i));
  return bytes;
}

using Edit = std::function<Status(Document&)>;

// The edit runs twice, once on the whole Document and once on a part that holds only what Load put
// there for the named sections. So it must keep no state between runs, and each section of the old
// body that it changes must be named.
struct SpliceCase {
  const char* name;
  std::vector<std::string> sections;  // what the edit names
  Edit edit;
};

// Edits by the operations every front end uses; each case names the
// sections it changes, as the commands do.
const SpliceCase Cases[] = {
    {"set an existing key", {"d"},
     [](Document& d) {
       // Local to the edit, so that it goes before the Document whose removed nodes it may hold.
       EditStep step;
       // The payload grows from 1 byte to 18, so the copied runs behind "d" must move towards the
       // end.
       return PutValue(d, "d", "Key", ValueType::Text, "longer than before", {}, step);
     }},
    {"set a new key", {"f"},
     [](Document& d) {
       EditStep step;
       return PutValue(d, "f", "a", ValueType::Int, Eight(3), {}, step);
     }},
    {"new section before all others", {"a"},
     [](Document& d) {
       EditStep step;
       // Nothing is loaded for "a", as the body does not hold it. It takes index 0, and the copied
       // sections go from 0, 1, 2, 3 to 1, 2, 3, 4, which renumbers all their records.
       return PutValue(d, "a", "k", ValueType::Text, "v", {}, step);
     }},
    {"new section in the middle", {"c"},
     [](Document& d) {
       EditStep step;
       // "b" keeps index 0 and its records stay as they are; the three sections after it go up by
       // one.
       return PutValue(d, "c", "k", ValueType::Int, Eight(1), {}, step);
     }},
    {"new section after all others", {"\xff"},
     [](Document& d) {
       EditStep step;
       // No index changes here, yet each run still moves: the name table grows by 2 bytes, a
       // length and the one byte of the name.
       return PutValue(d, "\xff", "k", ValueType::Int, Eight(1), {}, step);
     }},
    {"delete a key", {"b"},
     [](Document& d) {
       EditStep step;
       return DeleteEntry(d, "b", "name", step);
     }},
    {"delete the last key of the first section", {"f"},
     [](Document& d) {
       EditStep step;
       // "f" holds no other key, so this empties the section.
       return DeleteEntry(d, "f", "only", step);
     }},
    {"delete the first section", {"b"},
     [](Document& d) {
       EditStep step;
       // "b" is loaded but then missing from the part, which is how Splice knows to leave it out.
       // The others go down from 1, 2, 3 to 0, 1, 2.
       return DeleteSection(d, "b", step);
     }},
    {"rename a section past the others", {"b"},
     [](Document& d) {
       EditStep step;
       // "z" sorts behind "f" but before 0x83, so "d" and "f" go down to 0 and 1, "z" is written
       // at 2, and the last section keeps index 3. "z" need not be named, as the old body has no
       // such section.
       return RenameSection(d, "b", "z", {}, step);
     }},
    {"rename a key", {"b"},
     [](Document& d) {
       EditStep step;
       return RenameEntry(d, "b", "count", "amount", {}, step);
     }},
    {"merge over several sections", {"a", "d", "f", "\x83\x65"},
     [](Document& d) {
       // Each section that the sets or the deletions touch is in the list above, which leaves "b"
       // as the only run copied.
       Document sets;
       PutText(sets, "a", "new", "1");
       PutInt(sets, "d", "Key", 5);
       text::Deletions deletions;
       deletions.sections.insert("\x83\x65");
       deletions.keys.insert({"f", "only"});
       EditStep step;
       return MergeChanges(d, sets, deletions, {}, step);
     }},
    // Refusals that need the names of sections the edit was not given.
    {"a case twin of a section not loaded", {"D"},
     [](Document& d) {
       EditStep step;
       // Loading "D" puts an empty "d" into the part. Without it the part would hold no twin to
       // refuse, and the edit would pass here but not on the whole Document.
       return PutValue(d, "D", "k", ValueType::Int, Eight(1), {}, step);
     }},
    {"renamed to a section there", {"b", "d"},
     [](Document& d) {
       EditStep step;
       // "d" is named too, so that the rename meets it in the part as it does in the whole
       // Document.
       return RenameSection(d, "b", "d", {}, step);
     }},
    {"a name over 255 bytes", {"d"},
     [](Document& d) {
       EditStep step;
       // Set past the edit operations, so the edit itself reports success and the refusal has to
       // come from sealing: in a splice, from the check that Splice makes before it touches the
       // buffer.
       d.sections["d"][std::pmr::string(256, 'k')] = Value(Eight(1), ValueType::Int);
       return Status::Ok();
     }},
};

// GoogleTest finds this by the argument's namespace and prints the case name in a failure, not the
// raw bytes of the struct.
void PrintTo(const SpliceCase& splice_case, std::ostream* out) { *out << splice_case.name; }

// Both ways sealed with these settings; each gives the status and the bytes.
const text::ContainerSettings Plain{};
// Sets several fields away from the plain settings, so that one lost on the way to Seal can show
// as a difference in the bytes.
text::ContainerSettings CompressedScrambled() {
  text::ContainerSettings settings;
  settings.compressed = true;
  settings.marker = 0xFE;
  settings.scrambled = true;
  settings.compressedFlag = 2;
  settings.reserved[3] = 9;
  settings.sealed = true;
  return settings;
}

// The bytes stay empty when the edit is refused, so two refusals compare equal by status alone.
struct Sealed {
  Status status;
  ByteBuffer bytes;
};

// The reference result: the edit on a copy of the full Document, then sealed from scratch. A
// refused edit is not sealed.
Sealed WholeDocument(const Document& before, const Edit& edit,
                     const text::ContainerSettings& settings, const PassKey& key) {
  Document document = before;
  Sealed sealed;
  sealed.status = edit(document);
  if (sealed.status.ok()) sealed.status = SealDocument(document, settings, key, sealed.bytes);
  return sealed;
}

// The order a caller must follow: Read, Load, edit, KeptToLoaded, Seal. The splice only views the
// body, so the buffer must stay alive and unchanged until Seal, which rewrites that same buffer.
Sealed Spliced(const Document& before, const SpliceCase& splice_case,
               const text::ContainerSettings& settings, const PassKey& key) {
  ByteBuffer body = EncodeDocument(before);
  SectionSplice splice;
  EXPECT_TRUE(splice.Read(body));
  Document part;
  splice.Load(splice_case.sections, part);
  Sealed sealed;
  sealed.status = splice_case.edit(part);
  if (!sealed.status.ok()) return sealed;
  EXPECT_TRUE(splice.KeptToLoaded(part));
  sealed.status = splice.Seal(part, settings, key, body);
  // Moved only on success: after a refusal the buffer still holds the old body, which must not
  // count as a result.
  if (sealed.status.ok()) sealed.bytes = std::move(body);
  return sealed;
}

// The parameterized tests are registered as "Cases/SpliceTest", so the plain TESTs below can use
// the name SpliceTest without sharing this fixture.
class SpliceTest : public testing::TestWithParam<SpliceCase> {};

TEST_P(SpliceTest, SealsTheBytesOfTheWholeEditedDocument) {
  const PassKey key = MakePassKey("pass");
  for (const text::ContainerSettings& settings : {Plain, CompressedScrambled()}) {
    const Sealed whole = WholeDocument(Sample(), GetParam().edit, settings, key);
    const Sealed spliced = Spliced(Sample(), GetParam(), settings, key);
    EXPECT_EQ(spliced.status.code(), whole.status.code());
    EXPECT_EQ(spliced.status.Message(), whole.status.Message());
    EXPECT_EQ(spliced.bytes, whole.bytes) << "compressed: " << settings.compressed;
  }
}

// GoogleTest takes only letters, digits and underscores here, so "set a new key" becomes
// "set_a_new_key". Two case names must not differ in punctuation alone, as test names have to be
// unique.
INSTANTIATE_TEST_SUITE_P(Cases, SpliceTest, testing::ValuesIn(Cases), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name)) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
});

TEST(SpliceTest, RandomDocumentsEditedInTheirFirstSection) {
  // The fixed seed makes a failing round come back on the next run.
  text::test::RandomDocuments random(2027);
  for (int round = 0; round < 200; ++round) {
    const Document before = random.Next();
    if (before.sections.empty()) continue;
    // A copy of the name, which the edit captures by reference; it must outlive both runs of the
    // edit below.
    const std::string first(before.sections.begin()->first);
    const SpliceCase change{"", {first, "new"}, [&first](Document& d) {
                              EditStep step;
                              Status status = PutValue(d, first, "added", ValueType::Text, "t", {}, step);
                              if (status.ok()) status = PutValue(d, "new", "k", ValueType::Text, "", {}, step);
                              return status;
                            }};
    const Sealed whole = WholeDocument(before, change.edit, Plain, PassKey{});
    const Sealed spliced = Spliced(before, change, Plain, PassKey{});
    ASSERT_EQ(spliced.status.Message(), whole.status.Message()) << round;
    ASSERT_EQ(spliced.bytes, whole.bytes) << round;
  }
}

TEST(SpliceTest, AnEditBeyondItsSectionsIsNoticed) {
  ByteBuffer body = EncodeDocument(Sample());
  // "d" is a stand-in for "D"; "f" is not in the Document at all.
  const std::vector<std::string> named = {"b", "D"};
  const std::vector<std::pair<const char*, std::function<void(Document&)>>> beyond = {
      {"a stand-in filled", [](Document& d) { d.sections["d"]["k"] = Value(Eight(1), ValueType::Int); }},
      {"a stand-in removed", [](Document& d) { d.sections.erase("d"); }},
      {"a stand-in renamed",
       [](Document& d) {
         // Taking the node out and putting it back under "g" leaves no "d", so the check fails
         // just as it does for a removal.
         auto node = d.sections.extract("d");
         node.key() = "g";
         d.sections.insert(std::move(node));
       }},
      {"a section made that the body holds",
       [](Document& d) { d.sections["f"]["k"] = Value(Eight(1), ValueType::Int); }},
  };
  for (const auto& [what, change] : beyond) {
    SectionSplice splice;
    ASSERT_TRUE(splice.Read(body));
    Document part;
    splice.Load(named, part);
    // "b" with its entries and an empty "d". "D" itself is not made, because the body holds no
    // such section.
    EXPECT_EQ(part.sections.size(), 2u);
    EXPECT_TRUE(part.sections.at("d").empty());
    // A change inside a loaded section is allowed, so the check must still pass here; the failure
    // after it then comes from the change under test.
    part.sections["b"]["new"] = Value("v", ValueType::Text);
    EXPECT_TRUE(splice.KeptToLoaded(part)) << what;
    change(part);
    EXPECT_FALSE(splice.KeptToLoaded(part)) << what;
  }
}

// A reader that keeps its body edits now and then: one section at a time,
// loaded when first named, and the body spliced where it lies every few
// edits, then read again where the new body lies (behind the room). After
// every splice the body is what encoding the whole Document gives, and
// every refusal is the whole Document's.
TEST(SpliceTest, EditsOverTimeSplicedWhereTheBodyLies) {
  std::mt19937_64 random(33);
  const auto below = [&random](std::size_t bound) {
    // The distribution includes both ends, hence bound - 1. A bound of 0 would wrap around to the
    // largest value.
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
  };
  // Case twins among both the sections and the keys.
  const std::vector<std::string> sections = {"a", "A", "b", "m", "M", "z", "\x83\x65", "\x83\x45"};
  const std::vector<std::string> keys = {"k", "K", "l"};
  for (int round = 0; round < 60; ++round) {
    Document whole;
    for (int i = 0; i < 6; ++i) {
      PutInt(whole, sections[below(sections.size())], keys[below(keys.size())], i);
    }
    ByteBuffer buffer = EncodeDocument(whole);
    // The first body lies at the very front of the buffer; after a splice it lies behind the room
    // for the header.
    std::size_t start = 0;
    std::vector<SectionRun> runs = *FindSectionRuns(buffer);
    SectionSplice splice;
    // Attach keeps views of the buffer and of runs, not copies, so both must outlive their use by
    // the splice.
    splice.Attach(buffer, runs);
    Document part;
    for (int step = 0; step < 40; ++step) {
      const std::string& section = sections[below(sections.size())];
      const std::string& key = keys[below(keys.size())];
      // Rules, kind, section and key are drawn before the edit is made. Drawn inside it, they
      // would differ between its run on the whole Document and its run on the part.
      const EditRules rules{below(2) == 0};
      const std::size_t kind = below(4);
      const auto edit = [&](Document& d) {
        EditStep edited;
        switch (kind) {
          case 0: return DeleteEntry(d, section, key, edited);
          case 1: return DeleteSection(d, section, edited);
          default: return PutValue(d, section, key, ValueType::Text, std::to_string(step), rules, edited);
        }
      };
      const std::string named[] = {section};
      // The part gathers sections over the steps. One that is already loaded is skipped, so
      // earlier edits to it are kept.
      splice.Load(named, part);
      const Status wholeStatus = edit(whole);
      const Status partStatus = edit(part);
      ASSERT_EQ(partStatus.Message(), wholeStatus.Message()) << round << " " << step;
      ASSERT_TRUE(splice.KeptToLoaded(part)) << round << " " << step;
      // About one step in four goes on to splice, so several edits usually pile up in the part
      // first.
      if (below(4) != 0) continue;
      // The runs passed to be filled are the ones the splice is attached to. Splice clears them
      // only after its last read of the old ones, and its view of them is out of date until the
      // next Attach.
      ASSERT_TRUE(splice.SpliceInPlace(part, buffer, start, runs).ok());
      start = HeaderSize;
      // Taken after the splice, since the buffer may have moved when it grew.
      const std::span<const std::uint8_t> body(buffer.data() + start, buffer.size() - start);
      const ByteBuffer expected = EncodeDocument(whole);
      ASSERT_TRUE(std::equal(body.begin(), body.end(), expected.begin(), expected.end()))
          << round << " " << step;
      const std::optional<std::vector<SectionRun>> found = FindSectionRuns(body);
      ASSERT_TRUE(found);
      ASSERT_EQ(found->size(), runs.size());
      for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].name, (*found)[i].name);
        // The addresses must match too, not just the text: each name has to point into the new
        // table, not at where it lay before.
        EXPECT_EQ(runs[i].name.data(), (*found)[i].name.data());
        EXPECT_EQ(runs[i].begin, (*found)[i].begin);
        EXPECT_EQ(runs[i].end, (*found)[i].end);
      }
      splice.Attach(body, runs);
      // The new Attach marks every run as copied. Sections left over in the part would then look
      // like ones the edit was never given, and KeptToLoaded would fail.
      part = Document{};
    }
  }
}

// Loading again keeps what the edit did: a section loaded and changed is
// not read again from the body, one removed stays removed, and a stand-in
// named later gets its entries.
TEST(SpliceTest, LoadingAgainKeepsTheEdit) {
  ByteBuffer body = EncodeDocument(Sample());
  SectionSplice splice;
  ASSERT_TRUE(splice.Read(body));
  Document part;
  EditStep step;  // goes before part does: it holds what part's edits took out
  const std::vector<std::string> first = {"D", "b"};
  splice.Load(first, part);
  EXPECT_EQ(splice.LoadedCount(), 1u);  // b
  EXPECT_EQ(splice.StandInCount(), 1u);  // d
  EXPECT_TRUE(part.sections.at("d").empty());
  ASSERT_TRUE(PutValue(part, "b", "count", ValueType::Int, Eight(8), {}, step).ok());
  // The body holds "f", but it was not loaded, so the part cannot know of it: a section must be
  // named before it is edited.
  ASSERT_TRUE(DeleteSection(part, "f", step).code() == StatusCode::NotFound);
  const std::vector<std::string> second = {"b", "d", "f"};
  splice.Load(second, part);
  ASSERT_TRUE(DeleteSection(part, "f", step).ok());
  // "f" still counts as loaded although the part no longer has it, so it is not brought back.
  splice.Load(second, part);
  // The count is of b, d and the removed f.
  EXPECT_EQ(splice.LoadedCount(), 3u);
  EXPECT_EQ(splice.StandInCount(), 0u);
  EXPECT_EQ(std::string_view(part.sections.at("b").at("count").payload), Eight(8));
  EXPECT_EQ(part.sections.at("d").size(), 2u);
  EXPECT_FALSE(part.sections.contains("f"));
  EXPECT_TRUE(splice.IsLoaded(*splice.FindRun("f")));
  EXPECT_FALSE(splice.IsLoaded(*splice.FindRun("\x83\x65")));
  EXPECT_FALSE(splice.FindRun("c"));

  Document whole = Sample();
  EditStep wholeStep;
  ASSERT_TRUE(PutValue(whole, "b", "count", ValueType::Int, Eight(8), {}, wholeStep).ok());
  ASSERT_TRUE(DeleteSection(whole, "f", wholeStep).ok());
  ByteBuffer expected;
  ASSERT_TRUE(SealDocument(whole, Plain, PassKey{}, expected).ok());
  // Comes after the checks above because Seal gives back the runs and roles that FindRun and
  // IsLoaded need.
  ASSERT_TRUE(splice.Seal(part, Plain, PassKey{}, body).ok());
  EXPECT_EQ(body, expected);
}

// Bodies that parse, but not to what the writer would write: splicing them
// would keep what a whole Document drops or reorders.
TEST(SpliceTest, OnlyTheWritersLayoutIsSpliced) {
  const auto body = [](const std::function<void(BodyBuilder&)>& build) {
    BodyBuilder builder;
    build(builder);
    return builder.Build();
  };
  const std::vector<std::pair<const char*, ByteBuffer>> others = {
      {"names out of order", body([](BodyBuilder& b) {
         b.AddSection("b");
         b.AddSection("a");
         b.AddInt(0, "k", 1);
         b.AddInt(1, "k", 1);
       })},
      {"a name twice", body([](BodyBuilder& b) {
         b.AddSection("a");
         b.AddSection("a");
         b.AddInt(0, "k", 1);
         b.AddInt(1, "l", 1);
       })},
      {"a name no record uses", body([](BodyBuilder& b) {
         b.AddSection("a");
         b.AddSection("b");
         b.AddInt(0, "k", 1);
       })},
      {"an index past the table", body([](BodyBuilder& b) {
         b.AddSection("a");
         b.AddInt(0, "k", 1);
         // The table has one name, so 0 is the only valid index.
         b.AddInt(5, "k", 1);
       })},
      {"sections out of turn", body([](BodyBuilder& b) {
         b.AddSection("a");
         b.AddSection("b");
         b.AddInt(1, "k", 1);
         b.AddInt(0, "k", 1);
       })},
      {"a section in two runs", body([](BodyBuilder& b) {
         b.AddSection("a");
         b.AddSection("b");
         b.AddInt(0, "k", 1);
         b.AddInt(1, "k", 1);
         b.AddInt(0, "l", 1);
       })},
      {"keys out of order", body([](BodyBuilder& b) {
         b.AddSection("a");
         b.AddInt(0, "l", 1);
         b.AddInt(0, "k", 1);
       })},
      {"a key twice", body([](BodyBuilder& b) {
         b.AddSection("a");
         b.AddInt(0, "k", 1);
         b.AddInt(0, "k", 2);
       })},
      {"a number whose size field is not 8", body([](BodyBuilder& b) {
         b.AddSection("a");
         b.AddRecord(0, "k", 1, 0, std::string(8, '\0'));
       })},
      {"a record cut off", [] {
         ByteBuffer cut = EncodeDocument(Sample());
         // One byte less, and the last record claims more than the body still has.
         cut.pop_back();
         return cut;
       }()},
      {"a count beyond the body", ByteBuffer{0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& [what, bytes] : others) {
    EXPECT_FALSE(FindSectionRuns(bytes)) << what;
  }
  EXPECT_TRUE(FindSectionRuns(EncodeDocument(Sample())));
  // An empty list of runs is still a result; only an empty optional means that the layout was
  // refused.
  EXPECT_TRUE(FindSectionRuns(EncodeDocument(Document{})));  // no sections at all
}

}  // namespace
}  // namespace qorv::editing
