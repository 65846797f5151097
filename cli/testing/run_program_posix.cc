// Runs of the real program on POSIX systems: posix_spawn, or fork and exec
// where a pipe or a file-size limit is wanted.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "shared_libraries.h"
#include "test_support.h"

// Passed to posix_spawn so that the program sees the same environment as the test.
extern char** environ;

namespace qorv::cli::test {

namespace {


// Waits again after EINTR, so a stray signal does not lose the exit status. A child killed by a
// signal gives -1, which no normal exit can give, as those are 0 to 255.
int WaitForExit(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool ArgumentsReachTheProgram(const std::vector<std::string>&) { return true; }

RunResult RunProgram(const std::vector<std::string>& args, std::string_view input,
                     const std::string& outputPath) {
  const TempDir scratch;
  const std::string inPath = scratch.Write("stdin", input);
  const std::string outPath = outputPath.empty() ? scratch.File("stdout") : outputPath;
  const std::string errPath = scratch.File("stderr");

  // These actions run in the child, in the order added, so the test's own descriptors 0 to 2 stay
  // untouched.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> argv{const_cast<char*>(ProgramPath)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawned = posix_spawn(&child, ProgramPath, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself instead of setting errno.
  if (spawned != 0) throw std::runtime_error("cannot start " + std::string(ProgramPath));

  RunResult result;
  result.exitCode = WaitForExit(child);
  if (outputPath.empty()) result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  return result;
}

RunResult RunProgramPiped(const std::vector<std::string>& args, std::string_view input,
                          const PipedRun& how) {
  const TempDir scratch;
  const std::string outPath = scratch.File("stdout");
  const std::string errPath = scratch.File("stderr");
  // Built before the fork because growing a vector allocates memory, which is not allowed in the
  // child.
  std::vector<char*> argv{const_cast<char*>(ProgramPath)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    close(ends[1]);
    const int in = how.inputDescriptor == 0 ? ends[0] : open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // With inputDescriptor 3, the program can read the input as /dev/fd/3 while its standard input
    // is /dev/null.
    if (how.inputDescriptor != 0) dup2(ends[0], how.inputDescriptor);
    // An ignored SIGPIPE would stay ignored across exec, so the default is put back.
    signal(SIGPIPE, SIG_DFL);
    // The limit survives exec and binds only the child. By default a write past it raises SIGXFSZ,
    // which ends the program and shows as exit code -1.
    if (how.fileSizeLimit) {
      const struct rlimit limit = {*how.fileSizeLimit, *how.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(ProgramPath, argv.data());
    _exit(127);
  }
  // With no reader left in the test, a write fails once the program has gone, instead of blocking
  // on a full pipe.
  close(ends[0]);
  // The program may stop reading early: a closed pipe ends the feeding.
  struct sigaction ignore {}, previous {};
  // Ignored only while feeding: write then fails with EPIPE rather than the signal ending the
  // whole test process.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  while (!input.empty()) {
    const ssize_t written = write(ends[1], input.data(), input.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    // A write may take only part of the input, so the rest goes in the next round.
    input.remove_prefix(static_cast<std::size_t>(written));
  }
  // Gives the program its end of input; this must come before the wait, or a program reading to
  // the end would never exit.
  close(ends[1]);
  sigaction(SIGPIPE, &previous, nullptr);

  RunResult result;
  result.exitCode = WaitForExit(child);
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  return result;
}

}  // namespace qorv::cli::test
