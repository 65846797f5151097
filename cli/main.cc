// The qorv command-line tool: lists, searches, exports and builds QORV
// containers. Each command is one row of the table below.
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
    &qorv::cli::InfoCommand,
};

constexpr std::string_view Usage = "usage: qorv COMMAND [OPTIONS] [ARGS] (try 'qorv --help')";

std::string Help() {
  std::string help =
      "usage: qorv COMMAND [OPTIONS] [ARGS]\n"
      "\n"
      "Reads, searches, exports and builds QORV container files.\n"
      "\n"
      "Commands:\n";
  for (const Command* command : Commands) {
    std::string name(command->name);
    name.resize(10, ' ');
    help += "  " + name + std::string(command->summary) + "\n";
  }
  help +=
      "\n"
      "Run 'qorv COMMAND --help' for the options of a command, and see qorv(1).\n"
      "A pass is never taken from the command line: --pass-file FILE reads it,\n"
      "or it is asked for without echo on a terminal.\n"
      "Exit status: 0 on success, 1 when a container or another input was refused\n"
      "or could not be read or written, 2 for a wrong command line, 3 when what\n"
      "was asked for is not there.\n";
  return help;
}

int UsageError(const std::string& problem) {
  qorv::cli::ReportError(problem);
  qorv::cli::ReportLine(Usage);
  return ExitUsage;
}

const Command* CommandNamed(std::string_view name) {
  for (const Command* command : Commands) {
    if (command->name == name) return command;
  }
  return nullptr;
}

int Run(const std::vector<std::string_view>& args) {
  if (args.empty()) {
    qorv::cli::ReportLine(Usage);
    return ExitUsage;
  }
  const std::string_view first = args.front();
  if (first == "--help" || first == "-h") {
    qorv::cli::Output out;
    out.Write(Help());
    return out.Finish(ExitSuccess);
  }
  if (first.starts_with('-')) return UsageError("unknown option '" + std::string(first) + "'");
  const Command* command = CommandNamed(first);
  if (command == nullptr) return UsageError("unknown command '" + std::string(first) + "'");
  return qorv::cli::RunCommand(*command, std::span(args).subspan(1));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
  } catch (const std::bad_alloc&) {
    qorv::cli::ReportError("out of memory");
    return ExitFailure;
  }
}
