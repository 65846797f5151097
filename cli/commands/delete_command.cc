// `qorv delete`: removes one key, or a whole section, keeping the container's
// settings.
#include "commands.h"
#include "container_edit.h"
#include "container_reading.h"
#include "exit_status.h"
#include "name_operand.h"
#include "output.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

// The raw string keeps its line breaks as typed, and the text starts right after the parenthesis
// so that it has no blank first line.
constexpr std::string_view DeleteDescription =
    R"help(Removes KEY from SECTION of CONTAINER, or the whole SECTION when no KEY is
given, and writes the container back with its settings kept. A section whose
last key goes is gone too: a container keeps only sections that hold
entries. SECTION and KEY are named as `qorv get` takes them.
)help";

constexpr OptionDefinition DeleteOptions[] = {HexNamesOptionDefinition, OutputOptionDefinition,
                                              ForceOptionDefinition, PassFileOptionDefinition};
// SECTION, then KEY when given.
constexpr OperandDefinition DeleteOperands[] = {{"CONTAINER", true}, {"SECTION", false, true}};

// Both names are turned into bytes before EditContainer is called, so a wrong command line returns
// ExitUsage with the container untouched. The lookups need the Document and so run inside the
// callback, where std::nullopt means the deletion was made.
int RunDelete(const CommandLine& line) {
  // CONTAINER, SECTION and KEY are operands 0 to 2; in "delete c s k x" the fourth, x, is the one
  // reported.
  if (line.operands.size() > 3) {
    return ReportUsageError(DeleteCommand, "unexpected operand '" + line.operands[3] + "'");
  }
  const std::optional<std::string> sectionName = OperandBytes(DeleteCommand, line, 1, "SECTION");
  if (!sectionName) return ExitUsage;
  // Unset means the whole section goes, so a KEY that cannot be converted must return here and not
  // fall through as if none was given.
  std::optional<std::string> keyName;
  if (line.operands.size() == 3) {
    keyName = OperandBytes(DeleteCommand, line, 2, "KEY");
    if (!keyName) return ExitUsage;
  }
  const EditTarget target = EditTargetOf(line);
  // Captures by reference: the names and target must outlive the call.
  return EditContainer(target, [&](Document& document) -> Step {
    const auto section = FindNamed(document.sections, *sectionName);
    // Checked before the key, so with both missing the section is the one reported.
    if (section == document.sections.end()) {
      return NoSectionFailure(target.container, line, *sectionName);
    }
    editing::EditStep step;
    if (!keyName) {
      // Found above: nothing to refuse.
      (void)editing::DeleteSection(document, section->first, step);
      return std::nullopt;
    }
    EntryMap& entries = section->second;
    const auto entry = FindNamed(entries, *keyName);
    if (entry == entries.end()) return NoKeyFailure(target.container, line, *keyName, section->first);
    (void)editing::DeleteEntry(document, std::string(section->first), entry->first, step);
    return std::nullopt;
  }, EditedSections{{*sectionName}});
}

}  // namespace

// RunDelete uses this object above its definition, which relies on an earlier declaration.
const Command DeleteCommand = {
    "delete",
    "remove one key or a whole section, keeping the container's settings",
    "CONTAINER SECTION [KEY]",
    DeleteDescription,
    "Exit status: 0 when written; 1 when the container or the pass was refused or\n"
    "the container could not be written (it is then left as it was); 2 for a\n"
    "wrong command line; 3 when the section or the key does not exist (nothing is\n"
    "written).\n",
    {DeleteOptions, DeleteOperands},
    RunDelete,
};

}  // namespace qorv::cli
