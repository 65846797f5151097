/*
 * Writes containers for tests and runs the real program with its standard streams on files.
 * RunProgram saves the input to a scratch file, spawns the program, waits for it, and only then
 * reads back what it wrote. Since no pipes are used, neither side can block on the other however
 * large the input or output is.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace qorv::cli::test {

namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A signal that interrupts the wait only restarts it. The result is the exit status, or -1 when
// the child was ended by a signal or the wait failed.
int WaitForExit(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string WriteContainerFile(const TempDir& dir, std::string_view name,
                               const BodyBuilder& body, const ContainerOptions& options) {
  return dir.Write(name, WriteContainer(body.Build(), options));
}

RunResult RunProgram(const std::vector<std::string>& args, std::string_view input,
                     const std::string& outputPath) {
  const TempDir scratch;
  const std::string inPath = scratch.Write("stdin", input);
  const std::string outPath = outputPath.empty() ? scratch.File("stdout") : outputPath;
  const std::string errPath = scratch.File("stderr");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The pointers borrow from args, which outlives the spawn; the list must end with a null
  // pointer.
  std::vector<char*> argv{const_cast<char*>(ProgramPath)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawned = posix_spawn(&child, ProgramPath, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + std::string(ProgramPath));

  RunResult result;
  result.exitCode = WaitForExit(child);
  // Output sent to a caller's outputPath is left there and result.out stays empty.
  if (outputPath.empty()) result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  return result;
}

}  // namespace qorv::cli::test
