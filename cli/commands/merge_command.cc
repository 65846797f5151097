// `qorv merge`: applies a file of changes in one step, as a registry editor
// imports a file, keeping the container's settings.
#include "commands.h"
#include "container_edit.h"
#include "container_reading.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/text/document_source.h"
#include "qorv/text/source_form.h"
#include "shared_libraries.h"
#include "text_source.h"

namespace qorv::cli {

namespace {

constexpr std::string_view MergeDescription =
    R"help(Applies CHANGES, a JSON or INI text in the form that `qorv export` writes,
to CONTAINER in one step, and writes the container back with its settings
kept. Every key that CHANGES lists is set to its value and type, adding the
section or the key when it is not there. Besides, CHANGES may delete:

  JSON  a section {"name": "S", "delete": true}, without "entries";
        an entry {"key": "K", "delete": true}, without "type" and "value"
  INI   a section header [-S] (a section whose name starts with "-" is
        then written ["-S"]); an entry K = -

Deletions come first, then the values set, so that a section deleted and
then given again ([-S], then [S]) is replaced by what follows; deleting what
is not there is no error. A refused CHANGES, or a change that the container cannot hold, leaves
the container as it was. CHANGES "-" is standard input, read to at most 256
MiB; its form is told as `qorv pack` tells it, and settings in it are
ignored.
)help";

constexpr OptionDefinition MergeOptions[] = {
    {"--format", "FORMAT", "json or ini (default: told by the start of CHANGES)", false,
     UsagePlace::Own, "json|ini"},
    CaseSensitiveOptionDefinition,
    OutputOptionDefinition,
    ForceOptionDefinition,
    PassFileOptionDefinition};
constexpr OperandDefinition MergeOperands[] = {{"CONTAINER", true}, {"CHANGES", true}};

// Applies deletions, then sets, to document.
int RunMerge(const CommandLine& line) {
  const std::string& changesPath = line.operands[1];
  const std::optional<std::string> format = line.Value("--format");
  if (format && *format != "json" && *format != "ini") {
    return ReportUsageError(MergeCommand, "the FORMAT is json or ini, not '" + *format + "'");
  }
  if (changesPath == "-" && line.Value(PassFileOption) == "-") {
    return ReportUsageError(MergeCommand, "standard input cannot give both CHANGES and the pass");
  }
  std::string text;
  if (const Step failed = ReadTextSource(changesPath, "merge", text)) {
    return Report(*failed);
  }
  Document sets;
  Deletions deletions;
  std::optional<SourceForm> form;
  if (format) form = *format == "json" ? SourceForm::Json : SourceForm::Ini;
  if (const std::optional<SourceError> error = ChangesToDocument(text, form, sets, deletions)) {
    return Report(SourceFailure(changesPath, *error));
  }
  const EditTarget target = EditTargetOf(line);
  // Every section that the changes set or delete from.
  std::vector<std::string> sections;
  for (const auto& [name, entries] : sets.sections) sections.emplace_back(name);
  sections.insert(sections.end(), deletions.sections.begin(), deletions.sections.end());
  for (const auto& [section, key] : deletions.keys) sections.push_back(section);
  return EditContainer(target, [&](Document& document) -> Step {
    editing::EditStep step;
    if (const Status refused =
            editing::MergeChanges(document, sets, deletions, EditRulesOf(target), step);
        !refused.ok()) {
      return EditRefusal(target.container, refused);
    }
    return std::nullopt;
  }, EditedSections{std::move(sections)});
}

}  // namespace

// RunMerge names this object in its usage errors before it is defined here; the declaration in
// commands.h makes that possible.
const Command MergeCommand = {
    "merge",
    "apply a JSON or INI file of changes, keeping the container's settings",
    "CONTAINER CHANGES",
    MergeDescription,
    "Exit status: 0 when written; 1 when the container, the pass or CHANGES was\n"
    "refused or could not be read, or the container could not be written (it is\n"
    "then left as it was); 2 for a wrong command line.\n",
    {MergeOptions, MergeOperands},
    RunMerge,
};

}  // namespace qorv::cli
