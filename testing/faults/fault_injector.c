// A library preloaded into qorv or python3 (LD_PRELOAD) that makes one call
// on the file system fail, so that a test can fail every call of a write in
// turn and check what the program leaves behind.
//
//   QORV_FAULT_DIR     the folder watched: only calls on paths in it (or
//                      relative to a descriptor opened in it) and on
//                      descriptors opened in it are counted, so that the
//                      loader's, stdio's and the interpreter's own calls
//                      elsewhere leave the count alone
//   QORV_FAULT_CALL    the family of calls counted (below)
//   QORV_FAULT_INDEX   which call of the family fails, from 1; 0 or unset
//                      counts only
//   QORV_FAULT_ERRNO   ENOSPC, EIO, EDQUOT, EINTR or EACCES
//   QORV_FAULT_REPORT  a file (outside the folder) rewritten after every
//                      counted call: "CALLS INJECTED", so that the driver
//                      knows when the index is past the last call
//
// Families: open (open, openat, creat and their 64 and fortified forms),
// write (write, pwrite, writev), fsync (fsync, fdatasync), rename (rename,
// renameat, renameat2), link (link, linkat), fchmod (fchmod, fchown and
// their *at forms), close, unlink (unlink, unlinkat), flock (flock, and
// fcntl's locking commands), read (read, pread, readv), mmap.
//
// The failed call does nothing, but close, which releases the descriptor
// first as Linux does for every error of close. The calls that glibc makes
// inside itself (fopen's open, fread's read) do not go through these symbols:
// fopen, fread and fclose are counted as open, read and close instead.
#undef _FILE_OFFSET_BITS  /* the 64 forms are defined here by their own names */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Stands in for libc's file calls: a wrapper finds the next definition of its name with dlsym,
// works out whether the call touches the watched folder, and asks Fails whether this is the one to
// break. It then either reports the configured error or passes the call on. Calls that take a path
// are judged by InFolder or AtInFolder, calls that take a descriptor by the tracked table, which
// the opening wrappers fill and the closing ones clear. Settings, counter and injected flag belong
// to the whole process, and the settings must be read before a path is judged. Other must stay
// last: it means no family and also bounds the loop over FamilyNames.
typedef enum { Open, Write, Fsync, Rename, Link, Fchmod, Close, Unlink, Flock, Read, Mmap, Other } Family;

// Indexed by Family, so the order must match the enum. A family added there without a name here
// would make the loop in Configure read past the end.
static const char* const FamilyNames[] = {"open",  "write",  "fsync", "rename", "link", "fchmod",
                                       "close", "unlink", "flock", "read",   "mmap"};

enum { MaxTracked = 65536 };
// Indexed by descriptor number, true for a descriptor opened in the watched folder. It starts all
// false, so descriptors inherited at program start are not counted, and numbers of 65536 and above
// are treated as outside.
static bool tracked[MaxTracked];

static struct {
  // Set by the first Configure even when the settings turn out unusable, so the environment is not
  // read again.
  bool ready;
  // Stays false without a folder, or without a known family; the wrappers then only pass calls on.
  bool active;
  char folder[PATH_MAX];
  // Length after trailing slashes are cut; InFolder looks at the character just past it.
  size_t folderLength;
  Family family;
  // Compared with a count that starts at 1, so 0 matches no call.
  long index;
  int error;
  // Empty means that no report is written.
  char report[PATH_MAX];
} config = {.family = Other};
// Counts only calls of the chosen family that touch the folder, the failed one included.
static long calls = 0;
// Once set it stays set, so reports written after the failure still say 1.
static bool injected = false;

/* The next definition of name: libc's (through a data pointer, as POSIX
   has dlsym's result reach a function pointer). */
#define NEXT(real, name) \
  if (real == NULL) *(void**)(&real) = dlsym(RTLD_NEXT, name)

static int ErrnoNamed(const char* name) {
  static const struct {
    const char* name;
    int value;
  } Known[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO}, {"EDQUOT", EDQUOT}, {"EINTR", EINTR}, {"EACCES", EACCES}};
  for (size_t i = 0; i < sizeof Known / sizeof Known[0]; ++i) {
    if (strcmp(Known[i].name, name) == 0) return Known[i].value;
  }
  // An unknown name gives EIO, the same default as an unset variable.
  return EIO;
}

// Reads the environment once; getenv makes no call on the file system.
static void Configure() {
  if (config.ready) return;
  // Set before the checks below, so that their early return is final too.
  config.ready = true;
  const char* folder = getenv("QORV_FAULT_DIR");
  const char* family = getenv("QORV_FAULT_CALL");
  // A length below PATH_MAX leaves room for the terminator that strcpy adds.
  if (folder == NULL || family == NULL || strlen(folder) >= PATH_MAX) return;
  strcpy(config.folder, folder);
  config.folderLength = strlen(folder);
  // "/tmp/w//" becomes "/tmp/w", its length going from 8 to 6. With a slash left at the end,
  // InFolder would look for the separator one place too far and miss "/tmp/w/a". The lower bound
  // of 1 keeps a lone "/" from becoming an empty string.
  while (config.folderLength > 1 && config.folder[config.folderLength - 1] == '/') {
    config.folder[--config.folderLength] = '\0';
  }
  // A name that matches nothing leaves family at Other from the initialiser, and so the injector
  // inactive.
  for (int f = 0; f < Other; ++f) {
    if (strcmp(family, FamilyNames[f]) == 0) config.family = (Family)f;
  }
  const char* index = getenv("QORV_FAULT_INDEX");
  // atol gives 0 for text that is not a number, which means counting without a failure.
  if (index != NULL) config.index = atol(index);
  const char* error = getenv("QORV_FAULT_ERRNO");
  config.error = error != NULL ? ErrnoNamed(error) : EIO;
  const char* report = getenv("QORV_FAULT_REPORT");
  // A path too long for the buffer leaves report empty, so the calls are still counted but not
  // reported.
  if (report != NULL && strlen(report) < PATH_MAX) {
    strcpy(config.report, report);
  }
  config.active = config.family != Other;
}

// Compares text only, after putting the working directory before a relative path. Links and ".."
// are not resolved, so the folder must be spelled the way the program spells its paths, and for
// relative paths the way getcwd gives it. With the folder "/tmp/w", both "/tmp/w" and "/tmp/w/a"
// are inside, while "/tmp/work" is not, because the character at index 6 is "o".
static bool InFolder(const char* path) {
  if (path == NULL) return false;
  // Holds a working directory and a path of up to PATH_MAX - 1 characters each, the slash between
  // them and the terminator.
  char absolute[PATH_MAX * 2];
  if (path[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == NULL) return false;
    snprintf(absolute, sizeof absolute, "%s/%s", here, path);
    path = absolute;
  }
  // Equal prefixes prove that path has at least folderLength characters, so the index on the next
  // line reads at most its terminator.
  return strncmp(path, config.folder, config.folderLength) == 0 &&
         (path[config.folderLength] == '\0' || path[config.folderLength] == '/');
}

// The range check makes -1, as passed for an anonymous mapping, count as not tracked instead of
// indexing before the table.
static bool Tracked(int descriptor) {
  return descriptor >= 0 && descriptor < MaxTracked && tracked[descriptor];
}

// A path relative to a real descriptor is judged by that descriptor alone. An absolute path makes
// the kernel ignore the descriptor, and AT_FDCWD means the working directory, so InFolder judges
// both of these.
static bool AtInFolder(int folder, const char* path) {
  if (path != NULL && path[0] != '/' && folder != AT_FDCWD) return Tracked(folder);
  return InFolder(path);
}

static void Track(int descriptor, bool on) {
  if (descriptor >= 0 && descriptor < MaxTracked) tracked[descriptor] = on;
}

// Goes straight to the next open, write and close, so that the report's own calls are not counted
// and cannot lead back into Fails. The file is truncated and written anew each time, so it holds
// the latest state even if the process ends abruptly. With index 3, the third counted call leaves
// "3 1".
static void WriteReport() {
  if (config.report[0] == '\0') return;
  static int (*realOpen)(const char*, int, ...);
  static ssize_t (*realWrite)(int, const void*, size_t);
  static int (*realClose)(int);
  NEXT(realOpen, "open");
  NEXT(realWrite, "write");
  NEXT(realClose, "close");
  // The calls below may change errno, and a program may look at it after a call that is passed on,
  // so it is put back at the end.
  const int saved = errno;
  const int out = realOpen(config.report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out >= 0) {
    char line[64];
    const int length = snprintf(line, sizeof line, "%ld %d\n", calls, injected ? 1 : 0);
    if (realWrite(out, line, (size_t)length) < 0) { /* the driver sees no report */ }
    realClose(out);
  }
  errno = saved;
}

// Counts a call of family on the watched folder; true when it is the one to fail.
static bool Fails(Family family, bool inFolder) {
  // Wrappers that take a descriptor rely on this call to read the settings. Those that take a path
  // call Configure themselves, since they need the folder before they get here.
  Configure();
  if (!config.active || !inFolder || family != config.family) return false;
  const long number = ++calls;
  // Equality makes a single call fail: with index 3, calls 1 and 2 go through, 3 fails, and 4 goes
  // through again. A program that retries therefore succeeds at its next attempt.
  bool fail = number == config.index;
  if (fail) injected = true;
  // Written before the wrapper acts, so the failure is on record before the program can react to
  // it.
  WriteReport();
  return fail;
}

// For calls that signal failure with -1. Those that return a pointer, a count or EOF set errno
// themselves.
static int Fail() {
  errno = config.error;
  return -1;
}

// The caller passes a mode only with O_CREAT or O_TMPFILE; otherwise there is no argument to read.
// O_TMPFILE contains the bits of O_DIRECTORY, so it is compared as a whole: a test for any common
// bit would take a plain O_DIRECTORY open for one with a mode.
static int OpenMode(int flags, va_list* arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(*arguments, int) : 0;
}

// Stores false as well as true. A descriptor number is used again after a close, and an open
// outside the folder must wipe a mark left from earlier use.
static int Opened(int descriptor, bool inFolder) {
  if (descriptor >= 0) Track(descriptor, inFolder);
  return descriptor;
}


// Expands to a whole definition, with #name as the symbol to look up, so each name forwards to its
// own next definition. Configure comes before InFolder, which needs the folder's text. The result
// is kept in one variable because it decides both whether the call counts and whether the new
// descriptor is tracked. The other opening macros keep the same order.
#define QORV_OPEN(name)                                                         \
  int name(const char* path, int flags, ...) {                                  \
    static int (*real)(const char*, int, ...);             \
    NEXT(real, #name); \
    va_list arguments;                                                          \
    va_start(arguments, flags);                                                 \
    const int mode = OpenMode(flags, &arguments);                                \
    va_end(arguments);                                                          \
    Configure();                                                                \
    bool in = config.active && InFolder(path);                            \
    if (Fails(Open, in)) return Fail();                                         \
    return Opened(real(path, flags, mode), in);                                 \
  }
QORV_OPEN(open)
QORV_OPEN(open64)

#define QORV_OPENAT(name)                                                       \
  int name(int folder, const char* path, int flags, ...) {                      \
    static int (*real)(int, const char*, int, ...);        \
    NEXT(real, #name); \
    va_list arguments;                                                          \
    va_start(arguments, flags);                                                 \
    const int mode = OpenMode(flags, &arguments);                                \
    va_end(arguments);                                                          \
    Configure();                                                                \
    bool in = config.active && AtInFolder(folder, path);                  \
    if (Fails(Open, in)) return Fail();                                         \
    return Opened(real(folder, path, flags, mode), in);                         \
  }
QORV_OPENAT(openat)
QORV_OPENAT(openat64)

#define QORV_OPEN_FORTIFIED(name)                                               \
  int name(const char* path, int flags) {                                       \
    static int (*real)(const char*, int);                  \
    NEXT(real, #name); \
    Configure();                                                                \
    bool in = config.active && InFolder(path);                            \
    if (Fails(Open, in)) return Fail();                                         \
    return Opened(real(path, flags), in);                                       \
  }
QORV_OPEN_FORTIFIED(__open_2)
QORV_OPEN_FORTIFIED(__open64_2)

#define QORV_OPENAT_FORTIFIED(name)                                             \
  int name(int folder, const char* path, int flags) {                           \
    static int (*real)(int, const char*, int);             \
    NEXT(real, #name); \
    Configure();                                                                \
    bool in = config.active && AtInFolder(folder, path);                  \
    if (Fails(Open, in)) return Fail();                                         \
    return Opened(real(folder, path, flags), in);                               \
  }
QORV_OPENAT_FORTIFIED(__openat_2)
QORV_OPENAT_FORTIFIED(__openat64_2)

#define QORV_CREAT(name)                                                        \
  int name(const char* path, mode_t mode) {                                     \
    static int (*real)(const char*, mode_t);               \
    NEXT(real, #name); \
    Configure();                                                                \
    bool in = config.active && InFolder(path);                            \
    if (Fails(Open, in)) return Fail();                                         \
    return Opened(real(path, mode), in);                                        \
  }
QORV_CREAT(creat)
QORV_CREAT(creat64)

/* stdio's own opening, reading and closing call libc inside, unseen: these
   are counted as open, read and close. */
#define QORV_FOPEN(name)                                                        \
  FILE* name(const char* path, const char* mode) {                              \
    static FILE* (*real)(const char*, const char*);                             \
    NEXT(real, #name);                                                          \
    Configure();                                                                \
    bool in = config.active && InFolder(path);                                  \
    if (Fails(Open, in)) {                                                      \
      errno = config.error;                                                     \
      return NULL;                                                              \
    }                                                                           \
    FILE* file = real(path, mode);                                              \
    if (file != NULL) Track(fileno(file), in);                                  \
    return file;                                                                \
  }
QORV_FOPEN(fopen)
QORV_FOPEN(fopen64)

size_t fread(void* into, size_t size, size_t count, FILE* file) {
  static size_t (*real)(void*, size_t, size_t, FILE*);
  NEXT(real, "fread");
  // One fread counts as one call, however many reads it causes inside the library.
  if (Fails(Read, Tracked(fileno(file)))) {
    // A return of 0 could also mean the end of the file; the flag lets the caller tell the two
    // apart.
    file->_flags |= _IO_ERR_SEEN;  /* what ferror then tells */
    errno = config.error;
    return 0;
  }
  return real(into, size, count, file);
}

int fclose(FILE* file) {
  static int (*real)(FILE*);
  NEXT(real, "fclose");
  // Taken first, because the stream must not be used once it is closed.
  const int descriptor = fileno(file);
  bool in = Tracked(descriptor);
  Track(descriptor, false);
  if (Fails(Close, in)) {
    // The stream is really closed, its buffer flushed and its memory released, although the caller
    // is told of a failure. errno is set afterwards, since this call may change it.
    real(file);
    errno = config.error;
    return EOF;
  }
  return real(file);
}

ssize_t write(int descriptor, const void* bytes, size_t size) {
  static ssize_t (*real)(int, const void*, size_t);
  NEXT(real, "write");
  // Simulates a write that fails outright, not a short one: no byte reaches the file.
  if (Fails(Write, Tracked(descriptor))) return Fail();
  return real(descriptor, bytes, size);
}

// One body serves both names because off_t and off64_t are the same type on 64-bit Linux.
#define QORV_PWRITE(name)                                                       \
  ssize_t name(int descriptor, const void* bytes, size_t size, off_t offset) {  \
    static ssize_t (*real)(int, const void*, size_t, off_t); \
    NEXT(real, #name); \
    if (Fails(Write, Tracked(descriptor))) return Fail();                       \
    return real(descriptor, bytes, size, offset);                               \
  }
QORV_PWRITE(pwrite)
QORV_PWRITE(pwrite64)

ssize_t writev(int descriptor, const struct iovec* parts, int count) {
  static ssize_t (*real)(int, const struct iovec*, int);
  NEXT(real, "writev");
  // Counts once, whatever the number of parts, and fails before any part is written.
  if (Fails(Write, Tracked(descriptor))) return Fail();
  return real(descriptor, parts, count);
}

ssize_t read(int descriptor, void* into, size_t size) {
  static ssize_t (*real)(int, void*, size_t);
  NEXT(real, "read");
  // The read that finds the end of the file counts too, so a loop that reads to the end has one
  // more call to fail than it has blocks.
  if (Fails(Read, Tracked(descriptor))) return Fail();
  return real(descriptor, into, size);
}

// Shares one count with read, readv and fread, so the index runs through all of them in the order
// they happen.
#define QORV_PREAD(name)                                                        \
  ssize_t name(int descriptor, void* into, size_t size, off_t offset) {         \
    static ssize_t (*real)(int, void*, size_t, off_t);     \
    NEXT(real, #name); \
    if (Fails(Read, Tracked(descriptor))) return Fail();                        \
    return real(descriptor, into, size, offset);                                \
  }
QORV_PREAD(pread)
QORV_PREAD(pread64)

ssize_t readv(int descriptor, const struct iovec* parts, int count) {
  static ssize_t (*real)(int, const struct iovec*, int);
  NEXT(real, "readv");
  if (Fails(Read, Tracked(descriptor))) return Fail();
  return real(descriptor, parts, count);
}

int fsync(int descriptor) {
  static int (*real)(int);
  NEXT(real, "fsync");
  // A failed call skips the sync itself; data already written stays where it was.
  if (Fails(Fsync, Tracked(descriptor))) return Fail();
  return real(descriptor);
}

int fdatasync(int descriptor) {
  static int (*real)(int);
  NEXT(real, "fdatasync");
  // Takes its number from the same count as fsync: an fsync followed by an fdatasync are calls 1
  // and 2.
  if (Fails(Fsync, Tracked(descriptor))) return Fail();
  return real(descriptor);
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  NEXT(real, "rename");
  Configure();
  // One end in the folder is enough, so moving a file in or out counts, and a move within the
  // folder still counts once. With the injector inactive, neither path is examined.
  if (Fails(Rename, config.active && (InFolder(from) || InFolder(to)))) return Fail();
  return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  NEXT(real, "renameat");
  Configure();
  // Each path is judged with its own folder descriptor, as the two may differ.
  if (Fails(Rename, config.active && (AtInFolder(fromFolder, from) || AtInFolder(toFolder, to)))) {
    return Fail();
  }
  return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  NEXT(real, "renameat2");
  Configure();
  if (Fails(Rename, config.active && (AtInFolder(fromFolder, from) || AtInFolder(toFolder, to)))) {
    return Fail();
  }
  return real(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  NEXT(real, "link");
  Configure();
  // Counts when either the existing name or the new one lies in the folder.
  if (Fails(Link, config.active && (InFolder(from) || InFolder(to)))) return Fail();
  return real(from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static int (*real)(int, const char*, int, const char*, int);
  NEXT(real, "linkat");
  Configure();
  if (Fails(Link, config.active && (AtInFolder(fromFolder, from) || AtInFolder(toFolder, to)))) {
    return Fail();
  }
  return real(fromFolder, from, toFolder, to, flags);
}

int fchmod(int descriptor, mode_t mode) {
  static int (*real)(int, mode_t);
  NEXT(real, "fchmod");
  if (Fails(Fchmod, Tracked(descriptor))) return Fail();
  return real(descriptor, mode);
}

int fchown(int descriptor, uid_t owner, gid_t group) {
  static int (*real)(int, uid_t, gid_t);
  NEXT(real, "fchown");
  // Ownership changes belong to the fchmod family: a program that calls fchmod and then fchown on
  // a tracked file makes calls 1 and 2.
  if (Fails(Fchmod, Tracked(descriptor))) return Fail();
  return real(descriptor, owner, group);
}

int fchmodat(int folder, const char* path, mode_t mode, int flags) {
  static int (*real)(int, const char*, mode_t, int);
  NEXT(real, "fchmodat");
  Configure();
  if (Fails(Fchmod, config.active && AtInFolder(folder, path))) return Fail();
  return real(folder, path, mode, flags);
}

int fchownat(int folder, const char* path, uid_t owner, gid_t group, int flags) {
  static int (*real)(int, const char*, uid_t, gid_t, int);
  NEXT(real, "fchownat");
  Configure();
  if (Fails(Fchmod, config.active && AtInFolder(folder, path))) return Fail();
  return real(folder, path, owner, group, flags);
}

int close(int descriptor) {
  static int (*real)(int);
  NEXT(real, "close");
  // Read before the mark is cleared, or no close would ever count.
  bool in = Tracked(descriptor);
  // Cleared before the real close, because from then on another thread may be given the same
  // number and mark it for itself.
  Track(descriptor, false);
  if (Fails(Close, in)) {
    real(descriptor);  // released even so, as Linux releases it on every error
    return Fail();
  }
  return real(descriptor);
}

int unlink(const char* path) {
  static int (*real)(const char*);
  NEXT(real, "unlink");
  Configure();
  // Counted before the outcome is known, so removing a name that does not exist takes a number as
  // well.
  if (Fails(Unlink, config.active && InFolder(path))) return Fail();
  return real(path);
}

int unlinkat(int folder, const char* path, int flags) {
  static int (*real)(int, const char*, int);
  NEXT(real, "unlinkat");
  Configure();
  // Removing a directory with AT_REMOVEDIR counts in the same way as removing a file.
  if (Fails(Unlink, config.active && AtInFolder(folder, path))) return Fail();
  return real(folder, path, flags);
}

int flock(int descriptor, int operation) {
  static int (*real)(int, int);
  NEXT(real, "flock");
  // The operation is not looked at, so LOCK_UN takes a number just as taking the lock does.
  if (Fails(Flock, Tracked(descriptor))) return Fail();
  return real(descriptor, operation);
}

// The third argument is carried as a pointer whatever the command, and handed on unchanged. Only
// the commands that set or release a lock count; F_GETLK, which asks about one, does not. A
// duplicate takes over the mark of its source: if 5 is tracked and F_DUPFD returns 9, calls on 9
// count too. Copying a false mark matters as well, since it clears what an earlier use of the
// number left.
#define QORV_FCNTL(name)                                                        \
  int name(int descriptor, int command, ...) {                                  \
    static int (*real)(int, int, ...);                     \
    NEXT(real, #name); \
    va_list arguments;                                                          \
    va_start(arguments, command);                                               \
    void* argument = va_arg(arguments, void*);                                  \
    va_end(arguments);                                                          \
    bool locking = command == F_SETLK || command == F_SETLKW ||           \
                         command == F_OFD_SETLK || command == F_OFD_SETLKW;     \
    if (locking && Fails(Flock, Tracked(descriptor))) return Fail();            \
    const int result = real(descriptor, command, argument);                     \
    if (result >= 0 && (command == F_DUPFD || command == F_DUPFD_CLOEXEC)) {    \
      Track(result, Tracked(descriptor));                                       \
    }                                                                           \
    return result;                                                              \
  }
QORV_FCNTL(fcntl)
QORV_FCNTL(fcntl64)

#define QORV_MMAP(name)                                                         \
  void* name(void* at, size_t size, int protection, int flags, int descriptor,  \
             off_t offset) {                                                    \
    static void* (*real)(void*, size_t, int, int, int, off_t); \
    NEXT(real, #name); \
    if (Fails(Mmap, Tracked(descriptor))) {                                     \
      errno = config.error;                                                     \
      return MAP_FAILED;                                                        \
    }                                                                           \
    return real(at, size, protection, flags, descriptor, offset);               \
  }
QORV_MMAP(mmap)
QORV_MMAP(mmap64)

