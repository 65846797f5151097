// The qorv command-line tool: reads QORV containers. Each command is one row
// of the table below.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"
#include "output.h"
#include "show_command.h"

namespace {

using qorv::cli::ExitSuccess;
using qorv::cli::ExitUsage;

struct Command {
  std::string_view name;
  std::string_view summary;
  int (*run)(std::span<const std::string_view> args);
};

constexpr Command Commands[] = {
    {"show", "print every section and its entries as [NAME] and KEY=VALUE lines",
     qorv::cli::RunShow},
};

constexpr std::string_view Usage = "usage: qorv COMMAND [OPTIONS] [ARGS] (try 'qorv --help')";

std::string Help() {
  std::string help =
      "usage: qorv COMMAND [OPTIONS] [ARGS]\n"
      "\n"
      "Reads QORV container files; never writes them.\n"
      "\n"
      "Commands:\n";
  for (const Command& command : Commands) {
    help += "  " + std::string(command.name) + "    " + std::string(command.summary) + "\n";
  }
  help +=
      "\n"
      "Run 'qorv COMMAND --help' for the options of a command.\n"
      "Exit status: 0 on success, 1 on failure, 2 for a wrong command line.\n";
  return help;
}

int UsageError(const std::string& problem) {
  qorv::cli::ReportError(problem);
  qorv::cli::ReportLine(Usage);
  return ExitUsage;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : Commands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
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
  const Command* command = FindCommand(first);
  if (command == nullptr) return UsageError("unknown command '" + std::string(first) + "'");
  return command->run(std::span(args).subspan(1));
}
