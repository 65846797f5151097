/*
 * Turns a name operand into the bytes to look up and words the failures for a name that is not
 * there, showing names in the escaped form that is also read back when --hex is absent.
 */
#include "name_operand.h"

#include "command_line.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/text/exact_text.h"
#include "shared_libraries.h"

namespace qorv::cli {

std::optional<std::string> OperandBytes(const Command& command, const CommandLine& line,
                                        std::size_t index, std::string_view what) {
  const std::string& argument = line.operands[index];
  // Without --hex the text always gives bytes, so nullopt can come only from malformed hex: "62"
  // gives "b", while "6" is refused.
  if (!line.Has("--hex")) return NameOperandBytes(argument);
  std::optional<std::string> bytes = BytesFromHex(argument);
  if (!bytes) {
    ReportUsageError(command, std::string(what) + " '" + argument +
                                  "' is not hex digits in pairs (--hex)");
  }
  return bytes;
}

Failure NoSectionFailure(const std::string& container, const CommandLine& line,
                         std::string_view sectionOperand) {
  return {ExitNotFound, container + ": no section '" + OperandShown(line, sectionOperand) + "'"};
}

// The section comes as bytes and is shown through ToNameText, the same form that OperandShown
// gives the key.
Failure NoKeyFailure(const std::string& container, const CommandLine& line,
                     std::string_view keyOperand, std::string_view section) {
  return {ExitNotFound, container + ": no key '" + OperandShown(line, keyOperand) +
                            "' in section '" + ToNameText(section) + "'"};
}

}  // namespace qorv::cli
