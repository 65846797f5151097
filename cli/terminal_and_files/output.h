// Standard output as exact bytes, and the one-line messages on standard error.
#pragma once

#include <string_view>
#include "shared_libraries.h"

namespace qorv::cli {

// Writes bytes as they are and keeps the first failure for the end, so that a
// full disk or a closed pipe is reported once instead of at every line.
class Output {
 public:

  void Write(std::string_view bytes);

  // Sends what was written so far, so that a message on standard error
  // comes after it; a failure is kept for Finish.
  void Flush();

  // Flushes; on any failure reports it on standard error and returns
  // ExitFailure, otherwise returns status unchanged.
  int Finish(int status);

 private:
  int error_ = 0;  // errno of the first failed write, or 0
};

// "qorv: " followed by the message and a newline, on standard error.
void ReportError(std::string_view message);

// The message and a newline on standard error, without the program name.
void ReportLine(std::string_view line);

}  // namespace qorv::cli
