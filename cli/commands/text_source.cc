#include "text_source.h"

#include <cstring>

#include "exit_status.h"
#include "input_file.h"
#include "output.h"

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
  text = std::move(source.bytes);
  return std::nullopt;
}

int ReportSourceError(const std::string& path, const SourceError& error) {
  ReportError(SourceName(path) + ":" + std::to_string(error.line) + ":" +
              std::to_string(error.column) + ": " + error.message);
  return ExitFailure;
}

}  // namespace qorv::cli
