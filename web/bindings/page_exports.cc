// The functions the page's worker calls in the WebAssembly module. They hold
// one container at a time: its bytes as read from the user's file, and the
// Document the library opened from them. Texts come back as UTF-8 in a
// result buffer that the worker reads after each call (result_data,
// result_size); inputs go into buffers that the module hands out
// (stage_container, stage_argument) and the worker fills.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "page_texts.h"
#include "pass_forms.h"
#include "qorv/document_table.h"

#define QORV_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

struct PageState {
  qorv::ByteBuffer container;  // the file's bytes, kept for info and export
  std::string argument;        // the pass, or a search pattern
  std::string pass;            // the pass the open Document was opened with
  std::string result;
  qorv::DocumentHandle handle = -1;
  // The sections in the Document's order, so that a row's index finds its
  // section at once however many there are.
  std::vector<const qorv::EntryMap*> sections;
};

PageState& State() {
  static PageState state;
  return state;
}

void CloseOpenDocument() {
  PageState& state = State();
  if (state.handle >= 0) qorv::CloseDocument(state.handle);
  state.handle = -1;
  state.sections.clear();
  state.pass.clear();
}

const qorv::Document* OpenDocument() { return qorv::FindDocument(State().handle); }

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
  const std::vector<qorv::cli::PassForm> forms = qorv::cli::TypedPassForms(state.argument);
  // The library takes the pass up to its first zero byte.
  const std::string pass =
      forms[qorv::cli::MatchingPassForm(forms, state.container).value_or(0)].bytes.c_str();
  qorv::Refusal why;
  state.handle = qorv::OpenDocumentFromBytes(state.container, "", pass.c_str(), why);
  if (state.handle < 0) {
    SetResult(qorv::web::RefusalJson(why, state.container, state.argument,
                                     qorv::cli::DescribeTriedForms(forms)));
    return -1;
  }
  state.pass = pass;
  const qorv::Document& document = *OpenDocument();
  state.sections.reserve(document.sections.size());
  for (const auto& [name, entries] : document.sections) state.sections.push_back(&entries);
  SetResult(qorv::web::SectionListJson(document));
  return state.handle;
}

// The rows of section number index of the open Document ("[]" when there is
// no such section).
QORV_EXPORT(section_entries) std::int32_t SectionEntries(std::uint32_t index) {
  const PageState& state = State();
  if (index >= state.sections.size()) return SetResult("[]");
  return SetResult(qorv::web::EntryListJson(*state.sections[index]));
}

// The exact text of row number row of section number index (as
// EntryListJson numbers the rows); "" when there is none.
QORV_EXPORT(entry_exact) std::int32_t EntryExact(std::uint32_t index, std::uint32_t row) {
  const PageState& state = State();
  if (index >= state.sections.size()) return SetResult("");
  std::uint32_t at = 0;
  for (const auto& [key, value] : *state.sections[index]) {
    if (value.type == qorv::ValueType::None) continue;  // takes no row
    if (at++ == row) return SetResult(qorv::web::EntryExactText(value));
  }
  return SetResult("");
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

// `qorv export` of the open container: JSON, or INI when ini is not 0.
QORV_EXPORT(export_container) std::int32_t ExportContainer(std::int32_t ini) {
  const qorv::Document* document = OpenDocument();
  if (document == nullptr) return SetResult("");
  return SetResult(qorv::web::ExportText(*document, State().container, ini != 0));
}
