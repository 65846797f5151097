/*
 * Runs ReadInputFile on regular files, an endless device, a FIFO and paths that cannot be read.
 * The tests keep its outcomes apart: a file past the limit sets tooLarge and leaves no bytes, but
 * its error stays 0, while a failed read gives an errno.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::TempDir;

struct BoundCase {
  const char* name;
  std::size_t size;
  std::size_t limit;
  bool tooLarge;
};

class InputFileBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(InputFileBoundTest, ReadsUpToTheBoundAndRefusesMore) {
  const TempDir dir;
  const std::string contents(GetParam().size, 'x');
  const InputFile input = ReadInputFile(dir.Write("in", contents), GetParam().limit);
  EXPECT_EQ(input.error, 0);
  EXPECT_EQ(input.tooLarge, GetParam().tooLarge);
  EXPECT_EQ(input.bytes, GetParam().tooLarge ? "" : contents);
}

// Exactly limit bytes pass and one more is refused. With a limit of 200000 the buffer grows more
// than once, and its last growth stops at 200001, the limit plus one, instead of doubling again.
INSTANTIATE_TEST_SUITE_P(
    Sizes, InputFileBoundTest,
    ::testing::Values(BoundCase{"Empty", 0, 0, false}, BoundCase{"AtTheBound", 10, 10, false},
                      BoundCase{"OnePast", 11, 10, true},
                      // Across the reader's first block of 64 KiB.
                      BoundCase{"LargeWithin", 200000, 200000, false},
                      BoundCase{"LargePast", 200001, 200000, true}),
    test::CaseName());

// A stream that never ends is read only to the bound.
TEST(InputFileTest, StopsReadingAnEndlessStream) {
  const InputFile input = ReadInputFile("/dev/zero", 100000);
  EXPECT_EQ(input.error, 0);
  EXPECT_TRUE(input.tooLarge);
  EXPECT_EQ(input.bytes, "");
}

// A FIFO gives what its writer wrote, in pieces.
TEST(InputFileTest, ReadsAFifoToItsEnd) {
  const TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string contents(300000, 'q');
  // The writer needs its own thread, since opening one end of a FIFO waits for the other. A write
  // may take only part of the data, hence the loop.
  std::thread writer([&] {
    const int descriptor = open(fifo.c_str(), O_WRONLY);
    std::size_t done = 0;
    while (descriptor >= 0 && done < contents.size()) {
      const ssize_t written = write(descriptor, contents.data() + done, contents.size() - done);
      if (written <= 0) break;
      done += static_cast<std::size_t>(written);
    }
    if (descriptor >= 0) close(descriptor);
  });
  // The limit equals what is written, so the reader must go on to the end of the stream to know
  // that nothing follows.
  const InputFile input = ReadInputFile(fifo, contents.size());
  writer.join();
  EXPECT_EQ(input.error, 0);
  EXPECT_FALSE(input.tooLarge);
  EXPECT_EQ(input.bytes, contents);
}

TEST(InputFileTest, ReportsWhyAFileCannotBeRead) {
  const TempDir dir;
  EXPECT_EQ(ReadInputFile(dir.File("missing"), 10).error, ENOENT);
  EXPECT_EQ(ReadInputFile(dir.path().string(), 10).error, EISDIR);
}

}  // namespace
}  // namespace qorv::cli
