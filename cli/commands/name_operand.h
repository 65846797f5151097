// Sections and keys named on the command line: by their bytes, as the tool
// shows them, or (with --hex) as hex digits. Shared by `get` and the
// commands that change a container.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "terminal_text.h"

namespace qorv::cli {

// The option that makes SECTION and KEY operands hex digits.
inline constexpr OptionDefinition HexNamesOptionDefinition = {
    "--hex", "", "SECTION and KEY (and NEW-NAME) are hex digits of the\nname's bytes"};

// The bytes that the operand at index names, as given, or decoded from hex
// when line has --hex; nullopt after reporting malformed hex as a usage
// error of command. what is the operand's name in the usage ("SECTION").
std::optional<std::string> OperandBytes(const Command& command, const CommandLine& line,
                                        std::size_t index, std::string_view what);

// A name operand for a message: as typed, or as the tool shows names when
// it was given as hex.
inline std::string OperandShown(const CommandLine& line, std::string_view bytes) {
  return line.Has("--hex") ? ToNameText(bytes) : std::string(bytes);
}

// The entry of names that argument names: the one with exactly its bytes,
// or else the one that shows as it (ToNameText; no two names show alike).
// An iterator into names, mutable when names is.
template <typename NameMap>
auto FindNamed(NameMap& names, std::string_view argument) -> decltype(names.begin()) {
  if (const auto exact = names.find(argument); exact != names.end()) return exact;
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (ToNameText(it->first) == argument) return it;
  }
  return names.end();
}

// Report that container has no section (or no key in the section shown) as
// the operand named it, and return ExitNotFound.
int ReportNoSection(const std::string& container, const CommandLine& line,
                    std::string_view sectionOperand);
int ReportNoKey(const std::string& container, const CommandLine& line, std::string_view keyOperand,
                std::string_view section);

// The bytes of a name that does not exist yet, given as the tool shows names
// (UTF-8, with \xNN for a byte and \\ for a backslash before "x" or "\"):
// converted to code page 932, or nullopt with why when a character has no
// exact code page 932 form.
std::optional<std::string> NameFromText(std::string_view shown, std::string& why);

}  // namespace qorv::cli
