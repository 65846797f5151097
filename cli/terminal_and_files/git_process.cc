#include "git_process.h"

namespace qorv::cli {

std::optional<std::string> GitAnswer(const std::vector<std::string>& arguments) {
  const std::optional<GitRun> run = RunGit(arguments);
  if (!run || run->status != 0) return std::nullopt;
  std::string answer = run->output.substr(0, run->output.find('\n'));
  return answer;
}

}  // namespace qorv::cli
