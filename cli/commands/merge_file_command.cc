// `qorv merge-file`: git's merge driver for containers (merge.qorv.driver):
// a three-way merge by section and key, written over ours with its settings.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "container_edit.h"
#include "container_reading.h"
#include "exit_status.h"
#include "git_driver.h"
#include "output.h"
#include "qorv/editing/document_edits.h"
#include "qorv/file_bytes.h"
#include "qorv/editing/three_way_merge.h"
#include "qorv/files/edit_lock.h"
#include "qorv/files/native_files.h"
#include "qorv/files/replace_in_place.h"
#include "qorv/files/whole_file_output.h"
#include "qorv/text/ini_document.h"
#include "shared_libraries.h"
#include "write_failure.h"

namespace qorv::cli {

namespace {

constexpr std::string_view MergeFileDescription =
    R"help(Merges two containers, OURS and THEIRS, that were changed apart from one
BASE, section by section and key by key, as git's merge driver (git-setup
makes it merge.qorv.driver, called as `qorv merge-file %O %A %B %P`). PATH
is the container's path in the repository, for the messages and the file of
changes. For each key:

  - kept as it is where OURS and THEIRS hold it alike, or both deleted it;
  - where one side left it as BASE had it, the other side's change is taken:
    a new value, a new key, or its deletion (a section goes with its last
    key, and one that both sides added gets the keys of both);
  - where both changed it, each in its own way, or one deleted it and the
    other changed it, it is a conflict, and OURS's is kept.

The result is written over OURS atomically, under the edit lock, sealed as
OURS was: compressed or not with the same marker, scrambled or not, the same
flag and reserved bytes, the same pass. Where THEIRS is stored otherwise (a
pass of its own, compression, scrambling, the marker, flag or reserved
bytes), that is a conflict too, and OURS's way is kept.

Every conflict is one line on standard error, with the values as `qorv
export --format ini` writes them ("(none)" where a side does not hold the
key):

  qorv: merge-file: PATH: conflict: [Network] Port: base 80, ours 8080,
    theirs 8081
  qorv: merge-file: PATH: conflict: pass: ours sealed with a pass, theirs
    sealed with another pass

(each one line). THEIRS's side of the conflicting keys is written to
PATH.theirs.ini, a file of changes that `qorv merge PATH PATH.theirs.ini`
applies to take it; the last line says so (with --pass-file and the pass
file's path, never the pass, for a container sealed with a pass).

A BASE of no bytes (the container was added on both sides) is a container
without entries. A container that does not open (damaged, another pass) is
a conflict with the reason, and OURS is left as it was. The pass comes as
`qorv textconv` takes it: from --pass-file, QORV_PASS_FILE or git config
qorv.passFile, never asked for; each of the three that opens without a pass
opens so.
)help";

constexpr OptionDefinition MergeFileOptions[] = {
    {PassFileOption, "FILE",
     "read the pass of the three containers from FILE rather\n"
     "than the files that QORV_PASS_FILE or git config\n"
     "qorv.passFile name"}};
constexpr OperandDefinition MergeFileOperands[] = {
    {"BASE", true}, {"OURS", true}, {"THEIRS", true}, {"PATH", true}};

// What a conflict and merge-file's other lines begin with.
std::string Prefix(const std::string& path) { return "merge-file: " + path + ": "; }

std::string Shown(const std::optional<Value>& value) {
  return value ? ValueText(*value) : "(none)";
}

// A word of the line that takes theirs, as a POSIX shell reads it back.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789_./-+,:@%") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Whether path is a file of no bytes: one byte is read to tell.
bool IsEmptyFile(const std::string& path) {
  std::FILE* file = OpenFileForReading(path);
  if (file == nullptr) return false;
  const bool empty = std::fgetc(file) == EOF && std::ferror(file) == 0;
  std::fclose(file);  // read only: nothing to lose
  return empty;
}

// The file of changes that takes theirs' side of every conflict.
std::string TheirsChanges(const std::vector<editing::KeyConflict>& conflicts) {
  std::string text;
  IniTextWriter writer(text);
  writer.Begin(nullptr);
  const std::string* section = nullptr;
  for (const editing::KeyConflict& conflict : conflicts) {
    if (section == nullptr || *section != conflict.section) {
      writer.Section(conflict.section);
      section = &conflict.section;
    }
    if (conflict.theirs) {
      writer.Entry(conflict.key, conflict.theirs->type, conflict.theirs->payload);
    } else {
      text += KeyText(conflict.key) + " = -\n";
    }
  }
  writer.End();
  return text;
}

int RunMergeFile(const CommandLine& line) {
  const std::string& basePath = line.operands[0];
  const std::string& oursPath = line.operands[1];
  const std::string& theirsPath = line.operands[2];
  const std::string& path = line.operands[3];
  const auto conflict = [&](const std::string& why) {
    ReportError(Prefix(path) + "conflict: " + why);
    return ExitFailure;
  };
  std::string pass;
  const DriverPassFile passFile = FindDriverPassFile(line);
  if (const Step failed = ReadDriverPass(passFile, pass)) {
    return conflict(failed->message + "; ours is left as it was");
  }
  // Held from reading ours to replacing it.
  EditLock lock;
  if (const WriteResult locked = lock.Acquire(oursPath); !locked.Written()) {
    ReportWriteFailure(oursPath, "OURS", locked);
    return conflict("ours cannot be locked; it is left as it was");
  }
  struct Side {
    const char* name;
    const std::string* file;
    DriverContainer opened;
  };
  Side sides[] = {{"base", &basePath, {}}, {"ours", &oursPath, {}}, {"theirs", &theirsPath, {}}};
  for (Side& side : sides) {
    RefusalReason why = RefusalReason::None;
    std::string words;
    if (side.file == &basePath && IsEmptyFile(basePath)) continue;  // no common base
    if (!OpenForDriver(*side.file, pass, side.opened, why, words)) {
      if (why == RefusalReason::CheckValueMismatch) {
        words += passFile.path ? "; it is damaged, or sealed with another pass than the one in "
                                 "the file that " + passFile.namedBy + " names"
                               : "; if it has a pass, " + std::string(DriverPassAdvice);
      }
      return conflict(std::string(side.name) + " does not open: " + words +
                      "; ours is left as it was");
    }
  }
  const DriverContainer& base = sides[0].opened;
  const DriverContainer& ours = sides[1].opened;
  const DriverContainer& theirs = sides[2].opened;
  editing::ThreeWayMerge merge;
  if (const Status refused = editing::MergeThreeWay(base.document, ours.document, theirs.document, merge);
      !refused.ok()) {
    return conflict(RefusalWords(refused) + "; ours is left as it was");
  }
  const std::vector<editing::SettingsConflict> storage = editing::CompareStorage(
      {ours.with.settings, ours.document.passKey}, {theirs.with.settings, theirs.document.passKey});
  ByteBuffer sealed;
  if (const Status refused = editing::SealDocument(merge.merged, ours.with.settings,
                                                   ours.document.passKey, sealed);
      !refused.ok()) {
    return conflict("the merge cannot be written: " + RefusalWords(refused) +
                    "; ours is left as it was");
  }
  if (const ReplaceResult replaced = ReplaceLockedFile(lock, oursPath, sealed, false);
      !replaced.Replaced()) {
    if (replaced.refusal == ReplaceRefusal::WriteFailed) {
      ReportWriteFailure(oursPath, "OURS", replaced.write);
    }
    return conflict("ours could not be replaced; it is left as it was");
  }
  for (const editing::KeyConflict& k : merge.conflicts) {
    ReportError(Prefix(path) + "conflict: " + SectionText(k.section) + " " + KeyText(k.key) +
                ": base " + Shown(k.base) + ", ours " + Shown(k.ours) + ", theirs " +
                Shown(k.theirs));
  }
  for (const editing::SettingsConflict& s : storage) {
    ReportError(Prefix(path) + "conflict: " + s.what + ": ours " + s.ours + ", theirs " +
                s.theirs);
  }
  if (merge.conflicts.empty() && storage.empty()) return ExitSuccess;
  std::string summary = std::to_string(merge.conflicts.size() + storage.size()) +
                        (merge.conflicts.size() + storage.size() == 1 ? " conflict" : " conflicts") +
                        ", ours kept in each";
  if (!merge.conflicts.empty()) {
    const std::string changesPath = path + ".theirs.ini";
    const std::string changes = TheirsChanges(merge.conflicts);
    const WriteResult written = WriteWholeFile(
        changesPath, {reinterpret_cast<const std::uint8_t*>(changes.data()), changes.size()}, true);
    if (written.Written()) {
      // The pass file's path (never the pass), so that the line can be run.
      const std::string passOption = ours.document.passKey[0] != 0 && passFile.path
                                         ? "--pass-file " + ShellWord(*passFile.path) + " "
                                         : "";
      summary += "; to take theirs of the keys: qorv merge " + passOption + ShellWord(path) + " " +
                 ShellWord(changesPath);
    } else {
      ReportWriteFailure(changesPath, "PATH.theirs.ini", written);
    }
  }
  ReportError(Prefix(path) + summary);
  return ExitFailure;
}

}  // namespace

const Command MergeFileCommand = {
    "merge-file",
    "git's three-way merge of a container by section and key",
    "BASE OURS THEIRS PATH",
    MergeFileDescription,
    "Exit status: 0 when merged without conflict; 1 when there was a conflict\n"
    "(written with OURS's side kept) or a container did not open or OURS could\n"
    "not be written (left as it was); 2 for a wrong command line.\n",
    {MergeFileOptions, MergeFileOperands},
    RunMergeFile,
};

}  // namespace qorv::cli
