/*
 * Reads a whole text from a file or standard input and words what went wrong. ReadTextSource tests
 * for a read error, then the size, then a container given by mistake, and fills text only when all
 * three tests pass. SourceFailure reports an error in the text itself under the same source name.
 */
#include "text_source.h"

#include <cstring>

#include "exit_status.h"
#include "input_file.h"
#include "output.h"
#include "qorv/text/source_form.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

// Messages would otherwise name the source as "-".
std::string SourceName(const std::string& path) { return path == "-" ? "standard input" : path; }

}  // namespace

Step ReadTextSource(const std::string& path, std::string_view command, std::string& text) {
  InputFile source = ReadInputFile(path, TextSourceSizeLimit);
  if (source.error != 0) {
    return Failure{ExitFailure,
                   SourceName(path) + ": cannot read (" + std::strerror(source.error) + ")"};
  }
  // The message spells out 256 MiB, so it must change together with TextSourceSizeLimit.
  if (source.tooLarge) {
    return Failure{ExitFailure, SourceName(path) + ": larger than 256 MiB, the most that " +
                                    std::string(command) + " reads"};
  }
  // A container where a text is wanted: say so, rather than where its
  // bytes stop being UTF-8.
  if (LooksLikeAContainer(source.bytes)) {
    return Failure{ExitFailure, SourceName(path) + ": a QORV container, not JSON or INI; " +
                                    std::string(command) +
                                    " reads the text that `qorv export` writes: export it first"};
  }
  text = std::move(source.bytes);
  return std::nullopt;
}

Failure SourceFailure(const std::string& path, const SourceError& error) {
  return {ExitFailure, SourceErrorText(SourceName(path), error)};
}

}  // namespace qorv::cli
