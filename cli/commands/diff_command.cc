// `qorv diff`: what differs between two containers, by content.
#include "commands.h"
#include "container_reading.h"
#include "exact_text.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/value_text.h"
#include "terminal_text.h"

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

Names show as `qorv list` shows them and values as `qorv show` shows them;
with --exact values show as TYPE:VALUE, whole and exact as `qorv get`
prints them, so that two values that show alike can be told apart. The pass
file, when given, is read once and used for both.
)help";

constexpr OptionDefinition DiffOptions[] = {
    {"--exact", "", "show values as TYPE:VALUE, whole and exact"}, PassFileOptionDefinition};
constexpr OperandDefinition DiffOperands[] = {{"A", true}, {"B", true}};

// How diff ends: as diff(1) and cmp(1) end.
constexpr int ExitSame = 0;
constexpr int ExitDifferent = 1;
constexpr int ExitTrouble = 2;

bool SameValue(const Value& a, const Value& b) { return a.type == b.type && a.payload == b.payload; }

std::string Shown(const Value& value, bool exact) {
  if (!exact) return ToTerminalText(ValueText(value).value_or(""));
  const std::string text =
      value.type == ValueType::Text ? ToTerminalText(TextOf(value)) : ValueExactText(value);
  return std::string(TypeName(value.type)) + ":" + text;
}

// Walks two name-ordered maps side by side, calling onlyA, onlyB or both for
// each name.
template <typename Map, typename OnlyA, typename OnlyB, typename Both>
void Walk(const Map& a, const Map& b, OnlyA onlyA, OnlyB onlyB, Both both) {
  auto left = a.begin();
  auto right = b.begin();
  const NameOrder before;
  while (left != a.end() || right != b.end()) {
    if (right == b.end() || (left != a.end() && before(left->first, right->first))) {
      onlyA(*left++);
    } else if (left == a.end() || before(right->first, left->first)) {
      onlyB(*right++);
    } else {
      both(*left++, *right++);
    }
  }
}

// Writes the differences; true when there is any.
bool WriteDifferences(const Document& a, const Document& b, bool exact, Output& out) {
  bool differ = false;
  const auto line = [&](std::string text) {
    out.Write(text + "\n");
    differ = true;
  };
  const auto section = [](std::string_view name) { return "[" + ToNameText(name) + "]"; };
  const auto entry = [&](std::string_view name, const EntryMap::value_type& e) {
    return section(name) + " " + ToNameText(e.first) + "=" + Shown(e.second, exact);
  };
  Walk(
      a.sections, b.sections, [&](const auto& s) { line("- " + section(s.first)); },
      [&](const auto& s) { line("+ " + section(s.first)); },
      [&](const auto& sa, const auto& sb) {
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
  const std::optional<std::string> passFile = line.Value(PassFileOption);
  std::string pass;
  if (passFile && ReadPassOption(*passFile, pass)) return ExitTrouble;
  OpenedDocument a;
  OpenedDocument b;
  for (auto [container, opened] : {std::pair{&line.operands[0], &a}, std::pair{&line.operands[1], &b}}) {
    const std::optional<int> failed =
        OpenContainerWithPass(*container, passFile, passFile ? &pass : nullptr, *opened);
    if (failed) return ExitTrouble;
  }
  Output out;
  const bool differ = WriteDifferences(a.document(), b.document(), line.Has("--exact"), out);
  if (out.Finish(ExitSuccess) != ExitSuccess) return ExitTrouble;
  return differ ? ExitDifferent : ExitSame;
}

}  // namespace

const Command DiffCommand = {
    "diff",
    "compare two containers by content",
    "usage: qorv diff [--exact] [--pass-file FILE] [--] A B",
    DiffDescription,
    "Exit status: as diff(1) and cmp(1) give it: 0 when A and B hold the same; 1\n"
    "when they differ; 2 when either could not be read or was refused, when the\n"
    "pass could not be read or output failed, and for a wrong command line.\n",
    {DiffOptions, DiffOperands},
    RunDiff,
};

}  // namespace qorv::cli
