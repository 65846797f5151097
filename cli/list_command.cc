// `qorv list`: the section names of a container, one a line.
#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "output.h"
#include "terminal_text.h"

namespace qorv::cli {

namespace {

constexpr std::string_view ListDescription =
    R"help(Prints the name of every section of CONTAINER on a line of its own, in the
byte order of the names, as the viewer lists them. Names are shown whole,
converted from code page 932 to UTF-8; a byte that does not convert, and
every control byte (a zero byte included), shows as \xNN.

CONTAINER "-" is standard input; it, a pipe, a FIFO or a character device is
read as a stream, to the same 2 GiB limit as a file.
)help";

constexpr OptionDefinition ListOptions[] = {{"--raw", "", "write the names as the bytes they are"},
                                            PassFileOptionDefinition};
constexpr OperandDefinition ListOperands[] = {{"CONTAINER", true}};

// Reads operands[0] unchecked, so a command line without CONTAINER must have been refused before
// this runs. When the container does not open, its status is returned before anything reaches
// standard output.
int RunList(const CommandLine& line) {
  OpenedDocument opened;
  if (const std::optional<int> failed =
          OpenContainer(line.operands[0], line.Value(PassFileOption), opened)) {
    return *failed;
  }
  const bool raw = line.Has("--raw");
  Output out;
  // Names go out whole here, while show cuts them at their first zero byte; a name with a zero
  // byte inside therefore looks different in the two commands.
  for (const auto& [name, entries] : opened.document().sections) {
    out.Write((raw ? name : ToTerminalText(name)) + "\n");
  }
  // The writes above need no check of their own: Output remembers the first failure, and Finish
  // then returns ExitFailure in place of ExitSuccess.
  return out.Finish(ExitSuccess);
}

}  // namespace

const Command ListCommand = {
    "list",
    "print the section names, one a line",
    "usage: qorv list [--raw] [--pass-file FILE] CONTAINER",
    ListDescription,
    "Exit status: 0 when listed, 1 when the container or the pass could not be\n"
    "read or output failed, 2 for a wrong command line.\n",
    {ListOptions, ListOperands},
    RunList,
};

}  // namespace qorv::cli
