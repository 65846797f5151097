// Standard output and error on POSIX systems: bytes as they are.
#include <cerrno>
#include <cstdio>
#include <string>

#include "output.h"
#include "shared_libraries.h"

namespace qorv::cli {

void Output::Write(std::string_view bytes) {
  if (error_ != 0 || bytes.empty()) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    error_ = errno != 0 ? errno : EIO;
  }
}

void ReportLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);  // nowhere left to report a failure
}

}  // namespace qorv::cli
