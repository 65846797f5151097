/*
 * Prints containers as section headings and KEY=VALUE lines. RunShow hands ForEachContainerEntry
 * three callbacks: start writes the container's heading and resets the writer, entry formats one
 * record, and finish flushes the output. ShowWriter remembers the current section between entries,
 * which makes the reset before each container necessary. ParseShowArguments turns the words into
 * ShowOptions through the same OptionsOf as RunShow, without reading a container.
 */
#include "show_command.h"

#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/text/terminal_text.h"
#include "qorv/value_text.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

constexpr std::string_view ShowDescription =
    R"help(Prints every section of CONTAINER as a line "[NAME]", each followed by one
line "KEY=VALUE" per entry. Sections and keys come in the byte order of their
names. Integers show their low 32 bits as signed decimal and reals six
digits after the point. Texts end at their first zero byte and show at most
511 bytes, as the viewer shows them. Names and keys show whole, as `qorv
list` shows them, so that no two show alike.

With several containers, each comes after a heading "==> CONTAINER <==" and
a blank line separates them; a container that is refused is reported and
the others are still shown.

CONTAINER "-" is standard input; it, a pipe, a FIFO or a character device is
read as a stream, to the same 2 GiB limit as a file.
)help";

constexpr OptionDefinition ShowOptionList[] = {
    {"--raw", "",
     "write names, keys and texts as the bytes they are.\n"
     "Without it they are converted from code page 932 to\n"
     "UTF-8; a byte or byte pair that does not convert, and the\n"
     "control bytes 0x00-0x1f and 0x7f, show as \\xNN with two\n"
     "lowercase hex digits. In a text a backslash stays as it\n"
     "is; in a name or key it is doubled before \"x\" or another\n"
     "backslash, and a character that has a second code (the\n"
     "NEC and IBM copies of a symbol) shows as \\xNN\\xNN."},
    PassFileOptionDefinition};
constexpr OperandDefinition ShowOperands[] = {{"CONTAINER", true, true}};

ShowOptions OptionsOf(const CommandLine& line) {
  ShowOptions options;
  options.help = line.help;
  options.raw = line.Has("--raw");
  options.passFile = line.Value(PassFileOption);
  options.containers = line.operands;
  return options;
}

// Writes the lines of one container, entry by entry in name order.
class ShowWriter {
 public:
  ShowWriter(bool raw, Output& out) : raw_(raw), out_(out) {}

  // Without the reset, a container that begins with the section name on which the last one ended
  // would get no "[NAME]" line.
  void Start() { section_.Reset(); }

  void Entry(const EntryRecordView& entry) {
    // The heading goes out before the value is looked at, so a section that holds only None
    // entries still shows its name.
    if (section_.Begins(entry.section)) {
      line_.assign("[").append(Name(entry.section)).append("]\n");
      out_.Write(line_);
    }
    // value_ is reused, so both members must be set for each entry.
    value_.type = entry.type;
    value_.payload.assign(entry.payload);
    const std::optional<std::string> shown = ValueText(value_);
    if (!shown) return;  // a None value takes no line, as in the viewer
    // The cut at the zero byte or at 511 bytes is made in ValueText, so --raw does not undo it; it
    // skips only the conversion and the escapes.
    line_.assign(Name(entry.key)).append("=").append(raw_ ? *shown : ToTerminalText(*shown));
    line_ += '\n';
    out_.Write(line_);
  }

 private:
  std::string Name(std::string_view bytes) const {
    return raw_ ? std::string(bytes) : ToNameText(bytes);
  }

  bool raw_;
  // Borrowed: RunShow declares the Output before the writer, so it outlives it.
  Output& out_;
  SectionBoundary section_;
  std::string line_;     // one buffer for every line: no allocation per entry
  Value value_;
};

int RunShow(const CommandLine& line) {
  const ShowOptions options = OptionsOf(line);
  const bool several = options.containers.size() > 1;
  bool first = true;
  Output out;
  ShowWriter writer(options.raw, out);
  EntryReader reader;
  reader.start = [&](const std::string& path, const ContainerSettings&) {
    // The blank line comes from the second heading on, whatever the operand's place in the list:
    // "==> a <==" first, then an empty line before "==> b <==".
    if (several) out.Write((first ? "" : "\n") + ("==> " + path + " <==\n"));
    first = false;
    writer.Start();
  };
  reader.entry = [&](const EntryRecordView& entry) { writer.Entry(entry); };
  // Flushed before the next container, whose refusal goes to standard error.
  reader.finish = [&](const std::string&) { out.Flush(); };
  // Finish gets the status of the whole run, because a failed write must turn success into exit
  // status 1.
  return out.Finish(ForEachContainerEntry(options.containers, options.passFile, reader));
}

}  // namespace

const Command ShowCommand = {
    "show",
    "print every section and its entries as [NAME] and KEY=VALUE lines",
    "CONTAINER...",
    ShowDescription,
    "Exit status: 0 when every container was shown, 1 when one of them or the pass\n"
    "file could not be read or output failed, 2 for a wrong command line.\n",
    {ShowOptionList, ShowOperands},
    RunShow,
};

// The options are filled in even when error is set, so look at error first.
ShowArguments ParseShowArguments(std::span<const std::string_view> args) {
  const CommandLine line = ParseCommandLine(args, ShowCommand.line);
  return {OptionsOf(line), line.error};
}

}  // namespace qorv::cli
