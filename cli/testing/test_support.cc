#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace qorv::cli::test {

namespace {


int WaitForExit(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string WriteContainerFile(const TempDir& dir, std::string_view name,
                               const BodyBuilder& body, const ContainerOptions& options) {
  return dir.Write(name, WriteContainer(body.Build(), options));
}

std::string WriteOneEntryContainer(const TempDir& dir, bool sealed) {
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  ContainerOptions options;
  options.scramble = sealed;
  options.pass = sealed ? "secret" : "";
  return WriteContainerFile(dir, "doc.qorv", body, options);
}

std::string Describe(const std::optional<SourceError>& error) {
  if (!error) return "no error";
  return std::to_string(error->line) + ":" + std::to_string(error->column) + ": " + error->message;
}

void ExpectReads(std::optional<SourceError> (*read)(std::string_view, Document&),
                 std::string_view text, const Document& expected) {
  Document document;
  const std::optional<SourceError> error = read(text, document);
  EXPECT_FALSE(error) << Describe(error) << "\n" << text;
  EXPECT_EQ(qorv::test::Dump(document), qorv::test::Dump(expected));
}

Document EveryKindDocument() {
  Document document;
  PutInt(document, "", "n", -1);
  PutText(document, "b", "broken", "ok\x93");
  PutText(document, "b", "escapes", "q\"b\\n\nt\t\x01\x7F");
  PutReal(document, "b", "inf", -std::numeric_limits<double>::infinity());
  PutInt(document, "b", "min", std::numeric_limits<std::int64_t>::min());
  PutReal(document, "b", "nan", std::bit_cast<double>(std::uint64_t{0xFFF8000000000000}));
  PutReal(document, "b", "whole", 1280.0);
  PutText(document, "b", "zeros", std::string_view("a\0b", 3));
  PutText(document, "b", "\x80", "x");
  PutText(document, "\x93\xFA", "\x96\x7B", "\x96\x7B");
  PutInt(document, "\xEE\xF9", "k", 0);
  return document;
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
  std::vector<char*> argv{const_cast<char*>(ProgramPath)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t child = 0;
  const int spawned = posix_spawn(&child, ProgramPath, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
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
    if (how.inputDescriptor != 0) dup2(ends[0], how.inputDescriptor);
    signal(SIGPIPE, SIG_DFL);
    if (how.fileSizeLimit) {
      const struct rlimit limit = {*how.fileSizeLimit, *how.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(ProgramPath, argv.data());
    _exit(127);
  }
  close(ends[0]);
  // The program may stop reading early: a closed pipe ends the feeding.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  while (!input.empty()) {
    const ssize_t written = write(ends[1], input.data(), input.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    input.remove_prefix(static_cast<std::size_t>(written));
  }
  close(ends[1]);
  sigaction(SIGPIPE, &previous, nullptr);

  RunResult result;
  result.exitCode = WaitForExit(child);
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  return result;
}

}  // namespace qorv::cli::test
