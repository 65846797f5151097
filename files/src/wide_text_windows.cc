/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into errno values and
 * reasons a user can act on. Both directions call the system converter twice, once to measure and
 * once to fill a string of that size. An empty result stands for failure as well as for empty
 * input.
 */
#include "qorv/files/wide_text_windows.h"

#include <cerrno>
#include <climits>

namespace qorv::files {

namespace {

std::wstring Convert(std::string_view utf8, DWORD flags) {
  // The converter takes its size as an int, so longer input gives an empty result instead of a
  // truncated size.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  // The explicit size keeps embedded zeros and leaves the terminator uncounted: the bytes C3 A9
  // give length 1.
  const int length = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

std::wstring WideFromUtf8(std::string_view utf8) { return Convert(utf8, 0); }

std::optional<std::wstring> WideFromExactUtf8(std::string_view utf8) {
  // Answered before Convert, whose empty result can then only mean invalid or oversized input.
  if (utf8.empty()) return std::wstring();
  std::wstring wide = Convert(utf8, MB_ERR_INVALID_CHARS);
  if (wide.empty()) return std::nullopt;
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string ReasonFromWindowsError(DWORD error) {
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
      error == ERROR_USER_MAPPED_FILE) {
    return "the file is in use by another program; close it there and try again";
  }
  return {};
}

int ErrnoFromWindowsError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    // Codes not listed above become a general I/O error, so the result is never 0.
    default:
      return EIO;
  }
}

}  // namespace qorv::files
