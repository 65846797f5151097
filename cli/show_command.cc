#include "show_command.h"

#include <unistd.h>

#include <cstring>

#include "exit_status.h"
#include "output.h"
#include "pass_input.h"
#include "qorv/document_table.h"
#include "qorv/refusal.h"
#include "qorv/value_text.h"
#include "terminal_text.h"

namespace qorv::cli {

namespace {

constexpr std::string_view ShowUsage = "usage: qorv show [--raw] [--pass-file FILE] CONTAINER";

constexpr std::string_view ShowHelp =
    R"(usage: qorv show [--raw] [--pass-file FILE] CONTAINER

Prints every section of CONTAINER as a line "[NAME]", each followed by one
line "KEY=VALUE" per entry. Sections and keys come in the byte order of their
names. Integers show their low 32 bits as signed decimal and reals six
digits after the point. Names, keys and texts end at their first zero byte,
and texts show at most 511 bytes.

Options:
  --raw             write names, keys and texts as the bytes they are.
                    Without it they are converted from code page 932 to
                    UTF-8; a byte or byte pair that does not convert, and the
                    control bytes 0x01-0x1f and 0x7f, show as \xNN with two
                    lowercase hex digits. A backslash stays as it is.
  --pass-file FILE  read the pass from FILE, or from standard input if FILE is
                    "-"; one trailing newline ("\n" or "\r\n") is dropped and
                    the pass ends at a zero byte. Without this option the pass
                    is asked for, without echo, when the container is
                    scrambled and standard input is a terminal; otherwise it
                    is empty.
  -h, --help        show this help and exit

Exit status: 0 when shown, 1 when the container or the pass file could not be
read or output failed, 2 for a wrong command line.
)";

constexpr std::string_view PassFileOption = "--pass-file";

// Reads the command line word by word; options may follow the operand.
class ShowParser {
 public:
  explicit ShowParser(std::span<const std::string_view> args) : args_(args) {}

  ShowArguments Parse() {
    for (index_ = 0; index_ < args_.size() && parsed_.error.empty(); ++index_) {
      Take(args_[index_]);
      if (parsed_.options.help) return parsed_;  // help wins over what follows
    }
    if (parsed_.error.empty() && parsed_.options.container.empty()) Fail("missing CONTAINER");
    return parsed_;
  }

 private:
  void Take(std::string_view word) {
    ShowOptions& options = parsed_.options;
    if (optionsEnded_ || word == "-" || !word.starts_with('-')) {
      TakeOperand(word);
    } else if (word == "--") {
      optionsEnded_ = true;
    } else if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--raw") {
      options.raw = true;
    } else if (word == PassFileOption || word.starts_with("--pass-file=")) {
      TakePassFile(word);
    } else {
      Fail("unknown option '" + std::string(word) + "'");
    }
  }

  void TakeOperand(std::string_view word) {
    if (!parsed_.options.container.empty()) {
      Fail("unexpected operand '" + std::string(word) + "'");
    } else if (word.empty()) {
      Fail("the CONTAINER path is empty");
    } else {
      parsed_.options.container = word;
    }
  }

  // "--pass-file FILE" or "--pass-file=FILE".
  void TakePassFile(std::string_view word) {
    if (parsed_.options.passFile) return Fail("option '--pass-file' given twice");
    std::string_view file;
    if (word != PassFileOption) {
      file = word.substr(PassFileOption.size() + 1);
    } else if (index_ + 1 < args_.size()) {
      file = args_[++index_];
    }
    if (file.empty()) return Fail("option '--pass-file' needs a FILE");
    parsed_.options.passFile = std::string(file);
  }

  void Fail(std::string message) { parsed_.error = std::move(message); }

  std::span<const std::string_view> args_;
  std::size_t index_ = 0;
  bool optionsEnded_ = false;
  ShowArguments parsed_;
};

// A pass that could not be read, named by where it came from.
int ReportPassError(std::string_view source, int error) {
  ReportError(std::string(source) + ": cannot read pass (" + std::strerror(error) + ")");
  return ExitFailure;
}

// The pass for the container, or an exit status when it could not be read.
std::optional<int> ObtainPass(const ShowOptions& options, std::string& pass) {
  PassInput input;
  std::string_view source;
  if (options.passFile) {
    input = ReadPassFile(*options.passFile);
    source = *options.passFile == "-" ? "standard input" : std::string_view(*options.passFile);
  } else if (isatty(STDIN_FILENO) && HasScrambledFlag(options.container.c_str())) {
    input = PromptForPass();
    source = "terminal";
  }
  if (input.error != 0) return ReportPassError(source, input.error);
  pass = std::move(input.pass);
  return std::nullopt;
}

std::string Shown(std::string_view bytes, bool raw) {
  return raw ? std::string(bytes) : ToTerminalText(bytes);
}

void WriteDocument(const Document& document, bool raw, Output& out) {
  for (const auto& [name, entries] : document.sections) {
    out.Write("[" + Shown(UpToFirstZero(name), raw) + "]\n");
    for (const auto& [key, value] : entries) {
      const std::optional<std::string> text = ValueText(value);
      if (!text) continue;  // a None value takes no line, as in the viewer
      out.Write(Shown(UpToFirstZero(key), raw) + "=" + Shown(*text, raw) + "\n");
    }
  }
}

int ShowContainer(const ShowOptions& options) {
  std::string pass;
  if (const std::optional<int> failed = ObtainPass(options, pass)) return *failed;
  Refusal why;
  // c_str(): the library takes the pass up to its first zero byte.
  const DocumentHandle handle = OpenDocument(options.container.c_str(), pass.c_str(), why);
  if (handle < 0) {
    ReportError(options.container + ": " + DescribeRefusal(why));
    return ExitFailure;
  }
  Output out;
  WriteDocument(*FindDocument(handle), options.raw, out);
  CloseDocument(handle);
  return out.Finish(ExitSuccess);
}

}  // namespace

ShowArguments ParseShowArguments(std::span<const std::string_view> args) {
  return ShowParser(args).Parse();
}

int RunShow(std::span<const std::string_view> args) {
  const ShowArguments parsed = ParseShowArguments(args);
  if (!parsed.error.empty()) {
    ReportLine("qorv show: " + parsed.error);
    ReportLine(ShowUsage);
    return ExitUsage;
  }
  if (parsed.options.help) {
    Output out;
    out.Write(ShowHelp);
    return out.Finish(ExitSuccess);
  }
  return ShowContainer(parsed.options);
}

}  // namespace qorv::cli
