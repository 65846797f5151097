// The hostile-container table: every case, made by the writer, ends in its
// expected outcome both in memory and through a file, and a refusal leaves
// the Document and the table of open Documents as they were.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qorv/container.h"
#include "qorv/document_table.h"
#include "qorv/hostile_containers.h"
#include "qorv/writer.h"
#include "qorv_test_support.h"

namespace qorv {
namespace {

using test::Dump;

TEST(HostileContainers, NamesAreUniqueAndFitAFileName) {
  std::set<std::string> seen;
  for (const HostileContainer& c : HostileContainers()) {
    EXPECT_TRUE(seen.insert(c.name).second) << "twice: " << c.name;
    EXPECT_EQ(c.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos)
        << c.name;
    EXPECT_LT(c.file.size(), 70u * 1024) << c.name;
  }
  EXPECT_GE(seen.size(), 300u);
}

TEST(HostileContainers, ParseToTheirExpectedOutcome) {
  for (const HostileContainer& c : HostileContainers()) {
    ByteBuffer buffer = c.file;
    Document document;
    PutText(document, "kept", "key", "value");  // a refusal must not touch it
    const std::string before = Dump(document);
    RefusalReason why = RefusalReason::CannotOpen;
    const std::int32_t records = ParseContainer(buffer, document, MakePassKey(c.pass.c_str()), why);
    EXPECT_EQ(why, c.reason) << c.name;
    if (c.reason == RefusalReason::None) {
      EXPECT_EQ(records, c.records) << c.name;
      Document expected = c.document;
      PutText(expected, "kept", "key", "value");
      EXPECT_EQ(Dump(document), Dump(expected)) << c.name;
    } else {
      EXPECT_EQ(records, -1) << c.name;
      EXPECT_EQ(Dump(document), before) << c.name;
    }
  }
}

// One open of a hostile container, however it was opened: the expected
// reason, the expected Document when it opens, and the handle table as it
// was once the Document is closed or was never made.
void ExpectOutcome(const HostileContainer& c, DocumentHandle handle, const Refusal& why,
                   const DocumentTable& before) {
  EXPECT_EQ(why.reason, c.reason) << c.name;
  if (c.reason == RefusalReason::None) {
    ASSERT_GE(handle, 1) << c.name;
    const Document* document = FindDocument(handle);
    ASSERT_NE(document, nullptr) << c.name;
    EXPECT_EQ(Dump(*document), Dump(c.document)) << c.name;
    CloseDocument(handle);
  } else {
    EXPECT_EQ(handle, -1) << c.name;
  }
  EXPECT_EQ(GetDocumentTable(), before) << c.name;
}

// As the web page and a stream on standard input open them: from bytes.
TEST(HostileContainers, OpenFromBytesToTheirExpectedOutcome) {
  const test::TableGuard guard;
  for (const HostileContainer& c : HostileContainers()) {
    const DocumentTable before = GetDocumentTable();
    Refusal why{RefusalReason::CannotOpen, 5};
    const DocumentHandle handle =
        OpenDocumentFromBytes(c.file, c.name.c_str(), c.pass.c_str(), why);
    ASSERT_NO_FATAL_FAILURE(ExpectOutcome(c, handle, why, before));
  }
}

#if !defined(__wasi__)  // no file system there
TEST(HostileContainers, OpenToTheirExpectedOutcome) {
  const test::TableGuard guard;
  const test::TempDir dir;
  for (const HostileContainer& c : HostileContainers()) {
    const std::string path = dir.File(c.name + ".qorv");
    ASSERT_TRUE(WriteFileBytes(path, c.file)) << c.name;
    const DocumentTable before = GetDocumentTable();
    Refusal why{RefusalReason::CannotOpen, 5};
    const DocumentHandle handle = OpenDocument(path.c_str(), c.pass.c_str(), why);
    EXPECT_EQ(why.systemError, 0) << c.name;
    ASSERT_NO_FATAL_FAILURE(ExpectOutcome(c, handle, why, before));
    std::filesystem::remove(path);
  }
}
#endif

TEST(HostileContainers, ExpansionBombSizes) {
  // The sizes that the header promises, either side of the body limit.
  const HostileContainer small = ExpansionBomb(3);
  EXPECT_EQ(small.file.size(), 3u * 3 + 46);
  EXPECT_EQ(small.reason, RefusalReason::None);
  EXPECT_EQ(TextOf(small.document.sections.at("").at("")), std::string(256 * 3 - 2, 'A'));
  // The first count whose body would reach the limit (its file is 25 MB).
  EXPECT_EQ(ExpansionBomb(8421505).reason, RefusalReason::TooLarge);
}

}  // namespace
}  // namespace qorv
