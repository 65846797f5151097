// Edits of one container at the same time, through the real program: each
// waits for the one before it, so that every update that reports success is
// in the result.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

Document TwoEntries() {
  Document document;
  PutInt(document, "s", "n", 7);
  PutText(document, "s", "t", "text");
  return document;
}

// Every update that reports success is in the result, however many run at once.
TEST(EditLockTest, ParallelEditsAreAllKept) {
  const TempDir dir;
  const std::string container = dir.Write("doc.qorv", WriteContainer(EncodeDocument(TwoEntries()), {}));
  constexpr int Editors = 8;
  std::vector<RunResult> results(Editors);
  std::vector<std::thread> threads;
  for (int i = 0; i < Editors; ++i) {
    threads.emplace_back([&, i] {
      std::vector<std::string> args = {"set", "--int", container, "p", "k" + std::to_string(i),
                                       std::to_string(i)};
      if (i % 2 == 1) args = {"merge", container, dir.Write("m" + std::to_string(i),
                                                            "[p]\nk" + std::to_string(i) + " = " +
                                                                std::to_string(i) + "\n")};
      results[i] = RunProgram(args);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < Editors; ++i) {
    EXPECT_EQ(results[i].err, "") << i;
    if (results[i].exitCode != 0) continue;
    EXPECT_EQ(RunProgram({"get", container, "p", "k" + std::to_string(i)}).out,
              std::to_string(i) + "\n");
  }
  EXPECT_EQ(RunProgram({"get", container, "s", "n"}).out, "7\n");
}

}  // namespace
}  // namespace qorv::cli
