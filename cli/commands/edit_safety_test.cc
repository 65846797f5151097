// What an edit must never do: lose another edit's update, write through
// what is not a regular file, break hard links or a read-only file
// unasked, or write a file named "-".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

std::string AsString(const ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

Document TwoEntries() {
  Document document;
  PutInt(document, "s", "n", 7);
  PutText(document, "s", "t", "text");
  return document;
}

// A program that takes no lock rewrites the container while qorv waits for
// its pass: the replace is refused and that program's bytes stay.
TEST(EditLockTest, AChangeByAnotherProgramIsNotOverwritten) {
  const TempDir dir;
  const std::string container = dir.Write("doc.qorv", WriteContainer(EncodeDocument(TwoEntries()), {}));
  const std::string passPipe = dir.File("pass");
  ASSERT_EQ(mkfifo(passPipe.c_str(), 0600), 0);
  RunResult result;
  std::thread editor([&] {
    result = RunProgram({"set", "--pass-file", passPipe, container, "s", "n", "8"});
  });
  // Opens once qorv opens it for reading, after it has locked the container.
  const int pass = open(passPipe.c_str(), O_WRONLY);
  ASSERT_GE(pass, 0);
  Document other = TwoEntries();
  PutText(other, "s", "other", "written without a lock");
  const std::string otherBytes = AsString(WriteContainer(EncodeDocument(other), {}));
  {
    std::ofstream out(container, std::ios::binary | std::ios::trunc);
    out << otherBytes;
  }
  close(pass);
  editor.join();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "qorv: " + container +
                            ": CONTAINER changed while it was being edited; it is left as the "
                            "other program left it and nothing was written\n");
  EXPECT_EQ(test::ReadWholeFile(container), otherBytes);
}

// "-o -" is standard output for every editing command, as OUTPUT "-" is
// for pack; no file named "-" appears.
TEST(EditOutputTest, DashIsStandardOutput) {
  const TempDir dir;
  const std::string container = dir.Write("doc.qorv", WriteContainer(EncodeDocument(TwoEntries()), {}));
  const std::string before = test::ReadWholeFile(container);
  Document set = TwoEntries();
  PutInt(set, "s", "n", 8);
  Document deleted = TwoEntries();
  deleted.sections["s"].erase("t");
  const std::string changes = dir.Write("changes.ini", "[s]\nn = 8\n");
  for (const auto& [args, expected] :
       {std::pair<std::vector<std::string>, Document>{{"set", "-o", "-", container, "s", "n", "8"}, set},
        {{"delete", "-o", "-", container, "s", "t"}, deleted},
        {{"merge", "-o", "-", container, changes}, set}}) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const RunResult result = RunProgram(args);
    std::filesystem::current_path(previous);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, AsString(WriteContainer(EncodeDocument(expected), {}))) << args[0];
    EXPECT_FALSE(std::filesystem::exists(dir.File("-"))) << args[0];
    EXPECT_EQ(test::ReadWholeFile(container), before);
  }
}

// With -o, standard input may bring the container; in place it may not.
TEST(EditOutputTest, StandardInputContainerNeedsAnOutput) {
  const TempDir dir;
  const std::string bytes = AsString(WriteContainer(EncodeDocument(TwoEntries()), {}));
  const std::string copy = dir.File("copy.qorv");
  const RunResult written = RunProgram({"set", "-o", copy, "-", "s", "n", "8"}, bytes);
  EXPECT_EQ(written.err, "");
  EXPECT_EQ(written.exitCode, 0);
  EXPECT_EQ(RunProgram({"get", copy, "s", "n"}).out, "8\n");
  const RunResult inPlace = RunProgram({"set", "-", "s", "n", "8"}, bytes);
  EXPECT_EQ(inPlace.exitCode, 2);
  EXPECT_EQ(inPlace.err,
            "qorv: standard input cannot be edited in place: give -o FILE, or -o - for "
            "standard output\n");
}

// A read-only container, and one with another hard link, are replaced only
// with --force; the refusal says why and leaves everything as it was.
TEST(EditTargetTest, ReadOnlyAndHardLinkedNeedForce) {
  const TempDir dir;
  const std::string container = dir.Write("doc.qorv", WriteContainer(EncodeDocument(TwoEntries()), {}));
  const std::string before = test::ReadWholeFile(container);
  ASSERT_EQ(chmod(container.c_str(), 0444), 0);
  RunResult result = RunProgram({"set", container, "s", "n", "8"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "qorv: " + container +
                            ": CONTAINER is read-only; give --force to replace it anyway (the new "
                            "file keeps its permissions); nothing was written\n");
  EXPECT_EQ(test::ReadWholeFile(container), before);
  EXPECT_EQ(RunProgram({"set", "--force", container, "s", "n", "8"}).exitCode, 0);
  struct stat status {};
  ASSERT_EQ(stat(container.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0444u);
  EXPECT_EQ(RunProgram({"get", container, "s", "n"}).out, "8\n");

  ASSERT_EQ(chmod(container.c_str(), 0644), 0);
  const std::string other = dir.File("other.qorv");
  ASSERT_EQ(link(container.c_str(), other.c_str()), 0);
  const std::string linked = test::ReadWholeFile(container);
  result = RunProgram({"delete", container, "s", "t"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "qorv: " + container +
                            ": CONTAINER has 2 hard links, and replacing it would leave the other "
                            "names with the old bytes; give --force to replace it anyway, or -o "
                            "FILE; nothing was written\n");
  EXPECT_EQ(test::ReadWholeFile(container), linked);
  EXPECT_EQ(RunProgram({"delete", "--force", container, "s", "t"}).exitCode, 0);
  EXPECT_EQ(test::ReadWholeFile(other), linked);
}

// In place, a FIFO is refused before anything is read from it: what waits
// in it stays for its reader.
TEST(EditTargetTest, AFifoIsRefusedUnread) {
  const TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Open both ends here, so that opening it never waits.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(reader, 0);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "data", 4), 4);
  const RunResult result = RunProgram({"set", fifo, "s", "n", "8"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "qorv: " + fifo +
                            ": CONTAINER is a FIFO, not a regular file; it is never written or "
                            "replaced\n");
  char waiting[8] = {};
  EXPECT_EQ(read(reader, waiting, sizeof waiting), 4);
  close(writer);
  close(reader);
}

}  // namespace
}  // namespace qorv::cli
