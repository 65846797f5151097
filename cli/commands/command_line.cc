/*
 * Turns the words after a command's name into a CommandLine, checked against that command's
 * grammar, and formats the usage and help texts from the same definitions. RunCommand drives it:
 * it parses, then reports a usage error, prints the help or hands the parsed line to the command's
 * own run function. The parser never prints or exits; it leaves the first problem as text in the
 * result, which must be looked at before the options and operands are used. Report and
 * ReportUsageError turn failures into messages and an exit status.
 */
#include "command_line.h"

#include <algorithm>

#include "command_failure.h"
#include "exit_status.h"
#include "output.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

// Where the help of each option starts in --help.
constexpr std::size_t HelpColumn = 20;

// Reads the words one by one; the first error ends the reading.
class CommandLineParser {
 public:
  CommandLineParser(std::span<const std::string_view> args, const CommandLineGrammar& grammar)
      : args_(args), grammar_(grammar) {}

  // Operands are counted only after the last word, since a repeated operand cannot be matched
  // before the total is known. Asking for help skips that count, so --help works without the
  // required operands. An error in an earlier word still wins, because it ends the loop before
  // help is reached.
  CommandLine Parse() {
    for (index_ = 0; index_ < args_.size() && line_.error.empty(); ++index_) {
      Take(args_[index_]);
      if (line_.help) return line_;  // help wins over what follows
    }
    if (line_.error.empty()) CheckOperands();
    return line_;
  }

 private:
  void Take(std::string_view word) {
    // The order of the tests matters: after "--" each word is an operand, even "--help" or a
    // second "--". A lone "-" is an operand too, and so is an empty word, which CheckOperands
    // refuses where a path is expected.
    if (optionsEnded_ || word == "-" || !word.starts_with('-') || IsNegativeNumber(word)) {
      TakeOperand(word);
    } else if (word == "--") {
      optionsEnded_ = true;
    } else if (word == "-h" || word == "--help") {
      line_.help = true;
    } else {
      TakeOption(word);
    }
  }

  // No option starts with a digit or a point: "-7", "-0.5", "-inf" and
  // "-nan" are values.
  static bool IsNegativeNumber(std::string_view word) {
    if (word.size() < 2) return false;
    const char first = word[1];
    return (first >= '0' && first <= '9') || first == '.' || word == "-inf" ||
           word.starts_with("-nan");
  }

  void TakeOperand(std::string_view word) { line_.operands.emplace_back(word); }

  // The words against the operands: each required one there, no word too
  // many, and no path empty. A repeated operand takes the words that the
  // operands around it leave.
  void CheckOperands() {
    const std::span<const OperandDefinition> definitions = grammar_.operands;
    const std::vector<std::string>& words = line_.operands;
    const auto repeated = std::find_if(definitions.begin(), definitions.end(),
                                       [](const OperandDefinition& d) { return d.repeated; });
    // A repeated operand counts once here, so it needs at least one word. This test also keeps the
    // subtraction for extra below from wrapping around.
    if (words.size() < definitions.size()) {
      return Fail("missing " + std::string(definitions[words.size()].name));
    }
    if (repeated == definitions.end() && words.size() > definitions.size()) {
      return Fail("unexpected operand '" + words[definitions.size()] + "'");
    }
    // With definitions A, B (repeated), C and five words, before is 1 and extra is 2: word 0 goes
    // to A, words 1 to 3 to B, and word 4 to definition 4 - 2 = 2, which is C. Without a repeated
    // operand, before equals the number of definitions and extra is 0, so each word keeps its own
    // index.
    const std::size_t before = static_cast<std::size_t>(repeated - definitions.begin());
    const std::size_t extra = words.size() - definitions.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::size_t definition = i;
      if (i > before) definition = i <= before + extra ? before : i - extra;
      const OperandDefinition& operand = definitions[definition];
      if (operand.isPath && words[i].empty()) {
        return Fail("the " + std::string(operand.name) + " path is empty");
      }
    }
  }

  void TakeOption(std::string_view word) {
    // Only the first '=' separates, so "--name=a=b" gives the value "a=b". Without one, substr
    // takes the whole word as the name.
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    for (const OptionDefinition& option : grammar_.options) {
      if (option.name != name) continue;
      if (option.valueName.empty()) {
        if (equals != std::string_view::npos) break;  // "--raw=x" is no option of ours
        line_.given.emplace_back(option.name, std::string());
        return;
      }
      return TakeValue(option, equals == std::string_view::npos
                                   ? std::nullopt
                                   : std::optional(word.substr(equals + 1)));
    }
    Fail("unknown option '" + std::string(word) + "'");
  }

  // "--name VALUE" (attached is empty) or "--name=VALUE".
  void TakeValue(const OptionDefinition& option, std::optional<std::string_view> attached) {
    const std::string name(option.name);
    if (line_.Has(option.name) && !option.repeatable) {
      return Fail("option '" + name + "' given twice");
    }
    std::string_view value;
    if (attached) {
      value = *attached;
    } else if (index_ + 1 < args_.size()) {
      // The next word is taken whatever it looks like, even "--" or "--help". Moving index_ on
      // keeps Parse from reading it again as a word of its own.
      value = args_[++index_];
    }
    // Covers a missing next word, an empty one and "--name=", which does not fall back to the word
    // after it.
    if (value.empty())
      return Fail("option '" + name + "' needs a " + std::string(option.valueName));
    line_.given.emplace_back(option.name, std::string(value));
  }

  // Only records the message; the loop in Parse stops on a non-empty error, so callers must return
  // right after this.
  void Fail(std::string message) { line_.error = std::move(message); }

  std::span<const std::string_view> args_;
  const CommandLineGrammar& grammar_;
  std::size_t index_ = 0;
  bool optionsEnded_ = false;
  CommandLine line_;
};

}  // namespace

std::vector<std::string> CommandLine::Values(std::string_view option) const {
  std::vector<std::string> values;
  for (const auto& [name, value] : given) {
    if (name == option) values.push_back(value);
  }
  return values;
}

bool CommandLine::Has(std::string_view option) const {
  for (const auto& [name, value] : given) {
    if (name == option) return true;
  }
  return false;
}

// Gives the first value when the option was repeated; Values gives them all, in command-line
// order.
std::optional<std::string> CommandLine::Value(std::string_view option) const {
  for (const auto& [name, value] : given) {
    if (name == option) return value;
  }
  return std::nullopt;
}

CommandLine ParseCommandLine(std::span<const std::string_view> args,
                             const CommandLineGrammar& grammar) {
  return CommandLineParser(args, grammar).Parse();
}

std::string UsageLine(const Command& command) {
  // Each bracketed group of options, then "[--] OPERANDS", as one piece.
  std::vector<std::string> pieces;
  std::size_t open = 0;  // brackets of the last piece not closed yet
  // Ends the current piece with as many brackets as it has open: "[--a" followed by a nested "--b"
  // has two open and becomes "[--a [--b]]".
  const auto close = [&]() {
    if (open > 0) pieces.back() += std::string(open, ']');
    open = 0;
  };
  for (const OptionDefinition& option : command.line.options) {
    const std::string_view value = option.usageValue.empty() ? option.valueName : option.usageValue;
    std::string words(option.name);
    if (!value.empty()) words += " " + std::string(value);
    if (option.repeatable) words += " [" + words + "]";
    if (option.usagePlace == UsagePlace::Own || open == 0) {
      close();
      pieces.push_back("[" + words);
      open = 1;
    } else if (option.usagePlace == UsagePlace::Alternative) {
      pieces.back() += " | " + words;
    } else {
      pieces.back() += " [" + words;
      ++open;
    }
  }
  close();
  // A command without operands takes no "--" either.
  if (!command.operandUsage.empty()) pieces.push_back("[--] " + std::string(command.operandUsage));
  const std::string start = "usage: qorv " + std::string(command.name);
  std::string text = start;
  std::size_t lineStart = 0;
  for (const std::string& piece : pieces) {
    // False right after a line break, when the line holds only its indent. A piece wider than
    // UsageWidth therefore gets a line to itself instead of causing another break.
    const bool lineHasPiece = text.size() > lineStart + start.size();
    if (lineHasPiece && text.size() - lineStart + 1 + piece.size() > UsageWidth) {
      text += "\n";
      lineStart = text.size();
      text += std::string(start.size(), ' ');
    }
    text += " " + piece;
  }
  return text;
}

std::string HelpText(const Command& command) {
  std::string text = UsageLine(command) + "\n\n" + std::string(command.description);
  text += "\nOptions:\n";
  const auto addOption = [&text](std::string option, std::string_view help) {
    option.insert(0, "  ");
    // Pads to the help column but keeps at least two spaces: "  --raw" grows from 7 to 20
    // characters, while an indented option of 19 becomes 21 and pushes its first help line one
    // column right.
    option.resize(std::max(HelpColumn, option.size() + 2), ' ');
    text += option;
    for (std::size_t start = 0; start < help.size();) {
      const std::size_t end = std::min(help.find('\n', start), help.size());
      if (start > 0) text += std::string(HelpColumn, ' ');
      text += std::string(help.substr(start, end - start)) + "\n";
      start = end + 1;
    }
  };
  for (const OptionDefinition& option : command.line.options) {
    const std::string value = option.valueName.empty() ? "" : " " + std::string(option.valueName);
    addOption(std::string(option.name) + value, option.help);
  }
  addOption("-h, --help", "show this help and exit");
  return text + "\n" + std::string(command.exitStatus);
}

int RunCommand(const Command& command, std::span<const std::string_view> args) {
  const CommandLine line = ParseCommandLine(args, command.line);
  if (!line.error.empty()) return ReportUsageError(command, line.error);
  if (line.help) {
    Output out;
    out.Write(HelpText(command));
    return out.Finish(ExitSuccess);
  }
  return command.run(line);
}

int Report(const Failure& failure) {
  // A usage failure exits with ExitUsage, whatever its exitStatus field holds.
  if (failure.usageOf != nullptr) return ReportUsageError(*failure.usageOf, failure.message);
  ReportError(failure.message);
  return failure.exitStatus;
}

int ReportUsageError(const Command& command, std::string_view problem) {
  ReportLine("qorv " + std::string(command.name) + ": " + std::string(problem));
  ReportLine(UsageLine(command));
  return ExitUsage;
}

}  // namespace qorv::cli
