// Merging two containers that were changed apart from one common base, by
// section and key, as a version control system's merge asks: every key is
// compared in the three, and
//   - a key that ours and theirs hold alike (or both lack) is kept so;
//   - a key that one side left as the base had it takes the other side's
//     change (a new value, or its deletion);
//   - a key that both sides changed, each in its own way (or that one
//     deleted and the other changed), is a conflict: the merged Document
//     keeps ours, and the conflict tells all three.
// A section exists while it holds entries, so a section that both sides
// added with different keys gets both, and one that a side deleted whole is
// a deletion of each of its keys.
//
// How the containers are stored is not merged: the result is sealed as ours
// is, and each way in which theirs is stored otherwise (another pass,
// compression, scrambling, flag or reserved bytes) is a conflict of its own,
// never resolved without a word.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qorv/codec.h"
#include "qorv/document.h"
#include "qorv/status.h"
#include "qorv/text/container_settings.h"

namespace qorv::editing {

// A key that the two sides changed each in its own way. A value that a side
// does not hold (the key is not there) is nullopt.
struct KeyConflict {
  std::string section;
  std::string key;
  std::optional<Value> base;
  std::optional<Value> ours;
  std::optional<Value> theirs;
};

// One way in which theirs is stored otherwise than ours: what differs
// ("pass", "compression", "marker", "scrambling", "compressed flag byte",
// "scrambled flag byte", "reserved bytes") and how each side has it, in
// words ("sealed with a pass", "compressed", "0xfe", ...). The words never
// hold a pass, only whether there is one and whether the two are the same.
struct SettingsConflict {
  std::string what;
  std::string ours;
  std::string theirs;
};

struct ThreeWayMerge {
  Document merged;
  std::vector<KeyConflict> conflicts;  // in name order of section, then key
};

// Merges ours and theirs, both changed from base, into merged (see above);
// merged holds ours' path and pass key. A Document whose names a container
// cannot hold (longer than 255 bytes) is refused with NotWritable, and
// nothing else is: names are taken as they are, case twins included.
Status MergeThreeWay(const Document& base, const Document& ours, const Document& theirs,
                     ThreeWayMerge& result);

// How one side of a merge is stored: its settings and the key it opened with.
struct StoredAs {
  text::ContainerSettings settings;
  PassKey key{};
};

// Every way in which theirs is stored otherwise than ours, in the order of
// SettingsConflict's list; empty when they are stored alike. A marker is
// compared only when both are compressed, a flag byte only when both set it.
std::vector<SettingsConflict> CompareStorage(const StoredAs& ours, const StoredAs& theirs);

}  // namespace qorv::editing
