// `qorv diff`: what differs between two containers, by content.
#include <vector>

#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/text/exact_text.h"
#include "qorv/text/terminal_text.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

constexpr std::string_view DiffDescription =
    R"help(Compares the contents of containers A and B, not their bytes: two
containers that hold the same sections, keys and values are the same,
whatever their compression, scrambling or pass. Every difference is one line,
in the byte order of the names:

  - [SECTION]                   a section only in A
  + [SECTION]                   a section only in B
  - [SECTION] KEY=VALUE         a key only in A
  + [SECTION] KEY=VALUE         a key only in B
  * [SECTION] KEY=VALUE -> VALUE
                                a value that differs, A's first

A section only in A or only in B is followed by its entries, each on a line
of its own with the same sign. Names show as `qorv list` shows them (and as
every command takes them back); values show whole and exact as `qorv get`
prints them, so that every change shows: an integer over all 64 bits, a real
that reads back to the same double, a text converted as `qorv show` converts
it. With --exact each value shows as TYPE:VALUE, so that a change of type
shows too.

--pass-file FILE given once is the pass for both containers; given twice,
the first is A's and the second B's. A container that opens without a pass
opens so, whatever pass is given. Without a pass file, the pass is asked for
on a terminal for each container that needs one, naming it.
)help";

// --pass-file may be repeated as far as this table goes; RunDiff itself holds the limit of two.
constexpr OptionDefinition DiffOptions[] = {
    {"--exact", "", "show values as TYPE:VALUE"},
    {PassFileOption, "FILE",
     "read the pass from FILE (\"-\": standard input); once for\n"
     "both containers, or twice: A's, then B's. A container\n"
     "that opens without a pass opens so",
     true}};
constexpr OperandDefinition DiffOperands[] = {{"A", true}, {"B", true}};

// How diff ends: as diff(1) and cmp(1) end.
constexpr int ExitSame = 0;
// 1 is an answer here, not a failure, so every failure in RunDiff has to return ExitTrouble
// instead.
constexpr int ExitDifferent = 1;
constexpr int ExitTrouble = 2;

// The type counts as well as the payload: integer 7 and text "7" differ, even though both show as
// 7 without --exact.
bool SameValue(const Value& a, const Value& b) { return a.type == b.type && a.payload == b.payload; }

// Text is converted for the terminal and other types take their exact form. With typed set, the
// type's name goes in front: integer 7 gives "int:7" instead of "7".
std::string Shown(const Value& value, bool typed) {
  const std::string text =
      value.type == ValueType::Text ? ToTerminalText(TextOf(value)) : ValueExactText(value);
  if (!typed) return text;
  return std::string(TypeName(value.type)) + ":" + text;
}

// Walks two name-ordered maps side by side, calling onlyA, onlyB or both for
// each name.
template <typename Map, typename OnlyA, typename OnlyB, typename Both>
void Walk(const Map& a, const Map& b, OnlyA onlyA, OnlyB onlyB, Both both) {
  // This is a merge of two sorted sequences, so both maps must be ordered by NameOrder; any other
  // order would report shared names as one-sided. With keys n, t in A and m, n in B it calls onlyB
  // for m, both for n and onlyA for t.
  auto left = a.begin();
  auto right = b.begin();
  const NameOrder before;
  while (left != a.end() || right != b.end()) {
    // The end tests come before the comparisons so that before() never reads through an end
    // iterator. Once right is at its end, whatever is left in A goes to onlyA.
    if (right == b.end() || (left != a.end() && before(left->first, right->first))) {
      onlyA(*left++);
    } else if (left == a.end() || before(right->first, left->first)) {
      onlyB(*right++);
    } else {
      // Neither name comes before the other, so they are equal and both sides move on together.
      both(*left++, *right++);
    }
  }
}

// Writes the differences; true when there is any.
bool WriteDifferences(const Document& a, const Document& b, bool exact, Output& out) {
  // Set only by the line lambda, together with the write, so the result is true exactly when a
  // line was written.
  bool differ = false;
  const auto line = [&](std::string text) {
    out.Write(text + "\n");
    differ = true;
  };
  const auto section = [](std::string_view name) { return "[" + ToNameText(name) + "]"; };
  const auto entry = [&](std::string_view name, const EntryMap::value_type& e) {
    return section(name) + " " + ToNameText(e.first) + "=" + Shown(e.second, exact);
  };
  // A section that only one side holds comes with its entries.
  const auto whole = [&](std::string_view sign, const SectionMap::value_type& s) {
    // The section gets a line of its own before its entries, as in "+ [t]" followed by "+ [t]
    // k=1".
    line(std::string(sign) + section(s.first));
    for (const auto& e : s.second) line(std::string(sign) + entry(s.first, e));
  };
  Walk(
      a.sections, b.sections, [&](const auto& s) { whole("- ", s); },
      [&](const auto& s) { whole("+ ", s); },
      [&](const auto& sa, const auto& sb) {
        // Sections present on both sides are walked again by key. No line is written for the
        // section itself, so one whose entries all match leaves no trace in the output.
        Walk(
            sa.second, sb.second, [&](const auto& e) { line("- " + entry(sa.first, e)); },
            [&](const auto& e) { line("+ " + entry(sa.first, e)); },
            [&](const auto& ea, const auto& eb) {
              if (!SameValue(ea.second, eb.second)) {
                line("* " + entry(sa.first, ea) + " -> " + Shown(eb.second, exact));
              }
            });
      });
  return differ;
}

int RunDiff(const CommandLine& line) {
  const std::vector<std::string> passFiles = line.Values(PassFileOption);
  if (passFiles.size() > 2) {
    ReportUsageError(DiffCommand, "give --pass-file once for both containers, or twice: A's, then B's");
    return ExitTrouble;
  }
  // Both passes would have to come from the same stream, and the first read would leave nothing
  // for the second.
  if (passFiles.size() == 2 && passFiles[0] == "-" && passFiles[1] == "-") {
    ReportUsageError(DiffCommand, "standard input can give only one pass");
    return ExitTrouble;
  }
  // Each pass file is read once, even when it is the pass of both.
  std::vector<std::string> passes(passFiles.size());
  // Passes are read before either container is opened. passes[i] belongs to passFiles[i], and the
  // side loop below relies on that pairing.
  for (std::size_t i = 0; i < passFiles.size(); ++i) {
    if (const Step failed = ReadPassOption(passFiles[i], passes[i])) {
      Report(*failed);
      return ExitTrouble;
    }
  }
  OpenedDocument a;
  OpenedDocument b;
  const std::pair<const std::string*, OpenedDocument*> sides[] = {{&line.operands[0], &a},
                                                                  {&line.operands[1], &b}};
  for (std::size_t side = 0; side < 2; ++side) {
    const auto [container, opened] = sides[side];
    // With two pass files, side 0 takes the first and side 1 the second; with one, both sides use
    // index 0. With none the index is 0 too, but the checks for an empty list below keep it from
    // being used.
    const std::size_t which = passFiles.size() == 2 ? side : 0;
    const std::optional<std::string> passFile =
        passFiles.empty() ? std::nullopt : std::optional(passFiles[which]);
    // A null pointer tells "no pass file given" apart from a pass that was read and is empty.
    const std::string* pass = passFiles.empty() ? nullptr : &passes[which];
    if (const Step failed = OpenContainerWithPass(*container, passFile, pass, *opened, true)) {
      Report(*failed);  // diff has one status for every trouble
      return ExitTrouble;
    }
  }
  // Output begins only after both containers have opened, so a refused B leaves no partial list
  // behind.
  Output out;
  const bool differ = WriteDifferences(a.document(), b.document(), line.Has("--exact"), out);
  // A failed write outranks the comparison: status 0 or 1 would vouch for a list that did not
  // arrive whole.
  if (out.Finish(ExitSuccess) != ExitSuccess) return ExitTrouble;
  return differ ? ExitDifferent : ExitSame;
}

}  // namespace

const Command DiffCommand = {
    "diff",
    "compare two containers by content",
    "A B",
    DiffDescription,
    "Exit status: as diff(1) and cmp(1) give it: 0 when A and B hold the same; 1\n"
    "when they differ; 2 when either could not be read or was refused, when the\n"
    "pass could not be read or output failed, and for a wrong command line.\n",
    {DiffOptions, DiffOperands},
    RunDiff,
};

}  // namespace qorv::cli
