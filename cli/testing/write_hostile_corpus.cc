// Writes the hostile-container table into a directory for tests that run
// the real program over it: NAME.qorv for each case, NAME.pass beside it when
// the case has a pass, and expected.txt with one line per case,
//   NAME|EXIT|MESSAGE
// where EXIT is what `qorv show` exits with and MESSAGE what it names as the
// reason of a refusal (empty when the container is shown).
//
//   qorv_write_hostile_corpus DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "exit_status.h"
#include "qorv/hostile_containers.h"
#include "qorv/refusal.h"
#include "qorv/writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return qorv::cli::ExitUsage;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  std::string expected;
  bool ok = true;
  for (const qorv::HostileContainer& c : qorv::HostileContainers()) {
    ok = qorv::WriteFileBytes((dir / (c.name + ".qorv")).string(), c.file) && ok;
    if (!c.pass.empty()) {
      ok = qorv::WriteFileBytes(
               (dir / (c.name + ".pass")).string(),
               std::span(reinterpret_cast<const std::uint8_t*>(c.pass.data()), c.pass.size())) &&
           ok;
    }
    const bool read = c.reason == qorv::RefusalReason::None;
    expected += c.name + "|" +
                std::to_string(read ? qorv::cli::ExitSuccess : qorv::cli::ExitFailure) + "|" +
                (read ? "" : qorv::DescribeRefusal({c.reason, 0})) + "\n";
  }
  ok = qorv::WriteFileBytes(
           (dir / "expected.txt").string(),
           std::span(reinterpret_cast<const std::uint8_t*>(expected.data()), expected.size())) &&
       ok;
  if (!ok) {
    std::fprintf(stderr, "cannot write the corpus into %s\n", argv[1]);
    return qorv::cli::ExitFailure;
  }
  return qorv::cli::ExitSuccess;
}
