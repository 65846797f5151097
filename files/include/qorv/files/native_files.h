// The few calls on paths and descriptors that differ between POSIX systems
// and Windows, one implementation per platform (native_files_posix.cc,
// native_files_windows.cc, chosen by the build). Paths are UTF-8 on every
// platform: on Windows they are opened by their UTF-16 form, so that any name
// opens whatever the system's code page. No call here writes anything.
// ReserveRoomToDecode, the same everywhere, is inline below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "qorv/codec.h"
#include "qorv/document_table.h"
#include "qorv/file_bytes.h"
#include "qorv/refusal.h"

namespace qorv::files {

inline constexpr int StandardInputDescriptor = 0;
inline constexpr int StandardOutputDescriptor = 1;

// A descriptor open for reading only on the file at path, or -1 with errno
// set. Standard input is not opened here: it is StandardInputDescriptor.
int OpenReadDescriptor(const std::string& path);

// Reads at most size bytes from descriptor into into: the count, 0 at the end,
// or -1 with errno set (EINTR included: the caller retries).
std::int64_t ReadDescriptor(int descriptor, void* into, std::size_t size);

// Closes a descriptor that OpenReadDescriptor gave; read only, nothing to lose.
void CloseReadDescriptor(int descriptor);

// The file at path opened for reading in binary mode ("rb"), or nullptr with
// errno set.
std::FILE* OpenFileForReading(const std::string& path);

// Whether descriptor (0, 1 or 2) is a terminal, a console on Windows.
bool IsTerminal(int descriptor);

// Whether path names a stream to be read as one rather than a file: a FIFO,
// a character device or a socket. False for anything that cannot be examined.
bool IsStreamPath(const std::string& path);

// Whether anything stands at path, a link that leads nowhere included.
bool PathExists(const std::string& path);

// OpenDocument of the container file at path: on failure -1 with why set.
DocumentHandle OpenDocumentAtPath(const std::string& path, const std::string& pass, Refusal& why);

// ReadFileBytes of the file at path.
bool ReadContainerFileBytes(const std::string& path, ByteBuffer& bytes, Refusal& why);

// Room reserved in bytes, before the container file at path is read into
// them, for its body behind the file's bytes (2.5 times the file): a
// compressed stream then expands where it was read, and an edited body is
// rewritten where it lies, instead of either going to a second buffer.
// Pages never written are never touched. Nothing is reserved where the size
// is not known or the address space is short.
// The same for a container of size bytes that comes from elsewhere.
inline void ReserveRoomToDecode(std::uintmax_t size, ByteBuffer& bytes) {
  if (size >= FileSizeLimit || size / 2 * 5 > bytes.max_size()) return;
  try {
    bytes.reserve(static_cast<std::size_t>(size / 2 * 5));
  } catch (const std::bad_alloc&) {
    // A smaller address space: the buffer grows as it is needed.
  }
}
inline void ReserveRoomToDecode(const std::string& path, ByteBuffer& bytes) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error) ReserveRoomToDecode(size, bytes);
}

}  // namespace qorv::files
