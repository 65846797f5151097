// `qorv find`: every section, key and value that holds a pattern, the way a
// registry editor's Find walks a hive.
#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/text/find_match.h"
#include "qorv/text/terminal_text.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

// Searches the entries of one or more containers for a plain pattern and writes each hit as one
// line. RunFind turns the command line into a scope, a matcher and three callbacks;
// ForEachContainerEntry drives these, and FindWriter does the matching and the writing. Start has
// to run before a container's entries, because it sets the line prefix and forgets the last
// section seen. The exit status joins the status of the reading with the writer's found flag,
// which spans the whole run.
constexpr std::string_view FindDescription =
    R"help(Walks CONTAINER section by section, key by key, in the byte order of the
names, and prints every match on a line of its own:

  SECTION                   a section whose name holds PATTERN
  SECTION<TAB>KEY<TAB>VALUE an entry whose key or value holds PATTERN

PATTERN is plain text, not an expression, and an empty PATTERN matches
everything; a PATTERN that starts with "-" follows "--". It is looked for in
names, keys and values as they are printed: converted from code page 932 to
UTF-8 with \xNN for a byte that does not convert and for every control byte
(so no field holds a tab or a newline), names and keys as `qorv list` shows
them; integers in full signed decimal, reals in the shortest form that reads
back to the same double. Without --sections, --keys or --values it looks in
all three.

With several containers, each line starts with the container's path and a
colon, as grep writes it; a container that is refused is reported and the
others are still searched.

CONTAINER "-" is standard input; it, a pipe, a FIFO or a character device is
read as a stream, to the same 2 GiB limit as a file.
)help";

constexpr OptionDefinition FindOptions[] = {
    {"--sections", "", "look in section names"},
    {"--keys", "", "look in keys"},
    {"--values", "", "look in values"},
    {"--ignore-case", "", "let ASCII letters match in either case"},
    PassFileOptionDefinition};
constexpr OperandDefinition FindOperands[] = {{"CONTAINER", true, true}, {"PATTERN", false}};

// RunFind fills this so that at least one field is true; with all three false nothing could match.
struct FindScope {
  bool sections = false;
  bool keys = false;
  bool values = false;
};

// Writes every match of one container, entry by entry in name order, each
// line after the prefix.
class FindWriter {
 public:
  // The matcher and the output are held by reference, so both must outlive the writer.
  FindWriter(const FindMatcher& matcher, FindScope scope, Output& out)
      : matcher_(matcher), scope_(scope), out_(out) {}

  void Start(std::string prefix) {
    prefix_ = std::move(prefix);
    // The first section of a container counts as new even when the container before ended with a
    // section of the same name.
    boundary_.Reset();
  }

  void Entry(const EntryRecordView& entry) {
    // The section name is converted and tested once, at its first record, then kept for the lines
    // of its entries; this relies on the records of a section coming one after another.
    if (boundary_.Begins(entry.section)) {
      section_ = ToNameText(entry.section);
      if (scope_.sections && matcher_.Holds(section_)) {
        out_.Write(prefix_ + section_ + "\n");
        found_ = true;
      }
    }
    // A record of type None stops here, after the section test, so it can print a section line but
    // never an entry line.
    if (entry.type == ValueType::None) return;
    value_.type = entry.type;
    value_.payload.assign(entry.payload);
    const std::string keyShown = ToNameText(entry.key);
    const std::string valueShown = ValueFindText(value_);
    // One line per entry, even when key and value both match: "a" is in the key Data and in its
    // value C:\QORV\data, yet the entry prints once.
    if ((scope_.keys && matcher_.Holds(keyShown)) || (scope_.values && matcher_.Holds(valueShown))) {
      out_.Write(prefix_ + section_ + "\t" + keyShown + "\t" + valueShown + "\n");
      found_ = true;
    }
  }

  bool found() const { return found_; }

 private:
  const FindMatcher& matcher_;
  FindScope scope_;
  Output& out_;
  std::string prefix_;
  SectionBoundary boundary_;
  std::string section_;  // the section whose entries come now, as shown
  Value value_;
  // Start leaves this alone, so a hit in one container still counts after later ones without any.
  bool found_ = false;
};

int RunFind(const CommandLine& line) {
  // Naming no scope means all three; --sections with --values gives {true, false, true}.
  const bool all = !line.Has("--sections") && !line.Has("--keys") && !line.Has("--values");
  const FindScope scope{all || line.Has("--sections"), all || line.Has("--keys"),
                        all || line.Has("--values")};
  const std::span<const std::string> containers =
      std::span(line.operands).first(line.operands.size() - 1);
  const FindMatcher matcher(line.operands.back(), line.Has("--ignore-case"));
  Output out;
  FindWriter writer(matcher, scope, out);
  EntryReader reader;
  reader.start = [&](const std::string& path, const ContainerSettings&) {
    writer.Start(containers.size() > 1 ? path + ":" : "");
  };
  reader.entry = [&](const EntryRecordView& entry) { writer.Entry(entry); };
  reader.finish = [&](const std::string&) { out.Flush(); };
  const int status = ForEachContainerEntry(containers, line.Value(PassFileOption), reader);
  // A failed reading outranks a match, so its status stays even when lines were printed.
  return out.Finish(status != ExitSuccess ? status : writer.found() ? ExitSuccess : ExitNotFound);
}

}  // namespace

const Command FindCommand = {
    "find",
    "print every section, key and value that holds a pattern",
    "CONTAINER... PATTERN",
    FindDescription,
    "Exit status: 0 when something matched; 1 when a container or the pass could\n"
    "not be read or output failed (even if something else matched); 2 for a wrong\n"
    "command line; 3 when nothing matched.\n",
    {FindOptions, FindOperands},
    RunFind,
};

}  // namespace qorv::cli
