// What the web page changes in the open container, through the editing
// library that `qorv set`, `delete`, `rename` and `merge` use: names typed as
// Unicode and read by the same rule as qorv's name operands, the same
// refusals in the same words, undo and redo, and the container sealed again
// with every setting it had (or with a new pass, or none). Results are JSON
// for the page; nothing here knows about WebAssembly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorv/codec.h"
#include "qorv/document.h"
#include "qorv/editing/document_edits.h"
#include "qorv/text/container_settings.h"

namespace qorv::web {

// Where an edit happened, for the page to show it: the section (by name) and
// the key in it, when there is one.
struct EditPlace {
  std::string section;
  std::optional<std::string> key;
};

class PageEditor {
 public:
  // Edits document (which must outlive the editor's history: Stop before
  // the Document closes), a container stored as settings say.
  void Start(Document& document, const text::ContainerSettings& settings);
  // How the container is stored: as it was opened, then as last saved.
  const text::ContainerSettings& settings() const { return settings_; }
  // Forgets the history; the Document may close after it.
  void Stop();

  // The edits; each returns the reply for the page (see ReplyJson), or a
  // refusal {"refused": "..."} with the Document unchanged. section and key
  // are names as bytes; typed texts are UTF-8.
  std::string SetValue(std::string_view section, std::string_view key, ValueType type,
                       std::string_view exactText);
  // A new key (typed) in an existing section, or a new section (typed) with
  // its first key when section is nullopt.
  std::string AddEntry(std::optional<std::string_view> section, std::string_view typedSection,
                       std::string_view typedKey, ValueType type, std::string_view exactText);
  std::string DeleteEntry(std::string_view section, std::string_view key);
  std::string DeleteSection(std::string_view section);
  std::string RenameSection(std::string_view section, std::string_view typedName);
  std::string RenameEntry(std::string_view section, std::string_view key,
                          std::string_view typedName);
  // A file of changes, as `qorv merge` reads it; sourceName names it in a
  // refusal ("changes.json:3:7: ..."). format: "json", "ini" or "" to tell.
  std::string Merge(std::string_view sourceName, std::string_view text, std::string_view format);
  std::string Undo();
  std::string Redo();

  // A new name may differ from another only in ASCII case.
  void SetCaseSensitive(bool allowed) { rules_.caseSensitive = allowed; }

  // The container to save: sealed with the pass it was opened with (keep),
  // with typedPass (a new pass, code page 932 as the viewer takes it), or
  // without a pass. On success the bytes are in saved() and the reply is
  // {"saved": SIZE}; MarkSaved then makes them the page's container.
  enum class PassChoice { Keep, New, None };
  std::string Save(PassChoice choice, std::string_view typedPass);
  const ByteBuffer& saved() const { return saved_; }
  // The saved bytes are written: they are the container now, sealed with
  // the pass they were saved with (its bytes to passBytes).
  void MarkSaved(ByteBuffer& container, std::string& passBytes);

  // {"dirty": ..., "undo": ..., "redo": ...}: whether the Document differs
  // from what was opened or last saved, and what can be undone and redone.
  std::string StateJson() const;

 private:
  std::string StateMembers() const;  // StateJson's members, without braces
  struct Step {
    editing::EditStep changes;
    EditPlace place;
    std::uint64_t serial = 0;
  };
  // The keys a step changes when it changes only keys of one section
  // (then the page patches the rows it shows instead of loading them all).
  struct TouchedKeys {
    std::string section;
    std::vector<std::string> keys;
  };
  static std::optional<TouchedKeys> KeysOf(const editing::EditStep& step);
  // The rows of the touched keys as they are now: -1 for a key not there.
  std::vector<std::int64_t> RowsOf(const TouchedKeys& touched) const;
  // {"removed": [ROW, ...], "added": [[ROW, ENTRY], ...]}: the rows before
  // that are gone, and the rows after, with what they show.
  std::string RowChangesJson(const TouchedKeys& touched, const std::vector<std::int64_t>& before) const;
  // Takes the step forward (Redo) or back (Undo) and gives the reply.
  std::string Move(Step& step, bool forward);

  std::string Done(editing::EditStep changes, EditPlace place, bool sectionsChanged);
  std::string ReplyJson(const EditPlace& place, bool sectionsChanged,
                        const std::string& rows = "null") const;

  Document* document_ = nullptr;
  text::ContainerSettings settings_;
  editing::EditRules rules_;
  std::vector<Step> done_;
  std::vector<Step> undone_;
  std::uint64_t nextSerial_ = 1;
  std::uint64_t savedSerial_ = 0;  // the serial of the last step done when saved
  ByteBuffer saved_;
  PassKey savedKey_{};
  std::optional<std::string> savedPass_;  // nullopt: saved with the pass it had
};

}  // namespace qorv::web
