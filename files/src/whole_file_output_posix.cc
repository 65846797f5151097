// The atomic write on POSIX systems: a temporary file in the folder opened
// once, fsync, then rename or link.
#include "qorv/files/whole_file_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <pthread.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "file_kind_posix.h"

namespace qorv::files {

namespace {

// --- Removing the temporary file when a signal ends the process ---

// Signals whose default action ends the process and which may be caught.
constexpr std::array<int, 12> EndingSignals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE,
                                               SIGALRM, SIGTERM, SIGUSR1,   SIGUSR2,
                                               SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU};

// The temporary files of the writes under way, one record each, as the
// handler reads them: it may only call async-signal-safe functions such as
// unlinkat, and may run on any thread, so a record is filled while it is
// free (Filling) and only then marked Used. Writes past the last record go
// unrecorded: the next write of the same target removes what a signal left.
enum RecordState : int { Free, Filling, Used };
struct TemporaryRecord {
  std::atomic<int> state{Free};
  int folder = -1;
  std::array<char, NAME_MAX + 1> name{};
};
static_assert(std::atomic<int>::is_always_lock_free);
std::array<TemporaryRecord, 64> temporaries;

// The record of name in folder, or -1 when every record is taken.
int RecordTemporary(int folder, const std::string& name) {
  for (std::size_t i = 0; i < temporaries.size(); ++i) {
    int free = Free;
    if (!temporaries[i].state.compare_exchange_strong(free, Filling)) continue;
    temporaries[i].folder = folder;
    std::memcpy(temporaries[i].name.data(), name.c_str(), name.size() + 1);
    temporaries[i].state.store(Used);
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetTemporary(int record) {
  if (record >= 0) temporaries[static_cast<std::size_t>(record)].state.store(Free);
}

extern "C" void RemoveTemporaryAndDie(int signalNumber) {
  for (TemporaryRecord& record : temporaries) {
    if (record.state.load() == Used) unlinkat(record.folder, record.name.data(), 0);
  }
  // Die of the same signal, so that the parent sees what happened.
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

// The handlers of the process while any write's temporary file exists, and
// what was there before: the first write under way sets them, the last one
// to finish puts the others back, so that writes on several threads at once
// (the Python module's saves) leave the process's own handlers as they were.
std::mutex guardLock;
int guardedWrites = 0;
std::array<struct sigaction, EndingSignals.size()> previousActions{};
struct sigaction previousFileSize {};

class TemporaryFileGuard {
 public:
  TemporaryFileGuard() {
    const std::lock_guard hold(guardLock);
    if (guardedWrites++ > 0) return;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndDie;
    sigfillset(&action.sa_mask);  // one handler at a time
    for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
      sigaction(EndingSignals[i], nullptr, &previousActions[i]);
      // An ignored signal ends nothing; catching it would make it end the process.
      if (previousActions[i].sa_handler != SIG_IGN) sigaction(EndingSignals[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // A file-size limit then fails the write with EFBIG instead of killing.
    sigaction(SIGXFSZ, &ignore, &previousFileSize);
  }

  ~TemporaryFileGuard() {
    const std::lock_guard hold(guardLock);
    if (--guardedWrites > 0) return;
    sigaction(SIGXFSZ, &previousFileSize, nullptr);
    for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
      sigaction(EndingSignals[i], &previousActions[i], nullptr);
    }
  }

  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
};

// Blocks the ending signals while the handler's record and the file system
// disagree.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_{};
};

// --- The write ---

constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TemporarySuffixLength = 8;

// The temporary files of writes to name are named this, then eight of
// Letters. It starts with a dot so that it stays out of the way.
std::string TemporaryPrefixFor(const std::string& name) {
  // Short enough that the dot and the suffix still fit in NAME_MAX.
  return "." + name.substr(0, 200) + ".";
}

// A name for the temporary file that is unlikely to be taken; O_EXCL makes
// sure.
std::string TemporaryNameFor(const std::string& name, unsigned attempt) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::uint64_t seed = static_cast<std::uint64_t>(now.tv_nsec) ^
                       (static_cast<std::uint64_t>(getpid()) << 32) ^ (attempt * 0x9E3779B97F4A7C15u);
  std::string temporary = TemporaryPrefixFor(name);
  for (std::size_t i = 0; i < TemporarySuffixLength; ++i) {
    temporary += Letters[seed % 36];
    seed /= 36;
  }
  return temporary;
}

// Calls again while a signal interrupts the call (EINTR): a signal that the
// process survives is no failure of the write.
template <typename Call>
auto Uninterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Closes a descriptor: 0 or errno. EINTR is no failure: Linux has released
// the descriptor by then, and calling again could close another one.
int CloseDescriptor(int descriptor) {
  if (close(descriptor) == 0 || errno == EINTR) return 0;
  return errno;
}

int WriteAll(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// Fills the temporary file, gives it the replaced file's owner, group and
// permissions (or those of any new file), and closes it; 0 or errno.
int FillAndClose(int descriptor, std::span<const std::uint8_t> bytes, const struct stat* replaced) {
  int error = WriteAll(descriptor, bytes);
  if (error == 0 && replaced != nullptr) {
    // Only root may give a file away; anyone may keep a group of their own.
    const auto giveTo = [&](uid_t owner) {
      return Uninterrupted([&] { return fchown(descriptor, owner, replaced->st_gid); });
    };
    if (giveTo(replaced->st_uid) != 0) giveTo(static_cast<uid_t>(-1));
    // The permission bits, after the owner (a change of owner may clear
    // them); set-user-ID, set-group-ID and sticky bits do not pass to new bytes.
    if (Uninterrupted([&] { return fchmod(descriptor, replaced->st_mode & 0777); }) != 0) {
      error = errno;
    }
  } else if (error == 0) {
    const mode_t mask = umask(0);
    umask(mask);
    if (Uninterrupted([&] { return fchmod(descriptor, 0666 & ~mask); }) != 0) error = errno;
  }
  if (error == 0 && Uninterrupted([&] { return fsync(descriptor); }) != 0) error = errno;
  if (const int closed = CloseDescriptor(descriptor); closed != 0 && error == 0) error = closed;
  return error;
}

// --- Temporary files that a killed write left ---
//
// A writer holds an exclusive flock on its temporary file from creating it
// until its name is given, and the system releases it when the writer dies,
// whatever kills it. So a temporary file of the same target that can be
// locked at once was left by a writer that is gone, and each write removes
// those. A file that a remover unlinked between its creation and its
// writer's lock is seen by the writer (no links left) and given up.

// Takes the writer's lock on its new temporary file: false when the file was
// removed before the lock was had. Where the file system has no locks the
// file stays unheld (and cannot be taken for a left one either).
bool HoldTemporary(int descriptor) {
  if (Uninterrupted([&] { return flock(descriptor, LOCK_EX); }) != 0) return true;
  struct stat status {};
  return fstat(descriptor, &status) != 0 || status.st_nlink > 0;
}

bool IsTemporaryOf(const std::string& entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + TemporarySuffixLength || !entry.starts_with(prefix)) {
    return false;
  }
  return entry.find_first_not_of(Letters, prefix.size()) == std::string::npos;
}

// Removes the temporary files of writes to name that no living writer holds;
// a write that finds one is no worse for it, so nothing here fails a write.
void RemoveLeftTemporaries(int folder, const std::string& name) {
  const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (entries == nullptr) {
    close(listing);
    return;
  }
  rewinddir(entries);  // the duplicate shares the folder's offset
  const std::string prefix = TemporaryPrefixFor(name);
  while (const struct dirent* entry = readdir(entries)) {
    const std::string left = entry->d_name;
    if (!IsTemporaryOf(left, prefix)) continue;
    const int descriptor = Uninterrupted([&] {
      return openat(folder, left.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    });
    if (descriptor < 0) continue;
    struct stat held {};
    struct stat named {};
    // Locked at once: its writer is gone. Removed only while the name is
    // still that file.
    if (Uninterrupted([&] { return flock(descriptor, LOCK_EX | LOCK_NB); }) == 0 &&
        fstat(descriptor, &held) == 0 && S_ISREG(held.st_mode) &&
        fstatat(folder, left.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      Uninterrupted([&] { return unlinkat(folder, left.c_str(), 0); });
    }
    CloseDescriptor(descriptor);
  }
  closedir(entries);
}

// --- Giving the name ---

// Renames from to to, both in folder, replacing what is there; 0 or errno.
int RenameIn(int folder, const std::string& from, const std::string& to) {
  return Uninterrupted([&] { return renameat(folder, from.c_str(), folder, to.c_str()); }) == 0
             ? 0
             : errno;
}

// Gives the temporary file the target's name without replacing anything;
// renamed tells whether the temporary name is gone with it.
int LinkWithoutReplacing(int folder, const std::string& temporary, const std::string& name,
                         bool& renamed) {
  renamed = false;
#ifdef RENAME_NOREPLACE
  // One step, with no second name left to remove: a failed removal would
  // leave the temporary file beside the new one.
  if (Uninterrupted([&] {
        return renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
      }) == 0) {
    renamed = true;
    return 0;
  }
  // Not every file system can: then by a hard link, as elsewhere.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
  const int error = Uninterrupted([&] {
    return linkat(folder, temporary.c_str(), folder, name.c_str(), 0);
  }) == 0 ? 0 : errno;
  if (error == 0) return 0;
  if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return error;
  // No hard links here: a check, then a rename, is the best there is.
  struct stat existing {};
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (const int failed = RenameIn(folder, temporary, name); failed != 0) return failed;
  renamed = true;
  return 0;
}

// What is at name in folder: refused for what it is, EEXIST when it is a file
// that may not be replaced, or fine (with replaced filled for a file).
WriteResult CheckTarget(int folder, const std::string& name, bool replace, struct stat& existing,
                        bool& exists) {
  exists = false;
  if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    return {errno == ENOENT ? 0 : errno, SpecialOutput::None};
  }
  exists = true;
  if (const SpecialOutput special = KindOf(existing.st_mode); special != SpecialOutput::None) {
    return {0, special};
  }
  return {replace ? 0 : EEXIST, SpecialOutput::None};
}

WriteResult WriteInFolder(int folder, const std::string& name, std::span<const std::uint8_t> bytes,
                          bool replace) {
  struct stat existing {};
  bool exists = false;
  if (WriteResult checked = CheckTarget(folder, name, replace, existing, exists);
      !checked.Written()) {
    return checked;
  }
  const TemporaryFileGuard guard;
  std::string temporary;
  int descriptor = -1;
  int record = -1;
  for (unsigned attempt = 0; descriptor < 0 && attempt < 100; ++attempt) {
    temporary = TemporaryNameFor(name, attempt);
    {
      const SignalBlock block;  // the handler must never remove a name that is not ours
      descriptor = Uninterrupted([&] {
        return openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      });
      if (descriptor < 0 && errno != EEXIST) return {errno, SpecialOutput::None};
      if (descriptor >= 0) record = RecordTemporary(folder, temporary);
    }
    if (descriptor >= 0 && !HoldTemporary(descriptor)) {
      // Taken for a left one and removed: the name is no longer ours.
      const SignalBlock block;
      ForgetTemporary(record);
      record = -1;
      CloseDescriptor(descriptor);
      descriptor = -1;
    }
  }
  if (descriptor < 0) return {EEXIST, SpecialOutput::None};
  // The lock stays with this duplicate until the name is given.
  const int holder = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);

  WriteResult result;
  result.error = FillAndClose(descriptor, bytes, exists ? &existing : nullptr);
  // Again just before the name is given: something else may stand there now.
  struct stat now {};
  bool existsNow = false;
  if (result.error == 0) result = CheckTarget(folder, name, replace, now, existsNow);
  bool renamed = false;
  if (result.Written()) {
    if (replace) {
      result.error = RenameIn(folder, temporary, name);
      renamed = result.error == 0;
    } else {
      result.error = LinkWithoutReplacing(folder, temporary, name, renamed);
    }
  }
  {
    const SignalBlock block;
    // After a link both names exist; after a rename only the target does.
    if (!renamed) {
      Uninterrupted([&] { return unlinkat(folder, temporary.c_str(), 0); });
    }
    ForgetTemporary(record);
  }
  if (holder >= 0) CloseDescriptor(holder);
  if (result.Written()) {
    // The new name on the disk too; the file is there either way.
    Uninterrupted([&] { return fsync(folder); });
    RemoveLeftTemporaries(folder, name);
  }
  return result;
}

}  // namespace

SpecialOutput ExamineOutput(const std::string& path) {
  if (path.ends_with('/')) return SpecialOutput::Directory;
  struct stat existing {};
  if (lstat(path.c_str(), &existing) != 0) return SpecialOutput::None;
  return KindOf(existing.st_mode);
}

WriteResult WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                           bool replace) {
  if (path.ends_with('/')) return {0, SpecialOutput::Directory};
  const std::filesystem::path target(path);
  const std::string name = target.filename().string();
  if (name == "." || name == "..") return {0, SpecialOutput::Directory};
  const std::string folderPath = target.has_parent_path() ? target.parent_path().string() : ".";
  // Opened once: a folder renamed or replaced by a link meanwhile cannot
  // move the write elsewhere.
  const int folder = Uninterrupted(
      [&] { return open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (folder < 0) return {errno, SpecialOutput::None};
  const WriteResult result = WriteInFolder(folder, name, bytes, replace);
  CloseDescriptor(folder);
  return result;
}

}  // namespace qorv::files
