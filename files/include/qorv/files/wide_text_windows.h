// UTF-8 and Windows' UTF-16, and Windows' errors as errno values: what the
// Windows files of the tool share.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace qorv::files {

// The UTF-16 form of a UTF-8 text; bytes that are not UTF-8 become U+FFFD,
// which no file name holds, so such a path opens nothing.
std::wstring WideFromUtf8(std::string_view utf8);

// The UTF-8 form of a UTF-16 text; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

// The UTF-16 form when utf8 is wholly UTF-8, nullopt otherwise.
std::optional<std::wstring> WideFromExactUtf8(std::string_view utf8);

// The errno that best says what a Windows error code says, EIO for the rest.
int ErrnoFromWindowsError(DWORD error);

// Where a Windows error says more than its errno (another program holds the
// file open), the words for it; else empty.
std::string ReasonFromWindowsError(DWORD error);

}  // namespace qorv::files
