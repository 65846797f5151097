/*
 * Reads a path or standard input in 64 KiB chunks until a short read, then asks ferror whether
 * that was the end or a failure.
 */
#include "input_file.h"

#include <array>
#include <cerrno>

namespace qorv::cli {

namespace {

InputFile ReadAll(std::FILE* file) {
  InputFile input;
  std::array<char, 65536> chunk{};
  for (;;) {
    // Cleared so that a failed read cannot report an older errno.
    errno = 0;
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    input.bytes.append(chunk.data(), got);
    if (got == chunk.size()) continue;
    if (std::ferror(file)) input.error = errno != 0 ? errno : EIO;
    return input;
  }
}

}  // namespace

InputFile ReadInputFile(const std::string& path) {
  if (path == "-") return ReadAll(stdin);
  errno = 0;
  const ReadOnlyFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return {{}, errno != 0 ? errno : EIO};
  return ReadAll(file.get());
}

}  // namespace qorv::cli
