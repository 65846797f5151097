// The edit lock on POSIX systems: flock on a descriptor open for reading.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_kind_posix.h"
#include "qorv/files/edit_lock.h"

namespace qorv::files {

namespace {

FileVersion VersionOf(const struct stat& status) {
  FileVersion version;
  version.device = static_cast<std::uint64_t>(status.st_dev);
  version.file = static_cast<std::uint64_t>(status.st_ino);
  version.size = static_cast<std::uint64_t>(status.st_size);
  version.modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec);
  version.modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  version.links = static_cast<std::uint64_t>(status.st_nlink);
  version.readOnly = (status.st_mode & S_IWUSR) == 0;
  return version;
}

}  // namespace

WriteResult EditLock::Acquire(const std::string& path) {
  Release();
  path_ = path;
  // Each round locks what path names; a replaced file sends it round again.
  for (;;) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return {errno, SpecialOutput::None};
    // Before opening: opening a FIFO would wait for a writer, and reading
    // one would swallow what it brings.
    if (const SpecialOutput special = KindOf(status.st_mode); special != SpecialOutput::None) {
      return {0, special};
    }
    int descriptor = -1;
    do {
      descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return {errno, SpecialOutput::None};
    int locked = 0;
    do {
      locked = flock(descriptor, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat held {};
    struct stat named {};
    if (locked != 0 || fstat(descriptor, &held) != 0) {
      const int error = errno;
      close(descriptor);
      return {error, SpecialOutput::None};
    }
    if (lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      if (const SpecialOutput special = KindOf(held.st_mode); special != SpecialOutput::None) {
        close(descriptor);
        return {0, special};
      }
      descriptor_ = descriptor;
      version_ = VersionOf(held);
      return {};
    }
    close(descriptor);  // replaced (or removed) while waiting: lock what is there now
  }
}

bool EditLock::Unchanged() const {
  struct stat named {};
  if (lstat(path_.c_str(), &named) != 0) return false;
  return VersionOf(named).SameAs(version_);
}

// The mode of a replaced file passes to the new one, and a read-only file
// is replaced like any other.
void EditLock::AllowReplacingReadOnly() {}
void EditLock::RestoreReadOnly() {}

void EditLock::Release() {
  if (descriptor_ >= 0) close(descriptor_);  // the lock goes with the descriptor
  descriptor_ = -1;
}

}  // namespace qorv::files
