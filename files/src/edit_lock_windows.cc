// The edit lock on Windows: LockFileEx on a handle open for reading that
// shares everything, so that readers still read and the replace still
// replaces. The locked range lies far past the end of any container: a
// byte-range lock on Windows also stops reads of its bytes.
#include "qorv/files/edit_lock.h"
#include "qorv/files/wide_text_windows.h"

namespace qorv::files {

namespace {

constexpr DWORD LockOffsetHigh = 0x7FFFFFFF;

// How many times, 10 ms apart, a name that another editor is replacing is
// tried again before its absence counts.
constexpr int MissingAttempts = 300;

std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

FileVersion VersionOf(const BY_HANDLE_FILE_INFORMATION& information) {
  FileVersion version;
  version.device = information.dwVolumeSerialNumber;
  version.file = Join(information.nFileIndexHigh, information.nFileIndexLow);
  version.size = Join(information.nFileSizeHigh, information.nFileSizeLow);
  const std::uint64_t written =
      Join(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime);
  version.modifiedSeconds = static_cast<std::int64_t>(written / 10000000);
  version.modifiedNanoseconds = static_cast<std::int64_t>(written % 10000000) * 100;
  version.links = information.nNumberOfLinks;
  version.readOnly = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return version;
}

// What path names now, opened without access (which needs no lock and
// disturbs no one), or false.
bool VersionAt(const std::wstring& path, FileVersion& version) {
  const HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(handle, &information) != 0;
  CloseHandle(handle);
  if (known) version = VersionOf(information);
  return known;
}

WriteResult Failure(DWORD error) {
  WriteResult result;
  result.error = ErrnoFromWindowsError(error);
  result.detail = ReasonFromWindowsError(error);
  return result;
}

}  // namespace

WriteResult EditLock::Acquire(const std::string& path) {
  Release();
  path_ = path;
  const std::wstring wide = WideFromUtf8(path);
  if (wide.starts_with(L"\\\\.\\")) return {0, SpecialOutput::Other};
  int missing = 0;
  for (;;) {
    // What the writer would refuse to replace is refused before it is opened.
    if (const SpecialOutput special = ExamineOutput(path); special != SpecialOutput::None) {
      return {0, special};
    }
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // ReplaceFileW is no single step: while another editor replaces the
      // file, its name may be missing or pending deletion for a moment.
      const bool passing = error == ERROR_FILE_NOT_FOUND || error == ERROR_ACCESS_DENIED ||
                           error == ERROR_SHARING_VIOLATION;
      if (passing && ++missing < MissingAttempts) {
        Sleep(10);
        continue;
      }
      return Failure(error);
    }
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
      CloseHandle(handle);
      return {0, type == FILE_TYPE_PIPE ? SpecialOutput::Fifo : SpecialOutput::CharacterDevice};
    }
    OVERLAPPED where{};
    where.OffsetHigh = LockOffsetHigh;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where) ||
        !GetFileInformationByHandle(handle, &information)) {
      const DWORD error = GetLastError();
      CloseHandle(handle);
      return Failure(error);
    }
    const FileVersion held = VersionOf(information);
    FileVersion named;
    if (VersionAt(wide, named) && named.device == held.device && named.file == held.file) {
      handle_ = handle;
      version_ = held;
      return {};
    }
    CloseHandle(handle);  // replaced (or removed) while waiting: lock what is there now
  }
}

bool EditLock::Unchanged() const {
  FileVersion named;
  return VersionAt(WideFromUtf8(path_), named) && named.SameAs(version_);
}

void EditLock::AllowReplacingReadOnly() {
  if (!version_.readOnly) return;
  const std::wstring wide = WideFromUtf8(path_);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  readOnlyCleared_ = SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

void EditLock::RestoreReadOnly() {
  if (!readOnlyCleared_) return;
  const std::wstring wide = WideFromUtf8(path_);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
  }
  readOnlyCleared_ = false;
}

void EditLock::Release() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));  // the lock goes with it
  handle_ = nullptr;
}

}  // namespace qorv::files
