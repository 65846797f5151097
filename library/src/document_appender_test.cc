#include "document_appender.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "little_endian.h"
#include "qorv/container.h"
#include "qorv/writer.h"
#include "qorv_test_support.h"

namespace qorv {
namespace {

using namespace std::string_literals;
using test::Dump;

struct Entry {
  std::string section;
  std::string key;
  ValueType type;
  std::string payload;  // the Value's bytes
};

std::string EightBytes(std::uint64_t bits) {
  std::uint8_t cell[8];
  StoreLittleEndian64(bits, cell);
  return std::string(reinterpret_cast<const char*>(cell), sizeof cell);
}

Entry Int(std::string section, std::string key, std::int64_t value) {
  return {std::move(section), std::move(key), ValueType::Int,
          EightBytes(static_cast<std::uint64_t>(value))};
}

Entry Real(std::string section, std::string key, double value) {
  return {std::move(section), std::move(key), ValueType::Real,
          EightBytes(std::bit_cast<std::uint64_t>(value))};
}

Entry Text(std::string section, std::string key, std::string text) {
  return {std::move(section), std::move(key), ValueType::Text, std::move(text)};
}

// What the public Put functions make of the entries, in their order.
void PutAll(Document& document, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    switch (e.type) {
      case ValueType::Int:
        PutInt(document, e.section, e.key,
               static_cast<std::int64_t>(LoadLittleEndian64(
                   reinterpret_cast<const std::uint8_t*>(e.payload.data()))));
        break;
      case ValueType::Real:
        PutReal(document, e.section, e.key,
                std::bit_cast<double>(LoadLittleEndian64(
                    reinterpret_cast<const std::uint8_t*>(e.payload.data()))));
        break;
      default:
        PutText(document, e.section, e.key, e.payload);
        break;
    }
  }
}

// The appender as a parse drives it: a section is selected only when it
// differs from the one before.
void AppendAll(Document& document, const std::vector<Entry>& entries) {
  DocumentAppender appender(document);
  const std::string* selected = nullptr;
  for (const Entry& e : entries) {
    if (selected == nullptr || *selected != e.section) {
      appender.SelectSection(e.section);
      selected = &e.section;
    }
    appender.Put(e.key, e.type, e.payload);
  }
}

// A Document that already holds sections and keys on both sides of those
// that the cases put.
Document Crowded() {
  Document document;
  PutInt(document, "", "k", 1);
  PutText(document, "m", "a", "first");
  PutText(document, "m", "m", "middle");
  PutReal(document, "m", "z", 2.5);
  PutInt(document, "\xFF", "k", 3);
  return document;
}

struct AppendCase {
  std::string name;
  Document start;
  std::vector<Entry> entries;
};

std::vector<AppendCase> AppendCases() {
  return {
      {"sections and keys in order", {},
       {Int("a", "k1", 1), Real("a", "k2", 0.5), Text("a", "k3", "x"), Int("b", "k1", 2),
        Text("c", "", "empty key")}},
      {"keys in reverse order", {}, {Int("s", "c", 3), Int("s", "b", 2), Int("s", "a", 1)}},
      {"a key between two others", {}, {Int("s", "a", 1), Int("s", "c", 3), Int("s", "b", 2)}},
      {"the last key again, a new type replaces the value", {},
       {Int("s", "a", 1), Int("s", "k", 2), Text("s", "k", "later"), Real("s", "k", -1.0)}},
      {"an earlier key again", {},
       {Text("s", "a", "early"), Int("s", "b", 2), Int("s", "a", 7)}},
      {"a prefix after the longer name, and the longer after the prefix", {},
       {Int("ab", "ab", 1), Int("ab", "a", 2), Int("a", "a", 3), Int("a", "ab", 4),
        Int("a", "a\0"s, 5)}},
      {"unsigned bytes and zero bytes", {},
       {Int("s", "\x80", 1), Int("s", "z", 2), Int("s", "\0"s, 3), Int("s", "", 4),
        Int("\x81", "k", 5), Int("z", "k", 6), Int("\0"s, "k", 7), Int("", "k", 8)}},
      {"back to a section met before", {},
       {Int("a", "k", 1), Int("b", "k", 2), Int("a", "j", 3), Int("a", "k", 4), Int("b", "z", 5)}},
      {"a section before every other", {}, {Int("m", "k", 1), Int("a", "k", 2), Int("b", "k", 3)}},
      {"into sections and keys already there", Crowded(),
       {Text("m", "m", "replaced"), Int("m", "n", 1), Int("m", "zz", 2), Int("m", "0", 3),
        Int("", "k", 4), Int("", "l", 5), Int("\xFF", "a", 6), Int("\xFF\x01", "k", 7),
        Int("c", "k", 8)}},
      {"nothing", Crowded(), {}},
  };
}

TEST(DocumentAppender, StoresWhatThePutFunctionsStore) {
  for (const AppendCase& c : AppendCases()) {
    Document expected = c.start;
    PutAll(expected, c.entries);
    Document document = c.start;
    AppendAll(document, c.entries);
    EXPECT_EQ(Dump(document), Dump(expected)) << c.name;
  }
}

// Names from small sets, so that sections and keys repeat and come in every
// order, short names are prefixes of longer ones, and bytes >= 0x80 occur.
std::vector<Entry> RandomEntries(std::mt19937& random, std::size_t count) {
  const std::vector<std::string> names = {"", "a", "ab", "b", "a\0"s, "\xE0", "\xE0\x80", "ba"};
  auto pick = [&] { return names[random() % names.size()]; };
  std::vector<Entry> entries;
  std::string section = pick();
  for (std::size_t i = 0; i < count; ++i) {
    if (random() % 4 == 0) section = pick();
    switch (random() % 3) {
      case 0:
        entries.push_back(Int(section, pick(), static_cast<std::int64_t>(random())));
        break;
      case 1:
        entries.push_back(Real(section, pick(), static_cast<double>(random()) / 8));
        break;
      default:
        entries.push_back(Text(section, pick(), std::string(random() % 40, 't')));
        break;
    }
  }
  return entries;
}

TEST(DocumentAppender, StoresWhatThePutFunctionsStoreInAnyOrder) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed);
    const std::vector<Entry> entries = RandomEntries(random, 40);
    Document expected = Crowded();
    PutAll(expected, entries);
    Document document = Crowded();
    AppendAll(document, entries);
    ASSERT_EQ(Dump(document), Dump(expected)) << "seed " << seed;
  }
}

// The parse keeps the section of the record before, and finds names from the
// one found last: records whose section index changes, returns, or lies past
// the table must still land where Put would put them.
TEST(DocumentAppender, AParseStoresRecordsAsPutWouldInAnyOrder) {
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    std::mt19937 random(seed);
    // More names than a mark covers, with repeats, so that indexes both
    // near and far from the one before are looked up.
    std::vector<std::string> table;
    const std::size_t tableSize = 1 + random() % 150;
    for (std::size_t i = 0; i < tableSize; ++i) {
      table.push_back(random() % 8 == 0 ? "" : "s" + std::to_string(random() % 100));
    }
    BodyBuilder body;
    for (const std::string& name : table) body.AddSection(name);
    Document expected = Crowded();
    std::uint32_t index = 0;
    for (int i = 0; i < 300; ++i) {
      switch (random() % 4) {
        case 0: index = static_cast<std::uint32_t>(random() % tableSize); break;
        case 1: index = static_cast<std::uint32_t>(tableSize + random() % 3); break;  // unlisted
        case 2: ++index; break;
        default: break;  // the same section again
      }
      const std::string section = index < tableSize ? table[index] : "";
      const std::string key = "k" + std::to_string(random() % 30);
      if (random() % 2 == 0) {
        body.AddInt(index, key, i);
        PutInt(expected, section, key, i);
      } else {
        body.AddText(index, key, std::string(i % 20, 'v'));
        PutText(expected, section, key, std::string(i % 20, 'v'));
      }
    }
    ByteBuffer buffer = WriteContainer(body.Build(), {});
    Document document = Crowded();
    ASSERT_EQ(ParseContainer(buffer, document, PassKey{}), 300) << "seed " << seed;
    ASSERT_EQ(Dump(document), Dump(expected)) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qorv
