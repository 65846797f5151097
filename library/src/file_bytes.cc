#include "qorv/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace qorv {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }  // a failed close loses nothing
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// 64-bit seeks: long is 32 bits on Windows.
int SeekTo(std::FILE* file, std::int64_t offset, int origin) {
#ifdef _WIN32
  return _fseeki64(file, offset, origin);
#else
  return fseeko(file, static_cast<off_t>(offset), origin);
#endif
}

std::int64_t Tell(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return static_cast<std::int64_t>(ftello(file));
#endif
}

bool CannotOpen(Refusal& why, int error) {
  why = {RefusalReason::CannotOpen, error != 0 ? error : EIO};
  return false;
}

}  // namespace

bool ReadFileBytes(const char* path, ByteBuffer& bytes, Refusal& why) {
  if (path == nullptr) return CannotOpen(why, EINVAL);
  // A signal that interrupts the open (EINTR) is no reason to refuse.
  File file;
  do {
    errno = 0;
    file.reset(std::fopen(path, "rb"));
  } while (!file && errno == EINTR);
  if (!file) return CannotOpen(why, errno);
  return ReadOpenedFileBytes(file.get(), bytes, why);
}

bool ReadOpenedFileBytes(std::FILE* file, ByteBuffer& bytes, Refusal& why) {
#ifndef _WIN32
  // A directory opens here for reading, and seeking in it gives no size.
  struct stat status {};
  if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    return CannotOpen(why, EISDIR);
  }
#endif
  errno = 0;
  if (SeekTo(file, 0, SEEK_END) != 0) return CannotOpen(why, errno);
  const std::int64_t size = Tell(file);
  if (size < 0) return CannotOpen(why, errno);
  if (static_cast<std::uint64_t>(size) >= FileSizeLimit) {
    why = {RefusalReason::TooLarge, 0};
    return false;
  }
  if (SeekTo(file, 0, SEEK_SET) != 0) return CannotOpen(why, errno);

  bytes.resize(static_cast<std::size_t>(size));
  if (bytes.empty()) return true;  // fread may not be given the null data of an empty vector
  std::size_t got = 0;
  while (got < bytes.size()) {
    errno = 0;
    const std::size_t more = std::fread(bytes.data() + got, 1, bytes.size() - got, file);
    got += more;
    if (got == bytes.size()) break;
    if (std::ferror(file) && errno == EINTR) {
      std::clearerr(file);  // interrupted by a signal: read on from where it stopped
      continue;
    }
    if (std::ferror(file)) return CannotOpen(why, errno);
    bytes.resize(got);  // the file shrank meanwhile: keep what is there
    break;
  }
  return true;
}

}  // namespace qorv
