/*
 * Runs WriteWholeFile in a real temporary folder and judges each call by its result, by what the
 * target's name then holds, and by how many names the folder is left with, which would betray a
 * leftover temporary file.
 */
#include "whole_file_output.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"

namespace qorv::cli {
namespace {

using test::TempDir;

// The zero byte shows that the length, not a terminator, ends the write; expected strings
// therefore give their size, 5.
const ByteBuffer Bytes = {'n', 'e', 'w', 0, 0xFF};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Hidden names count too, so a leftover ".new.XXXXXX" would make 2.
std::size_t CountFiles(const TempDir& dir) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++count;
  return count;
}

TEST(WholeFileOutputTest, WritesANewFileWithTheUsualPermissions) {
  const TempDir dir;
  const std::string path = dir.File("new");
  // The umask belongs to the whole process: fixed here so that 0666 less 022 gives 0644, then put
  // back.
  const mode_t mask = umask(022);
  EXPECT_EQ(WriteWholeFile(path, Bytes, false), 0);
  umask(mask);
  EXPECT_EQ(ReadFile(path), std::string("new\0\xFF", 5));
  struct stat written {};
  ASSERT_EQ(stat(path.c_str(), &written), 0);
  EXPECT_EQ(written.st_mode & 0777, 0644u);
  EXPECT_EQ(CountFiles(dir), 1u);
}

TEST(WholeFileOutputTest, LeavesAnExistingFileAloneUnlessToldToReplaceIt) {
  const TempDir dir;
  const std::string path = dir.Write("old", "old");
  EXPECT_EQ(WriteWholeFile(path, Bytes, false), EEXIST);
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(CountFiles(dir), 1u);
  EXPECT_EQ(WriteWholeFile(path, Bytes, true), 0);
  EXPECT_EQ(ReadFile(path), std::string("new\0\xFF", 5));
  EXPECT_EQ(CountFiles(dir), 1u);
}

// A dangling symbolic link is a taken name too: writing through it would
// create a file somewhere else.
TEST(WholeFileOutputTest, DoesNotFollowADanglingLink) {
  const TempDir dir;
  const std::string link = dir.File("link");
  std::filesystem::create_symlink(dir.File("elsewhere"), link);
  EXPECT_EQ(WriteWholeFile(link, Bytes, false), EEXIST);
  // exists follows the link, so this looks for the link's target.
  EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
  EXPECT_EQ(CountFiles(dir), 1u);
}

TEST(WholeFileOutputTest, FailsWithoutLeavingATemporaryFile) {
  const TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  // The temporary file goes beside the target, so a missing folder already fails mkstemp.
  EXPECT_EQ(WriteWholeFile(dir.File("missing/file"), Bytes, false), ENOENT);
  // Here the temporary file is filled before rename refuses the folder, so it has to be unlinked.
  EXPECT_EQ(WriteWholeFile(dir.File("folder"), Bytes, true), EISDIR);
  EXPECT_EQ(WriteWholeFile(dir.File("folder"), Bytes, false), EEXIST);
  EXPECT_EQ(CountFiles(dir), 1u);
}

}  // namespace
}  // namespace qorv::cli
