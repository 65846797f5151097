/*
 * Merges two edited Documents against the base they came from, key by key, and separately compares
 * how the two were stored. The merge starts from a copy of ours and looks up each key of the three
 * Documents in all of them, a missing key being a null pointer. A change made only by theirs is
 * applied to the copy; where both sides changed a key differently, ours stays and a conflict is
 * recorded. The storage comparison looks only at the pass keys and container settings, not at the
 * entries.
 */
#include "qorv/editing/three_way_merge.h"

#include <cstdio>
#include <set>
#include <string_view>
#include <utility>

#include "qorv/editing/document_edits.h"
#include "qorv/text/exact_text.h"

namespace qorv::editing {

namespace {

// Null if either the section or the key is missing. The pointer leads into the Document, so it is
// good only while that entry stays.
const Value* Find(const Document& document, std::string_view section, std::string_view key) {
  const auto s = document.sections.find(section);
  if (s == document.sections.end()) return nullptr;
  const auto e = s->second.find(key);
  return e == s->second.end() ? nullptr : &e->second;
}

// Two missing values are the same, so a key removed on both sides is no conflict. The same payload
// bytes under another type count as a change.
bool Same(const Value* a, const Value* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->type == b->type && a->payload == b->payload;
}

std::optional<Value> Held(const Value* value) {
  if (value == nullptr) return std::nullopt;
  return Value(value->payload, value->type);
}

// Every section and key that any of the documents holds, in name order
// (std::string compares as unsigned bytes, as NameOrder does).
std::set<std::pair<std::string, std::string>, std::less<>> AllKeys(
    std::initializer_list<const Document*> documents) {
  // A section without entries adds nothing here, so the merge does not see it.
  std::set<std::pair<std::string, std::string>, std::less<>> keys;
  for (const Document* document : documents) {
    for (const auto& [section, entries] : document->sections) {
      for (const auto& [key, value] : entries) keys.emplace(section, key);
    }
  }
  return keys;
}

std::string Hex(std::uint8_t byte) {
  // Room for "0x", two digits and the closing NUL: 10 gives "0x0a".
  char text[5];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

std::string YesNo(bool set, std::string_view yes, std::string_view no) {
  return std::string(set ? yes : no);
}

}  // namespace

// With base 1, ours 1 and theirs 2 the result is 2; with ours 3 it stays 3 and a conflict is
// listed. If an edit is refused, its status is returned and result.merged is left as it was.
Status MergeThreeWay(const Document& base, const Document& ours, const Document& theirs,
                     ThreeWayMerge& result) {
  result.conflicts.clear();
  Document merged = ours;
  {
    EditStep step;  // undone never; it holds nodes of merged, so it goes first
    const EditRules takeAsTheyAre{.caseSensitive = true};
    for (const auto& [section, key] : AllKeys({&base, &ours, &theirs})) {
      const Value* b = Find(base, section, key);
      const Value* o = Find(ours, section, key);
      const Value* t = Find(theirs, section, key);
      // Either both sides agree or theirs did not change the key, which also keeps a removal made
      // by ours.
      if (Same(o, t) || Same(b, t)) continue;  // ours stands
      if (Same(b, o)) {
        // A null t means that theirs removed the key. Base then has it, and so does ours, so there
        // is an entry to delete.
        const Status done = t == nullptr
                                ? DeleteEntry(merged, section, key, step)
                                : PutValue(merged, section, key, t->type, t->payload,
                                           takeAsTheyAre, step);
        if (!done.ok()) return done;
        continue;
      }
      result.conflicts.push_back({section, key, Held(b), Held(o), Held(t)});
    }
  }
  result.merged = std::move(merged);
  return Status::Ok();
}

// Gives one entry for each difference, and an empty list if there is none.
std::vector<SettingsConflict> CompareStorage(const StoredAs& ours, const StoredAs& theirs) {
  std::vector<SettingsConflict> differ;
  const text::ContainerSettings& o = ours.settings;
  const text::ContainerSettings& t = theirs.settings;
  const bool oursSealed = ours.key[0] != 0;
  const bool theirsSealed = theirs.key[0] != 0;
  if (oursSealed != theirsSealed) {
    differ.push_back({"pass", YesNo(oursSealed, "sealed with a pass", "no pass"),
                      YesNo(theirsSealed, "sealed with a pass", "no pass")});
  } else if (ours.key != theirs.key) {
    differ.push_back({"pass", "sealed with a pass", "sealed with another pass"});
  }
  if (o.compressed != t.compressed) {
    differ.push_back({"compression", YesNo(o.compressed, "compressed", "not compressed"),
                      YesNo(t.compressed, "compressed", "not compressed")});
  } else if (o.compressed && o.marker != t.marker) {
    differ.push_back({"marker", Hex(o.marker), Hex(t.marker)});
  }
  if (o.scrambled != t.scrambled) {
    differ.push_back({"scrambling", YesNo(o.scrambled, "scrambled", "not scrambled"),
                      YesNo(t.scrambled, "scrambled", "not scrambled")});
  }
  // A flag byte is compared only if both sides use it; a difference in use itself is already
  // listed above.
  if (o.compressed && t.compressed && o.compressedFlag != t.compressedFlag) {
    differ.push_back({"compressed flag byte", Hex(o.compressedFlag), Hex(t.compressedFlag)});
  }
  if (o.scrambled && t.scrambled && o.scrambledFlag != t.scrambledFlag) {
    differ.push_back({"scrambled flag byte", Hex(o.scrambledFlag), Hex(t.scrambledFlag)});
  }
  if (o.reserved != t.reserved) {
    const auto hex = [](const auto& bytes) {
      return text::HexOf({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    };
    differ.push_back({"reserved bytes", hex(o.reserved), hex(t.reserved)});
  }
  return differ;
}

}  // namespace qorv::editing
