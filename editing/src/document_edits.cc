#include "qorv/editing/document_edits.h"

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

#include "qorv/file_bytes.h"
#include "qorv/text/container_writing.h"
#include "qorv/text/exact_text.h"
#include "qorv/text/terminal_text.h"
#include "qorv/writer.h"

namespace qorv::editing {

namespace {

std::string Quoted(std::string_view name) { return "'" + text::ToNameText(name) + "'"; }

// ---- Doing and undoing one change ------------------------------------------
//
// Each change swaps what the Document holds with what the change holds, so
// doing it twice leaves both as they were: undoing is doing again, in the
// reverse order.

// Puts next where held was. A node handle's assignment would assign its
// allocator, which a polymorphic allocator does not allow: the handle is
// made again instead.
template <typename Node>
void Replace(Node& held, Node&& next) {
  // Between these two lines held is no object at all, so nothing may come between them.
  std::destroy_at(&held);
  std::construct_at(&held, std::move(next));
}

void Swap(Document& document, EditStep::EntrySwap& change) {
  // The section must be there already. That is why PutValue adds a new section before its entry,
  // and DeleteEntry takes an emptied section out after its entry.
  EntryMap& entries = document.sections.find(change.section)->second;
  const auto found = entries.find(change.key);
  // The old node has to leave before the held one goes in: a map refuses a second node with an
  // equal key, and the new value would be lost. An empty handle stands for "no such entry", so one
  // change type covers adding (held full, found nothing), replacing (both) and deleting (held
  // empty).
  EntryMap::node_type current = found != entries.end() ? entries.extract(found) : EntryMap::node_type{};
  if (!change.held.empty()) entries.insert(std::move(change.held));
  Replace(change.held, std::move(current));
}

void Swap(Document& document, EditStep::SectionSwap& change) {
  const auto found = document.sections.find(change.section);
  SectionMap::node_type current =
      found != document.sections.end() ? document.sections.extract(found) : SectionMap::node_type{};
  if (!change.held.empty()) document.sections.insert(std::move(change.held));
  Replace(change.held, std::move(current));
}

template <typename NameMap>
void RenameIn(NameMap& names, std::string_view from, std::string_view to) {
  // The name from must be present, since extracting end() is undefined; the callers check this
  // before they record a renaming. Changing the key of an extracted node keeps its value in place,
  // and the insert sorts it in under the new name.
  auto node = names.extract(names.find(from));
  node.key().assign(to);
  names.insert(std::move(node));
}

void Swap(Document& document, EditStep::Renaming& change) {
  if (change.key) {
    RenameIn(document.sections.find(change.section)->second, change.from, change.to);
  } else {
    RenameIn(document.sections, change.from, change.to);
  }
  // With the names exchanged, the next toggle renames back: after "alpha" to "zulu" the change
  // holds from "zulu", to "alpha".
  std::swap(change.from, change.to);
}

void Toggle(Document& document, EditStep::Change& change) {
  std::visit([&](auto& each) { Swap(document, each); }, change);
}

// A node of a new, empty section, from the Document's arena as the nodes it
// will sit beside.
SectionMap::node_type NewSectionNode(const Document& document, std::string_view section) {
  // A node may only be inserted into a map whose allocator equals its own, so the scratch map
  // borrows the allocator of the Document. Once extracted, the node outlives the scratch map.
  SectionMap scratch(document.sections.get_allocator());
  scratch.try_emplace(std::pmr::string(section, document.sections.get_allocator()));
  return scratch.extract(scratch.begin());
}

EntryMap::node_type NewEntryNode(const Document& document, std::string_view key, ValueType type,
                                 std::string_view payload) {
  EntryMap scratch(document.sections.get_allocator());
  scratch.emplace(std::piecewise_construct, std::forward_as_tuple(key),
                  std::forward_as_tuple(payload, type));
  return scratch.extract(scratch.begin());
}

// ---- Names --------------------------------------------------------------------

}  // namespace

// A two-byte character has a lead byte 0x81-0x9F or 0xE0-0xFC.
std::string FoldedCase(std::string_view name) {
  // Skipping the second byte matters because it may lie in the ASCII letter range: in 0x83 0x45
  // the 0x45 is "E", and lowering it would give 0x83 0x65, another character. A lead byte at the
  // very end just ends the loop.
  std::string folded(name);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    const auto byte = static_cast<unsigned char>(folded[i]);
    if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
      ++i;
    } else if (byte >= 'A' && byte <= 'Z') {
      folded[i] = static_cast<char>(byte - 'A' + 'a');
    }
  }
  return folded;
}

namespace {

// A name of names that isNew and another that folds alike: (NEW, OTHER), the
// first such pair in name order.
template <typename NameMap, typename IsNew>
std::optional<std::pair<std::string, std::string>> CaseTwinIn(const NameMap& names, IsNew isNew) {
  // Grouping by folded name first costs one pass, where comparing each new name with all the
  // others would be quadratic. The views point into names, which must not change meanwhile.
  std::map<std::string, std::vector<std::string_view>> byFolded;
  for (const auto& entry : names) byFolded[FoldedCase(entry.first)].push_back(entry.first);
  for (const auto& entry : names) {
    if (!isNew(entry.first)) continue;
    for (const std::string_view other : byFolded[FoldedCase(entry.first)]) {
      if (other != std::string_view(entry.first)) return std::pair(std::string(entry.first), std::string(other));
    }
  }
  return std::nullopt;
}

// The same for one new name, in one pass without a table: an edit of a
// section of a million keys stays quick. leaving: a name that goes as added
// comes (a rename), which is no twin.
template <typename NameMap>
std::optional<std::pair<std::string, std::string>> CaseTwinOf(
    const NameMap& names, std::string_view added,
    std::optional<std::string_view> leaving = std::nullopt) {
  const std::string folded = FoldedCase(added);
  for (const auto& entry : names) {
    const std::string_view name = entry.first;
    // Folding never changes the length, so names of another size are passed over without building
    // a folded string. An absent leaving equals no name, not even the empty one.
    if (name.size() != added.size() || name == added || name == leaving) continue;
    if (FoldedCase(name) == folded) return std::pair(std::string(added), std::string(name));
  }
  return std::nullopt;
}

Status SectionTwin(const std::pair<std::string, std::string>& pair) {
  return {StatusCode::CaseTwin, "new section " + Quoted(pair.first) + " differs from " +
                                    Quoted(pair.second) + " only in case"};
}

// The section goes in as a separate third part, so that a caller's advice can stand between it and
// the detail: "... only in case; ADVICE (in section 'x')".
Status KeyTwin(const std::pair<std::string, std::string>& pair, std::string_view section) {
  return {StatusCode::CaseTwin,
          "new key " + Quoted(pair.first) + " differs from " + Quoted(pair.second) + " only in case",
          " (in section " + Quoted(section) + ")"};
}

Status NoSection(std::string_view section) {
  return {StatusCode::NotFound, "no section " + Quoted(section)};
}

Status NoKey(std::string_view section, std::string_view key) {
  return {StatusCode::NotFound, "no key " + Quoted(key) + " in section " + Quoted(section)};
}

// Why a section name or key that is to be added cannot be: too long for the
// one-byte length a container stores it with (the words of WhyNotWritable).
Status CheckLength(std::string_view section, std::optional<std::string_view> key) {
  // A name of exactly the limit passes. The message quotes only the first 32 bytes, to stay
  // readable however long the name is.
  if (section.size() > text::NameLengthLimit) {
    return {StatusCode::NotWritable,
            "section name " + Quoted(section.substr(0, 32)) + "... is longer than 255 bytes"};
  }
  if (key && key->size() > text::NameLengthLimit) {
    return {StatusCode::NotWritable, "key " + Quoted(key->substr(0, 32)) + "... in section " +
                                         Quoted(section) + " is longer than 255 bytes"};
  }
  return Status::Ok();
}

// Lowest byte first, whatever the byte order of the machine: 7 gives 07 and seven zero bytes,
// 0x3FF0000000000000 gives six zero bytes, then F0 3F.
std::string EightBytes(std::uint64_t bits) {
  std::string bytes(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace

void EditStep::Do(Document& document, Change change) {
  // Applied before it is stored, so that what goes into changes_ already holds the node the
  // Document gave up, ready for Undo.
  Toggle(document, change);
  changes_.push_back(std::move(change));
}

void EditStep::Append(EditStep&& other) {
  // The changes are only moved over, not toggled: they have been done to the Document already, and
  // doing them here would undo them.
  for (Change& change : other.changes_) changes_.push_back(std::move(change));
  other.changes_.clear();
}

void EditStep::Undo(Document& document) {
  // Last change first, because later ones rest on earlier ones: a new section must lose its entry
  // again before the section itself is taken out.
  for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) Toggle(document, *change);
}

void EditStep::Redo(Document& document) {
  for (Change& change : changes_) Toggle(document, change);
}

// Turns typed text into the bytes a value is stored as. The payload is assigned only on success,
// so a refusal leaves the caller's string as it was.
Status PayloadFromExactText(ValueType type, std::string_view text, std::string& payload) {
  switch (type) {
    case ValueType::Int:
      if (const std::optional<std::int64_t> number = text::ParseIntExactText(text)) {
        // The cast keeps the two's complement bits: -1 becomes eight FF bytes.
        payload = EightBytes(static_cast<std::uint64_t>(*number));
        return Status::Ok();
      }
      return {StatusCode::InvalidValue, "'" + std::string(text) + "' is not a 64-bit integer"};
    case ValueType::Real: {
      // Handled as bits and never as a double, so that a NaN keeps its exact pattern; loading a
      // signalling NaN as a number may quieten it on some machines.
      if (const std::optional<std::uint64_t> bits = text::ParseRealExactText(text)) {
        payload = EightBytes(*bits);
        return Status::Ok();
      }
      // The cause as pack and merge name it, where there is one.
      std::string why = text::RealTextRefusal(text);
      if (why.empty()) {
        why = "'" + std::string(text) + "' is not a real (such as 0.5, 1e+20, inf, nan or nan:BITS)";
      }
      return {StatusCode::InvalidValue, std::move(why)};
    }
    case ValueType::Text: {
      // The index found counts from zero, the message from one: a bad first byte is reported as
      // byte 1.
      if (const std::optional<std::size_t> bad = text::FindInvalidUtf8(text)) {
        return {StatusCode::InvalidValue,
                "the text is not UTF-8 (byte " + std::to_string(*bad + 1) + ")"};
      }
      std::string why;
      std::optional<std::string> encoded = text::EncodeSourceText(text, why);
      if (!encoded) return {StatusCode::InvalidValue, std::move(why)};
      payload = std::move(*encoded);
      return Status::Ok();
    }
    default:
      return {StatusCode::InvalidValue, "a value needs a type: an integer, a real or a text"};
  }
}

Status PutValue(Document& document, std::string_view section, std::string_view key,
                ValueType type, std::string_view payload, const EditRules& rules, EditStep& step) {
  const auto existing = document.sections.find(section);
  const bool newSection = existing == document.sections.end();
  const bool newKey = newSection || !existing->second.contains(key);
  // Only names that are new get checked. Replacing a value therefore works even in a Document that
  // already holds names differing only in case.
  if (newKey) {
    if (Status length = CheckLength(section, key); !length.ok()) return length;
  }
  if (!rules.caseSensitive) {
    // In a new section the key is the only one and can have no twin, so the section name is all
    // there is to compare.
    if (newSection) {
      if (const auto twin = CaseTwinOf(document.sections, section)) return SectionTwin(*twin);
    } else if (newKey) {
      if (const auto twin = CaseTwinOf(existing->second, key)) return KeyTwin(*twin, section);
    }
  }
  if (newSection) step.Do(document, EditStep::SectionSwap{std::string(section), NewSectionNode(document, section)});
  step.Do(document, EditStep::EntrySwap{std::string(section), std::string(key),
                                        NewEntryNode(document, key, type, payload)});
  return Status::Ok();
}

Status DeleteEntry(Document& document, std::string_view section, std::string_view key,
                   EditStep& step) {
  const auto entries = document.sections.find(section);
  if (entries == document.sections.end()) return NoSection(section);
  if (!entries->second.contains(key)) return NoKey(section, key);
  step.Do(document, EditStep::EntrySwap{std::string(section), std::string(key), {}});
  // Taking the last key takes the section too. As a second change of the same step, it is undone
  // first, which puts the section back before its entry returns.
  if (entries->second.empty()) step.Do(document, EditStep::SectionSwap{std::string(section), {}});
  return Status::Ok();
}

Status DeleteSection(Document& document, std::string_view section, EditStep& step) {
  if (!document.sections.contains(section)) return NoSection(section);
  step.Do(document, EditStep::SectionSwap{std::string(section), {}});
  return Status::Ok();
}

Status RenameSection(Document& document, std::string_view from, std::string_view to,
                     const EditRules& rules, EditStep& step) {
  if (!document.sections.contains(from)) return NoSection(from);
  // This also refuses renaming a section to its own name, and it keeps the insert in RenameIn from
  // meeting an equal key.
  if (document.sections.contains(to)) {
    return {StatusCode::AlreadyExists, "section " + Quoted(to) + " exists already"};
  }
  if (Status length = CheckLength(to, std::nullopt); !length.ok()) return length;
  if (!rules.caseSensitive) {
    // Passing from as the leaving name lets a section change only its case: "alpha" to "ALPHA" is
    // fine unless a third name, such as "Alpha", folds alike.
    if (const auto twin = CaseTwinOf(document.sections, to, from)) return SectionTwin(*twin);
  }
  step.Do(document, EditStep::Renaming{false, {}, std::string(from), std::string(to)});
  return Status::Ok();
}

Status RenameEntry(Document& document, std::string_view section, std::string_view from,
                   std::string_view to, const EditRules& rules, EditStep& step) {
  const auto entries = document.sections.find(section);
  if (entries == document.sections.end()) return NoSection(section);
  if (!entries->second.contains(from)) return NoKey(section, from);
  if (entries->second.contains(to)) {
    return {StatusCode::AlreadyExists, "key " + Quoted(to) + " exists already in " + Quoted(section)};
  }
  // The section name is passed for the message, but it is measured as well, and before the key.
  if (Status length = CheckLength(section, to); !length.ok()) return length;
  if (!rules.caseSensitive) {
    if (const auto twin = CaseTwinOf(entries->second, to, from)) return KeyTwin(*twin, section);
  }
  step.Do(document, EditStep::Renaming{true, std::string(section), std::string(from), std::string(to)});
  return Status::Ok();
}

Status MergeChanges(Document& document, const Document& sets, const text::Deletions& deletions,
                    const EditRules& rules, EditStep& step) {
  // Changes gather in a step of their own, so that a refusal can take back exactly these and leave
  // the caller's step untouched.
  EditStep merged;
  for (const std::string& section : deletions.sections) {
    if (document.sections.contains(section)) merged.Do(document, EditStep::SectionSwap{section, {}});
  }
  for (const auto& [section, key] : deletions.keys) {
    const auto entries = document.sections.find(section);
    // The section may be gone through the deletions just above, or because an earlier key was its
    // last. Nothing is left to delete then, which is no error.
    if (entries == document.sections.end() || !entries->second.contains(key)) continue;
    merged.Do(document, EditStep::EntrySwap{section, key, {}});
    if (entries->second.empty()) merged.Do(document, EditStep::SectionSwap{section, {}});
  }
  // What the values add, for the case check: the names that were not there
  // once the deletions were done.
  std::set<std::string_view, NameOrder> newSections;
  std::map<std::string_view, std::set<std::string_view, NameOrder>, NameOrder> newKeys;
  for (const auto& [section, entries] : sets.sections) {
    auto existing = document.sections.find(section);
    if (existing == document.sections.end()) {
      newSections.insert(section);
      merged.Do(document, EditStep::SectionSwap{std::string(section), NewSectionNode(document, section)});
      existing = document.sections.find(section);
    }
    for (const auto& [key, value] : entries) {
      // Has to be asked before the entry goes in; afterwards the key would be found in any case
      // and never count as new.
      if (!existing->second.contains(key)) newKeys[section].insert(key);
      merged.Do(document, EditStep::EntrySwap{std::string(section), std::string(key),
                                              NewEntryNode(document, key, value.type, value.payload)});
    }
  }
  Status why;
  if (!rules.caseSensitive) {
    // Checked on the finished Document, since only there do two added names meet each other and
    // the deleted names no longer count. If "Key" is deleted and "KEY" set, there is no twin.
    if (const auto twin = CaseTwinIn(document.sections, [&](std::string_view name) {
          return newSections.contains(name);
        })) {
      why = SectionTwin(*twin);
    }
    // The loop stops at the first refusal, and does not start when a section twin was found, so
    // one reason is reported.
    for (auto added = newKeys.begin(); why.ok() && added != newKeys.end(); ++added) {
      const EntryMap& entries = document.sections.find(added->first)->second;
      if (const auto twin = CaseTwinIn(entries, [&](std::string_view key) {
            return added->second.contains(key);
          })) {
        why = KeyTwin(*twin, added->first);
      }
    }
  }
  if (!why.ok()) {
    merged.Undo(document);
    return why;
  }
  // One step for the whole merge: its changes, in order, after the step's own.
  step.Append(std::move(merged));
  return Status::Ok();
}

Status SealDocument(const Document& document, const text::ContainerSettings& settings,
                    const PassKey& key, ByteBuffer& sealed, const SealChoices& choices) {
  if (std::optional<std::string> refused = text::WhyNotWritable(document)) {
    return {StatusCode::NotWritable, std::move(*refused)};
  }
  // Encoded behind the header's room and sealed in the same buffer: the body
  // is not copied again on its way into the file.
  ByteBuffer container = EncodeDocument(document, HeaderSize);
  if (Status status = SealEncodedBody(container, settings, key, choices); !status.ok()) return status;
  sealed = std::move(container);
  return Status::Ok();
}

namespace {

// The options that seal body as settings say, with the choices; NotWritable
// for a body that no reader opens.
Status SealingOptions(std::span<const std::uint8_t> body, const text::ContainerSettings& settings,
                      const PassKey& key, const SealChoices& choices, ContainerOptions& options) {
  if (body.size() >= BodySizeLimit) return {StatusCode::NotWritable, "the body would reach 2 GiB"};
  options = text::OptionsFor(settings, key);
  options.compression = choices.compression;
  if (options.compress && choices.leastFrequentMarker) options.marker = LeastFrequentByte(body);
  return Status::Ok();
}

Status CheckSealedSize(const ByteBuffer& container) {
  if (container.size() >= FileSizeLimit) {
    return {StatusCode::NotWritable, "the container would reach 2 GiB"};
  }
  return Status::Ok();
}

}  // namespace

Status SealEncodedBody(ByteBuffer& container, const text::ContainerSettings& settings,
                       const PassKey& key, const SealChoices& choices) {
  ContainerOptions options;
  if (Status status = SealingOptions(std::span<const std::uint8_t>(container).subspan(HeaderSize),
                                     settings, key, choices, options);
      !status.ok()) {
    return status;
  }
  WriteContainerInPlace(container, options);
  return CheckSealedSize(container);
}

Status SealBodyCopy(std::span<const std::uint8_t> body, const text::ContainerSettings& settings,
                    const PassKey& key, ByteBuffer& sealed, const SealChoices& choices) {
  ContainerOptions options;
  if (Status status = SealingOptions(body, settings, key, choices, options); !status.ok()) return status;
  ByteBuffer container = WriteContainer(body, options);
  if (Status status = CheckSealedSize(container); !status.ok()) return status;
  sealed = std::move(container);
  return Status::Ok();
}

}  // namespace qorv::editing
