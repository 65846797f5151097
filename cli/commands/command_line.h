// The command line of one qorv command, and the frame that every command runs
// in: usage errors, --help, then the command itself.
//
// Options may come before, between or after the operands; "--" ends the
// options, and "-" is an operand. "-h" or "--help" wins over whatever follows
// it, but not over an error before it. An option that takes a value is
// written "--name VALUE" or "--name=VALUE", at most once unless it is
// repeatable (then each value counts, in order); an option without a
// value may be repeated. A word of "-" and a digit or a point, "-inf" or
// "-nan..." is an operand: no option looks like a negative number.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "shared_libraries.h"

namespace qorv::cli {

// Where an option stands in its command's usage line, which is made from
// the table of options in their order.
enum class UsagePlace {
  Own,          // in brackets of its own: "[--raw]", "[--pass-file FILE]"
  Alternative,  // in the brackets of the option before it: "[--raw | --hex]"
  Within,       // inside the brackets of the option before it: "[-o FILE [--force]]"
};

struct OptionDefinition {
  std::string_view name;       // "--pass-file"
  std::string_view valueName;  // "FILE"; empty for an option without a value
  std::string_view help;       // for --help: lines of at most 58 characters
  bool repeatable = false;     // an option with a value that may be given more than once
  UsagePlace usagePlace = UsagePlace::Own;
  std::string_view usageValue = {};  // the value as the usage line shows it ("json|ini"),
                                     // when it is not valueName
};

struct OperandDefinition {
  std::string_view name;    // "CONTAINER"
  bool isPath = false;      // a path may not be empty; other operands may
  bool repeated = false;    // one or more words: at most one operand per grammar
};

struct CommandLineGrammar {
  std::span<const OptionDefinition> options;
  std::span<const OperandDefinition> operands;  // every one is required, in this order
};

// What the words said, or why they are wrong (error empty when they are right).
struct CommandLine {
  bool help = false;
  std::vector<std::pair<std::string_view, std::string>> given;  // option, value ("" for none)
  std::vector<std::string> operands;  // every word, a repeated operand's all in a row
  std::string error;

  bool Has(std::string_view option) const;
  std::optional<std::string> Value(std::string_view option) const;  // the first
  std::vector<std::string> Values(std::string_view option) const;    // every one, in order
};

// args are the words after the command's name.
CommandLine ParseCommandLine(std::span<const std::string_view> args,
                             const CommandLineGrammar& grammar);

struct Command {
  std::string_view name;         // "show"
  std::string_view summary;      // one line for "qorv --help"
  std::string_view operandUsage; // the operands as the usage line shows them: "CONTAINER..."
  std::string_view description;  // what the command does, for --help
  std::string_view exitStatus;   // "Exit status: ...", for --help
  CommandLineGrammar line;
  int (*run)(const CommandLine& line);  // called with a right line, help not asked
};

// The widest a line of a usage may be.
inline constexpr std::size_t UsageWidth = 88;

// "usage: qorv show [--raw] [--pass-file FILE] [--] CONTAINER...": the
// options from the command's table, each as its UsagePlace says (a
// repeatable one shown twice, "[--pass-file FILE [--pass-file FILE]]"),
// then "[--]" with the operands; continued on lines indented under the first
// option where a line would be wider than UsageWidth.
std::string UsageLine(const Command& command);

// The text of "qorv NAME --help": the usage, the description, every option
// with its help, and the exit statuses.
std::string HelpText(const Command& command);

// Parses args and runs the command. A wrong line gives "qorv NAME: ERROR"
// and the usage on standard error and ExitUsage; --help prints HelpText on
// standard output.
int RunCommand(const Command& command, std::span<const std::string_view> args);

// For a line that parses but does not make sense ("--marker" without
// "--compress"): reports it as RunCommand reports a wrong line, and returns
// ExitUsage.
int ReportUsageError(const Command& command, std::string_view problem);

}  // namespace qorv::cli
