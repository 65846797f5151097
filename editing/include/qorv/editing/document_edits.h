// Changing a Document the way every front end changes one (`qorv set`,
// `delete`, `rename` and `merge`, and the web page): the same refusals with
// the same words, each change recorded as a step that can be taken back and
// done again, and the container sealed again with the settings it had.
//
// Every operation either changes the Document and appends what it did to a
// step, or refuses with a Status and leaves the Document exactly as it was:
// NotFound, AlreadyExists, CaseTwin (the front end adds how its user may
// have both), NotWritable (a name over 255 bytes) or InvalidValue. Names
// and payloads are bytes (code page 932 for names typed as text; see
// name_text.h for how typed text becomes them).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qorv/byte_buffer.h"
#include "qorv/codec.h"
#include "qorv/document.h"
#include "qorv/status.h"
#include "qorv/text/container_settings.h"
#include "qorv/text/document_source.h"
#include "qorv/writer.h"

namespace qorv::editing {

// What every change of names obeys.
struct EditRules {
  // A new name that differs from an existing one only in ASCII case is
  // refused (CaseTwin) as a likely typo, unless this is set. Only the names
  // an operation is given are new: names already there (the keys of a
  // renamed section, say) are never held to it. Letters within a two-byte
  // code page 932 character are no letters.
  bool caseSensitive = false;
};

// A name as the case rule compares it: its single-byte ASCII letters in
// lower case, a two-byte code page 932 character kept whole. Two names that
// fold alike differ only in case.
std::string FoldedCase(std::string_view name);

// One undoable step: the changes an operation made, each holding what it
// replaced. The nodes it holds come from the Document's arena, so a step
// belongs to the one Document it was made on and must be destroyed before
// that Document is cleared, compacted or destroyed. Steps are taken back in
// the reverse order of their making and done again in the order of their
// undoing; Undo and Redo then leave the Document exactly as it was before and
// after the step.
class EditStep {
 public:
  bool Empty() const { return changes_.empty(); }
  void Undo(Document& document);
  void Redo(Document& document);

  // A key's node put in place of the one under section (which exists while
  // the change is done or undone), or taken out when empty.
  struct EntrySwap {
    std::string section;
    std::string key;
    EntryMap::node_type held;
  };
  // A section's node put in place of the one named so, or taken out.
  struct SectionSwap {
    std::string section;
    SectionMap::node_type held;
  };
  // A section (when key is false) or a key of section renamed from to to.
  struct Renaming {
    bool key = false;
    std::string section;
    std::string from;
    std::string to;
  };
  using Change = std::variant<EntrySwap, SectionSwap, Renaming>;

  // Does change and keeps it in the step.
  void Do(Document& document, Change change);
  // Takes other's changes (done already) after this step's own.
  void Append(EditStep&& other);

  const std::vector<Change>& changes() const { return changes_; }

 private:
  std::vector<Change> changes_;
};

// The payload of a value of type given as `qorv get` prints it: an integer in
// decimal over all 64 bits, a real in its exact form ("0.1", "inf",
// "nan:7ff8000000000001"), a text in UTF-8 converted to code page 932; or
// InvalidValue with why.
Status PayloadFromExactText(ValueType type, std::string_view text, std::string& payload);

// Sets key in section to a value of type with payload (Int and Real: eight
// little-endian bytes), adding the section or the key when missing. Refused:
// a new name longer than 255 bytes, and a new name that differs from another
// only in case (unless rules allow it).
Status PutValue(Document& document, std::string_view section, std::string_view key,
                ValueType type, std::string_view payload, const EditRules& rules, EditStep& step);

// Removes key from section, and the section when it is left empty (a
// container keeps only sections that hold entries). Refused when either is
// missing.
Status DeleteEntry(Document& document, std::string_view section, std::string_view key,
                   EditStep& step);

// Removes a whole section. Refused when it is missing.
Status DeleteSection(Document& document, std::string_view section, EditStep& step);

// Renames a section, or a key within one. Refused when the name is missing,
// when the new name is there already (itself included: nothing is merged or
// replaced), longer
// than 255 bytes, or differs from another only in case (unless rules allow).
Status RenameSection(Document& document, std::string_view from, std::string_view to,
                     const EditRules& rules, EditStep& step);
Status RenameEntry(Document& document, std::string_view section, std::string_view from,
                   std::string_view to, const EditRules& rules, EditStep& step);

// Applies a file of changes as `qorv merge` does: the deletions first
// (deleting what is not there is no error), then every value of sets. Refused
// as PutValue refuses a name, with the Document left as it was.
Status MergeChanges(Document& document, const Document& sets, const text::Deletions& deletions,
                    const EditRules& rules, EditStep& step);

// What SealDocument chooses beyond what the settings say.
struct SealChoices {
  CompressionLevel compression = CompressionLevel::Fast;
  // A compressed container takes the byte its body holds least often as its
  // marker, instead of the settings' marker: one made from a text or in
  // memory, whose settings name no marker.
  bool leastFrequentMarker = false;
};

// The container that holds document, sealed as settings say with key (none
// when its first byte is zero), in sealed; or NotWritable with why when the
// Document cannot be written (WhyNotWritable) or the body or the file would
// reach 2 GiB, which no reader opens. The one way every front end seals a
// container: `qorv pack` and every edit, the page and the Python module.
Status SealDocument(const Document& document, const text::ContainerSettings& settings,
                    const PassKey& key, ByteBuffer& sealed, const SealChoices& choices = {});

// The same for a body already encoded (or spliced) behind HeaderSize bytes
// of room in container, sealed there in place, with the same refusals for
// its size. A body neither compressed nor scrambled is left as it lies: only
// the room is written, so that a reader may go on reading the body there.
Status SealEncodedBody(ByteBuffer& container, const text::ContainerSettings& settings,
                       const PassKey& key, const SealChoices& choices = {});

// The same for a body that stays where it lies (a reader goes on reading
// it), sealed into a buffer of its own: a compressed body is compressed from
// where it lies, without a copy of it first.
Status SealBodyCopy(std::span<const std::uint8_t> body, const text::ContainerSettings& settings,
                    const PassKey& key, ByteBuffer& sealed, const SealChoices& choices = {});

}  // namespace qorv::editing
