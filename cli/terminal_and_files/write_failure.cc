/*
 * Turns a failed write into one error message and the exit status for it. The causes are tried
 * from the most specific to the most general, and the first that fits decides the wording.
 */
#include "write_failure.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "exit_status.h"
#include "output.h"
#include "shared_libraries.h"

namespace qorv::cli {

int ReportWriteFailure(const std::string& path, std::string_view operand,
                       const WriteResult& result) {
  const std::string name(operand);
  if (result.refused == SpecialOutput::Directory) {
    ReportError(path + ": " + name + " is a directory; name the file to write");
  } else if (result.refused != SpecialOutput::None) {
    ReportError(path + ": " + name + " is " + std::string(DescribeSpecialOutput(result.refused)) +
                ", not a regular file; it is never written or replaced");
  } else if (result.error == EEXIST) {
    // Comes before the detail check, so that the advice about --force is given even when detail
    // holds text.
    ReportError(path + ": already exists; give --force to replace it");
  } else if (!result.detail.empty()) {
    ReportError(path + ": cannot write (" + result.detail + ")");
  } else {
    // The last resort: errno's own text, used only when detail is empty.
    ReportError(path + ": cannot write (" + std::strerror(result.error) + ")");
  }
  return ExitFailure;
}

}  // namespace qorv::cli
