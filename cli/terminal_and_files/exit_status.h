// Exit statuses of the qorv tool, shared by every command.
#pragma once

#include "shared_libraries.h"

namespace qorv::cli {

inline constexpr int ExitSuccess = 0;
// A container was refused, a pass could not be read, or output failed.
inline constexpr int ExitFailure = 1;
// The command line itself was wrong.
inline constexpr int ExitUsage = 2;
// What was asked for is not in the container: a section, a key, a match.
inline constexpr int ExitNotFound = 3;

}  // namespace qorv::cli
