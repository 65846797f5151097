// `qorv rename`: gives a section or a key a new name, keeping the container's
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

constexpr std::string_view RenameDescription =
    R"help(Renames SECTION of CONTAINER, or KEY in SECTION when KEY is given, to
NEW-NAME, and writes the container back with its settings kept. A NEW-NAME
that is already there is refused: nothing is merged or replaced. SECTION and
KEY are named as `qorv get` takes them; NEW-NAME is given as the tool shows
names (UTF-8, converted to code page 932), or with --hex as hex digits.
)help";

// RunRename asks only for --hex itself; for the rest it hands the command line on to the helpers
// that read names and set up the edit.
constexpr OptionDefinition RenameOptions[] = {HexNamesOptionDefinition, CaseSensitiveOptionDefinition,
                                              OutputOptionDefinition, ForceOptionDefinition,
                                              PassFileOptionDefinition};
// SECTION, then KEY when given, then NEW-NAME.
constexpr OperandDefinition RenameOperands[] = {
    {"CONTAINER", true}, {"SECTION", false, true}, {"NEW-NAME", false}};

// Gives the element at it the name newName, its value moved along.
int RunRename(const CommandLine& line) {
  if (line.operands.size() > 4) {
    return ReportUsageError(RenameCommand, "unexpected operand '" + line.operands[4] + "'");
  }
  const bool renamesKey = line.operands.size() == 4;
  const std::optional<std::string> sectionName = OperandBytes(RenameCommand, line, 1, "SECTION");
  if (!sectionName) return ExitUsage;
  std::optional<std::string> keyName;
  if (renamesKey) {
    keyName = OperandBytes(RenameCommand, line, 2, "KEY");
    if (!keyName) return ExitUsage;
  }
  const std::optional<std::string> newArgument =
      OperandBytes(RenameCommand, line, line.operands.size() - 1, "NEW-NAME");
  if (!newArgument) return ExitUsage;
  const EditTarget target = EditTargetOf(line);
  return EditContainer(target, [&](Document& document) -> Step {
    std::optional<std::string> newName = newArgument;
    if (!line.Has("--hex")) {
      if (const Status why = CheckNewName(line.operands.back()); !why.ok()) {
        return Failure{ExitFailure, target.container + ": NEW-NAME " + RefusalWords(why)};
      }
    }
    const auto section = FindNamed(document.sections, *sectionName);
    if (section == document.sections.end()) {
      return NoSectionFailure(target.container, line, *sectionName);
    }
    editing::EditStep step;
    Status refused;
    if (!renamesKey) {
      refused = editing::RenameSection(document, std::string(section->first), *newName,
                                       EditRulesOf(target), step);
    } else {
      EntryMap& entries = section->second;
      const auto entry = FindNamed(entries, *keyName);
      if (entry == entries.end()) return NoKeyFailure(target.container, line, *keyName, section->first);
      refused = editing::RenameEntry(document, std::string(section->first), std::string(entry->first),
                                     *newName, EditRulesOf(target), step);
    }
    if (!refused.ok()) return EditRefusal(target.container, refused);
    return std::nullopt;
  }, renamesKey ? EditedSections{{*sectionName}} : EditedSections{{*sectionName, *newArgument}});
}

}  // namespace

// RunRename refers to this object for its usage errors and the object refers to RunRename, so the
// name has to be declared before both.
const Command RenameCommand = {
    "rename",
    "rename a section or a key, keeping the container's settings",
    "CONTAINER SECTION [KEY] NEW-NAME",
    RenameDescription,
    "Exit status: 0 when written; 1 when the container or the pass was refused,\n"
    "NEW-NAME exists already or the container could not be written (it is then\n"
    "left as it was); 2 for a wrong command line; 3 when the section or the key\n"
    "does not exist.\n",
    {RenameOptions, RenameOperands},
    RunRename,
};

}  // namespace qorv::cli
