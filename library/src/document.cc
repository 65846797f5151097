#include "qorv/document.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "little_endian.h"

namespace qorv {

namespace {

// Chunks of the arena after the first grow geometrically from this size.
constexpr std::size_t FirstChunkSize = 4096;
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

}  // namespace

// A monotonic buffer resource that counts what it hands out and what is given
// back to it; given-back memory is reused only after a release or compaction.
class DocumentArena final : public std::pmr::memory_resource {
 public:
  DocumentArena() : chunks_(FirstChunkSize) {}

  void Release() {
    chunks_.release();
    use_ = {};
  }
  ArenaUse Use() const { return use_; }

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    void* const memory = chunks_.allocate(bytes, alignment);
    use_.handedOut += bytes;
    return memory;
  }
  void do_deallocate(void*, std::size_t bytes, std::size_t) override { use_.givenBack += bytes; }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::pmr::monotonic_buffer_resource chunks_;
  ArenaUse use_;
};

namespace {

// Gives sections an empty map that allocates from arena. A map's allocator is
// fixed when the map is made, so the old map is destroyed and a new one made
// in its place (the empty map of some libraries already holds a node).
void MakeEmptySections(SectionMap& sections, DocumentArena& arena) {
  sections.~SectionMap();
  new (&sections) SectionMap(&arena);
}

}  // namespace

Document::Document() : arena(std::make_unique<DocumentArena>()), sections(arena.get()) {}

Document::Document(const Document& other)
    : arena(std::make_unique<DocumentArena>()),
      sections(other.sections, arena.get()),
      path(other.path),
      passKey(other.passKey) {}

// The source's map moves with its allocator, which is the arena moved with it.
Document::Document(Document&& other)
    : arena(std::move(other.arena)),
      sections(std::move(other.sections)),
      path(std::move(other.path)),
      passKey(other.passKey) {
  other.arena = std::make_unique<DocumentArena>();
  MakeEmptySections(other.sections, *other.arena);
  other.path.clear();
  other.passKey[0] = 0;
}

Document& Document::operator=(const Document& other) {
  if (this != &other) *this = Document(other);
  return *this;
}

Document& Document::operator=(Document&& other) {
  if (this == &other) return *this;
  // The fresh arena for the source comes first: if it cannot be had, both
  // Documents stay as they were.
  auto fresh = std::make_unique<DocumentArena>();
  // This Document's nodes go back into its own arena before that arena dies.
  sections.~SectionMap();
  arena = std::move(other.arena);
  new (&sections) SectionMap(std::move(other.sections));
  other.arena = std::move(fresh);
  MakeEmptySections(other.sections, *other.arena);
  path = std::move(other.path);
  other.path.clear();
  passKey = other.passKey;
  other.passKey[0] = 0;
  return *this;
}

Document::~Document() = default;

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
  // The nodes are destroyed without walking them into the arena one by one
  // mattering: the arena then gives all its chunks back at once.
  document.sections.clear();
  MakeEmptySections(document.sections, *document.arena);
  document.arena->Release();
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

void BytesToText(std::pmr::string& text, std::size_t length, const std::uint8_t* bytes) {
  text.assign(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace qorv
