// `qorv list`: the section names of a container, one a line.
#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/text/exact_text.h"
#include "qorv/text/terminal_text.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

// A raw string, so that \xNN, the backslashes and the quotes in the help stand as they are
// printed; in an ordinary literal \x would start an escape. The line breaks are part of the text.
constexpr std::string_view ListDescription =
    R"help(Prints the name of every section of CONTAINER on a line of its own, in the
byte order of the names, as the viewer lists them. Names are shown whole,
converted from code page 932 to UTF-8 so that no two show alike: a byte that
does not convert, a character that has a second code (the NEC and IBM copies
of a symbol), and every control byte (a zero byte included) show as \xNN,
and a backslash before "x" or another backslash shows doubled. `qorv get`
takes a name as shown here.

With several containers, each line starts with the container's path and a
colon, as grep writes it; a container that is refused is reported and the
others are still listed.

CONTAINER "-" is standard input; it, a pipe, a FIFO or a character device is
read as a stream, to the same 2 GiB limit as a file.
)help";

constexpr OptionDefinition ListOptions[] = {
    {"--raw", "", "write the names as the bytes they are"},
    {"--hex", "", "write each name as the hex digits of its bytes, as\n`qorv get --hex` takes it",
     false, UsagePlace::Alternative},
    PassFileOptionDefinition};
constexpr OperandDefinition ListOperands[] = {{"CONTAINER", true, true}};

// ForEachContainer does the reading and calls the lambda with each document; the status it returns
// then goes through Output::Finish to become the exit status.
int RunList(const CommandLine& line) {
  const bool raw = line.Has("--raw");
  const bool hex = line.Has("--hex");
  // Refused before a container is opened, so a wrong command line prints no names.
  if (raw && hex) return ReportUsageError(ListCommand, "--raw and --hex exclude each other");
  // Counted from the operands, not from the containers that could be read: with two given and one
  // refused, the lines of the other still carry its path.
  const bool several = line.operands.size() > 1;
  Output out;
  const int status = ForEachContainer(
      line.operands, line.Value(PassFileOption),
      [&](const std::string& path, const Document& document) {
        const std::string prefix = several ? path + ":" : "";
        // The order is that of the map itself; nothing is sorted here.
        for (const auto& [name, entries] : document.sections) {
          // A section "b" of a.qorv prints as "b", or as "a.qorv:b" among several containers; with
          // --hex its name is 62. An empty name leaves an empty line. With --raw a name that holds
          // a line break spans lines.
          out.Write(prefix + (raw ? std::string(name) : hex ? HexOf(name) : ToNameText(name)) + "\n");
        }
        // Hands over this container's lines before the next document is taken up.
        out.Flush();
      });
  return out.Finish(status);
}

}  // namespace

// A const at namespace scope is local to its file by default; the declaration in commands.h is
// what lets other files use this object.
const Command ListCommand = {
    "list",
    "print the section names, one a line",
    "CONTAINER...",
    ListDescription,
    "Exit status: 0 when every container was listed, 1 when one of them or the\n"
    "pass could not be read or output failed, 2 for a wrong command line.\n",
    {ListOptions, ListOperands},
    RunList,
};

}  // namespace qorv::cli
