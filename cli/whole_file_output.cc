#include "whole_file_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace qorv::cli {

namespace {

int WriteAll(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// Fills the temporary file and closes it; 0 or errno.
int FillAndClose(int descriptor, std::span<const std::uint8_t> bytes) {
  const mode_t mask = umask(0);
  umask(mask);
  int error = WriteAll(descriptor, bytes);
  if (error == 0 && fchmod(descriptor, 0666 & ~mask) != 0) error = errno;
  if (error == 0 && fsync(descriptor) != 0) error = errno;
  if (close(descriptor) != 0 && error == 0) error = errno;
  return error;
}

// Gives the temporary file the target's name without replacing anything.
int LinkWithoutReplacing(const std::string& temporary, const std::string& path) {
  if (link(temporary.c_str(), path.c_str()) == 0) return 0;
  const int error = errno;
  if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return error;
  // No hard links here: a check, then a rename, is the best there is.
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) return EEXIST;
  return rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

int WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, bool replace) {
  const std::filesystem::path target(path);
  std::string temporary =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return errno;
  int error = FillAndClose(descriptor, bytes);
  if (error == 0 && replace && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0 && !replace) error = LinkWithoutReplacing(temporary, path);
  // After a link both names exist; after a rename only the target does.
  unlink(temporary.c_str());
  return error;
}

}  // namespace qorv::cli
