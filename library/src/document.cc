#include "qorv/document.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "little_endian.h"

namespace qorv {

namespace {

std::string EightBytes(std::uint64_t bits) {
  std::uint8_t cell[8];
  StoreLittleEndian64(bits, cell);
  return std::string(reinterpret_cast<const char*>(cell), sizeof cell);
}

std::uint64_t FromEightBytes(const std::string& cell) {
  if (cell.size() != 8) return 0;
  return LoadLittleEndian64(reinterpret_cast<const std::uint8_t*>(cell.data()));
}

// Steps 2 to 4 of every Put: release what the entry held, then give it the
// new payload. Lookups with a string_view allocate only for a new name.
void Put(Document& document, std::string_view section, std::string_view key,
         std::string&& payload, ValueType type) {
  auto sectionIt = document.sections.find(section);
  if (sectionIt == document.sections.end()) {
    sectionIt = document.sections.emplace(std::string(section), EntryMap{}).first;
  }
  EntryMap& entries = sectionIt->second;
  auto entryIt = entries.find(key);
  if (entryIt == entries.end()) {
    entryIt = entries.emplace(std::string(key), Value{}).first;
  } else {
    FreeValue(entryIt->second);
  }
  entryIt->second.payload = std::move(payload);
  entryIt->second.type = type;
}

}  // namespace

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
  std::string().swap(value.payload);
  value.type = ValueType::None;
}

void ClearDocument(Document& document) {
  document.path.clear();
  document.passKey[0] = 0;
  for (auto& [name, entries] : document.sections) {
    for (auto& [key, value] : entries) FreeValue(value);
  }
  document.sections.clear();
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
  Put(document, section, key, std::string(text), ValueType::Text);
}

void BytesToText(std::string& text, std::size_t length, const std::uint8_t* bytes) {
  text.assign(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace qorv
