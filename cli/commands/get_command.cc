// `qorv get`: one value, whole and exact.
#include <vector>

#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "name_operand.h"
#include "output.h"
#include "qorv/text/exact_text.h"
#include "qorv/text/terminal_text.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

// Looks up one entry by section and key and prints its value or its type. RunGet reads both names
// before it opens the container, so a malformed name is a usage error whatever the container
// holds. It then finds the section, finds the key inside it and turns the value into text. Output
// is written last, so a lookup that fails leaves standard output empty.
constexpr std::string_view GetDescription =
    R"help(Prints the value of KEY in SECTION of CONTAINER, alone and in full: an
integer as all its 64 bits in signed decimal; a real in the shortest form
that reads back to the same double ("0.1", "1e+20", "inf", "-inf", "nan", or
"nan:" and the 16 hex digits of the bits of any other NaN); a text whole,
converted from code page 932 to UTF-8 as `qorv show` converts it (\xNN for a
byte that does not convert and for every control byte, a zero byte
included) except that newlines and tabs stay as they are, so that a text of
several lines prints as its lines; or as the bytes it holds with --raw. A
newline follows.

SECTION and KEY are read as every command reads names: the text that
`qorv list`, `qorv show` and `qorv find` print names exactly those bytes, and
any other text is the name as it stands (a Windows path such as "C:\xdata";
a backslash before "x" and two hex digits is written twice). With --hex both
are given as the hex digits of their bytes instead ("00" for a zero byte),
which names every section and key unambiguously; `qorv list --hex` shows
section names that way.

CONTAINER "-" is standard input; it, a pipe, a FIFO or a character device is
read as a stream, to the same 2 GiB limit as a file.
)help";

constexpr OptionDefinition GetOptions[] = {
    {"--type", "", "print the value's type instead: int, real or text"},
    {"--raw", "", "print a text as the bytes it holds"},
    {"--hex", "", "SECTION and KEY are hex digits of the name's bytes"},
    {"--no-newline", "", "print no newline after the value"},
    PassFileOptionDefinition};
// The order is fixed: RunGet takes the container, the section and the key from positions 0, 1 and
// 2.
constexpr OperandDefinition GetOperands[] = {
    {"CONTAINER", true}, {"SECTION", false}, {"KEY", false}};

int RunGet(const CommandLine& line) {
  // An empty result means that the operand could not be read as a name, as with --hex and the
  // single digit "8"; the message is already out by then, so only the status is left to return.
  const std::optional<std::string> sectionName = OperandBytes(GetCommand, line, 1, "SECTION");
  if (!sectionName) return ExitUsage;
  const std::optional<std::string> keyName = OperandBytes(GetCommand, line, 2, "KEY");
  if (!keyName) return ExitUsage;
  const std::string& container = line.operands[0];
  OpenedDocument opened;
  if (const Step failed = OpenContainer(container, line.Value(PassFileOption), opened)) {
    return Report(*failed);
  }
  // The map, the iterators and the value below all refer into opened, which has to stay alive
  // until the text is built.
  const SectionMap& sections = opened.document().sections;
  const auto section = FindNamed(sections, *sectionName);
  if (section == sections.end()) return Report(NoSectionFailure(container, line, *sectionName));
  const auto entry = FindNamed(section->second, *keyName);
  if (entry == section->second.end()) {
    // The section is named by its key in the map, not by the spelling of the operand.
    return Report(NoKeyFailure(container, line, *keyName, section->first));
  }
  const Value& value = entry->second;
  std::string text;
  // Tested first, so --type wins when --raw is given as well.
  if (line.Has("--type")) {
    text = TypeName(value.type);
  } else if (value.type == ValueType::Text && !line.Has("--raw")) {
    text = ToLinesText(TextOf(value));
  } else {
    // Numbers come here with or without --raw, which therefore changes nothing for them; a text
    // comes here only with --raw.
    text = ValueExactText(value);
  }
  Output out;
  out.Write(text);
  // Added even when the text ends in a newline itself, so a copy of the exact bytes needs --raw
  // and --no-newline together.
  if (!line.Has("--no-newline")) out.Write("\n");
  return out.Finish(ExitSuccess);
}

}  // namespace

// RunGet already names this object in its calls above, so it needs a declaration from a header
// before this definition.
const Command GetCommand = {
    "get",
    "print one value, whole and exact, or its type",
    "CONTAINER SECTION KEY",
    GetDescription,
    "Exit status: 0 when printed; 1 when the container or the pass could not be\n"
    "read or output failed; 2 for a wrong command line; 3 when the section or the\n"
    "key does not exist.\n",
    {GetOptions, GetOperands},
    RunGet,
};

}  // namespace qorv::cli
