#include "text_source.h"

#include <cstring>

#include "exit_status.h"
#include "input_file.h"
#include "output.h"
#include "qorv/text/source_form.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

std::string SourceName(const std::string& path) { return path == "-" ? "standard input" : path; }

}  // namespace

std::optional<int> ReadTextSource(const std::string& path, std::string_view command,
                                  std::string& text) {
  InputFile source = ReadInputFile(path, TextSourceSizeLimit);
  if (source.error != 0) {
    ReportError(SourceName(path) + ": cannot read (" + std::strerror(source.error) + ")");
    return ExitFailure;
  }
  if (source.tooLarge) {
    ReportError(SourceName(path) + ": larger than 256 MiB, the most that " +
                std::string(command) + " reads");
    return ExitFailure;
  }
  // A container where a text is wanted: say so, rather than where its
  // bytes stop being UTF-8.
  if (LooksLikeAContainer(source.bytes)) {
    ReportError(SourceName(path) + ": a QORV container, not JSON or INI; " + std::string(command) +
                " reads the text that `qorv export` writes: export it first");
    return ExitFailure;
  }
  text = std::move(source.bytes);
  return std::nullopt;
}

int ReportSourceError(const std::string& path, const SourceError& error) {
  ReportError(SourceErrorText(SourceName(path), error));
  return ExitFailure;
}

}  // namespace qorv::cli
