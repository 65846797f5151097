// The atomic write on Windows: a temporary file beside the target, written
// and flushed to the disk (FlushFileBuffers), then put in the target's place
// by the calls made for it: ReplaceFileW over an existing file, which keeps
// its attributes and security, or MoveFileExW with MOVEFILE_WRITE_THROUGH for
// a new name (and MOVEFILE_REPLACE_EXISTING only when replacing is allowed).
// A read-only target or one that another program holds open is refused with
// its reason and left as it was; the temporary file is always removed, from
// a console control handler too when Ctrl+C ends the process meanwhile.
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <string>

#include "qorv/files/whole_file_output.h"
#include "qorv/files/wide_text_windows.h"

namespace qorv::files {

namespace {

constexpr std::string_view ReadOnlyReason =
    "the file is read-only; clear its read-only attribute (attrib -r) to replace it";

// The temporary file's path for the control handler, which runs on a thread
// of its own while the main thread may be anywhere.
wchar_t temporaryPath[32768];
volatile LONG temporaryExists = 0;

BOOL WINAPI RemoveTemporaryOnControl(DWORD) {
  if (InterlockedExchange(&temporaryExists, 0) != 0) DeleteFileW(temporaryPath);
  return FALSE;  // the default handler still ends the process
}

bool EndsWithSeparator(const std::string& path) {
  return path.ends_with('/') || path.ends_with('\\');
}

// The folder part with its separator ("" for the current folder) and the name.
void SplitPath(const std::wstring& path, std::wstring& folder, std::wstring& name) {
  const std::size_t separator = path.find_last_of(L"/\\:");
  folder = separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
  name = separator == std::wstring::npos ? path : path.substr(separator + 1);
}

SpecialOutput KindAt(const std::wstring& path, DWORD& attributes) {
  attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Devices (CON, NUL, COM1) answer no attributes on some systems.
    const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return SpecialOutput::None;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type == FILE_TYPE_CHAR) return SpecialOutput::CharacterDevice;
    if (type == FILE_TYPE_PIPE) return SpecialOutput::Fifo;
    return SpecialOutput::None;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return SpecialOutput::SymbolicLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return SpecialOutput::Directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return SpecialOutput::CharacterDevice;
  return SpecialOutput::None;
}

WriteResult Failure(DWORD error) {
  WriteResult result;
  result.error = ErrnoFromWindowsError(error);
  result.detail = ReasonFromWindowsError(error);
  return result;
}

// What stands at target: refused for what it is, EEXIST without replace,
// read-only, or fine (exists tells whether a file is there).
WriteResult CheckTarget(const std::wstring& target, bool replace, bool& exists) {
  DWORD attributes = 0;
  const SpecialOutput special = KindAt(target, attributes);
  exists = attributes != INVALID_FILE_ATTRIBUTES;
  WriteResult result;
  if (special != SpecialOutput::None) {
    result.refused = special;
  } else if (exists && !replace) {
    result.error = EEXIST;
  } else if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    result.error = EACCES;
    result.detail = ReadOnlyReason;
  } else if (exists) {
    // Whether another program holds it open without letting it be replaced:
    // asked first, since a failed ReplaceFileW may leave its own temporary
    // file behind on some systems.
    const HANDLE probe =
        CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return Failure(GetLastError());
    CloseHandle(probe);
  }
  return result;
}

std::wstring TemporaryPathFor(const std::wstring& folder, const std::wstring& name,
                              unsigned attempt) {
  static constexpr wchar_t Letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t seed = GetTickCount64() ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^
                       (attempt * 0x9E3779B97F4A7C15u);
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  seed ^= static_cast<std::uint64_t>(counter.QuadPart);
  std::wstring temporary = folder + L"." + name.substr(0, 200) + L".";
  for (int i = 0; i < 8; ++i) {
    temporary += Letters[seed % 36];
    seed /= 36;
  }
  return temporary;
}

// Writes and flushes the whole of bytes; 0 or the Windows error.
DWORD FillAndClose(HANDLE file, std::span<const std::uint8_t> bytes) {
  DWORD error = 0;
  while (!bytes.empty() && error == 0) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      error = GetLastError();
    } else {
      bytes = bytes.subspan(written);
    }
  }
  if (error == 0 && !FlushFileBuffers(file)) error = GetLastError();
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  return error;
}

WriteResult PutInPlace(const std::wstring& temporary, const std::wstring& target, bool replace) {
  bool exists = false;
  // Again just before the name is given: something else may stand there now.
  WriteResult checked = CheckTarget(target, replace, exists);
  if (!checked.Written()) return checked;
  if (exists) {
    if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      return {};
    }
    const DWORD error = GetLastError();
    // Gone meanwhile: a move gives the name as for a new file.
    if (error != ERROR_FILE_NOT_FOUND) return Failure(error);
  }
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(temporary.c_str(), target.c_str(), flags)) return {};
  return Failure(GetLastError());
}

}  // namespace

SpecialOutput ExamineOutput(const std::string& path) {
  if (EndsWithSeparator(path)) return SpecialOutput::Directory;
  DWORD attributes = 0;
  return KindAt(WideFromUtf8(path), attributes);
}

WriteResult WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                           bool replace) {
  if (EndsWithSeparator(path)) return {0, SpecialOutput::Directory};
  const std::wstring target = WideFromUtf8(path);
  std::wstring folder;
  std::wstring name;
  SplitPath(target, folder, name);
  if (name.empty() || name == L"." || name == L"..") return {0, SpecialOutput::Directory};
  bool exists = false;
  if (WriteResult checked = CheckTarget(target, replace, exists); !checked.Written()) {
    return checked;
  }

  SetConsoleCtrlHandler(RemoveTemporaryOnControl, TRUE);
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  WriteResult result;
  for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    temporary = TemporaryPathFor(folder, name, attempt);
    if (temporary.size() >= std::size(temporaryPath)) {
      result.error = ENAMETOOLONG;
      break;
    }
    std::wmemcpy(temporaryPath, temporary.c_str(), temporary.size() + 1);
    InterlockedExchange(&temporaryExists, 1);
    // CREATE_NEW: never a file that is already there.
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      InterlockedExchange(&temporaryExists, 0);
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        result = Failure(error);
        break;
      }
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    SetConsoleCtrlHandler(RemoveTemporaryOnControl, FALSE);
    if (result.Written()) result.error = EEXIST;
    return result;
  }
  if (const DWORD error = FillAndClose(file, bytes); error != 0) {
    result = Failure(error);
  } else {
    result = PutInPlace(temporary, target, replace);
  }
  // After a replace or a move the temporary name is gone; otherwise remove it.
  if (InterlockedExchange(&temporaryExists, 0) != 0 && !result.Written()) {
    DeleteFileW(temporary.c_str());
  }
  SetConsoleCtrlHandler(RemoveTemporaryOnControl, FALSE);
  return result;
}

}  // namespace qorv::files
