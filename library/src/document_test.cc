#include "qorv/document.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>
#ifndef __wasi__
#include <thread>  // WASI has no threads
#endif
#include <vector>

#include "document_arena.h"
#include "qorv_test_support.h"

namespace qorv {
namespace {

using namespace std::string_literals;

TEST(NameOrder, ComparesUnsignedBytesWithPrefixesFirst) {
  struct Case {
    std::string before;
    std::string after;
  };
  const std::vector<Case> cases = {
      {"B", "a"},                  // no case folding
      {"a", "ab"},                 // a prefix comes first
      {"", "a"},                   // the empty name before all others
      {"zzz", "\x81"},             // a byte of 0x80 or more after every ASCII byte
      {"\x7F", "\x80"},            // signed chars would put 0x80 first
      {"\x81\x40", "\x81\x41"},
      {"", "\0"s},                 // a zero byte is a byte, not an end
      {"a"s, "a\0"s},
      {"a\0b"s, "a\0c"s},          // bytes after a zero byte still count
      {"\0\xFF"s, "\x01"s},
      {"abc", "abd"},
  };
  const NameOrder less;
  for (const auto& c : cases) {
    const std::string label = test::Escaped(c.before) + " < " + test::Escaped(c.after);
    EXPECT_TRUE(less(c.before, c.after)) << label;
    EXPECT_FALSE(less(c.after, c.before)) << label;
    EXPECT_FALSE(less(c.before, c.before)) << label;
  }
}

TEST(NameOrder, OrdersSectionsOfADocument) {
  Document document;
  for (const std::string& name : {"\x81\x40"s, "zzz"s, "ab"s, "a"s, "B"s, ""s, "a\0x"s, "a\0"s}) {
    PutInt(document, name, "k", 1);
  }
  std::vector<std::string> names;
  for (const auto& [name, entries] : document.sections) names.emplace_back(name);
  const std::vector<std::string> expected = {""s,  "B"s,   "a"s,   "a\0"s,
                                             "a\0x"s, "ab"s, "zzz"s, "\x81\x40"s};
  EXPECT_EQ(names, expected);
}

TEST(Put, NamesThatDifferAfterAZeroByteAreDistinct) {
  Document document;
  PutInt(document, "s\0a"s, "k\0a"s, 1);
  PutInt(document, "s\0b"s, "k\0a"s, 2);
  PutInt(document, "s\0b"s, "k\0b"s, 3);
  EXPECT_EQ(test::Dump(document),
            "[s\\x00a]\n  k\\x00a = Int \\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\n"
            "[s\\x00b]\n  k\\x00a = Int \\x02\\x00\\x00\\x00\\x00\\x00\\x00\\x00\n"
            "  k\\x00b = Int \\x03\\x00\\x00\\x00\\x00\\x00\\x00\\x00\n");
}

TEST(Put, StoresEachTypeAsItsBytes) {
  Document document;
  PutInt(document, "s", "int", -2);
  PutReal(document, "s", "real", 1.5);
  PutText(document, "s", "text", "a\0b"s);
  PutRealBits(document, "s", "snan", 0x7FF0000000000001);  // signalling, with a payload
  const EntryMap& entries = document.sections.at("s");
  EXPECT_EQ(entries.at("int").type, ValueType::Int);
  EXPECT_EQ(TextOf(entries.at("int")), "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s);
  EXPECT_EQ(IntOf(entries.at("int")), -2);
  EXPECT_EQ(entries.at("real").type, ValueType::Real);
  EXPECT_EQ(TextOf(entries.at("real")), "\0\0\0\0\0\0\xF8\x3F"s);  // 1.5, little-endian
  EXPECT_EQ(RealOf(entries.at("real")), 1.5);
  EXPECT_EQ(TextOf(entries.at("snan")), "\x01\0\0\0\0\0\xF0\x7F"s);
  EXPECT_EQ(RealBitsOf(entries.at("snan")), 0x7FF0000000000001u);
  EXPECT_EQ(RealBitsOf(entries.at("int")), 0u);  // not a real
  EXPECT_EQ(entries.at("text").type, ValueType::Text);
  EXPECT_EQ(TextOf(entries.at("text")), "a\0b"s);
}

// A section with three keys; the middle one changes type.
class PutReplacing : public ::testing::Test {
 protected:
  void SetUp() override {
    PutText(document_, "s", "a", "first");
    PutInt(document_, "s", "b", 0x1122334455667788);
    PutReal(document_, "s", "c", 2.0);
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : document_.sections.at("s")) keys.emplace_back(key);
    return keys;
  }
  Document document_;
};

TEST_F(PutReplacing, TextOverIntKeepsThePlaceAndDropsTheCell) {
  PutText(document_, "s", "b", "xy");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "b", "c"}));
  const Value& value = document_.sections.at("s").at("b");
  EXPECT_EQ(value.type, ValueType::Text);
  EXPECT_EQ(value.payload, "xy");  // nothing of the old 8-byte cell is left
}

TEST_F(PutReplacing, EveryTypeReplacesEveryOther) {
  PutReal(document_, "s", "a", 0.25);  // Text -> Real
  PutText(document_, "s", "c", "");    // Real -> Text, empty
  PutInt(document_, "s", "a", 5);      // Real -> Int
  const EntryMap& entries = document_.sections.at("s");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(entries.at("a").type, ValueType::Int);
  EXPECT_EQ(IntOf(entries.at("a")), 5);
  EXPECT_EQ(entries.at("c").type, ValueType::Text);
  EXPECT_EQ(entries.at("c").payload, "");
  EXPECT_EQ(entries.at("b").type, ValueType::Int);  // untouched
  EXPECT_EQ(IntOf(entries.at("b")), 0x1122334455667788);
}

TEST_F(PutReplacing, IntoAMissingSectionCreatesOnlyThatSection) {
  const std::string before = test::Dump(document_);
  PutInt(document_, "t", "a", 9);
  ASSERT_EQ(document_.sections.size(), 2u);
  EXPECT_EQ(document_.sections.at("t").size(), 1u);
  EXPECT_EQ(IntOf(document_.sections.at("t").at("a")), 9);
  document_.sections.erase("t");
  EXPECT_EQ(test::Dump(document_), before);
}

TEST(Document, StartsWithoutSectionsPathOrKey) {
  const Document document;
  EXPECT_TRUE(document.sections.empty());
  EXPECT_TRUE(document.path.empty());
  EXPECT_EQ(document.passKey[0], 0);
}

TEST(FreeValue, LeavesTheValueNoneWithoutPayload) {
  for (ValueType type : {ValueType::Int, ValueType::Real, ValueType::Text, ValueType::None}) {
    Value value{std::string(40, 'x'), type};
    FreeValue(value);
    EXPECT_EQ(value.type, ValueType::None);
    EXPECT_TRUE(value.payload.empty());
  }
}

TEST(ClearDocument, EmptiesPathKeyAndSections) {
  Document document;
  document.path = "/some/file.qorv";
  document.passKey = MakePassKey("secret");
  PutInt(document, "a", "k", 1);
  PutText(document, "b", "k", "text");
  ClearDocument(document);
  EXPECT_TRUE(document.path.empty());
  EXPECT_EQ(document.passKey[0], 0);
  EXPECT_TRUE(document.sections.empty());

  // A cleared Document is usable again.
  PutReal(document, "c", "k", 1.0);
  EXPECT_EQ(document.sections.size(), 1u);
}

// A Document filled with names and payloads too long for a string's own
// buffer, so that every one of them lives in the arena.
Document FilledDocument(const std::string& tag) {
  Document document;
  for (int i = 0; i < 50; ++i) {
    const std::string section = "section of " + tag + " number " + std::to_string(i);
    PutText(document, section, "key long enough to leave the string", "text of " + section);
    PutInt(document, section, "int", i);
  }
  document.path = tag + ".qorv";
  return document;
}

void ExpectFilled(const Document& document, const std::string& tag) {
  ASSERT_EQ(document.sections.size(), 50u) << tag;
  for (int i = 0; i < 50; ++i) {
    const std::string section = "section of " + tag + " number " + std::to_string(i);
    const EntryMap& entries = document.sections.at(std::pmr::string(section));
    EXPECT_EQ(TextOf(entries.at("key long enough to leave the string")), "text of " + section);
    EXPECT_EQ(IntOf(entries.at("int")), i);
  }
  EXPECT_EQ(document.path, tag + ".qorv");
}

void ExpectEmptyAndUsable(Document& document) {
  EXPECT_TRUE(document.sections.empty());
  EXPECT_TRUE(document.path.empty());
  PutText(document, "a section name that is long", "a key name that is long too", "value");
  EXPECT_EQ(TextOf(document.sections.at("a section name that is long")
                       .at("a key name that is long too")),
            "value");
}

// Each way of making one Document from another, run under the address
// sanitizer: a Document that kept nodes in an arena it does not own, or
// whose nodes outlived their arena, reads or frees freed memory here.
TEST(DocumentArena, CopiesAndMovesShareNoArenaAndLeaveTheSourceUsable) {
  struct Case {
    const char* name;
    void (*make)(Document& source, Document& target);
    bool sourceKept;  // copies keep the source; moves empty it
  };
  const Case cases[] = {
      {"copy construction", [](Document& s, Document& t) { new (&t) Document(s); }, true},
      {"move construction",
       [](Document& s, Document& t) { new (&t) Document(std::move(s)); }, false},
      {"copy assignment", [](Document& s, Document& t) { t = s; }, true},
      {"move assignment", [](Document& s, Document& t) { t = std::move(s); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_unique<Document>(FilledDocument("source"));
    auto target = std::make_unique<Document>(FilledDocument("target"));
    if (std::string_view(c.name).ends_with("construction")) target->~Document();
    c.make(*source, *target);
    ExpectFilled(*target, "source");
    if (c.sourceKept) {
      ExpectFilled(*source, "source");
    } else {
      ExpectEmptyAndUsable(*source);
    }
    // Each outlives the other in turn: nothing of one is in the other's arena.
    source.reset();
    ExpectFilled(*target, "source");
    PutText(*target, "after", "the source is gone", "still here");
    target.reset();
  }
}

TEST(DocumentArena, TheMovedFromDocumentOutlivesTheOneThatTookItsArena) {
  auto source = std::make_unique<Document>(FilledDocument("source"));
  auto target = std::make_unique<Document>(std::move(*source));
  ExpectEmptyAndUsable(*source);
  target.reset();  // the arena that held the source's nodes before the move
  EXPECT_EQ(TextOf(source->sections.at("a section name that is long")
                       .at("a key name that is long too")),
            "value");

  target = std::make_unique<Document>(FilledDocument("target"));
  *target = std::move(*source);
  ExpectEmptyAndUsable(*source);
  target.reset();
  EXPECT_EQ(source->sections.size(), 1u);
  *source = FilledDocument("again");
  ExpectFilled(*source, "again");
}

TEST(DocumentArena, SelfAssignmentKeepsTheModel) {
  Document document = FilledDocument("self");
  Document& same = document;
  document = same;
  ExpectFilled(document, "self");
  document = std::move(same);
  ExpectFilled(document, "self");
}

TEST(DocumentArena, ClearReleasesTheWholeArena) {
  Document document = FilledDocument("cleared");
  EXPECT_GT(GetArenaUse(document).handedOut, 0u);
  ClearDocument(document);
  EXPECT_EQ(GetArenaUse(document).handedOut, 0u);
  EXPECT_EQ(GetArenaUse(document).givenBack, 0u);
  ExpectEmptyAndUsable(document);
}

// A long-lived process replaces, erases and renames in one Document; with
// CompactDocument after each edit the arena stays within twice the model
// plus the floor below which it is not compacted.
TEST(DocumentArena, RepeatedEditsWithCompactionStayBounded) {
  Document document = FilledDocument("edited");
  const std::size_t start = GetArenaUse(document).handedOut;
  bool compacted = false;
  for (int round = 0; round < 4000; ++round) {
    const std::string text(200 + round % 50, static_cast<char>('a' + round % 26));
    PutText(document, "section of edited number 7", "key long enough to leave the string", text);
    EntryMap& entries = document.sections.at("section of edited number 8");
    entries.erase(entries.find("int"));
    PutInt(document, "section of edited number 8", "int", round);
    compacted |= CompactDocument(document);
    const ArenaUse use = GetArenaUse(document);
    ASSERT_LE(use.handedOut, 2 * (start + 300) + 64 * 1024 + 1024) << "round " << round;
  }
  EXPECT_TRUE(compacted);
  EXPECT_EQ(IntOf(document.sections.at("section of edited number 8").at("int")), 3999);
  EXPECT_EQ(document.path, "edited.qorv");
}

// A Document whose arena grows past its smaller chunks into pooled ones:
// 30 000 entries of about 100 bytes each.
Document LargeDocument(char fill) {
  Document document;
  for (int i = 0; i < 30000; ++i) {
    PutText(document, "section " + std::to_string(i / 100), "key " + std::to_string(i),
            std::string(80, fill) + std::to_string(i));
  }
  return document;
}

bool HoldsLargeDocument(const Document& document, char fill) {
  for (int i = 0; i < 30000; i += 997) {
    const EntryMap& entries = document.sections.at(std::pmr::string("section " + std::to_string(i / 100)));
    if (TextOf(entries.at(std::pmr::string("key " + std::to_string(i)))) !=
        std::string(80, fill) + std::to_string(i)) {
      return false;
    }
  }
  return true;
}

// The chunks a closed Document gives back are the ones the next Document
// fills; a chunk handed out twice would show as one Document's text in
// another's, or as a use after free under the address sanitizer.
TEST(DocumentArena, ChunksOfAReleasedArenaServeTheNextDocument) {
  auto first = std::make_unique<Document>(LargeDocument('a'));
  const std::size_t before = ChunkPoolBytes();
  first.reset();
  const std::size_t kept = ChunkPoolBytes();
  EXPECT_GE(kept, before + (std::size_t{1} << 20));

  const Document second = LargeDocument('b');
  const Document third = LargeDocument('c');
  EXPECT_LT(ChunkPoolBytes(), kept);
  EXPECT_TRUE(HoldsLargeDocument(second, 'b'));
  EXPECT_TRUE(HoldsLargeDocument(third, 'c'));
  EXPECT_LE(ChunkPoolBytes(), ChunkPoolLimit);
}

#ifndef __wasi__
// Documents opened and closed on two threads at once share the pool.
TEST(DocumentArena, ThePoolServesTwoThreadsAtOnce) {
  bool intact[2] = {true, true};
  auto work = [&intact](int which) {
    for (int round = 0; round < 6; ++round) {
      const char fill = static_cast<char>('a' + which * 10 + round);
      const Document document = LargeDocument(fill);
      intact[which] = intact[which] && HoldsLargeDocument(document, fill);
    }
  };
  std::thread other(work, 1);
  work(0);
  other.join();
  EXPECT_TRUE(intact[0]);
  EXPECT_TRUE(intact[1]);
}
#endif

// A payload of its own allocation goes back to the heap when it is replaced,
// not at the Document's end.
TEST(DocumentArena, ALargePayloadIsFreedWhenReplaced) {
  Document document;
  PutText(document, "s", "k", std::string(std::size_t{1} << 20, 'x'));
  const std::size_t withLarge = GetArenaUse(document).handedOut;
  EXPECT_GE(withLarge, std::size_t{1} << 20);
  PutText(document, "s", "k", "small");
  EXPECT_LT(GetArenaUse(document).handedOut, withLarge - (std::size_t{1} << 19));
  EXPECT_EQ(TextOf(document.sections.at("s").at("k")), "small");
}

TEST(BytesToText, CopiesExactlyTheGivenBytesZerosIncluded) {
  const std::uint8_t bytes[] = {'a', 0, 'b', 0, 0xFF, 'z'};
  std::string text = "previous contents, longer than the new ones";
  BytesToText(text, 5, bytes);
  EXPECT_EQ(text, "a\0b\0\xFF"s);
  BytesToText(text, 0, bytes);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace qorv
