#include "input_file.h"

#include <algorithm>
#include <cerrno>

#include "qorv/files/native_files.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

constexpr std::size_t FirstCapacity = 65536;

template <typename Buffer>
int ReadInto(int descriptor, std::size_t upTo, Buffer& bytes) {
  while (bytes.size() < upTo) {
    if (bytes.size() == bytes.capacity()) {
      // Doubling, but never past the bound: a 2 GiB stream takes 2 GiB.
      bytes.reserve(std::min(upTo, std::max(FirstCapacity, bytes.capacity() * 2)));
    }
    const std::size_t before = bytes.size();
    // Room to the capacity (and the bound) without another allocation.
    const std::size_t room = std::min(upTo, bytes.capacity()) - before;
    bytes.resize(before + room);
    const std::int64_t got = ReadDescriptor(descriptor, bytes.data() + before, room);
    const int error = errno;
    bytes.resize(before + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    if (got < 0 && error == EINTR) continue;
    if (got < 0) return error;
    if (got == 0) return 0;  // the end of the file
  }
  return 0;
}

}  // namespace

int ReadUpTo(int descriptor, std::size_t upTo, std::string& bytes) {
  return ReadInto(descriptor, upTo, bytes);
}

int ReadUpTo(int descriptor, std::size_t upTo, ByteBuffer& bytes) {
  return ReadInto(descriptor, upTo, bytes);
}

InputFile ReadInputFile(const std::string& path, std::size_t limit) {
  InputFile input;
  const bool standardInput = path == "-";
  const int descriptor = standardInput ? StandardInputDescriptor : OpenReadDescriptor(path);
  if (descriptor < 0) {
    input.error = errno != 0 ? errno : EIO;
    return input;
  }
  // One byte past the bound tells a file of exactly limit bytes from a longer one.
  input.error = ReadUpTo(descriptor, limit + 1, input.bytes);
  if (!standardInput) CloseReadDescriptor(descriptor);
  if (input.error == 0 && input.bytes.size() > limit) {
    input.tooLarge = true;
    input.bytes.clear();
    input.bytes.shrink_to_fit();
  }
  return input;
}

}  // namespace qorv::cli
