// How qorv tells on standard error why a whole-file write failed.
#pragma once

#include <string>
#include <string_view>

#include "qorv/files/whole_file_output.h"
#include "shared_libraries.h"

namespace qorv::cli {

// Reports why the write of result failed, in one line that names the path
// and, for a target refused for what it is, the operand ("OUTPUT"); returns
// ExitFailure.
int ReportWriteFailure(const std::string& path, std::string_view operand,
                       const WriteResult& result);

}  // namespace qorv::cli
