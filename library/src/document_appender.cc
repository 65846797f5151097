#include "document_appender.h"

#include <string>
#include <tuple>
#include <utility>

namespace qorv {

namespace {

// True when name sorts after every name in map: its place is at the end,
// found with one comparison instead of a search.
template <typename Map>
bool GoesLast(const Map& map, std::string_view name) {
  return map.empty() || NameOrder()(map.rbegin()->first, name);
}

}  // namespace

void DocumentAppender::SelectSection(std::string_view section) {
  SectionMap& sections = document_.sections;
  auto it = GoesLast(sections, section) ? sections.end() : sections.lower_bound(section);
  if (it == sections.end() || NameOrder()(section, it->first)) {
    it = sections.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(section),
                               std::forward_as_tuple());
  }
  entries_ = &it->second;
}

void DocumentAppender::Put(std::string_view key, ValueType type, std::string_view payload) {
  EntryMap& entries = *entries_;
  const auto it = GoesLast(entries, key) ? entries.end() : entries.lower_bound(key);
  if (it != entries.end() && !NameOrder()(key, it->first)) {
    // The new payload is made before the old one is released, so that running
    // out of memory leaves the entry as it was.
    std::pmr::string bytes(payload, entries.get_allocator());
    FreeValue(it->second);
    it->second.payload = std::move(bytes);
    it->second.type = type;
    return;
  }
  entries.emplace_hint(it, std::piecewise_construct, std::forward_as_tuple(key),
                       std::forward_as_tuple(payload, type));
}

}  // namespace qorv
