// How the tool's texts reach a person on Windows. To a console the UTF-8 the
// commands write goes through WriteConsoleW, so that it shows right in
// cmd.exe and PowerShell whatever the console's code page; to a pipe or a
// file it goes as UTF-8 bytes, as on other systems, or, after
// UseConsoleCodePage, in the console's own code page. Bytes that are not
// UTF-8 (what --raw writes) always go as they are.
#pragma once

#include "shared_libraries.h"

namespace qorv::cli {

// From now on, text to a pipe or a file is converted from UTF-8 to the
// console's output code page (the system's ANSI code page without a console).
void UseConsoleCodePage();

}  // namespace qorv::cli
