/*
 * Decides from the version taken at locking whether a file may be replaced, then checks that the
 * file is still the same before writing.
 */
#include "qorv/files/replace_in_place.h"

namespace qorv::files {

ReplaceResult CheckReplaceable(const FileVersion& version, bool force) {
  ReplaceResult result;
  if (force) return result;
  // Tested first, so a read-only file with two names is reported as ReadOnly, with links left at
  // 0.
  if (version.readOnly) {
    result.refusal = ReplaceRefusal::ReadOnly;
  } else if (version.links > 1) {
    result.refusal = ReplaceRefusal::HardLinks;
    result.links = version.links;
  }
  return result;
}

ReplaceResult ReplaceLockedFile(EditLock& lock, const std::string& path,
                                std::span<const std::uint8_t> bytes, bool force) {
  ReplaceResult result = CheckReplaceable(lock.version(), force);
  if (!result.Replaced()) return result;
  if (!lock.Unchanged()) {
    result.refusal = ReplaceRefusal::ChangedMeanwhile;
    return result;
  }
  // Only a forced replace gets here with a read-only file.
  lock.AllowReplacingReadOnly();
  result.write = WriteWholeFile(path, bytes, true);
  // Runs before the write's outcome is looked at, so that the flag comes back after a failed write
  // too.
  lock.RestoreReadOnly();
  if (!result.write.Written()) result.refusal = ReplaceRefusal::WriteFailed;
  return result;
}

}  // namespace qorv::files
