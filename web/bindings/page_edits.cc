/*
 * Carries out the page's edits on an open Document and answers in JSON: a refusal, or what the
 * page needs to redraw. An edit turns typed text into names and a payload, lets the editing
 * library change the Document and fill an EditStep, then hands the step to Done, which files it
 * for undo and works out the changed rows. Undo and Redo shift steps between two stacks and answer
 * through Move. Start must come before the first edit, and a successful Save before MarkSaved,
 * which makes the sealed bytes the current container.
 */
#include "page_edits.h"

#include <iterator>
#include <map>
#include <set>
#include <utility>

#include "page_texts.h"
#include "qorv/text/json_document.h"
#include "qorv/text/name_text.h"
#include "qorv/text/pass_forms.h"
#include "qorv/text/source_form.h"
#include "qorv/text/terminal_text.h"

namespace qorv::web {

namespace {

std::string Refused(std::string_view why) {
  std::string out = "{\"refused\": ";
  // AppendJsonString writes the quotes too, so none are put around why here.
  text::AppendJsonString(out, why);
  return out + "}";
}

// A refusal of the shared libraries in the page's words: what lets a user of
// the page have a name that differs from another only in case.
std::string Refused(const Status& status) {
  // The hint goes along only for a case twin, since ticking the box would not lift another
  // refusal.
  return Refused(status.Message(status.code() == StatusCode::CaseTwin
                                    ? "tick \"Case-sensitive names\" to have both"
                                    : ""));
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// The position of key among the rows of entries (a None value takes none).
std::int64_t RowOf(const EntryMap& entries, std::string_view key) {
  // Counts only entries that show as rows, so the numbers agree with the page's list. With A
  // (None), B and C in map order, C is row 1 and A gives -1.
  std::int64_t row = 0;
  for (const auto& [name, value] : entries) {
    if (std::string_view(name) == key) return value.type == ValueType::None ? -1 : row;
    if (value.type != ValueType::None) ++row;
  }
  return -1;
}

// The settings of a whole container that opened with key.
text::ContainerSettings SettingsOfBytes(const ByteBuffer& container, const PassKey& key) {
  return text::SettingsOf(
      std::string_view(reinterpret_cast<const char*>(container.data()), container.size()), key);
}

std::string Quoted(std::string_view name) { return "'" + text::ToNameText(name) + "'"; }

// Why a name typed for a section or key to be added cannot give one (as
// qorv refuses a new-name operand), after what ("key"); or nullopt.
std::optional<std::string> WhyNotNewName(std::string_view what, std::string_view typed) {
  // Takes the text as typed, not the bytes NameOperandBytes makes of it; callers look names up by
  // those bytes.
  if (const Status refused = text::CheckNewName(typed); !refused.ok()) {
    return std::string(what) + " " + refused.Message();
  }
  return std::nullopt;
}

}  // namespace

void PageEditor::Start(Document& document, const text::ContainerSettings& settings) {
  // Drops the steps of the Document edited before, while that Document is still named. The case
  // rule in rules_ stays as the user set it.
  Stop();
  document_ = &document;
  settings_ = settings;
}

void PageEditor::Stop() {
  // The steps hold nodes of the Document's arena: they go first.
  done_.clear();
  undone_.clear();
  saved_.clear();
  // 0 is the serial of no step, as nextSerial_ starts at 1. With done_ empty too, StateMembers
  // reports nothing dirty, and it can be asked even when no Document is set.
  savedSerial_ = 0;
  document_ = nullptr;
}

// Gives nullopt whenever row patches cannot describe the step, an empty step included; the reply
// then has no row changes. A key may be listed twice if the step changes it twice.
std::optional<PageEditor::TouchedKeys> PageEditor::KeysOf(const editing::EditStep& step) {
  TouchedKeys touched;
  for (const editing::EditStep::Change& change : step.changes()) {
    std::string_view section;
    // Read before the pushes below, which make keys non-empty.
    const bool first = touched.keys.empty();
    if (const auto* swap = std::get_if<editing::EditStep::EntrySwap>(&change)) {
      section = swap->section;
      touched.keys.push_back(swap->key);
    } else if (const auto* renaming = std::get_if<editing::EditStep::Renaming>(&change);
               renaming && renaming->key) {
      section = renaming->section;
      // Both names count: the old one had a row before the step and the new one has a row after
      // it.
      touched.keys.push_back(renaming->from);
      touched.keys.push_back(renaming->to);
    } else {
      return std::nullopt;  // a section comes, goes or is renamed
    }
    if (first) {
      touched.section = section;
    } else if (touched.section != section) {
      return std::nullopt;  // keys of several sections
    }
  }
  if (touched.keys.empty()) return std::nullopt;
  return touched;
}

// Gives one number for each key in the order of keys, even when the section is missing, so that
// the lists taken before and after a step pair up by index.
std::vector<std::int64_t> PageEditor::RowsOf(const TouchedKeys& touched) const {
  std::vector<std::int64_t> rows;
  const auto entries = document_->sections.find(touched.section);
  for (const std::string& key : touched.keys) {
    rows.push_back(entries == document_->sections.end() ? -1 : RowOf(entries->second, key));
  }
  return rows;
}

// Call it after the step is applied, with before taken by RowsOf on the other side of it. Numbers
// in "removed" belong to the old list, those in "added" to the new one. Renaming a to d in rows a,
// b, c, where d sorts last, gives before 0, -1 and after -1, 2: row 0 is removed and row 2 added.
std::string PageEditor::RowChangesJson(const TouchedKeys& touched,
                                       const std::vector<std::int64_t>& before) const {
  const std::vector<std::int64_t> after = RowsOf(touched);
  // The set and the map put rows in ascending order and fold a key listed twice into one row.
  std::set<std::int64_t> removed;
  std::map<std::int64_t, std::string> added;
  // The section must exist here, as the iterator is used unchecked: Done skips this call when
  // sections changed, and Move tests for the section first.
  const EntryMap& entries = document_->sections.find(touched.section)->second;
  for (std::size_t i = 0; i < touched.keys.size(); ++i) {
    // A key that keeps its place, as when only its value is set, lands in both lists: its row is
    // taken out and put back with the new content.
    if (before[i] >= 0) removed.insert(before[i]);
    if (after[i] >= 0) {
      added[after[i]] = EntryRowJson(touched.keys[i], entries.find(touched.keys[i])->second,
                                     static_cast<std::size_t>(after[i]));
    }
  }
  std::string out = "{\"removed\": [";
  for (auto row = removed.begin(); row != removed.end(); ++row) {
    out += (row == removed.begin() ? "" : ", ") + std::to_string(*row);
  }
  out += "], \"added\": [";
  for (auto row = added.begin(); row != added.end(); ++row) {
    out += (row == added.begin() ? "[" : ", [") + std::to_string(row->first) + ", " + row->second + "]";
  }
  return out + "]}";
}

// Expects changes to be applied to the Document already. Only accepted edits get here, so a
// refused one leaves both the history and the steps that can be redone as they were.
std::string PageEditor::Done(editing::EditStep changes, EditPlace place, bool sectionsChanged) {
  undone_.clear();
  std::string rows = "null";
  if (const std::optional<TouchedKeys> touched = KeysOf(changes); touched && !sectionsChanged) {
    // The rows before, seen by taking the step back for a moment: node moves only.
    changes.Undo(*document_);
    const std::vector<std::int64_t> before = RowsOf(*touched);
    changes.Redo(*document_);
    rows = RowChangesJson(*touched, before);
  }
  // Each step gets a serial that is not used again. Save after step 3, undo it and make another
  // edit: done_ is as long as before, but its last serial is 4, so the Document still counts as
  // dirty.
  done_.push_back({std::move(changes), place, nextSerial_++});
  return ReplyJson(place, sectionsChanged, rows);
}

std::string PageEditor::Move(Step& step, bool forward) {
  // The keys can be read from the step on either side of the move, but their rows before it must
  // be taken now, while the Document still has them.
  const std::optional<TouchedKeys> touched = KeysOf(step.changes);
  std::vector<std::int64_t> before;
  if (touched) before = RowsOf(*touched);
  if (forward) {
    step.changes.Redo(*document_);
  } else {
    step.changes.Undo(*document_);
  }
  // A full section list goes out when the step is more than keys of one section, or when the
  // section itself is not there after the move.
  if (!touched || !document_->sections.contains(touched->section)) return ReplyJson(step.place, true);
  return ReplyJson(step.place, false, RowChangesJson(*touched, before));
}

std::string PageEditor::ReplyJson(const EditPlace& place, bool sectionsChanged,
                                  const std::string& rows) const {
  // Both stay -1 when the place is not in the Document, for example after an added section is
  // undone; row also stays -1 for a place without a key.
  std::int64_t section = -1;
  std::int64_t row = -1;
  const auto found = document_->sections.find(place.section);
  if (found != document_->sections.end()) {
    section = std::distance(document_->sections.begin(), found);
    if (place.key) row = RowOf(found->second, *place.key);
  }
  std::string out = "{\"sections\": ";
  out += sectionsChanged ? SectionListJson(*document_) : "null";
  out += ", \"section\": " + std::to_string(section) + ", \"row\": " + std::to_string(row) +
         ", \"rows\": " + rows + ", " + StateMembers() + "}";
  return out;
}

std::string PageEditor::StateMembers() const {
  // Compares the last step done with the one at the last save, so undoing past the save makes the
  // Document dirty and redoing up to it clears that again.
  const std::uint64_t at = done_.empty() ? 0 : done_.back().serial;
  return std::string("\"dirty\": ") + Bool(at != savedSerial_) + ", \"undo\": " +
         Bool(!done_.empty()) + ", \"redo\": " + Bool(!undone_.empty());
}

std::string PageEditor::StateJson() const { return "{" + StateMembers() + "}"; }

// As in the other edits, section and key must not view names kept in the Document: they are read
// again after the edit to build the place, when the nodes may have moved.
std::string PageEditor::SetValue(std::string_view section, std::string_view key, ValueType type,
                                 std::string_view exactText) {
  std::string payload;
  if (const Status refused = editing::PayloadFromExactText(type, exactText, payload); !refused.ok()) {
    return Refused(refused);
  }
  editing::EditStep changes;
  if (const Status refused = editing::PutValue(*document_, section, key, type, payload, rules_, changes);
      !refused.ok()) {
    return Refused(refused);
  }
  return Done(std::move(changes), {std::string(section), std::string(key)}, false);
}

std::string PageEditor::AddEntry(std::optional<std::string_view> section,
                                 std::string_view typedSection, std::string_view typedKey,
                                 ValueType type, std::string_view exactText) {
  std::string sectionName;
  if (section) {
    sectionName = *section;
  } else {
    sectionName = text::NameOperandBytes(typedSection);
    // Existence is tested before the rules for new names, so a name that is already there gets
    // this answer whatever those rules say of it.
    if (document_->sections.contains(sectionName)) {
      return Refused("section " + Quoted(sectionName) + " exists already");
    }
    if (auto refused = WhyNotNewName("section", typedSection)) return Refused(*refused);
  }
  const std::string key = text::NameOperandBytes(typedKey);
  const auto entries = document_->sections.find(sectionName);
  // A new section has no entries to find, so this test passes for its first key.
  if (entries != document_->sections.end() && entries->second.contains(key)) {
    return Refused("key " + Quoted(key) + " exists already in " + Quoted(sectionName));
  }
  if (auto refused = WhyNotNewName("key", typedKey)) return Refused(*refused);
  std::string payload;
  if (const Status refused = editing::PayloadFromExactText(type, exactText, payload); !refused.ok()) {
    return Refused(refused);
  }
  editing::EditStep changes;
  if (const Status refused =
          editing::PutValue(*document_, sectionName, key, type, payload, rules_, changes);
      !refused.ok()) {
    return Refused(refused);
  }
  // Only an added section changes the section list; a key in an existing one is sent as a row
  // change.
  return Done(std::move(changes), {sectionName, key}, !section.has_value());
}

std::string PageEditor::DeleteEntry(std::string_view section, std::string_view key) {
  editing::EditStep changes;
  if (const Status refused = editing::DeleteEntry(*document_, section, key, changes); !refused.ok()) {
    return Refused(refused);
  }
  // Asked after the delete: if the section went with the key, the page gets the whole section list
  // instead of row changes.
  const bool sectionGone = !document_->sections.contains(section);
  return Done(std::move(changes), {std::string(section), std::nullopt}, sectionGone);
}

std::string PageEditor::DeleteSection(std::string_view section) {
  editing::EditStep changes;
  if (const Status refused = editing::DeleteSection(*document_, section, changes); !refused.ok()) {
    return Refused(refused);
  }
  return Done(std::move(changes), {std::string(section), std::nullopt}, true);
}

std::string PageEditor::RenameSection(std::string_view section, std::string_view typedName) {
  Status why;
  const std::optional<std::string> name = text::ExistingOrNewName(
      document_->sections, text::NameOperandBytes(typedName), typedName, false, why);
  if (!name) return Refused("new name " + why.Message());
  // Leaves before Done, so an unchanged name adds no undo step and keeps what can be redone.
  if (*name == section) return ReplyJson({*name, std::nullopt}, false);  // nothing to do
  editing::EditStep changes;
  if (const Status refused = editing::RenameSection(*document_, section, *name, rules_, changes);
      !refused.ok()) {
    return Refused(refused);
  }
  return Done(std::move(changes), {*name, std::nullopt}, true);
}

std::string PageEditor::RenameEntry(std::string_view section, std::string_view key,
                                    std::string_view typedName) {
  Status why;
  const auto entries = document_->sections.find(section);
  // Gives the name check an empty map to look in when the section does not exist.
  const EntryMap none;
  const std::optional<std::string> name = text::ExistingOrNewName(
      entries != document_->sections.end() ? entries->second : none,
      text::NameOperandBytes(typedName), typedName, false, why);
  if (!name) return Refused("new name " + why.Message());
  if (*name == key) return ReplyJson({std::string(section), *name}, false);  // nothing to do
  editing::EditStep changes;
  if (const Status refused = editing::RenameEntry(*document_, section, key, *name, rules_, changes);
      !refused.ok()) {
    return Refused(refused);
  }
  return Done(std::move(changes), {std::string(section), *name}, false);
}

std::string PageEditor::Merge(std::string_view sourceName, std::string_view text,
                              std::string_view format) {
  if (text::LooksLikeAContainer(text)) {
    return Refused(std::string(sourceName) +
                   ": a QORV container, not JSON or INI; merge reads the text that `qorv "
                   "export` writes: export it first");
  }
  // Stays nullopt for a format other than these two, which leaves the form to ChangesToDocument.
  std::optional<text::SourceForm> form;
  if (format == "json") form = text::SourceForm::Json;
  if (format == "ini") form = text::SourceForm::Ini;
  // The changes are parsed in full into a Document of their own first, so a syntax error leaves
  // the open one untouched. They are then applied as one step, which a single Undo takes back.
  Document sets;
  text::Deletions deletions;
  if (const std::optional<text::SourceError> error =
          text::ChangesToDocument(text, form, sets, deletions)) {
    return Refused(text::SourceErrorText(sourceName, *error));
  }
  editing::EditStep changes;
  if (const Status refused = editing::MergeChanges(*document_, sets, deletions, rules_, changes);
      !refused.ok()) {
    return Refused(refused);
  }
  EditPlace place;
  // The page is shown the first section that the file sets; a file with deletions only names no
  // place.
  if (!sets.sections.empty()) place.section = sets.sections.begin()->first;
  return Done(std::move(changes), place, true);
}

std::string PageEditor::Undo() {
  // With nothing to undo the reply is still a normal one, with null lists and the current state,
  // not a refusal.
  if (done_.empty()) return ReplyJson({}, false);
  // The step changes stacks before Move runs, because the reply reads both stacks for its undo and
  // redo flags.
  undone_.push_back(std::move(done_.back()));
  done_.pop_back();
  return Move(undone_.back(), false);
}

std::string PageEditor::Redo() {
  if (undone_.empty()) return ReplyJson({}, false);
  done_.push_back(std::move(undone_.back()));
  undone_.pop_back();
  return Move(done_.back(), true);
}

// Only prepares the bytes: the Document's key, the settings and the dirty state wait for
// MarkSaved, so a save that is never written changes none of them.
std::string PageEditor::Save(PassChoice choice, std::string_view typedPass) {
  PassKey key = document_->passKey;
  std::optional<std::string> passBytes;  // nullopt: the pass it has
  if (choice == PassChoice::New) {
    const text::SealingPass pass = text::SealingPassOfTyped(typedPass);
    if (!pass.bytes) return Refused(pass.refusal);
    // The whole pass is kept for MarkSaved to hand out, even where the key uses less of it: the
    // bytes a, b, zero, c give the key of ab.
    passBytes = *pass.bytes;
    // The key takes the pass up to its first zero byte, as every reader does.
    key = MakePassKey(passBytes->c_str());
  } else if (choice == PassChoice::None) {
    passBytes = "";
    key = PassKey{};
  }
  ByteBuffer container;
  if (const Status refused = editing::SealDocument(*document_, settings_, key, container);
      !refused.ok()) {
    return Refused(refused);
  }
  // Reached only once sealing has succeeded, so a refused save leaves the earlier saved bytes, key
  // and pass together.
  saved_ = std::move(container);
  savedKey_ = key;
  savedPass_ = std::move(passBytes);
  return "{\"saved\": " + std::to_string(saved_.size()) + "}";
}

// Call it after a successful Save with no edit, undo or redo between, since the last step done now
// is the one taken as saved.
void PageEditor::MarkSaved(ByteBuffer& container, std::string& passBytes) {
  savedSerial_ = done_.empty() ? 0 : done_.back().serial;
  // A later Save that keeps the pass starts from this key.
  document_->passKey = savedKey_;
  // When the pass was kept, passBytes stays as the caller has it.
  if (savedPass_) passBytes = *savedPass_;
  container = std::move(saved_);
  saved_.clear();
  // Must follow the move above, as the settings are read from the new container's bytes with the
  // key that sealed them.
  settings_ = SettingsOfBytes(container, savedKey_);
}

}  // namespace qorv::web
