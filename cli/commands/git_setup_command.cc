// `qorv git-setup`: makes git diff and merge containers through qorv, in one
// step: the attributes line and the driver configuration.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_status.h"
#include "git_process.h"
#include "output.h"
#include "qorv/file_bytes.h"
#include "qorv/files/whole_file_output.h"
#include "shared_libraries.h"
#include "write_failure.h"

namespace qorv::cli {

namespace {

constexpr std::string_view GitSetupDescription =
    R"help(Run inside a git repository, makes git show, compare and merge the
containers named *.qorv by their sections and keys: adds the line

  *.qorv diff=qorv merge=qorv

to the repository's .gitattributes (at the top of its working tree), and
sets the repository's own configuration (.git/config):

  diff.qorv.textconv  qorv textconv
  merge.qorv.name     qorv containers, by section and key
  merge.qorv.driver   qorv merge-file %O %A %B %P

With --global, the line goes to the user's attributes file instead
(core.attributesFile, else $XDG_CONFIG_HOME/git/attributes, else
~/.config/git/attributes) and the configuration to the user's
(git config --global), for every repository.

It may be run again: what is there already is left alone, and so is a
setting that holds something else (it says which), so that nothing is
changed that git-setup did not write. Each line of its output says what it
did. The pass of sealed containers is not set here: name a pass file (never
the pass) with `git config qorv.passFile FILE` or QORV_PASS_FILE.
)help";

constexpr OptionDefinition GitSetupOptions[] = {
    {"--global", "", "set up the user's git configuration and attributes\nfile, not the repository's"}};

// The name after diff= and merge= selects the diff.qorv.* and merge.qorv.* settings below, so it
// has to change in both places or in neither.
constexpr std::string_view AttributesLine = "*.qorv diff=qorv merge=qorv";

struct Setting {
  std::string_view name;
  std::string_view value;
};
// Git replaces %O, %A, %B and %P with the base, ours, theirs and the path of the merged file, the
// order in which merge-file takes its operands.
constexpr Setting Settings[] = {
    {"diff.qorv.textconv", "qorv textconv"},
    {"merge.qorv.name", "qorv containers, by section and key"},
    {"merge.qorv.driver", "qorv merge-file %O %A %B %P"},
};

// Sets one configuration value unless it is there; false when git failed.
bool Configure(const std::string& scope, const Setting& setting, Output& out) {
  const std::string name(setting.name);
  // No result means that git could not be run. A key that is not set is no failure: git then ends
  // with a status other than 0, and the value is set further down.
  const std::optional<GitRun> current = RunGit({"config", scope, "--get", name});
  if (!current) return false;
  std::string value = current->output;
  if (!value.empty() && value.back() == '\n') value.pop_back();
  // A key set to an empty value counts as set too, and is left as it is.
  if (current->status == 0) {
    out.Write(value == setting.value ? name + ": already set\n"
                                     : name + ": left as it is: set to '" + value + "'\n");
    return true;
  }
  const std::optional<GitRun> set = RunGit({"config", scope, name, std::string(setting.value)});
  if (!set || set->status != 0) return false;
  out.Write(name + ": set to '" + std::string(setting.value) + "'\n");
  return true;
}

// Whether text holds the attributes line as a line of its own.
bool HoldsLine(std::string_view text, std::string_view wanted) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // With CRLF line ends each line still has its "\r" here. Blanks at the front are not removed,
    // so an indented copy of the line does not count as a match.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    if (line == wanted) return true;
    // Needed before the next step: npos + 1 wraps around to 0, so nothing would be removed and the
    // loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

// Appends the attributes line to the file at path unless it holds it.
int AddAttributesLine(const std::string& path, Output& out) {
  ByteBuffer bytes;
  Refusal why;
  // A file that is not there yet counts as empty and is created below. Every other failure stops
  // here, because the write replaces the whole file and would lose content that could not be read.
  if (!ReadFileBytes(path.c_str(), bytes, why) &&
      !(why.reason == RefusalReason::CannotOpen && why.systemError == ENOENT)) {
    ReportError(path + ": " + DescribeRefusal(why) + "; nothing was written to it");
    return ExitFailure;
  }
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (HoldsLine(text, AttributesLine)) {
    out.Write(path + ": already holds '" + std::string(AttributesLine) + "'\n");
    return ExitSuccess;
  }
  // Without this, a file ending in "*.txt text" and no newline would get "*.txt text*.qorv
  // diff=qorv merge=qorv", which spoils both lines.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += std::string(AttributesLine) + "\n";
  const WriteResult written = WriteWholeFile(
      path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, true);
  if (!written.Written()) return ReportWriteFailure(path, "the attributes file", written);
  out.Write(path + ": added '" + std::string(AttributesLine) + "'\n");
  return ExitSuccess;
}

// The user's attributes file, as git looks for it; empty when none can be
// told (no HOME).
std::string GlobalAttributesFile() {
  // The configured file comes first, then XDG_CONFIG_HOME, then HOME, the order in which git
  // itself looks. An empty value counts as not set and leads to the next one.
  if (std::optional<std::string> configured =
          GitAnswer({"config", "--global", "--get", "--path", "core.attributesFile"});
      configured && !configured->empty()) {
    return *configured;
  }
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] != '\0') {
    return std::string(xdg) + "/git/attributes";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::string(home) + "/.config/git/attributes";
  }
  return {};
}

int RunGitSetup(const CommandLine& line) {
  const bool global = line.Has("--global");
  std::string attributes;
  if (global) {
    attributes = GlobalAttributesFile();
    if (attributes.empty()) {
      ReportError("git-setup: the user's attributes file cannot be told: HOME is not set");
      return ExitFailure;
    }
    // git's own folder for it may not be there yet.
    std::error_code ignored;
    // The error can be ignored: when the folder could not be made, AddAttributesLine cannot write
    // its file and reports that.
    std::filesystem::create_directories(std::filesystem::path(attributes).parent_path(), ignored);
  } else {
    // Asks for the top folder, so that a run from a subfolder changes the same .gitattributes as a
    // run from the top.
    const std::optional<GitRun> top = RunGit({"rev-parse", "--show-toplevel"});
    if (!top) {
      ReportError("git-setup: git cannot be run; is it installed?");
      return ExitFailure;
    }
    // Here git did run but gave no working tree, as happens outside a repository or in a bare one.
    if (top->status != 0 || top->output.empty()) {
      ReportError("git-setup: not inside a git working tree; run it in one, or give --global");
      return ExitFailure;
    }
    attributes = top->output.substr(0, top->output.find('\n')) + "/.gitattributes";
  }
  Output out;
  // The attributes line goes first; when it fails, the configuration is not touched.
  if (const int status = AddAttributesLine(attributes, out); status != ExitSuccess) {
    return out.Finish(status);
  }
  const std::string scope = global ? "--global" : "--local";
  // Stops at the first setting that fails and does not undo the ones before it. A second run finds
  // those "already set" and goes on with the rest.
  for (const Setting& setting : Settings) {
    if (!Configure(scope, setting, out)) {
      // Flushed first, so that the lines about the settings already made come before the error.
      out.Flush();
      ReportError("git-setup: git config " + scope + " " + std::string(setting.name) +
                  " failed; the settings before it are made");
      return out.Finish(ExitFailure);
    }
  }
  return out.Finish(ExitSuccess);
}

}  // namespace

// The command takes no operands, hence the empty list beside its options.
const Command GitSetupCommand = {
    "git-setup",
    "make git diff, log, blame and merge containers by section and key",
    "",
    GitSetupDescription,
    "Exit status: 0 when everything is set up or was already; 1 when not inside\n"
    "a git working tree (without --global), or a file or git failed; 2 for a\n"
    "wrong command line.\n",
    {GitSetupOptions, {}},
    RunGitSetup,
};

}  // namespace qorv::cli
