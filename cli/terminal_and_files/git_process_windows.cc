#include "git_process.h"

namespace qorv::cli {

// qorv.exe does not start programs: the drivers take their pass file from
// --pass-file or QORV_PASS_FILE there, and git-setup says it cannot run.
std::optional<GitRun> RunGit(const std::vector<std::string>&) { return std::nullopt; }

}  // namespace qorv::cli
