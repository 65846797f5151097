#include "qorv/files/whole_file_output.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "qorv_test_support.h"

namespace qorv::files {
namespace {

using test::TempDir;

const ByteBuffer Bytes = {'n', 'e', 'w', 0, 0xFF};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::size_t CountFiles(const TempDir& dir) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++count;
  return count;
}

TEST(WholeFileOutputTest, WritesANewFileWithTheUsualPermissions) {
  const TempDir dir;
  const std::string path = dir.File("new");
  const mode_t mask = umask(022);
  EXPECT_TRUE(WriteWholeFile(path, Bytes, false).Written());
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
  EXPECT_EQ(WriteWholeFile(path, Bytes, false).error, EEXIST);
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(CountFiles(dir), 1u);
  EXPECT_TRUE(WriteWholeFile(path, Bytes, true).Written());
  EXPECT_EQ(ReadFile(path), std::string("new\0\xFF", 5));
  EXPECT_EQ(CountFiles(dir), 1u);
}

TEST(WholeFileOutputTest, FailsWithoutLeavingATemporaryFile) {
  const TempDir dir;
  EXPECT_EQ(WriteWholeFile(dir.File("missing/file"), Bytes, false).error, ENOENT);
  EXPECT_EQ(CountFiles(dir), 0u);
}

// A replaced file keeps who may read it: a private file stays private.
// A write removes the temporary files that killed writes to the same target
// left (no writer holds their lock), and leaves alone one that a living
// writer holds, and every other name.
TEST(WholeFileOutputTest, RemovesTheTemporaryFilesThatKilledWritesLeft) {
  const TempDir dir;
  const std::string path = dir.Write("doc.qorv", "old");
  const std::string left = dir.Write(".doc.qorv.k1lled00", "half");
  const std::string held = dir.Write(".doc.qorv.w0rking0", "being written");
  const std::vector<std::string> kept = {dir.Write(".doc.qorv.short", "x"),
                                         dir.Write(".doc.qorv.UPPERCAS", "x"),
                                         dir.Write(".other.qorv.k1lled00", "x"),
                                         dir.Write("doc.qorv.k1lled00", "x")};
  const int writer = open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  EXPECT_TRUE(WriteWholeFile(path, Bytes, true).Written());
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(held));
  for (const std::string& other : kept) EXPECT_TRUE(std::filesystem::exists(other)) << other;
  close(writer);
  EXPECT_TRUE(WriteWholeFile(dir.File("new.qorv"), Bytes, false).Written());
  EXPECT_TRUE(std::filesystem::exists(held));  // another target's
  EXPECT_TRUE(WriteWholeFile(path, Bytes, true).Written());
  EXPECT_FALSE(std::filesystem::exists(held));
  EXPECT_EQ(CountFiles(dir), 2u + kept.size());
}

// Writers to one target at once, each removing what it takes for left
// temporary files: none removes another's while that one writes, so every
// write succeeds and no temporary file stays.
TEST(WholeFileOutputTest, ParallelWritesNeverRemoveEachOthersTemporaryFiles) {
  const TempDir dir;
  const std::string path = dir.Write("doc.qorv", "old");
  constexpr int Writers = 4;
  constexpr int Writes = 100;
  std::vector<pid_t> children;
  for (int w = 0; w < Writers; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failed = 0;
      for (int i = 0; i < Writes; ++i) failed += WriteWholeFile(path, Bytes, true).Written() ? 0 : 1;
      _exit(failed == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
  }
  EXPECT_EQ(ReadFile(path), std::string("new\0\xFF", 5));
  EXPECT_EQ(CountFiles(dir), 1u);
}

extern "C" void HandlerOfTheProgram(int) {}

// Writes on several threads at once (the Python module saves with the
// interpreter's lock released) leave the program's own signal handlers as
// they were, however their starts and ends interleave.
TEST(WholeFileOutputTest, WritesOnThreadsAtOnceLeaveTheProgramsHandlers) {
  const TempDir dir;
  struct sigaction own {};
  own.sa_handler = HandlerOfTheProgram;
  sigemptyset(&own.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGINT, &own, &before), 0);
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&, w] {
      const std::string path = dir.File("doc" + std::to_string(w) + ".qorv");
      for (int i = 0; i < 100; ++i) {
        if (!WriteWholeFile(path, Bytes, true).Written()) ++failed;
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGINT, &before, &after), 0);
  EXPECT_EQ(after.sa_handler, HandlerOfTheProgram);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(CountFiles(dir), 8u);
}

TEST(WholeFileOutputTest, AReplacedFileKeepsItsPermissionsOwnerAndGroup) {
  const TempDir dir;
  const std::string path = dir.Write("old", "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // Only root may give a file away; others keep their own owner anyway.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
  }
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const mode_t mask = umask(022);
  EXPECT_TRUE(WriteWholeFile(path, Bytes, true).Written());
  umask(mask);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file, not the old one rewritten
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(ReadFile(path), std::string("new\0\xFF", 5));
}

struct SpecialTargetCase {
  const char* name;
  // Makes what stands at path (in dir); false when this machine cannot.
  bool (*make)(const TempDir& dir, const std::string& path);
  SpecialOutput expected;
};

bool MakeDirectory(const TempDir&, const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0;
}
// A link to a file that the write could replace through it.
bool MakeLinkToAFile(const TempDir& dir, const std::string& path) {
  return symlink(dir.Write("victim", "victim").c_str(), path.c_str()) == 0;
}
// A link to nothing: writing through it would create a file elsewhere.
bool MakeDanglingLink(const TempDir& dir, const std::string& path) {
  return symlink(dir.File("elsewhere").c_str(), path.c_str()) == 0;
}
bool MakeFifo(const TempDir&, const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }
bool MakeSocket(const TempDir&, const std::string& path) {
  return mknod(path.c_str(), S_IFSOCK | 0644, 0) == 0;
}
// /dev/null's own numbers, made here: needs root.
bool MakeCharacterDevice(const TempDir&, const std::string& path) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

class SpecialTargetTest : public ::testing::TestWithParam<SpecialTargetCase> {};

// Only a regular file is written or replaced, whether or not replacing is
// allowed; what stands there is left as it was, and no temporary file stays.
TEST_P(SpecialTargetTest, IsRefusedAndLeftAlone) {
  const TempDir dir;
  const std::string path = dir.File("target");
  if (!GetParam().make(dir, path)) GTEST_SKIP() << "cannot make it here: " << std::strerror(errno);
  struct stat before {};
  ASSERT_EQ(lstat(path.c_str(), &before), 0);
  const std::size_t files = CountFiles(dir);
  EXPECT_EQ(ExamineOutput(path), GetParam().expected);
  for (const bool replace : {false, true}) {
    const WriteResult result = WriteWholeFile(path, Bytes, replace);
    EXPECT_EQ(result.refused, GetParam().expected) << replace;
    EXPECT_EQ(result.error, 0);
  }
  struct stat after {};
  ASSERT_EQ(lstat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(CountFiles(dir), files);
  if (GetParam().make == MakeLinkToAFile) {
    EXPECT_EQ(ReadFile(dir.File("victim")), "victim");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere")));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialTargetTest,
    ::testing::Values(
        SpecialTargetCase{"Directory", MakeDirectory, SpecialOutput::Directory},
        SpecialTargetCase{"LinkToAFile", MakeLinkToAFile, SpecialOutput::SymbolicLink},
        SpecialTargetCase{"DanglingLink", MakeDanglingLink, SpecialOutput::SymbolicLink},
        SpecialTargetCase{"Fifo", MakeFifo, SpecialOutput::Fifo},
        SpecialTargetCase{"Socket", MakeSocket, SpecialOutput::Socket},
        SpecialTargetCase{"CharacterDevice", MakeCharacterDevice, SpecialOutput::CharacterDevice}),
    [](const ::testing::TestParamInfo<SpecialTargetCase>& kind) { return std::string(kind.param.name); });

// A name that ends in "/" is a directory's, whether one is there or not.
TEST(WholeFileOutputTest, RefusesANameEndingInASlash) {
  const TempDir dir;
  for (const std::string& path : {dir.File("missing/"), dir.path().string() + "/", std::string("/")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ExamineOutput(path), SpecialOutput::Directory);
    EXPECT_EQ(WriteWholeFile(path, Bytes, true).refused, SpecialOutput::Directory);
  }
  EXPECT_EQ(CountFiles(dir), 0u);
}

}  // namespace
}  // namespace qorv::files
