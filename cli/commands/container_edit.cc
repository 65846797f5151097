#include "container_edit.h"

#include <cstring>

#include "container_reading.h"
#include "exit_status.h"
#include "qorv/files/native_files.h"
#include "output.h"
#include "qorv/file_bytes.h"
#include "qorv/files/edit_lock.h"
#include "qorv/files/replace_in_place.h"
#include "qorv/editing/section_splice.h"
#include "qorv/files/whole_file_output.h"
#include "qorv/text/document_source.h"
#include "qorv/text/terminal_text.h"
#include "shared_libraries.h"
#include "write_failure.h"

namespace qorv::cli {

namespace {

// Says why the container was not replaced in place, and gives the exit
// status.
int ReportNotReplaced(const EditTarget& target, const ReplaceResult& result) {
  // Also called after a successful replace, so None has to give ExitSuccess. The cases that break
  // have printed their message and share the ExitFailure at the end.
  switch (result.refusal) {
    case ReplaceRefusal::ReadOnly:
      ReportError(target.container +
                  ": CONTAINER is read-only; give --force to replace it anyway (the new file "
                  "keeps its permissions); nothing was written");
      break;
    case ReplaceRefusal::HardLinks:
      ReportError(target.container + ": CONTAINER has " + std::to_string(result.links) +
                  " hard links, and replacing it would leave the other names with the old "
                  "bytes; give --force to replace it anyway, or -o FILE; nothing was written");
      break;
    case ReplaceRefusal::ChangedMeanwhile:
      // A program that takes no lock wrote it meanwhile: its bytes win.
      ReportError(target.container +
                  ": CONTAINER changed while it was being edited; it is left as the other "
                  "program left it and nothing was written");
      break;
    case ReplaceRefusal::WriteFailed:
      return ReportWriteFailure(target.container, "CONTAINER", result.write);
    case ReplaceRefusal::None:
      return ExitSuccess;
  }
  return ExitFailure;
}

// Writes the sealed container where the edit goes: standard output, FILE
// or the container in place; reports what went wrong, and gives the exit
// status.
int WriteEdited(const EditTarget& target, EditLock& lock, const ByteBuffer& sealed) {
  if (target.output == StandardOutputName) {
    Output out;
    out.Write({reinterpret_cast<const char*>(sealed.data()), sealed.size()});
    return out.Finish(ExitSuccess);
  }
  if (!target.output) {
    return ReportNotReplaced(target, ReplaceLockedFile(lock, target.container, sealed, target.force));
  }
  const WriteResult result = WriteWholeFile(*target.output, sealed, target.force);
  if (!result.Written()) return ReportWriteFailure(*target.output, "FILE", result);
  return ExitSuccess;
}

// The edit of a container whose body is laid out as the writer lays one out,
// section by section: the sealed container in sealed, or the failure
// (the edit's, or the seal's refusal). Nullopt in sealed with no failure
// sends the caller to the whole Document.
Step EditSections(const EditTarget& target, const std::string& pass,
                  const std::vector<std::string>& sections, const DocumentEdit& edit,
                  std::optional<ByteBuffer>& sealed) {
  DecodedContainer decoded;
  if (!DecodeContainerFile(target.container, pass, decoded)) return std::nullopt;
  editing::SectionSplice splice;
  if (!splice.Read(decoded.body)) return std::nullopt;
  Document part;
  part.passKey = decoded.key;
  splice.Load(sections, part);
  if (Step failed = edit(part)) return failed;
  if (!splice.KeptToLoaded(part)) return std::nullopt;
  if (const Status status = splice.Seal(part, decoded.settings, decoded.key, decoded.body);
      !status.ok()) {
    return EditRefusal(ContainerName(target.container), status);
  }
  sealed = std::move(decoded.body);
  return std::nullopt;
}

}  // namespace

int EditContainer(const EditTarget& target, const DocumentEdit& edit,
                  const EditedSections& sections) {
  const bool inPlace = !target.output;
  const bool toStandardOutput = target.output == StandardOutputName;
  if (inPlace && target.container == "-") {
    ReportError("standard input cannot be edited in place: give -o FILE, or -o - for standard "
                "output");
    return ExitUsage;
  }
  // Checked before anything is read or asked for; the write checks again.
  if (toStandardOutput && IsTerminal(StandardOutputDescriptor)) {
    ReportError("standard output is a terminal; give -o a file name or redirect it");
    return ExitFailure;
  }
  // Held from the read to the replace, so that two edits cannot both start
  // from the same bytes and the later one drop the earlier one's change.
  EditLock lock;
  if (inPlace) {
    if (const WriteResult locked = lock.Acquire(target.container); !locked.Written()) {
      if (locked.refused != SpecialOutput::None || !locked.detail.empty()) {
        return ReportWriteFailure(target.container, "CONTAINER", locked);
      }
      ReportError(target.container + ": " + std::strerror(locked.error));
      return ExitFailure;
    }
    // Refused before anything is read or asked for; the replace checks again.
    if (const ReplaceResult checked = CheckReplaceable(lock.version(), target.force);
        !checked.Replaced()) {
      return ReportNotReplaced(target, checked);
    }
  }
  // A file's pass is chosen once, here, for both ways of editing it: read
  // from the pass file, or asked for when the container is scrambled and
  // the terminal may be used.
  std::optional<PassChoice> choice;
  if (sections && !IsStream(target.container)) {
    choice.emplace();
    if (const Step failed = ChoosePass(target.container, nullptr, target.passFile, *choice)) {
      return Report(*failed);
    }
    const std::vector<PassForm> forms = PassFormsOf(*choice);
    std::optional<ByteBuffer> sealed;
    if (const Step failed = EditSections(target, forms.empty() ? std::string() : forms.front().bytes,
                                         *sections, edit, sealed)) {
      return Report(*failed);
    }
    if (sealed) return WriteEdited(target, lock, *sealed);
  }
  OpenedDocument opened;
  if (const Step failed = OpenContainerWithChoice(target.container, target.passFile,
                                                  choice ? &*choice : nullptr, opened)) {
    return Report(*failed);
  }
  const std::string name = ContainerName(target.container);
  Document document = opened.document();
  if (const Step failed = edit(document)) return Report(*failed);
  ByteBuffer sealed;
  if (const Status status = editing::SealDocument(document, opened.settings(), document.passKey, sealed);
      !status.ok()) {
    return Report(EditRefusal(name, status));
  }
  return WriteEdited(target, lock, sealed);
}

editing::EditRules EditRulesOf(const EditTarget& target) { return {target.caseSensitive}; }

std::string RefusalWords(const Status& status) {
  // Adds a hint only where an option of qorv gets the user past the refusal; other codes keep the
  // library's text.
  switch (status.code()) {
    case StatusCode::CaseTwin: return status.Message("give --case-sensitive to have both");
    case StatusCode::InvalidName: return status.Message("give the bytes with --hex");
    default: return status.Message();
  }
}

Failure EditRefusal(const std::string& container, const Status& status) {
  return {ExitFailure, container + ": " + RefusalWords(status) + "; nothing was written"};
}

EditTarget EditTargetOf(const CommandLine& line) {
  EditTarget target;
  // Needs a line that parsed without error and has an operand, since front() on an empty vector is
  // undefined.
  target.container = line.operands.front();
  target.passFile = line.Value(PassFileOption);
  target.output = line.Value("-o");
  target.force = line.Has("--force");
  target.caseSensitive = line.Has("--case-sensitive");
  return target;
}

}  // namespace qorv::cli
