// `qorv get`: one value, whole and exact.
#include <vector>

#include "commands.h"
#include "container_reading.h"
#include "exact_text.h"
#include "exit_status.h"
#include "output.h"
#include "terminal_text.h"

namespace qorv::cli {

namespace {

// Looks up one section and then one key in it, and prints the value or its type. FindOne does both
// lookups with the same rules: Named collects the candidates, and anything but exactly one
// candidate becomes a message and an exit status. The iterators it gives point into the opened
// document, which RunGet keeps open until the value has been written.
constexpr std::string_view GetDescription =
    R"help(Prints the value of KEY in SECTION of CONTAINER, alone and in full: an
integer as all its 64 bits in signed decimal; a real in the shortest form
that reads back to the same double ("0.1", "1e+20", "inf", "-inf", "nan", or
"nan:" and the 16 hex digits of the bits of any other NaN); a text as the
bytes it holds, code page 932 and zero bytes as they are. A newline follows.

SECTION and KEY name a section and a key by their bytes, or as `qorv list`
and `qorv find` show them: converted to UTF-8, \xNN for a byte that does not
convert. A name with exactly the bytes given wins; a name given as shown
that fits several names is a usage error.

CONTAINER "-" is standard input; it, a pipe, a FIFO or a character device is
read as a stream, to the same 2 GiB limit as a file.
)help";

constexpr OptionDefinition GetOptions[] = {
    {"--type", "", "print the value's type instead: int, real or text"},
    {"--no-newline", "", "print no newline after the value"},
    PassFileOptionDefinition};
constexpr OperandDefinition GetOperands[] = {
    {"CONTAINER", true}, {"SECTION", false}, {"KEY", false}};

// What an argument names in a map of names: the name with exactly its bytes,
// or else every name that shows as it.
template <typename NameMap>
std::vector<typename NameMap::const_iterator> Named(const NameMap& names,
                                                    std::string_view argument) {
  // Exact bytes are tried first, so an exactly given name is never ambiguous. For the four
  // characters \x01, a key made of those four bytes is taken ahead of a key that holds the single
  // byte 1 and is shown the same way.
  if (const auto exact = names.find(argument); exact != names.end()) return {exact};
  std::vector<typename NameMap::const_iterator> shown;
  // The whole map is scanned because its order is that of the raw bytes, not of the shown names,
  // and because several names may show alike.
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (ToTerminalText(it->first) == argument) shown.push_back(it);
  }
  return shown;
}

// The one name that the argument gives, or the exit status after saying why
// there is none. what is "section" or "key"; where tells the key's section.
template <typename NameMap>
std::optional<int> FindOne(const NameMap& names, std::string_view argument, std::string_view what,
                           const std::string& container, const std::string& where,
                           typename NameMap::const_iterator& found) {
  const auto named = Named(names, argument);
  // found is set only here; on the other two paths the caller must not use it.
  if (named.size() == 1) {
    found = named.front();
    return std::nullopt;
  }
  const std::string shown = "'" + std::string(argument) + "'";
  // With where set to " in section 's'", a missing key reads "CONTAINER: no key 'k' in section
  // 's'". For a section, where is empty and the message ends after the name.
  if (named.empty()) {
    ReportError(container + ": no " + std::string(what) + " " + shown + where);
    return ExitNotFound;
  }
  // Several names fit and picking one would be a guess, so this is a usage error that says how
  // many there are.
  return ReportUsageError(GetCommand, std::string(what) + " " + shown + " shows as " +
                                          std::to_string(named.size()) +
                                          " names; give its bytes exactly");
}

int RunGet(const CommandLine& line) {
  const std::string& container = line.operands[0];
  // Declared before the iterators and kept to the end of the function, since they and the value
  // refer to its document.
  OpenedDocument opened;
  if (const std::optional<int> failed =
          OpenContainer(container, line.Value(PassFileOption), opened)) {
    return *failed;
  }
  const SectionMap& sections = opened.document().sections;
  SectionMap::const_iterator section;
  if (const auto failed = FindOne(sections, line.operands[1], "section", container, "", section)) {
    return *failed;
  }
  // Built from the name that was found, not from the argument, and converted so that it can be
  // shown. The leading space lets FindOne append it directly.
  const std::string inSection = " in section '" + ToTerminalText(section->first) + "'";
  EntryMap::const_iterator entry;
  if (const auto failed =
          FindOne(section->second, line.operands[2], "key", container, inSection, entry)) {
    return *failed;
  }
  const Value& value = entry->second;
  Output out;
  // A text is written as its own bytes here, without the conversion that find applies, so the
  // output can be used as data.
  out.Write(line.Has("--type") ? std::string(TypeName(value.type)) : ValueExactText(value));
  // Written separately because a text may itself end in a newline; with --no-newline the output is
  // the value and nothing else.
  if (!line.Has("--no-newline")) out.Write("\n");
  return out.Finish(ExitSuccess);
}

}  // namespace

// GetOptions and GetOperands drive the parsing, while the usage line is separate text, so the two
// have to be changed together. FindOne also refers to this object for its usage error.
const Command GetCommand = {
    "get",
    "print one value, whole and exact, or its type",
    "usage: qorv get [--type] [--no-newline] [--pass-file FILE] CONTAINER SECTION KEY",
    GetDescription,
    "Exit status: 0 when printed; 1 when the container or the pass could not be\n"
    "read or output failed; 2 for a wrong command line; 3 when the section or the\n"
    "key does not exist.\n",
    {GetOptions, GetOperands},
    RunGet,
};

}  // namespace qorv::cli
