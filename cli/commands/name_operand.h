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

// The one rule by which every command reads a SECTION, KEY or NEW-NAME
// operand (and by which the names that `list`, `show`, `find` and `diff`
// print read back):
//   1. text in the form the tool shows names (ToNameText) names the name
//      that shows so, and only that one;
//   2. any other UTF-8 text is the name as it stands, a backslash being a
//      backslash, converted to code page 932 ("C:\xdata", "D:\x86\bin");
//   3. anything else (not UTF-8, or without a code page 932 form) is its
//      bytes as given.
// The form of rule 1 differs from the text itself only where a backslash
// stands before "x" and two hex digits or before another backslash: such a
// backslash of the name is shown doubled ("C:\dir\\x86"), and "\xNN"
// alone is a byte that shows no other way.
std::string NameOperandBytes(std::string_view operand);

// Why the operand may not name a section or key that does not exist yet,
// or nullopt: a new name is given by rule 1 only when that writes the same
// bytes as the text would by rule 2 (so that "C:\dir\x86" never silently
// becomes a name ending in the byte 86); and it needs a code page 932 form.
// Bytes of any kind are given with --hex.
std::optional<std::string> WhyNotNewName(std::string_view operand);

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

// Report that container has no section (or no key in the section shown) as
// the operand named it, and return ExitNotFound.
int ReportNoSection(const std::string& container, const CommandLine& line,
                    std::string_view sectionOperand);
int ReportNoKey(const std::string& container, const CommandLine& line, std::string_view keyOperand,
                std::string_view section);

// The bytes that text in the form the tool shows names stands for (UTF-8,
// with \xNN for a byte and \\ for a backslash before "x" or "\"),
// converted to code page 932, or nullopt with why when a character has no
// exact code page 932 form.
std::optional<std::string> NameFromText(std::string_view shown, std::string& why);

}  // namespace qorv::cli
