// The functions the page's worker calls in the WebAssembly module. They hold
// one container at a time: its bytes as read from the user's file, and the
// Document the library opened from them. Texts come back as UTF-8 in a
// result buffer that the worker reads after each call (result_data,
// result_size); inputs go into buffers that the module hands out
// (stage_container, stage_argument) and the worker fills.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page_abi.h"
#include "page_edits.h"
#include "page_texts.h"
#include "qorv/document_table.h"
#include "qorv/editing/container_session.h"
#include "qorv/text/pass_forms.h"

#define QORV_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

namespace abi = qorv::web::abi;

struct PageState {
  qorv::ByteBuffer container;  // the file's bytes, kept for info and export
  std::string argument;        // the pass, or a search pattern
  std::array<std::string, 3> fields;  // an edit's texts, by abi::Field
  std::string pass;            // the pass the open Document was opened with
  std::string result;
  qorv::DocumentHandle handle = -1;
  // The sections in the Document's order, so that a row's index finds its
  // section at once however many there are.
  std::vector<const qorv::SectionMap::value_type*> sections;
  qorv::web::PageEditor editor;
};

PageState& State() {
  static PageState state;
  return state;
}

void CloseOpenDocument() {
  PageState& state = State();
  state.editor.Stop();  // its history holds the Document's memory
  if (state.handle >= 0) qorv::CloseDocument(state.handle);
  state.handle = -1;
  state.sections.clear();
  state.pass.clear();
}

const qorv::Document* OpenDocument() { return qorv::FindDocument(State().handle); }

// The sections in the Document's order, again after an edit.
void IndexSections() {
  PageState& state = State();
  state.sections.clear();
  const qorv::Document* document = OpenDocument();
  if (document == nullptr) return;
  state.sections.reserve(document->sections.size());
  for (const auto& section : document->sections) state.sections.push_back(&section);
}

// The entry of row number row of the section at index (as EntryListJson
// numbers the rows), or nullptr.
const qorv::EntryMap::value_type* EntryAtRow(std::uint32_t index, std::uint32_t row) {
  const PageState& state = State();
  if (index >= state.sections.size()) return nullptr;
  std::uint32_t at = 0;
  for (const auto& entry : state.sections[index]->second) {
    if (entry.second.type == qorv::ValueType::None) continue;  // takes no row
    if (at++ == row) return &entry;
  }
  return nullptr;
}

std::int32_t SetResult(std::string text) {
  State().result = std::move(text);
  return static_cast<std::int32_t>(State().result.size());
}

}  // namespace

// Closes what is open and makes room for a new container of size bytes;
// returns where the worker writes them.
QORV_EXPORT(stage_container) std::uint8_t* StageContainer(std::uint32_t size) {
  CloseOpenDocument();
  State().container.assign(size, 0);
  return State().container.data();
}

// Room for the pass or a search pattern of size bytes.
QORV_EXPORT(stage_argument) char* StageArgument(std::uint32_t size) {
  State().argument.assign(size, '\0');
  return State().argument.data();
}

QORV_EXPORT(result_data) const char* ResultData() { return State().result.data(); }
QORV_EXPORT(result_size) std::uint32_t ResultSize() {
  return static_cast<std::uint32_t>(State().result.size());
}

// Whether the staged bytes need a pass asked for (see HeaderFactsJson).
QORV_EXPORT(header_facts) std::int32_t HeaderFacts() {
  return SetResult(qorv::web::HeaderFactsJson(State().container));
}

// Opens the staged container with the staged argument, the pass as typed
// (UTF-8), as its pass: tried in the forms that every front end tries
// (pass_forms.h), the one whose key matches the check value, else the first.
// Returns the handle with the section list as the result, or -1 with the
// refusal. The staged bytes stay as they were: the library gets a copy.
QORV_EXPORT(open_container) std::int32_t OpenContainer() {
  CloseOpenDocument();
  PageState& state = State();
  const std::vector<qorv::text::PassForm> forms = qorv::text::TypedPassForms(state.argument);
  qorv::Refusal why;
  qorv::editing::OpenedWith with;
  state.handle = qorv::editing::OpenContainerBytes(state.container, "", forms, why, with);
  if (state.handle < 0) {
    SetResult(qorv::web::RefusalJson(why, state.container, state.argument,
                                     qorv::text::DescribeTriedForms(forms)));
    return -1;
  }
  state.pass = with.pass;
  // The table's Document is the one the page edits.
  state.editor.Start(*qorv::GetDocumentTable().at(state.handle), with.settings);
  IndexSections();
  SetResult(qorv::web::SectionListJson(*OpenDocument()));
  return state.handle;
}

// The rows of section number index of the open Document ("[]" when there is
// no such section).
QORV_EXPORT(section_entries) std::int32_t SectionEntries(std::uint32_t index) {
  const PageState& state = State();
  if (index >= state.sections.size()) return SetResult("[]");
  return SetResult(qorv::web::EntryListJson(state.sections[index]->second));
}

// The exact text of row number row of section number index (as
// EntryListJson numbers the rows); "" when there is none.
QORV_EXPORT(entry_exact) std::int32_t EntryExact(std::uint32_t index, std::uint32_t row) {
  const qorv::EntryMap::value_type* entry = EntryAtRow(index, row);
  return SetResult(entry != nullptr ? qorv::web::EntryExactText(entry->second) : "");
}

// The value of a row as the edit form holds it (EntryTypedJson); "{}" when
// there is no such row.
QORV_EXPORT(entry_typed) std::int32_t EntryTyped(std::uint32_t index, std::uint32_t row) {
  const qorv::EntryMap::value_type* entry = EntryAtRow(index, row);
  return SetResult(entry != nullptr ? qorv::web::EntryTypedJson(entry->second) : "{}");
}

// What the staged argument, as a pattern, finds in the open Document.
QORV_EXPORT(find_pattern) std::int32_t FindPattern(std::int32_t ignoreCase) {
  const qorv::Document* document = OpenDocument();
  if (document == nullptr) return SetResult("{\"sections\": [], \"entries\": []}");
  return SetResult(qorv::web::FindJson(*document, State().argument, ignoreCase != 0));
}

// `qorv info` of the open container.
QORV_EXPORT(container_info) std::int32_t ContainerInfo() {
  const qorv::Document* document = OpenDocument();
  if (document == nullptr) return SetResult("");
  return SetResult(qorv::web::InfoText(State().container, State().pass, *document));
}

// `qorv export` of the open container in form (an abi::TextForm): INI, or
// JSON for any other.
QORV_EXPORT(export_container) std::int32_t ExportContainer(std::int32_t form) {
  const qorv::Document* document = OpenDocument();
  if (document == nullptr) return SetResult("");
  const bool ini = form == static_cast<std::int32_t>(abi::TextForm::Ini);
  return SetResult(qorv::web::ExportText(*document, State().editor.settings(), ini));
}

// ---- Editing -----------------------------------------------------------------
//
// Every edit addresses sections and rows by their numbers in the lists the
// page shows; its texts are staged in fields first. Each returns the
// editor's reply as the result (see PageEditor), and the lists' numbers
// change with it.

// Room for size bytes in field index (an abi::Field).
QORV_EXPORT(stage_field) char* StageField(std::uint32_t index, std::uint32_t size) {
  auto& fields = State().fields;
  std::string& field = fields[std::min<std::size_t>(index, fields.size() - 1)];
  field.assign(size, '\0');
  return field.data();
}

namespace {

const std::string& FieldText(abi::Field field) {
  return State().fields[static_cast<std::size_t>(field)];
}

// The library's type for the page's number of it; nullopt for Keep, and for
// any number that names no type.
std::optional<qorv::ValueType> LibraryType(std::int32_t type) {
  switch (static_cast<abi::ValueType>(type)) {
    case abi::ValueType::Int:
      return qorv::ValueType::Int;
    case abi::ValueType::Real:
      return qorv::ValueType::Real;
    case abi::ValueType::Text:
      return qorv::ValueType::Text;
    case abi::ValueType::Keep:
      break;
  }
  return std::nullopt;
}

// An edit's reply, with the sections indexed again.
std::int32_t EditReply(std::string reply) {
  IndexSections();
  return SetResult(std::move(reply));
}

std::int32_t NoSuchRow() { return SetResult("{\"refused\": \"no such row\"}"); }

bool Opened() { return State().handle >= 0; }

// The name of the section at index, a copy: an edit moves and renames the
// nodes that names are kept in.
std::optional<std::string> SectionName(std::uint32_t index) {
  if (!Opened() || index >= State().sections.size()) return std::nullopt;
  return std::string(State().sections[index]->first);
}

// The names of the section and the key of a row, copies as SectionName's.
struct RowNames {
  std::string section;
  std::string key;
  qorv::ValueType type = qorv::ValueType::None;
};
std::optional<RowNames> RowNamesAt(std::uint32_t index, std::uint32_t row) {
  const qorv::EntryMap::value_type* entry = Opened() ? EntryAtRow(index, row) : nullptr;
  if (entry == nullptr) return std::nullopt;
  return RowNames{std::string(State().sections[index]->first), std::string(entry->first),
                  entry->second.type};
}

}  // namespace

// Sets the value of a row from its exact text (field Text), as type (an
// abi::ValueType: Keep, the type it has).
QORV_EXPORT(set_value) std::int32_t SetValue(std::uint32_t section, std::uint32_t row, std::int32_t type) {
  const std::optional<RowNames> names = RowNamesAt(section, row);
  if (!names) return NoSuchRow();
  const qorv::ValueType valueType = LibraryType(type).value_or(names->type);
  return EditReply(
      State().editor.SetValue(names->section, names->key, valueType, FieldText(abi::Field::Text)));
}

// Adds a key (field Key) of type (an abi::ValueType) with a value (field
// Text) to the section at index, or with index kNewSection to a new section
// (field Name).
QORV_EXPORT(add_entry) std::int32_t AddEntry(std::int32_t section, std::int32_t type) {
  std::optional<std::string> sectionName;
  if (section != abi::kNewSection) {
    sectionName = SectionName(static_cast<std::uint32_t>(section));
    if (!sectionName) return NoSuchRow();
  } else if (!Opened()) {
    return NoSuchRow();
  }
  // Keep names no type for a new value: the editor refuses it ("a value needs a type").
  return EditReply(State().editor.AddEntry(
      sectionName, FieldText(abi::Field::Name), FieldText(abi::Field::Key),
      LibraryType(type).value_or(qorv::ValueType::None), FieldText(abi::Field::Text)));
}

QORV_EXPORT(delete_entry) std::int32_t DeleteEntry(std::uint32_t section, std::uint32_t row) {
  const std::optional<RowNames> names = RowNamesAt(section, row);
  if (!names) return NoSuchRow();
  return EditReply(State().editor.DeleteEntry(names->section, names->key));
}

QORV_EXPORT(delete_section) std::int32_t DeleteSection(std::uint32_t section) {
  const std::optional<std::string> name = SectionName(section);
  if (!name) return NoSuchRow();
  return EditReply(State().editor.DeleteSection(*name));
}

// Renames the section at index to field Name.
QORV_EXPORT(rename_section) std::int32_t RenameSection(std::uint32_t section) {
  const std::optional<std::string> name = SectionName(section);
  if (!name) return NoSuchRow();
  return EditReply(State().editor.RenameSection(*name, FieldText(abi::Field::Name)));
}

// Renames the key of a row to field Name.
QORV_EXPORT(rename_entry) std::int32_t RenameEntry(std::uint32_t section, std::uint32_t row) {
  const std::optional<RowNames> names = RowNamesAt(section, row);
  if (!names) return NoSuchRow();
  return EditReply(State().editor.RenameEntry(names->section, names->key, FieldText(abi::Field::Name)));
}

// Merges the file of changes in field Text, named field Name, read in form
// (an abi::TextForm).
QORV_EXPORT(merge_changes) std::int32_t MergeChanges(std::int32_t form) {
  if (!Opened()) return NoSuchRow();
  const char* formName = form == static_cast<std::int32_t>(abi::TextForm::Json)  ? "json"
                         : form == static_cast<std::int32_t>(abi::TextForm::Ini) ? "ini"
                                                                                 : "";
  return EditReply(State().editor.Merge(FieldText(abi::Field::Name), FieldText(abi::Field::Text), formName));
}

QORV_EXPORT(undo_edit) std::int32_t UndoEdit() {
  if (!Opened()) return NoSuchRow();
  return EditReply(State().editor.Undo());
}

QORV_EXPORT(redo_edit) std::int32_t RedoEdit() {
  if (!Opened()) return NoSuchRow();
  return EditReply(State().editor.Redo());
}

QORV_EXPORT(set_case_sensitive) void SetCaseSensitive(std::int32_t allowed) {
  State().editor.SetCaseSensitive(allowed != 0);
}

QORV_EXPORT(edit_state) std::int32_t EditState() { return SetResult(State().editor.StateJson()); }

// Seals the Document for saving with the pass that choice (an
// abi::PassChoice) names, a new one typed in field Text. The bytes are then
// at saved_data.
QORV_EXPORT(save_container) std::int32_t SaveContainer(std::int32_t choice) {
  if (!Opened()) return NoSuchRow();
  using Choice = qorv::web::PageEditor::PassChoice;
  Choice pass = Choice::Keep;
  if (choice == static_cast<std::int32_t>(abi::PassChoice::New)) pass = Choice::New;
  if (choice == static_cast<std::int32_t>(abi::PassChoice::None)) pass = Choice::None;
  return SetResult(State().editor.Save(pass, FieldText(abi::Field::Text)));
}

QORV_EXPORT(saved_data) const std::uint8_t* SavedData() { return State().editor.saved().data(); }
QORV_EXPORT(saved_size) std::uint32_t SavedSize() {
  return static_cast<std::uint32_t>(State().editor.saved().size());
}

// The saved bytes were written: they are the open container now.
QORV_EXPORT(mark_saved) std::int32_t MarkSaved() {
  PageState& state = State();
  if (!Opened()) return NoSuchRow();
  state.editor.MarkSaved(state.container, state.pass);
  return SetResult(state.editor.StateJson());
}
