#include "qorv/document.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "document_arena.h"
#include "little_endian.h"

namespace qorv {

namespace {

// Below this much released memory CompactDocument leaves the model alone.
constexpr std::size_t CompactionFloor = 64 * 1024;

std::string EightBytes(std::uint64_t bits) {
  std::uint8_t cell[8];
  StoreLittleEndian64(bits, cell);
  return std::string(reinterpret_cast<const char*>(cell), sizeof cell);
}

std::uint64_t FromEightBytes(const std::pmr::string& cell) {
  if (cell.size() != 8) return 0;
  return LoadLittleEndian64(reinterpret_cast<const std::uint8_t*>(cell.data()));
}

// Steps 2 to 4 of every Put: release what the entry held, then give it the
// new payload. Lookups with a string_view allocate only for a new name.
void Put(Document& document, std::string_view section, std::string_view key,
         std::string_view payload, ValueType type) {
  auto sectionIt = document.sections.find(section);
  if (sectionIt == document.sections.end()) {
    sectionIt = document.sections.emplace(section, EntryMap{}).first;
  }
  EntryMap& entries = sectionIt->second;
  auto entryIt = entries.find(key);
  if (entryIt == entries.end()) {
    entryIt = entries.emplace(key, Value{}).first;
    entryIt->second.payload.assign(payload);
  } else {
    // The new payload is made before the old one is released.
    std::pmr::string bytes(payload, entries.get_allocator());
    FreeValue(entryIt->second);
    entryIt->second.payload = std::move(bytes);
  }
  entryIt->second.type = type;
}

// Makes a new, empty map of sections over the old one without destroying the
// old one's nodes one by one. Sound because every node, name and payload of a
// Document's map comes from its arena (the maps' allocator puts whatever
// enters them there), and the arena is then released whole or handed to a
// Document that will release it.
void AbandonSections(SectionMap& sections, DocumentArena* arena) {
  new (&sections) SectionMap(arena);
}

// Gives `to` the maps and arena of `from`, and `from` the arena `to` had with
// an empty map; the nodes `to` had stay in that arena until it is released.
void ExchangeModels(Document& to, Document& from) noexcept {
  std::swap(to.arena, from.arena);
  new (&to.sections) SectionMap(std::move(from.sections));  // the allocator moves too
  AbandonSections(from.sections, from.arena.get());
  to.path = std::move(from.path);
  from.path.clear();
  to.passKey = from.passKey;
  from.passKey[0] = 0;
}

}  // namespace

Document::Document() : arena(std::make_unique<DocumentArena>()), sections(arena.get()) {}

Document::Document(const Document& other)
    : arena(std::make_unique<DocumentArena>()),
      sections(other.sections, arena.get()),
      path(other.path),
      passKey(other.passKey) {}

// The fresh arena the source is left with is made first, so that running out
// of memory leaves the source as it was.
Document::Document(Document&& other) : Document() { ExchangeModels(*this, other); }

Document& Document::operator=(const Document& other) {
  if (this != &other) *this = Document(other);
  return *this;
}

Document& Document::operator=(Document&& other) {
  if (this == &other) return *this;
  Document taken(std::move(other));
  ExchangeModels(*this, taken);  // this Document's old arena goes with `taken`
  return *this;
}

Document::~Document() { AbandonSections(sections, arena.get()); }

ArenaUse GetArenaUse(const Document& document) { return document.arena->Use(); }

bool CompactDocument(Document& document) {
  const ArenaUse use = document.arena->Use();
  if (use.givenBack < CompactionFloor || use.givenBack * 2 <= use.handedOut) return false;
  Document compact(document);  // the live model only, in a fresh arena
  document = std::move(compact);
  return true;
}

std::int64_t IntOf(const Value& value) {
  if (value.type != ValueType::Int) return 0;
  return static_cast<std::int64_t>(FromEightBytes(value.payload));
}

double RealOf(const Value& value) {
  if (value.type != ValueType::Real) return 0.0;
  return std::bit_cast<double>(FromEightBytes(value.payload));
}

std::uint64_t RealBitsOf(const Value& value) {
  return value.type == ValueType::Real ? FromEightBytes(value.payload) : 0;
}

std::string_view TextOf(const Value& value) { return value.payload; }

bool NameOrder::operator()(std::string_view a, std::string_view b) const noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);  // unsigned bytes
  return order != 0 ? order < 0 : a.size() < b.size();
}

void FreeValue(Value& value) {
  std::pmr::string(value.payload.get_allocator()).swap(value.payload);
  value.type = ValueType::None;
}

void ClearDocument(Document& document) {
  document.path.clear();
  document.passKey[0] = 0;
  // Released before the new map is made: some libraries' empty maps already
  // hold a node.
  document.arena->Release();
  AbandonSections(document.sections, document.arena.get());
}

void PutInt(Document& document, std::string_view section, std::string_view key,
            std::int64_t value) {
  Put(document, section, key, EightBytes(static_cast<std::uint64_t>(value)), ValueType::Int);
}

void PutReal(Document& document, std::string_view section, std::string_view key,
             double value) {
  Put(document, section, key, EightBytes(std::bit_cast<std::uint64_t>(value)), ValueType::Real);
}

void PutRealBits(Document& document, std::string_view section, std::string_view key,
                 std::uint64_t bits) {
  Put(document, section, key, EightBytes(bits), ValueType::Real);
}

void PutText(Document& document, std::string_view section, std::string_view key,
             std::string_view text) {
  Put(document, section, key, text, ValueType::Text);
}

void BytesToText(std::string& text, std::size_t length, const std::uint8_t* bytes) {
  text.assign(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace qorv
