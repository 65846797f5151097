#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "git_process.h"

extern char** environ;

namespace qorv::cli {

namespace {

// Closes what it holds when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

std::optional<GitRun> RunGit(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  static char git[] = "git";
  argv.push_back(git);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
  Descriptor readEnd{pipeEnds[0]};
  Descriptor writeEnd{pipeEnds[1]};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int started = posix_spawnp(&child, "git", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return std::nullopt;
  close(writeEnd.fd);
  writeEnd.fd = -1;
  GitRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(readEnd.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Read on past the bound, so that git never waits on a full pipe.
    const std::size_t room = GitOutputLimit - run.output.size();
    run.output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  run.status = WEXITSTATUS(status);
  return run;
}

}  // namespace qorv::cli
