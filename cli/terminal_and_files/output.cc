/*
 * Settles the fate of standard output: Flush keeps the first failure, and Finish turns it into one
 * message and the exit status.
 */
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "exit_status.h"
#include "shared_libraries.h"

namespace qorv::cli {

void Output::Flush() {
  errno = 0;
  if (std::fflush(stdout) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
}

int Output::Finish(int status) {
  Flush();
  // The flush can succeed although an earlier write failed; the stream's error flag still tells.
  if (error_ == 0 && std::ferror(stdout)) error_ = EIO;
  if (error_ == 0) return status;
  ReportError(std::string("cannot write standard output (") + std::strerror(error_) + ")");
  return ExitFailure;
}

void ReportError(std::string_view message) {
  ReportLine(std::string("qorv: ").append(message));
}

}  // namespace qorv::cli
