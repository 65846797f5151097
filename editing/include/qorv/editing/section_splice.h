// An edit of a large container at the cost of reading it once: only the
// sections that the edit names are read into a Document, the edit runs on
// that through the operations of document_edits.h, and the body is rewritten
// where it lies, the records of the sections it did not name copied as they
// stand. The result is byte for byte the body that encoding the whole edited
// Document would give, so a front end may take this way or the whole
// Document's and write the same file.
//
// Only a body laid out as the writer lays one out can be spliced
// (FindSectionRuns); any other goes the whole Document's way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qorv/byte_buffer.h"
#include "qorv/container.h"
#include "qorv/document.h"
#include "qorv/status.h"
#include "qorv/text/container_settings.h"

namespace qorv::editing {

class SectionSplice {
 public:
  SectionSplice() = default;
  SectionSplice(const SectionSplice& other);
  SectionSplice& operator=(const SectionSplice& other);

  // Reads where the sections of body lie. False when body is not laid out
  // as the writer lays one out; nothing else is then of use. body must stay
  // where it is, unchanged, until Seal.
  bool Read(std::span<const std::uint8_t> body);

  // The same over sections found already: runs is FindSectionRuns(body),
  // and both stay where they are, unchanged, while this is used. For a
  // reader that keeps a body and edits it now and then.
  void Attach(std::span<const std::uint8_t> body, std::span<const SectionRun> runs);

  // What the edit works on: every entry of the sections named that the body
  // holds, and, as empty stand-ins, the sections whose names differ from a
  // named one only in case, so that a new name is held to the names there
  // as in the whole Document (a name taken is one named, and loaded). The
  // other sections are not in the Document at all.
  //
  // May be called again as the edit goes on, with the same Document: a
  // section loaded before is left as the edit left it, and a stand-in named
  // now gets its entries.
  void Load(std::span<const std::string> sections, Document& document);

  // For a reader of the body and the Document together. The run that holds
  // section in the body, if any; whether the Document holds that section in
  // place of the body (it was loaded, and the edit may have removed it);
  // how many runs were loaded, and how many are stand-ins.
  std::optional<std::size_t> FindRun(std::string_view section) const;
  bool IsLoaded(std::size_t run) const { return role_[run] == Role::Loaded; }
  std::size_t LoadedCount() const { return loaded_; }
  std::size_t StandInCount() const { return standIns_; }

  // Whether the edit kept to the sections it was given: every stand-in still
  // there and still empty, and no section made that the body holds but the
  // Document did not. When not, only the whole Document can be edited.
  bool KeptToLoaded(const Document& document) const;

  // The container of document as the edit left it (KeptToLoaded), sealed as
  // SealDocument seals a Document, with the same refusals (NotWritable: a
  // name over 255 bytes, a body or a file that would reach 2 GiB), in body:
  // the buffer that Read was given, rewritten where it lies, so that a large
  // body is not held twice. Byte for byte what SealDocument of the whole
  // edited Document makes. Refused with body as it was, but for a file that
  // would reach 2 GiB; the splice is of no use afterwards.
  Status Seal(const Document& document, const text::ContainerSettings& settings,
              const PassKey& key, ByteBuffer& body);

  // The body as the edit left it (KeptToLoaded), without sealing it: in
  // buffer, whose bytes from start on are the body attached, rewritten where
  // it lies, HeaderSize bytes of room (not cleared) then the new body; in
  // runs, where its sections lie (views into buffer), as FindSectionRuns of
  // it would give them. Byte for byte EncodeDocument of the whole edited
  // Document. Refused (NotWritable, as Seal) with buffer as it was; the
  // splice is of no use afterwards.
  Status SpliceInPlace(const Document& document, ByteBuffer& buffer, std::size_t start,
                       std::vector<SectionRun>& runs) const;

 private:
  Status Splice(const Document& document, ByteBuffer& buffer, std::size_t start,
                std::vector<SectionRun>* runs) const;
  // The runs whose names fold to the same as name (name's own included).
  void ForEachCaseTwin(std::string_view name, const std::function<void(std::size_t)>& visit);

  // What each section of the old body is to the edit.
  enum class Role : std::uint8_t {
    Copied,   // not in the Document: its records are copied
    Loaded,   // read into the Document, and written from it
    StandIn,  // in the Document without entries, for its name; copied
  };

  std::span<const std::uint8_t> body_;
  std::span<const SectionRun> runs_;
  std::vector<SectionRun> ownRuns_;  // what Read found; runs_ views it
  std::vector<Role> role_;           // by run
  std::size_t loaded_ = 0;
  std::size_t standIns_ = 0;
  // The runs by a hash of their names folded to one case, made once a few
  // names have been looked for (scans_) run by run: a name's case twins are
  // then found without going through every name again.
  std::size_t scans_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> byFoldedName_;
};

}  // namespace qorv::editing
