// The lock that an in-place edit holds on a container from reading it to
// replacing it, so that two editors never both read the same bytes and one
// of them overwrites the other's change.
#pragma once

#include <cstdint>
#include <string>

#include "qorv/files/whole_file_output.h"

namespace qorv::files {

// What identifies one version of a file: which file it is, its size and the
// time of its last change.
struct FileVersion {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::uint64_t links = 0;
  bool readOnly = false;  // the owner may not write it

  bool SameAs(const FileVersion& other) const {
    return device == other.device && file == other.file && size == other.size &&
           modifiedSeconds == other.modifiedSeconds &&
           modifiedNanoseconds == other.modifiedNanoseconds;
  }
};

// An exclusive lock on the regular file at a path: an advisory lock
// (flock) on POSIX systems, a byte-range lock (LockFileEx) far past the end
// of the file on Windows, which leaves the bytes readable. Every qorv edit
// takes it, so edits of one container follow one another; a program that
// takes no lock is caught by the version check before the replace.
class EditLock {
 public:
  EditLock() = default;
  ~EditLock() { Release(); }
  EditLock(const EditLock&) = delete;
  EditLock& operator=(const EditLock&) = delete;

  // Examines path without reading from it: anything but a regular file is
  // refused (refused set) before it is opened. Otherwise opens it, waits for
  // the lock, and makes sure that path still names the locked file (an
  // editor that held the lock may have replaced it meanwhile; then the new
  // file is locked instead). Fills version with the locked file's.
  WriteResult Acquire(const std::string& path);

  // The version of the locked file when it was locked.
  const FileVersion& version() const { return version_; }

  // Whether path still names the locked file as it was when locked: the
  // same file, size and modification time.
  bool Unchanged() const;

  // Where the system will not replace a read-only file (Windows), clears
  // the locked file's read-only attribute so that a forced edit can replace
  // it; RestoreReadOnly then sets it on whatever path names (the new file,
  // or the old one after a failure). Elsewhere neither does anything.
  void AllowReplacingReadOnly();
  void RestoreReadOnly();

  void Release();

 private:
  std::string path_;
  FileVersion version_;
  bool readOnlyCleared_ = false;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

}  // namespace qorv::files
