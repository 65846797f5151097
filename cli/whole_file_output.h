// Writes a new file so that it is there complete or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qorv::cli {

// Writes bytes to a temporary file in the target's folder, flushes it to the
// disk, and only then gives it the target's name, so that a failure at any
// point leaves nothing half written and removes the temporary file. Without
// replace an existing target is never touched: the name is given by a
// hard link, which fails when the name is taken (or, where the file system has
// no hard links, by a rename after a check). The new file's permissions are
// those of any new file (0666 less the umask). Returns 0 or the errno of the
// failure; EEXIST when the target exists and may not be replaced.
int WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes, bool replace);

}  // namespace qorv::cli
