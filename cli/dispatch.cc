// The qorv command-line tool: lists, searches, exports and builds QORV
// containers. Each command is one row of the table below.
#include "dispatch.h"

#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "exit_status.h"
#include "output.h"

namespace {

using qorv::cli::Command;
using qorv::cli::ExitFailure;
using qorv::cli::ExitSuccess;
using qorv::cli::ExitUsage;

const Command* const Commands[] = {
    &qorv::cli::ShowCommand, &qorv::cli::ListCommand,   &qorv::cli::GetCommand,
    &qorv::cli::FindCommand, &qorv::cli::ExportCommand, &qorv::cli::PackCommand,
    &qorv::cli::InfoCommand, &qorv::cli::SetCommand,    &qorv::cli::DeleteCommand,
    &qorv::cli::RenameCommand, &qorv::cli::MergeCommand,  &qorv::cli::DiffCommand,
    &qorv::cli::TextconvCommand, &qorv::cli::MergeFileCommand, &qorv::cli::GitSetupCommand,
};

constexpr std::string_view Usage = "usage: qorv COMMAND [OPTIONS] [ARGS] (try 'qorv --help')";

// One line per command: its name and what it does.
std::string CommandList() {
  std::string list = "Commands:\n";
  for (const Command* command : Commands) {
    std::string name(command->name);
    name.resize(11, ' ');
    list += "  " + name + std::string(command->summary) + "\n";
  }
  return list;
}

// The list in the middle is built from the table, so a new command appears by itself. The text
// around it, exit statuses included, is written by hand and has to be kept in step.
std::string Help() {
  std::string help =
      "usage: qorv COMMAND [OPTIONS] [ARGS]\n"
      "       qorv help [COMMAND]\n"
      "       qorv --version\n"
      "\n"
      "Reads, searches, compares, edits, exports and builds QORV container files.\n"
      "\n" +
      CommandList();
  help +=
      "\n"
      "Run 'qorv help COMMAND' or 'qorv COMMAND --help' for the options of a\n"
      "command, and see qorv(1). An operand that starts with \"-\" follows \"--\"\n"
      "(a negative number needs none).\n"
      "A pass is never taken from the command line: --pass-file FILE reads it,\n"
      "or it is asked for without echo on a terminal.\n"
      "Exit status: 0 on success, 1 when a container or another input was refused\n"
      "or could not be read or written, 2 for a wrong command line, 3 when what\n"
      "was asked for is not there.\n";
  return help;
}

// Returns the status so that a caller can report and leave in one statement.
int UsageError(const std::string& problem) {
  qorv::cli::ReportError(problem);
  qorv::cli::ReportLine(Usage);
  return ExitUsage;
}

// The whole name must match, with no abbreviations and no folding of case. Gives nullptr when no
// row matches, which both callers turn into a usage error.
const Command* CommandNamed(std::string_view name) {
  for (const Command* command : Commands) {
    if (command->name == name) return command;
  }
  return nullptr;
}

int Print(const std::string& text) {
  qorv::cli::Output out;
  out.Write(text);
  // The status is taken from Finish, because a failed write must not end as a success.
  return out.Finish(ExitSuccess);
}

// "qorv help [COMMAND]": the general help, or the command's.
int RunHelp(std::span<const std::string_view> args) {
  if (args.empty()) return Print(Help());
  // A second name is refused, not ignored.
  if (args.size() > 1) return UsageError("help takes one COMMAND");
  const Command* command = CommandNamed(args.front());
  if (command == nullptr) return UsageError("unknown command '" + std::string(args.front()) + "'");
  return Print(qorv::cli::HelpText(*command));
}

int Dispatch(const std::vector<std::string_view>& args) {
  if (args.empty()) {
    // Not a mistake so much as a question: what is there to do?
    std::string list = CommandList();
    list.pop_back();  // ReportLine ends the line
    qorv::cli::ReportLine(std::string(Usage) + "\n\n" + list);
    return ExitUsage;
  }
  const std::string_view first = args.front();
  // The known options come before the test for a leading "-", which would otherwise report them as
  // unknown.
  if (first == "--help" || first == "-h") return Print(Help());
  // The parts are joined by the compiler, so QORV_VERSION has to be a string literal.
  if (first == "--version") return Print("qorv " QORV_VERSION "\n");
  if (first == "help") return RunHelp(std::span(args).subspan(1));
  // Tested before the table is searched, so that a mistyped option is called an option and not a
  // command.
  if (first.starts_with('-')) return UsageError("unknown option '" + std::string(first) + "'");
  const Command* command = CommandNamed(first);
  if (command == nullptr) return UsageError("unknown command '" + std::string(first) + "'");
  // The command gets the arguments without its own name. The span refers to the caller's vector,
  // which outlives the call.
  return qorv::cli::RunCommand(*command, std::span(args).subspan(1));
}

}  // namespace

int RunQorv(const std::vector<std::string_view>& args) {
  try {
    return Dispatch(args);
  } catch (const std::bad_alloc&) {
    qorv::cli::ReportError("out of memory");
    return ExitFailure;
  }
}
