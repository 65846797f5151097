// `qorv textconv`: a container as lines of text for git (diff.qorv.textconv),
// so that `git diff`, `git log -p`, `git blame` and `git grep --textconv`
// speak in sections and keys.
#include <string>

#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "git_driver.h"
#include "output.h"
#include "qorv/container.h"
#include "qorv/text/container_settings.h"
#include "qorv/text/exact_text.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

constexpr std::string_view TextconvDescription =
    R"help(Writes CONTAINER as lines of text for git to compare (git-setup makes it
git's diff.qorv.textconv): first a line of how it is stored, then one line
per entry in the byte order of section and key:

  ; qorv settings: compressed=yes marker=0xfe scrambled=yes sealed=yes
    reserved=00...00 compressed-flag=0x01 scrambled-flag=0x01
  [Network] Host = "example.org"
  [Network] Port = 8080

(the first is one line). Names and values are written as `qorv export
--format ini` writes them, whole and exact: a text in double quotes with
\xNN, \n and the other escapes, an integer over all 64 bits, a real that
reads back to the same double; a name holding "]", "=", a quote or a space
at an end is in double quotes. So every line tells its entry apart from
every other, and the same container always gives the same text. The pass
never shows, only whether there is one; a flag byte shows when it is set.

A pass is never taken from the command line: it comes from the file that
--pass-file names, else the one that the environment variable
QORV_PASS_FILE names, else the one that `git config qorv.passFile` names
(the repository's, or the user's). It is never asked for. A container that
opens without a pass opens so, whatever pass is given.

A container that does not open is not a failure, so that `git log -p` goes
on past it: its text is one line that says why, and for a container sealed
with a pass (or damaged) how to give the pass:

  ; qorv: not shown: sealed with a pass, or damaged (check value
    9e3c...); name a pass file with QORV_PASS_FILE or ...

(one line), where the check value, as stored, changes with each version.
)help";

constexpr OptionDefinition TextconvOptions[] = {
    {PassFileOption, "FILE",
     "read the pass from FILE (\"-\": standard input) rather\n"
     "than the files that QORV_PASS_FILE or git config\n"
     "qorv.passFile name"}};
constexpr OperandDefinition TextconvOperands[] = {{"CONTAINER", true}};

std::string FlagWord(std::string_view name, std::uint8_t flag) {
  static constexpr char Digits[] = "0123456789abcdef";
  return " " + std::string(name) + "=0x" + Digits[flag >> 4] + Digits[flag & 15];
}

// The settings line: SettingsIniLine's, with the flag bytes that are set.
std::string SettingsLine(const ContainerSettings& settings) {
  std::string line = SettingsIniLine(settings);
  line.pop_back();  // its newline
  if (settings.compressed) line += FlagWord("compressed-flag", settings.compressedFlag);
  if (settings.scrambled) line += FlagWord("scrambled-flag", settings.scrambledFlag);
  return line + "\n";
}

// " (check value 0123456789abcdef)": the check value as stored, so that each
// version of a container that is not shown still shows as a change. Empty
// for a stream, which cannot be read again.
std::string StoredCheckValue(const std::string& container) {
  if (IsStream(container)) return {};
  ByteBuffer bytes;
  if (ReadContainerBytes(container, bytes) || bytes.size() < HeaderSize) return {};
  const std::string_view stored(reinterpret_cast<const char*>(bytes.data()) + HeaderSize - 8, 8);
  return " (check value " + HexOf(stored) + ")";
}

int RunTextconv(const CommandLine& line) {
  const std::string& container = line.operands[0];
  const DriverPassFile passFile = FindDriverPassFile(line);
  Output out;
  std::string pass;
  if (const Step failed = ReadDriverPass(passFile, pass)) {
    out.Write("; qorv: not shown: " + failed->message + "\n");
    return out.Finish(ExitSuccess);
  }
  DriverContainer opened;
  RefusalReason why = RefusalReason::None;
  std::string words;
  if (!OpenForDriver(container, pass, opened, why, words)) {
    if (why == RefusalReason::CheckValueMismatch) {
      words = passFile.path ? "sealed with another pass than the one in the file that " +
                                  passFile.namedBy + " names, or damaged"
                            : "sealed with a pass, or damaged";
      words += StoredCheckValue(container);
      if (!passFile.path) words += "; " + std::string(DriverPassAdvice);
    }
    out.Write("; qorv: not shown: " + words + "\n");
    return out.Finish(ExitSuccess);
  }
  out.Write(SettingsLine(opened.with.settings));
  std::string text;
  for (const auto& [section, entries] : opened.document.sections) {
    const std::string header = SectionText(section) + " ";
    for (const auto& [key, value] : entries) {
      text = header;
      text += KeyText(key);
      text += " = ";
      text += ValueText(value);
      text += '\n';
      out.Write(text);
    }
  }
  return out.Finish(ExitSuccess);
}

}  // namespace

const Command TextconvCommand = {
    "textconv",
    "a container as lines of text for git diff, log, blame and grep",
    "CONTAINER",
    TextconvDescription,
    "Exit status: 0 when the text was written, also the line that says why the\n"
    "container is not shown; 1 when output failed; 2 for a wrong command line.\n",
    {TextconvOptions, TextconvOperands},
    RunTextconv,
};

}  // namespace qorv::cli
