#include "qorv/editing/section_splice.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "qorv/file_bytes.h"
#include "qorv/text/container_writing.h"
#include "qorv/writer.h"

namespace qorv::editing {

namespace {

// One piece of the new body, in its order: a section copied from the old
// body (its run) or written from the Document (its entries).
struct Piece {
  std::uint32_t index = 0;            // its section index in the new body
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
  loaded_.assign(runs_.size(), false);
  return true;
}

void SectionSplice::Load(std::span<const std::string> sections, Document& document) {
  std::vector<std::string_view> named(sections.begin(), sections.end());
  std::sort(named.begin(), named.end(), NameOrder());
  SectionMap& map = document.sections;
  for (std::size_t i = 0; i < runs_.size(); ++i) {
    const SectionRun& run = runs_[i];
    loaded_[i] = std::binary_search(named.begin(), named.end(), run.name, NameOrder());
    // The runs are in name order, so each goes in at the end.
    EntryMap& entries = map.emplace_hint(map.end(), std::piecewise_construct,
                                         std::forward_as_tuple(run.name), std::forward_as_tuple())
                            ->second;
    if (!loaded_[i]) continue;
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
    if (loaded_[i]) continue;
    const auto section = map.find(runs_[i].name);
    if (section == map.end() || !section->second.empty()) return false;
  }
  return true;
}

Status SectionSplice::Seal(const Document& document, const text::ContainerSettings& settings,
                           const PassKey& key, ByteBuffer& body) const {
  if (std::optional<std::string> refused = text::WhyNotWritable(document)) {
    return {StatusCode::NotWritable, std::move(*refused)};
  }
  // Each section of the edited Document is a stand-in whose records are
  // copied as they lie, or one written from its entries.
  std::vector<Piece> pieces;
  pieces.reserve(document.sections.size());
  std::size_t old = 0;  // the next run of the old body
  std::uint32_t index = 0;
  std::size_t size = HeaderSize + NameTableSize(document.sections);
  const NameOrder before;
  for (const auto& [name, entries] : document.sections) {
    while (old < runs_.size() && before(runs_[old].name, name)) ++old;  // a loaded one, gone
    Piece piece;
    piece.index = index++;
    const bool inBody = old < runs_.size() && runs_[old].name == name;
    if (inBody && !loaded_[old]) {
      piece.run = &runs_[old];
      piece.oldIndex = static_cast<std::uint32_t>(old);
      piece.size = piece.run->end - piece.run->begin;
    } else {
      piece.entries = &entries;
      piece.size = EntryRecordsSize(entries);
    }
    if (inBody) ++old;
    piece.to = size;
    size += piece.size;
    pieces.push_back(piece);
  }
  if (size - HeaderSize >= BodySizeLimit) return {StatusCode::NotWritable, "the body would reach 2 GiB"};

  // The copied runs keep their order, so each can move where it lies: those
  // that move towards the front first, front to back, then those that move
  // towards the end, back to front; none then overwrites a run not yet
  // moved. The buffer may move as it grows: only offsets are used from here.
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
  WriteNameTable(bytes + HeaderSize, document.sections);
  for (const Piece& piece : pieces) {
    if (piece.run == nullptr) {
      WriteEntryRecords(bytes + piece.to, piece.index, *piece.entries);
    } else if (piece.index != piece.oldIndex) {
      RenumberRecords(std::span<std::uint8_t>(bytes + piece.to, piece.size), piece.index);
    }
  }
  body.resize(size);
  WriteContainerInPlace(body, text::OptionsFor(settings, key));
  if (body.size() >= FileSizeLimit) return {StatusCode::NotWritable, "the container would reach 2 GiB"};
  return Status::Ok();
}

}  // namespace qorv::editing
