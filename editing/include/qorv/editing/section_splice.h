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
#include <span>
#include <string>
#include <vector>

#include "qorv/byte_buffer.h"
#include "qorv/container.h"
#include "qorv/document.h"
#include "qorv/status.h"
#include "qorv/text/container_settings.h"

namespace qorv::editing {

class SectionSplice {
 public:
  // Reads where the sections of body lie. False when body is not laid out
  // as the writer lays one out; nothing else is then of use. body must stay
  // where it is, unchanged, until Seal.
  bool Read(std::span<const std::uint8_t> body);

  // What the edit works on: every entry of the sections named that the body
  // holds, and, as empty stand-ins, the sections whose names differ from a
  // named one only in case, so that a new name is held to the names there
  // as in the whole Document (a name taken is one named, and loaded). The
  // other sections are not in the Document at all.
  void Load(std::span<const std::string> sections, Document& document);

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

 private:
  // The body part of Seal: HeaderSize bytes of room, then the new body.
  Status Splice(const Document& document, ByteBuffer& body) const;

  // What each section of the old body is to the edit.
  enum class Role : std::uint8_t {
    Copied,   // not in the Document: its records are copied
    Loaded,   // read into the Document, and written from it
    StandIn,  // in the Document without entries, for its name; copied
  };

  std::span<const std::uint8_t> body_;
  std::vector<SectionRun> runs_;
  std::vector<Role> role_;  // by run
};

}  // namespace qorv::editing
