/*
 * Runs ReplaceLockedFile on real files in a temporary folder, with one table row for each
 * situation. A row may prepare the file before the lock is taken and change it while the lock is
 * held, then states the refusal and the bytes expected. One test body takes the rows through the
 * same order of steps.
 */
#include "qorv/files/replace_in_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "qorv_test_support.h"

namespace qorv::files {
namespace {

using test::TempDir;

const ByteBuffer NewBytes = {'n', 'e', 'w'};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct ReplaceCase {
  const char* name;
  using Step = std::function<void(const TempDir&, const std::string& path)>;
  Step arrange;    // before the lock is taken
  Step meanwhile;  // while it is held, by a program that takes no lock
  bool force;
  ReplaceRefusal refusal;
  std::string after;  // the file's bytes afterwards
};

class ReplaceInPlaceTest : public ::testing::TestWithParam<ReplaceCase> {};

// Refused, the file is left as it was (and as another program left it);
// replaced, it holds the new bytes and keeps its permissions.
TEST_P(ReplaceInPlaceTest, ReplacesOrLeavesTheFileAsItWas) {
  const ReplaceCase& c = GetParam();
  const TempDir dir;
  const std::string path = dir.Write("doc.qorv", "old");
  EditLock lock;
  // A row without this step holds an empty std::function, which would throw if called.
  if (c.arrange) c.arrange(dir, path);
  ASSERT_TRUE(lock.Acquire(path).Written());
  if (c.meanwhile) c.meanwhile(dir, path);
  // Taken after both steps, so the mode compared below is the one the replacement met, such as
  // 0444 in the read-only rows.
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const ReplaceResult result = ReplaceLockedFile(lock, path, NewBytes, c.force);
  EXPECT_EQ(result.refusal, c.refusal);
  EXPECT_EQ(ReadFile(path), c.after);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  if (c.refusal == ReplaceRefusal::HardLinks) {
    // The two names are doc.qorv and the other-name that LinkTwice adds.
    EXPECT_EQ(result.links, 2u);
  }
}

void MakeReadOnly(const TempDir&, const std::string& path) { chmod(path.c_str(), 0444); }
void LinkTwice(const TempDir& dir, const std::string& path) {
  std::filesystem::create_hard_link(path, dir.File("other-name"));
}
void Append(const TempDir&, const std::string& path) {
  // Appending turns "old" into "older"; the unnamed stream closes at the end of the statement, so
  // the bytes are in the file before the replacement starts.
  std::ofstream(path, std::ios::binary | std::ios::app) << "er";
}

// Force overrides the read-only and hard-link refusals, but not a change made meanwhile: that row
// sets force and is still refused. The row names become part of the test names, so they must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceInPlaceTest,
    ::testing::Values(
        ReplaceCase{"Plain", nullptr, nullptr, false, ReplaceRefusal::None, "new"},
        ReplaceCase{"ReadOnly", MakeReadOnly, nullptr, false, ReplaceRefusal::ReadOnly, "old"},
        ReplaceCase{"ReadOnlyForced", MakeReadOnly, nullptr, true, ReplaceRefusal::None, "new"},
        ReplaceCase{"HardLinks", LinkTwice, nullptr, false, ReplaceRefusal::HardLinks, "old"},
        ReplaceCase{"HardLinksForced", LinkTwice, nullptr, true, ReplaceRefusal::None, "new"},
        ReplaceCase{"ChangedByAProgramWithoutTheLock", nullptr, Append, true,
                    ReplaceRefusal::ChangedMeanwhile, "older"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace qorv::files
