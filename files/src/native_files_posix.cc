#include "qorv/files/native_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "qorv/file_bytes.h"

namespace qorv::files {

int OpenReadDescriptor(const std::string& path) {
  // Opening a FIFO waits for its writer, and a signal may interrupt the wait.
  int descriptor = -1;
  do {
    descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

std::int64_t ReadDescriptor(int descriptor, void* into, std::size_t size) {
  return read(descriptor, into, size);
}

void CloseReadDescriptor(int descriptor) { close(descriptor); }

std::FILE* OpenFileForReading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

bool IsTerminal(int descriptor) { return isatty(descriptor) != 0; }

bool IsStreamPath(const std::string& path) {
  struct stat status {};
  // stat follows links, so a link to a FIFO counts as a stream, whereas a dangling link fails here
  // and gives false.
  if (stat(path.c_str(), &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISSOCK(status.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat existing {};
  // lstat examines the link itself, so one whose target is missing still counts.
  return lstat(path.c_str(), &existing) == 0;
}

DocumentHandle OpenDocumentAtPath(const std::string& path, const std::string& pass, Refusal& why) {
  // c_str(): the library takes the pass up to its first zero byte.
  return OpenDocument(path.c_str(), pass.c_str(), why);
}

bool ReadContainerFileBytes(const std::string& path, ByteBuffer& bytes, Refusal& why) {
  return ReadFileBytes(path.c_str(), bytes, why);
}

}  // namespace qorv::files
