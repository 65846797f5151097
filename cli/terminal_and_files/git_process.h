// Asking git about the repository and its configuration, for the commands
// that git runs as drivers and the one that sets them up. git is started
// with a fixed argument vector (never through a shell), standard input from
// nothing and its errors dropped; what it prints is read to a bound.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qorv::cli {

// The most of git's output that is read.
inline constexpr std::size_t GitOutputLimit = 64 * 1024;

// What git printed on standard output (at most GitOutputLimit bytes), and
// its exit status; nullopt when it could not be started (not installed; or
// Windows, where qorv does not start it) or ended by a signal.
struct GitRun {
  std::string output;
  int status = 0;
};
std::optional<GitRun> RunGit(const std::vector<std::string>& arguments);

// The first line of what git printed, without its newline, when it ended
// with status 0: `git config --get`'s value, `git rev-parse`'s answer.
std::optional<std::string> GitAnswer(const std::vector<std::string>& arguments);

}  // namespace qorv::cli
