// `qorv find`: every section, key and value that holds a pattern, the way a
// registry editor's Find walks a hive.
#include <algorithm>

#include "commands.h"
#include "container_reading.h"
#include "exact_text.h"
#include "exit_status.h"
#include "output.h"
#include "terminal_text.h"

namespace qorv::cli {

namespace {

// Searches a container's names and values for a plain pattern and prints the matches as lines with
// tabs between the fields. RunFind opens the container, works out from the options where to look,
// and converts each name and value to its printed form before Matcher sees it. The same converted
// strings are then printed, so a match can be seen in the output. Whether anything matched decides
// the exit status.
constexpr std::string_view FindDescription =
    R"help(Walks CONTAINER section by section, key by key, in the byte order of the
names, and prints every match on a line of its own:

  SECTION                   a section whose name holds PATTERN
  SECTION<TAB>KEY<TAB>VALUE an entry whose key or value holds PATTERN

PATTERN is plain text, not an expression, and an empty PATTERN matches
everything. It is looked for in names, keys and values as they are printed:
converted from code page 932 to UTF-8 with \xNN for a byte that does not
convert and for every control byte (so no field holds a tab or a newline);
integers in full signed decimal, reals in the shortest form that reads back
to the same double. Without --sections, --keys or --values it looks in all
three.

CONTAINER "-" is standard input; it, a pipe, a FIFO or a character device is
read as a stream, to the same 2 GiB limit as a file.
)help";

constexpr OptionDefinition FindOptions[] = {
    {"--sections", "", "look in section names"},
    {"--keys", "", "look in keys"},
    {"--values", "", "look in values"},
    {"--ignore-case", "", "let ASCII letters match in either case"},
    PassFileOptionDefinition};
constexpr OperandDefinition FindOperands[] = {{"CONTAINER", true}, {"PATTERN", false}};

// Folds A to Z only: 'Q' is 16 places after 'A' and becomes 'q', 16 places after 'a'. Bytes of
// multi-byte UTF-8 characters are outside that range and stay as they are, whatever the locale.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

class Matcher {
 public:
  Matcher(std::string_view pattern, bool ignoreCase) : pattern_(pattern), ignoreCase_(ignoreCase) {}

  bool Holds(std::string_view text) const {
    if (!ignoreCase_) return text.find(pattern_) != std::string_view::npos;
    return std::search(text.begin(), text.end(), pattern_.begin(), pattern_.end(),
                       [](char a, char b) { return FoldCase(a) == FoldCase(b); }) != text.end();
  }

 private:
  // A view, not a copy: the pattern's text must outlive the matcher. In RunFind it belongs to the
  // command line, which does.
  std::string_view pattern_;
  bool ignoreCase_;
};

// A text is converted here because its raw bytes could hold a tab or a newline and break the line
// into wrong fields. ValueExactText would leave those bytes as they are.
std::string ValueShown(const Value& value) {
  return value.type == ValueType::Text ? ToTerminalText(TextOf(value)) : ValueExactText(value);
}

int RunFind(const CommandLine& line) {
  OpenedDocument opened;
  if (const std::optional<int> failed =
          OpenContainer(line.operands[0], line.Value(PassFileOption), opened)) {
    return *failed;
  }
  // True only when none of the three options is given. With --keys alone it is false, so inKeys is
  // the only one of the flags below that is set.
  const bool all = !line.Has("--sections") && !line.Has("--keys") && !line.Has("--values");
  const bool inSections = all || line.Has("--sections");
  const bool inKeys = all || line.Has("--keys");
  const bool inValues = all || line.Has("--values");
  const Matcher matcher(line.operands[1], line.Has("--ignore-case"));
  bool found = false;
  Output out;
  for (const auto& [name, entries] : opened.document().sections) {
    // Converted even when section names are not searched, since each matching entry prints its
    // section.
    const std::string section = ToTerminalText(name);
    if (inSections && matcher.Holds(section)) {
      // A matching section gets its own line and its entries are still searched one by one; they
      // are not printed just because the section matched.
      out.Write(section + "\n");
      found = true;
    }
    for (const auto& [key, value] : entries) {
      // Entries of this type are passed over, so neither their key nor their value can match.
      if (value.type == ValueType::None) continue;
      const std::string keyShown = ToTerminalText(key);
      const std::string valueShown = ValueShown(value);
      // One test for both fields, so an entry whose key and value both match is printed once.
      if ((inKeys && matcher.Holds(keyShown)) || (inValues && matcher.Holds(valueShown))) {
        out.Write(section + "\t" + keyShown + "\t" + valueShown + "\n");
        found = true;
      }
    }
  }
  // No match is a status of its own, told apart from a failure to read.
  return out.Finish(found ? ExitSuccess : ExitNotFound);
}

}  // namespace

// The usage text and the description repeat the option names by hand, so a change to FindOptions
// has to be made there too.
const Command FindCommand = {
    "find",
    "print every section, key and value that holds a pattern",
    "usage: qorv find [--sections] [--keys] [--values] [--ignore-case] [--pass-file FILE] "
    "CONTAINER PATTERN",
    FindDescription,
    "Exit status: 0 when something matched; 1 when the container or the pass\n"
    "could not be read or output failed; 2 for a wrong command line; 3 when\n"
    "nothing matched.\n",
    {FindOptions, FindOperands},
    RunFind,
};

}  // namespace qorv::cli
