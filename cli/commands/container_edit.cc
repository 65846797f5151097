#include "container_edit.h"

#include <cstring>

#include "container_reading.h"
#include "exit_status.h"
#include "native_files.h"
#include "output.h"
#include "qorv/file_bytes.h"
#include "qorv/files/edit_lock.h"
#include "qorv/files/whole_file_output.h"
#include "qorv/text/document_source.h"
#include "qorv/text/terminal_text.h"
#include "shared_libraries.h"
#include "write_failure.h"

namespace qorv::cli {

namespace {

// Whether the container may be replaced where it is, or the exit status
// after saying why not: a read-only file or one with other names (hard
// links, which a replacement leaves with the old bytes) only with --force.
std::optional<int> CheckReplaceable(const EditTarget& target, const FileVersion& version) {
  if (target.force) return std::nullopt;
  if (version.readOnly) {
    ReportError(target.container +
                ": CONTAINER is read-only; give --force to replace it anyway (the new file "
                "keeps its permissions); nothing was written");
    return ExitFailure;
  }
  if (version.links > 1) {
    ReportError(target.container + ": CONTAINER has " + std::to_string(version.links) +
                " hard links, and replacing it would leave the other names with the old "
                "bytes; give --force to replace it anyway, or -o FILE; nothing was written");
    return ExitFailure;
  }
  return std::nullopt;
}

}  // namespace

int EditContainer(const EditTarget& target, const DocumentEdit& edit) {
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
      if (locked.refused != SpecialOutput::None) {
        return ReportWriteFailure(target.container, "CONTAINER", locked);
      }
      ReportError(target.container + ": " + std::strerror(locked.error));
      return ExitFailure;
    }
    if (const std::optional<int> refused = CheckReplaceable(target, lock.version())) {
      return *refused;
    }
  }
  OpenedDocument opened;
  if (const std::optional<int> failed = OpenContainer(target.container, target.passFile, opened)) {
    return *failed;
  }
  const std::string name = ContainerName(target.container);
  Document document = opened.document();
  if (const std::optional<int> failed = edit(document)) return *failed;
  std::string why;
  const std::optional<ByteBuffer> container =
      editing::SealDocument(document, opened.settings(), document.passKey, why);
  if (!container) {
    ReportError(name + ": " + why + "; nothing was written");
    return ExitFailure;
  }
  if (toStandardOutput) {
    Output out;
    out.Write({reinterpret_cast<const char*>(container->data()), container->size()});
    return out.Finish(ExitSuccess);
  }
  // A program that takes no lock may have written it meanwhile: its bytes win.
  if (inPlace && !lock.Unchanged()) {
    ReportError(target.container +
                ": CONTAINER changed while it was being edited; it is left as the other "
                "program left it and nothing was written");
    return ExitFailure;
  }
  const std::string& output = target.output.value_or(target.container);
  const bool replace = inPlace || target.force;
  if (inPlace) lock.AllowReplacingReadOnly();  // only with --force, checked above
  const WriteResult result = WriteWholeFile(output, *container, replace);
  if (inPlace) lock.RestoreReadOnly();
  if (!result.Written()) return ReportWriteFailure(output, inPlace ? "CONTAINER" : "FILE", result);
  return ExitSuccess;
}

editing::EditRules EditRulesOf(const EditTarget& target) {
  return {target.caseSensitive, "give --case-sensitive to have both"};
}

EditTarget EditTargetOf(const CommandLine& line) {
  EditTarget target;
  target.container = line.operands.front();
  target.passFile = line.Value(PassFileOption);
  target.output = line.Value("-o");
  target.force = line.Has("--force");
  target.caseSensitive = line.Has("--case-sensitive");
  return target;
}

}  // namespace qorv::cli
