// Handle numbers as a fresh process draws them. This executable runs as one
// process with one test, so nothing has drawn a handle before it starts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "qorv/document_table.h"
#include "qorv/writer.h"
#include "qorv_test_support.h"

namespace qorv {
namespace {

// The generator written out independently: 64-bit arithmetic reduced
// modulo 2^32, bits 16 to 30 of the new state.
class ReferenceGenerator {
 public:
  int Draw() {
    state_ = (state_ * 214013u + 2531011u) % 4294967296u;
    return static_cast<int>((state_ >> 16) % 32768u);
  }
  // What NewDocumentHandle gives with these handles in use. Counts the
  // zeros that it skips.
  int DrawFree(const DocumentTable& inUse) {
    for (;;) {
      const int handle = Draw();
      if (handle == 0) ++zerosSkipped_;
      if (handle != 0 && !inUse.contains(handle)) return handle;
    }
  }
  int zerosSkipped() const { return zerosSkipped_; }

 private:
  std::uint64_t state_ = 1;
  int zerosSkipped_ = 0;
};

TEST(FreshProcess, HandlesFollowTheGeneratorRun) {
  const test::TempDir dir;
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  const std::string valid = dir.File("valid.qorv");
  ASSERT_TRUE(WriteFileBytes(valid, WriteContainer(body.Build(), {})));
  const std::string tooShort = dir.File("short.qorv");
  ASSERT_TRUE(WriteFileBytes(tooShort, ByteBuffer{'Q', 'O', 'R', 'V'}));
  const std::string missing = dir.File("missing.qorv");

  ReferenceGenerator reference;
  {
    ReferenceGenerator copy;
    ASSERT_EQ(copy.Draw(), 41);
  }

  // A child starts from this same untouched state: its first open gets 41.
  EXPECT_EXIT(std::exit(OpenDocument(valid.c_str(), "") == 41 ? 0 : 1),
              ::testing::ExitedWithCode(0), "");

  // The first open of this process fails, yet it draws 41, so the second
  // gets the run's second number. Refusals of every kind draw.
  Refusal why;
  EXPECT_EQ(OpenDocument(missing.c_str(), "", why), -1);
  EXPECT_EQ(why.reason, RefusalReason::CannotOpen);
  EXPECT_EQ(reference.DrawFree(GetDocumentTable()), 41);

  std::vector<DocumentHandle> open;
  const int second = reference.DrawFree(GetDocumentTable());
  EXPECT_EQ(second, 18467);
  open.push_back(OpenDocument(valid.c_str(), ""));
  EXPECT_EQ(open.back(), second);

  EXPECT_EQ(OpenDocument(tooShort.c_str(), "", why), -1);
  EXPECT_EQ(why.reason, RefusalReason::TooShort);
  reference.DrawFree(GetDocumentTable());
  EXPECT_EQ(OpenDocument(valid.c_str(), "wrong pass", why), -1);
  EXPECT_EQ(why.reason, RefusalReason::CheckValueMismatch);
  reference.DrawFree(GetDocumentTable());

  const int fifth = reference.DrawFree(GetDocumentTable());
  open.push_back(OpenDocument(valid.c_str(), ""));
  EXPECT_EQ(open.back(), fifth);

  // Fill the table: first with the next three numbers of the run, so that
  // the next open has to skip them, then with handles from the top down.
  std::vector<DocumentHandle> filler;
  {
    ReferenceGenerator peek = reference;
    for (int i = 0; i < 3; ++i) {
      const DocumentHandle next = peek.DrawFree(GetDocumentTable());
      CreateDocument(next);
      filler.push_back(next);
    }
  }
  for (DocumentHandle h = 32767; GetDocumentTable().size() < MaxOpenDocuments; --h) {
    if (GetDocumentTable().contains(h)) continue;
    CreateDocument(h);
    filler.push_back(h);
  }

  // Full: refused before a handle is drawn.
  EXPECT_EQ(OpenDocument(valid.c_str(), "", why), -1);
  EXPECT_EQ(why.reason, RefusalReason::TooManyOpen);

  CloseDocument(filler.back());
  filler.pop_back();
  const int afterFull = reference.DrawFree(GetDocumentTable());
  open.push_back(OpenDocument(valid.c_str(), "", why));
  EXPECT_EQ(open.back(), afterFull) << DescribeRefusal(why);

  for (DocumentHandle handle : filler) CloseDocument(handle);
  for (DocumentHandle handle : open) CloseDocument(handle);
  ASSERT_TRUE(GetDocumentTable().empty());

  // Further on, the run draws a 0, which is never a handle.
  const int zerosBefore = reference.zerosSkipped();
  for (int i = 0; i < 30000; ++i) {
    ASSERT_EQ(NewDocumentHandle(), reference.DrawFree(GetDocumentTable())) << "draw " << i;
  }
  EXPECT_GT(reference.zerosSkipped(), zerosBefore);
}

}  // namespace
}  // namespace qorv
