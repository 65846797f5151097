/*
 * Turns the arguments of show into ShowOptions, opens the container they name and prints its
 * sections and entries. RunShow and ParseShowArguments both go through OptionsOf, so flags mean
 * the same whether the command runs or only its options are wanted. Write failures gather in
 * Output, and the exit status is settled by its Finish after the last line.
 */
#include "show_command.h"

#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/value_text.h"
#include "terminal_text.h"

namespace qorv::cli {

namespace {

constexpr std::string_view ShowDescription =
    R"help(Prints every section of CONTAINER as a line "[NAME]", each followed by one
line "KEY=VALUE" per entry. Sections and keys come in the byte order of their
names. Integers show their low 32 bits as signed decimal and reals six
digits after the point. Names, keys and texts end at their first zero byte,
and texts show at most 511 bytes.

CONTAINER "-" is standard input; it, a pipe, a FIFO or a character device is
read as a stream, to the same 2 GiB limit as a file.
)help";

constexpr OptionDefinition ShowOptionList[] = {
    {"--raw", "",
     "write names, keys and texts as the bytes they are.\n"
     "Without it they are converted from code page 932 to\n"
     "UTF-8; a byte or byte pair that does not convert, and the\n"
     "control bytes 0x01-0x1f and 0x7f, show as \\xNN with two\n"
     "lowercase hex digits. A backslash stays as it is."},
    PassFileOptionDefinition};
constexpr OperandDefinition ShowOperands[] = {{"CONTAINER", true}};

ShowOptions OptionsOf(const CommandLine& line) {
  ShowOptions options;
  options.help = line.help;
  options.raw = line.Has("--raw");
  options.passFile = line.Value(PassFileOption);
  // ParseShowArguments comes here even when the command line has an error or only asks for help,
  // so the operand may be absent; container then keeps its default.
  if (!line.operands.empty()) options.container = line.operands.front();
  return options;
}

std::string Shown(std::string_view bytes, bool raw) {
  return raw ? std::string(bytes) : ToTerminalText(bytes);
}

void WriteDocument(const Document& document, bool raw, Output& out) {
  for (const auto& [name, entries] : document.sections) {
    // The cut at the first zero byte comes before the conversion, which would otherwise show that
    // byte and what follows it. A name of "ab", a zero byte and "c" prints as [ab]. The header is
    // written before the values are looked at, so a section with only None values still gets its
    // line.
    out.Write("[" + Shown(UpToFirstZero(name), raw) + "]\n");
    for (const auto& [key, value] : entries) {
      const std::optional<std::string> text = ValueText(value);
      if (!text) continue;  // a None value takes no line, as in the viewer
      out.Write(Shown(UpToFirstZero(key), raw) + "=" + Shown(*text, raw) + "\n");
    }
  }
}

int RunShow(const CommandLine& line) {
  const ShowOptions options = OptionsOf(line);
  OpenedDocument opened;
  if (const std::optional<int> failed =
          OpenContainer(options.container, options.passFile, opened)) {
    return *failed;
  }
  Output out;
  WriteDocument(opened.document(), options.raw, out);
  return out.Finish(ExitSuccess);
}

}  // namespace

const Command ShowCommand = {
    "show",
    "print every section and its entries as [NAME] and KEY=VALUE lines",
    "usage: qorv show [--raw] [--pass-file FILE] CONTAINER",
    ShowDescription,
    "Exit status: 0 when shown, 1 when the container or the pass file could not be\n"
    "read or output failed, 2 for a wrong command line.\n",
    {ShowOptionList, ShowOperands},
    RunShow,
};

// The error travels beside the options; when it is set, the options may be incomplete and should
// not be acted on.
ShowArguments ParseShowArguments(std::span<const std::string_view> args) {
  const CommandLine line = ParseCommandLine(args, ShowCommand.line);
  return {OptionsOf(line), line.error};
}

}  // namespace qorv::cli
