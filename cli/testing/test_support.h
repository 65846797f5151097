// Helpers for the tests of the qorv tool: scratch directories, containers
// made with the writer, and runs of the real program. The text forms' own
// helpers (Describe, ExpectReads, CaseName, ...) come with them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "qorv/writer.h"
#include "qorv_test_support.h"
#include "shared_libraries.h"
#include "text_forms_test_support.h"

// The text forms' helpers, by the names qorv's tests give them.
namespace qorv::cli::test {
using namespace qorv::text::test;
}  // namespace qorv::cli::test

namespace qorv::cli {
namespace {

// Shows a test case by its name in failure messages, where gtest looks for
// it: beside each test file's case types.
template <typename Case>
  requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

}  // namespace
}  // namespace qorv::cli

namespace qorv::cli::test {

// The built qorv program.
inline constexpr const char* ProgramPath = QORV_PROGRAM;

// Scratch directories shared with the library's tests.
using qorv::test::TempDir;

// The bytes of the file at path; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// A container holding body, written into dir under name; returns its path.
std::string WriteContainerFile(const TempDir& dir, std::string_view name,
                               const BodyBuilder& body, const ContainerOptions& options = {});

// A container with the one entry s/k = 1 in dir; scrambled and sealed with
// the pass "secret" when sealed. Returns its path.
std::string WriteOneEntryContainer(const TempDir& dir, bool sealed);

// A container sealed with a pass, and how a user types that pass.
struct TypedPassCase {
  const char* name;
  std::string sealedWith;  // the bytes the container was sealed with
  std::string typed;       // the same pass as UTF-8 text
};

// Passes as the viewer seals and opens them (the code page 932 bytes of the
// typed text): Japanese, ASCII, mixed, NEC and IBM characters; and one sealed
// with the UTF-8 bytes, as earlier versions of qorv sealed it.
const std::vector<TypedPassCase>& TypedPassCases();

// A container with the one entry s/k = 1, scrambled and sealed with the pass
// bytes given, in dir under name; returns its path.
std::string WriteSealedContainer(const TempDir& dir, std::string_view name,
                                 const std::string& pass);

struct RunResult {
  std::string out;
  std::string err;
  int exitCode = -1;  // -1 when the program did not exit normally
};

// Whether args reach the program as they stand. A Windows command line is
// UTF-16, so there only UTF-8 arguments do: bytes that are not UTF-8 (a name
// given in code page 932) cannot be given at all.
bool ArgumentsReachTheProgram(const std::vector<std::string>& args);

// Runs the program with args (after the program name), standard input read
// from a file holding input, and standard output written to outputPath (a
// scratch file when empty). No shell is involved.
RunResult RunProgram(const std::vector<std::string>& args, std::string_view input = {},
                     const std::string& outputPath = {});

// How RunProgramPiped runs the program.
struct PipedRun {
  // The descriptor whose pipe brings input: 0 is standard input; another
  // (say 3, for "/dev/fd/3") leaves standard input at /dev/null.
  int inputDescriptor = 0;
  // RLIMIT_FSIZE of the program, in bytes, when set.
  std::optional<std::uint64_t> fileSizeLimit;
};

// Runs the program as RunProgram does, but with input fed through a pipe, as
// a shell pipeline or a process substitution gives it.
RunResult RunProgramPiped(const std::vector<std::string>& args, std::string_view input,
                          const PipedRun& how = {});

}  // namespace qorv::cli::test
