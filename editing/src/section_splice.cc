#include "qorv/editing/section_splice.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "qorv/file_bytes.h"
#include "qorv/editing/document_edits.h"
#include "qorv/text/container_writing.h"
#include "qorv/writer.h"

namespace qorv::editing {

namespace {

// One section of the new body, in its order: copied from the old body (its
// run) or written from the Document (its entries).
struct Piece {
  std::string_view name;
  const SectionRun* run = nullptr;    // copied: where it lay in the old body
  std::uint32_t oldIndex = 0;         // copied: its index there
  const EntryMap* entries = nullptr;  // written
  std::size_t to = 0;                 // where it goes in the new buffer
  std::size_t size = 0;
};

// FNV-1a over a name folded as FoldedCase folds it: the ASCII letters to
// lower case, the second byte of a double-byte character as it is.
std::uint64_t FoldedNameHash(std::string_view name) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  const auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 0x100000001B3u; };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    mix(byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte);
    if (((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) && i + 1 < name.size()) {
      mix(static_cast<unsigned char>(name[++i]));
    }
  }
  return hash;
}

}  // namespace

SectionSplice::SectionSplice(const SectionSplice& other) { *this = other; }

SectionSplice& SectionSplice::operator=(const SectionSplice& other) {
  if (this == &other) return *this;
  body_ = other.body_;
  ownRuns_ = other.ownRuns_;
  // What Read found is this one's own copy; attached runs stay the caller's.
  runs_ = other.runs_.data() == other.ownRuns_.data() ? std::span<const SectionRun>(ownRuns_)
                                                      : other.runs_;
  role_ = other.role_;
  loaded_ = other.loaded_;
  standIns_ = other.standIns_;
  scans_ = other.scans_;
  byFoldedName_ = other.byFoldedName_;
  return *this;
}

bool SectionSplice::Read(std::span<const std::uint8_t> body) {
  std::optional<std::vector<SectionRun>> runs = FindSectionRuns(body);
  if (!runs) return false;
  ownRuns_ = std::move(*runs);
  Attach(body, ownRuns_);
  return true;
}

void SectionSplice::Attach(std::span<const std::uint8_t> body, std::span<const SectionRun> runs) {
  body_ = body;
  runs_ = runs;
  role_.assign(runs_.size(), Role::Copied);
  loaded_ = 0;
  standIns_ = 0;
  scans_ = 0;
  byFoldedName_.clear();
}

std::optional<std::size_t> SectionSplice::FindRun(std::string_view section) const {
  const auto found = std::lower_bound(runs_.begin(), runs_.end(), section,
                                      [](const SectionRun& run, std::string_view name) {
                                        return NameOrder()(run.name, name);
                                      });
  if (found == runs_.end() || found->name != section) return std::nullopt;
  return static_cast<std::size_t>(found - runs_.begin());
}

void SectionSplice::ForEachCaseTwin(std::string_view name,
                                    const std::function<void(std::size_t)>& visit) {
  const std::uint64_t hash = FoldedNameHash(name);
  std::string folded;
  const auto isTwin = [&](std::string_view other) {
    if (folded.empty()) folded = FoldedCase(name);
    return FoldedCase(other) == folded;
  };
  // The first few names are looked for run by run, which costs less than
  // making the table; an edit that goes on naming sections gets the table.
  if (byFoldedName_.empty() && scans_ < 8) {
    ++scans_;
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      const std::string_view other = runs_[i].name;
      if (other.size() == name.size() && FoldedNameHash(other) == hash && isTwin(other)) visit(i);
    }
    return;
  }
  if (byFoldedName_.empty() && !runs_.empty()) {
    byFoldedName_.reserve(runs_.size());
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      byFoldedName_.emplace_back(FoldedNameHash(runs_[i].name), static_cast<std::uint32_t>(i));
    }
    std::sort(byFoldedName_.begin(), byFoldedName_.end());
  }
  for (auto at = std::lower_bound(byFoldedName_.begin(), byFoldedName_.end(),
                                  std::pair<std::uint64_t, std::uint32_t>(hash, 0));
       at != byFoldedName_.end() && at->first == hash; ++at) {
    const std::string_view other = runs_[at->second].name;
    if (other.size() == name.size() && isTwin(other)) visit(at->second);
  }
}

void SectionSplice::Load(std::span<const std::string> sections, Document& document) {
  SectionMap& map = document.sections;
  const auto entriesOf = [&map](std::string_view name) -> EntryMap& {
    return map.emplace(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple())
        .first->second;
  };
  for (const std::string& name : sections) {
    ForEachCaseTwin(name, [&](std::size_t run) {
      if (runs_[run].name == name || role_[run] != Role::Copied) return;
      role_[run] = Role::StandIn;
      ++standIns_;
      entriesOf(runs_[run].name);
    });
    const std::optional<std::size_t> run = FindRun(name);
    if (!run || role_[*run] == Role::Loaded) continue;
    if (role_[*run] == Role::StandIn) {
      // A stand-in that the edit filled or removed went beyond what the edit
      // was given: left for KeptToLoaded to find, not loaded over.
      const auto standIn = map.find(runs_[*run].name);
      if (standIn == map.end() || !standIn->second.empty()) continue;
      --standIns_;
    }
    role_[*run] = Role::Loaded;
    ++loaded_;
    EntryMap& entries = entriesOf(runs_[*run].name);
    // Its records are in key order and each key comes once: each goes in at
    // the end, as the parser would put it.
    VisitSectionRun(body_, runs_[*run], [&entries](const EntryRecordView& record) {
      entries.emplace_hint(entries.end(), std::piecewise_construct,
                           std::forward_as_tuple(record.key),
                           std::forward_as_tuple(record.payload, record.type));
    });
  }
}

bool SectionSplice::KeptToLoaded(const Document& document) const {
  const SectionMap& map = document.sections;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    if (role_[i] != Role::StandIn) continue;
    const auto section = map.find(runs_[i].name);
    if (section == map.end() || !section->second.empty()) return false;  // removed or filled
  }
  // A section of the Document that the old body holds was loaded, or it is
  // a stand-in: else the edit made one that it was not given.
  for (const auto& [name, entries] : map) {
    const std::optional<std::size_t> run = FindRun(name);
    if (run && role_[*run] == Role::Copied) {
      return false;
    }
  }
  return true;
}

Status SectionSplice::Seal(const Document& document, const text::ContainerSettings& settings,
                           const PassKey& key, ByteBuffer& body) {
  if (Status status = Splice(document, body, 0, nullptr); !status.ok()) return status;
  // What told where the sections lay is given back before the stream of a
  // compressed body is made beside it.
  runs_ = {};
  std::vector<SectionRun>().swap(ownRuns_);
  std::vector<Role>().swap(role_);
  std::vector<std::pair<std::uint64_t, std::uint32_t>>().swap(byFoldedName_);
  return SealEncodedBody(body, settings, key);
}

Status SectionSplice::SpliceInPlace(const Document& document, ByteBuffer& buffer,
                                    std::size_t start, std::vector<SectionRun>& runs) const {
  return Splice(document, buffer, start, &runs);
}

Status SectionSplice::Splice(const Document& document, ByteBuffer& body, std::size_t start,
                             std::vector<SectionRun>* newRuns) const {
  if (std::optional<std::string> refused = text::WhyNotWritable(document)) {
    return {StatusCode::NotWritable, std::move(*refused)};
  }
  // The sections of the old body that the edit was not given, copied as
  // they lie, and those of the Document, written from their entries, both
  // in name order; a stand-in is copied.
  std::vector<Piece> pieces;
  pieces.reserve(runs_.size() + document.sections.size());
  const NameOrder before;
  std::size_t old = 0;
  auto section = document.sections.begin();
  const auto copy = [&](std::size_t run) {
    pieces.push_back({runs_[run].name, &runs_[run], static_cast<std::uint32_t>(run), nullptr, 0,
                      runs_[run].end - runs_[run].begin});
  };
  const auto write = [&](const auto& entry) {
    pieces.push_back({entry.first, nullptr, 0, &entry.second, 0, EntryRecordsSize(entry.second)});
  };
  while (old < runs_.size() || section != document.sections.end()) {
    const bool oldFirst = section == document.sections.end() ||
                          (old < runs_.size() && !before(section->first, runs_[old].name));
    if (!oldFirst) {
      write(*section++);  // a section the old body does not hold
      continue;
    }
    const bool alsoInDocument = section != document.sections.end() && section->first == runs_[old].name;
    switch (role_[old]) {
      case Role::Copied:
      case Role::StandIn: copy(old); break;
      case Role::Loaded:
        if (alsoInDocument) write(*section);  // else the edit removed it
        break;
    }
    if (alsoInDocument) ++section;
    ++old;
  }
  std::size_t tableSize = SectionCountSize;
  for (const Piece& piece : pieces) tableSize += NameRecordSize(piece.name);
  std::size_t size = HeaderSize + tableSize;
  for (Piece& piece : pieces) {
    piece.to = size;
    size += piece.size;
  }
  if (size - HeaderSize >= BodySizeLimit) return {StatusCode::NotWritable, "the body would reach 2 GiB"};

  // The copied runs keep their order, so each can move where it lies: those
  // that move towards the front first, front to back, then those that move
  // towards the end, back to front; none then overwrites a run not yet
  // moved. The buffer may move as it grows: only offsets are used from here,
  // and the names of copied runs are not used once they may be overwritten.
  std::vector<std::uint8_t> table(tableSize);
  std::uint8_t* at = WriteSectionCount(table.data(), static_cast<std::uint32_t>(pieces.size()));
  for (const Piece& piece : pieces) at = WriteNameRecord(at, piece.name);
  if (body.size() < size) body.resize(size);
  std::uint8_t* const bytes = body.data();
  for (const Piece& piece : pieces) {
    if (piece.run != nullptr && piece.to < start + piece.run->begin) {
      std::memmove(bytes + piece.to, bytes + start + piece.run->begin, piece.size);
    }
  }
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    if (piece->run != nullptr && piece->to > start + piece->run->begin) {
      std::memmove(bytes + piece->to, bytes + start + piece->run->begin, piece->size);
    }
  }
  // Then what is written afresh, into the room between the copies.
  std::memcpy(bytes + HeaderSize, table.data(), table.size());
  std::uint32_t index = 0;
  for (const Piece& piece : pieces) {
    if (piece.run == nullptr) {
      WriteEntryRecords(bytes + piece.to, index, *piece.entries);
    } else if (index != piece.oldIndex) {
      RenumberRecords(std::span<std::uint8_t>(bytes + piece.to, piece.size), index);
    }
    ++index;
  }
  body.resize(size);
  if (newRuns != nullptr) {
    // The names as the new table holds them, once the buffer no longer moves.
    newRuns->clear();
    newRuns->reserve(pieces.size());
    const char* name = reinterpret_cast<const char*>(body.data()) + HeaderSize + SectionCountSize;
    for (const Piece& piece : pieces) {
      const auto length = static_cast<unsigned char>(*name);
      newRuns->push_back({std::string_view(name + 1, length), piece.to - HeaderSize,
                          piece.to - HeaderSize + piece.size});
      name += 1 + length;
    }
  }
  return Status::Ok();
}

}  // namespace qorv::editing
