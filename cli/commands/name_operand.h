// Sections and keys named on the command line: by their bytes, as the tool
// shows them, or (with --hex) as hex digits. Shared by `get` and the
// commands that change a container.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command_failure.h"
#include "command_line.h"
#include "qorv/text/name_text.h"
#include "qorv/text/terminal_text.h"
#include "shared_libraries.h"

namespace qorv::cli {

// The option that makes SECTION and KEY operands hex digits.
inline constexpr OptionDefinition HexNamesOptionDefinition = {
    "--hex", "", "SECTION and KEY (and NEW-NAME) are hex digits of the\nname's bytes"};

// The bytes that the operand at index names (NameOperandBytes), or decoded
// from hex when line has --hex; nullopt after reporting malformed hex as a
// usage error of command. what is the operand's name in the usage
// ("SECTION").
std::optional<std::string> OperandBytes(const Command& command, const CommandLine& line,
                                        std::size_t index, std::string_view what);

// A name operand for a message: as the tool shows names.
inline std::string OperandShown(const CommandLine&, std::string_view bytes) {
  return ToNameText(bytes);
}

// The entry of names with exactly the bytes given (see OperandBytes). An
// iterator into names, mutable when names is.
template <typename NameMap>
auto FindNamed(NameMap& names, std::string_view bytes) -> decltype(names.begin()) {
  return names.find(bytes);
}

// That container has no section (or no key in the section shown) as the
// operand named it: ExitNotFound.
Failure NoSectionFailure(const std::string& container, const CommandLine& line,
                         std::string_view sectionOperand);
Failure NoKeyFailure(const std::string& container, const CommandLine& line,
                     std::string_view keyOperand, std::string_view section);

}  // namespace qorv::cli
