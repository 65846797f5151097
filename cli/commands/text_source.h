// A JSON or INI text named on the command line, as `pack` and `merge` read
// it: the bytes to a stated bound, and a refusal reported with its place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "command_failure.h"
#include "qorv/text/document_source.h"
#include "shared_libraries.h"

namespace qorv::cli {

// The most of a text source that is read: an endless stream must not fill
// memory.
inline constexpr std::size_t TextSourceSizeLimit = std::size_t{256} << 20;

// Reads the text at path ("-" is standard input) to TextSourceSizeLimit.
// When it cannot be read or is larger, why ("the most that COMMAND reads");
// the text is left unspecified then.
Step ReadTextSource(const std::string& path, std::string_view command, std::string& text);

// "NAME:LINE:COLUMN: MESSAGE" for a refused source at path.
Failure SourceFailure(const std::string& path, const SourceError& error);

}  // namespace qorv::cli
