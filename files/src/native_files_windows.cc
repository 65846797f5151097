// Paths and descriptors on Windows: every path is opened by its UTF-16 form
// (_wopen, _wfopen, GetFileAttributesW), so that a Japanese name opens
// whatever the system's code page; descriptors are the C runtime's.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <new>

#include "qorv/files/native_files.h"
#include "qorv/file_bytes.h"
#include "qorv/files/wide_text_windows.h"

namespace qorv::files {

namespace {

// A path of nothing but U+FFFD (bytes that are not UTF-8) opens nothing.
std::wstring WidePath(const std::string& path) { return WideFromUtf8(path); }

// Windows refuses to open a folder with "access denied"; the reason says
// what it is, as on other systems.
void NameAFolder(const std::wstring& path) {
  if (errno != EACCES) return;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
  }
}

}  // namespace

int OpenReadDescriptor(const std::string& path) {
  const std::wstring wide = WidePath(path);
  const int descriptor = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (descriptor < 0) NameAFolder(wide);
  return descriptor;
}

std::int64_t ReadDescriptor(int descriptor, void* into, std::size_t size) {
  // _read takes at most INT_MAX bytes at a time; the caller reads again.
  const unsigned int most = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
  return _read(descriptor, into, most);
}

void CloseReadDescriptor(int descriptor) { _close(descriptor); }

std::FILE* OpenFileForReading(const std::string& path) {
  const std::wstring wide = WidePath(path);
  std::FILE* file = _wfopen(wide.c_str(), L"rb");
  if (file == nullptr) NameAFolder(wide);
  return file;
}

bool IsTerminal(int descriptor) {
  const DWORD which = descriptor == 0   ? STD_INPUT_HANDLE
                      : descriptor == 1 ? STD_OUTPUT_HANDLE
                                        : STD_ERROR_HANDLE;
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

bool IsStreamPath(const std::string& path) {
  // Named pipes (\\.\pipe\NAME) and devices (CON, NUL, \\.\...) are read as
  // streams; everything with attributes is a file or a folder.
  const std::wstring wide = WidePath(path);
  if (wide.starts_with(L"\\\\.\\")) return true;
  const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ReadContainerFileBytes(const std::string& path, ByteBuffer& bytes, Refusal& why) {
  errno = 0;
  std::FILE* file = OpenFileForReading(path);
  if (file == nullptr) {
    why = {RefusalReason::CannotOpen, errno != 0 ? errno : EIO};
    return false;
  }
  bool read = false;
  try {
    read = ReadOpenedFileBytes(file, bytes, why);
  } catch (...) {
    std::fclose(file);
    throw;
  }
  std::fclose(file);  // read only: nothing to lose
  return read;
}

DocumentHandle OpenDocumentAtPath(const std::string& path, const std::string& pass, Refusal& why) {
  why = {};
  try {
    ByteBuffer bytes;
    if (!ReadContainerFileBytes(path, bytes, why)) return -1;
    // c_str(): the library takes the pass up to its first zero byte.
    return OpenDocumentFromBytes(std::move(bytes), path.c_str(), pass.c_str(), why);
  } catch (const std::bad_alloc&) {
    why = {RefusalReason::TooLarge, 0};
    return -1;
  }
}

}  // namespace qorv::files
