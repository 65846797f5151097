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

}  // namespace

bool SectionSplice::Read(std::span<const std::uint8_t> body) {
  std::optional<std::vector<SectionRun>> runs = FindSectionRuns(body);
  if (!runs) return false;
  body_ = body;
  runs_ = std::move(*runs);
  role_.assign(runs_.size(), Role::Copied);
  return true;
}

void SectionSplice::Load(std::span<const std::string> sections, Document& document) {
  std::vector<std::string_view> named(sections.begin(), sections.end());
  std::sort(named.begin(), named.end(), NameOrder());
  // A name that differs from a named one only in case can only be as long.
  std::vector<std::string> folded;
  std::vector<std::size_t> lengths;
  for (const std::string_view name : named) {
    folded.push_back(FoldedCase(name));
    lengths.push_back(name.size());
  }
  SectionMap& map = document.sections;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const SectionRun& run = runs_[i];
    if (std::binary_search(named.begin(), named.end(), run.name, NameOrder())) {
      role_[i] = Role::Loaded;
    } else if (std::find(lengths.begin(), lengths.end(), run.name.size()) != lengths.end() &&
               std::find(folded.begin(), folded.end(), FoldedCase(run.name)) != folded.end()) {
      role_[i] = Role::StandIn;
    } else {
      role_[i] = Role::Copied;
      continue;
    }
    // The runs are in name order, so each goes in at the end.
    EntryMap& entries = map.emplace_hint(map.end(), std::piecewise_construct,
                                         std::forward_as_tuple(run.name), std::forward_as_tuple())
                            ->second;
    if (role_[i] == Role::StandIn) continue;
    // Its records are in key order and each key comes once: each goes in at
    // the end, as the parser would put it.
    VisitSectionRun(body_, run, [&entries](const EntryRecordView& record) {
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
    const auto run = std::lower_bound(runs_.begin(), runs_.end(), std::string_view(name),
                                      [](const SectionRun& run, std::string_view name) {
                                        return NameOrder()(run.name, name);
                                      });
    if (run != runs_.end() && run->name == name &&
        role_[static_cast<std::size_t>(run - runs_.begin())] == Role::Copied) {
      return false;
    }
  }
  return true;
}

Status SectionSplice::Seal(const Document& document, const text::ContainerSettings& settings,
                           const PassKey& key, ByteBuffer& body) {
  if (Status status = Splice(document, body); !status.ok()) return status;
  // What told where the sections lay is given back before the stream of a
  // compressed body is made beside it.
  std::vector<SectionRun>().swap(runs_);
  std::vector<Role>().swap(role_);
  WriteContainerInPlace(body, text::OptionsFor(settings, key));
  if (body.size() >= FileSizeLimit) return {StatusCode::NotWritable, "the container would reach 2 GiB"};
  return Status::Ok();
}

Status SectionSplice::Splice(const Document& document, ByteBuffer& body) const {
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
    if (piece.run != nullptr && piece.to < piece.run->begin) {
      std::memmove(bytes + piece.to, bytes + piece.run->begin, piece.size);
    }
  }
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    if (piece->run != nullptr && piece->to > piece->run->begin) {
      std::memmove(bytes + piece->to, bytes + piece->run->begin, piece->size);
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
  return Status::Ok();
}

}  // namespace qorv::editing
