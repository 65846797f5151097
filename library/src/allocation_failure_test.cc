// Running out of memory at any allocation of OpenDocument: the open ends in
// -1 with the reason TooLarge, the table of open Documents is as it was and
// the heap is back where it was (and LeakSanitizer, in the sanitizer build,
// finds nothing at exit). Once the failure comes after the last allocation,
// the open ends as it does without it.
#include <gtest/gtest.h>

#include <string>

#include "heap_probe.h"
#include "qorv/document_table.h"
#include "qorv/hostile_containers.h"
#include "qorv/writer.h"
#include "qorv_test_support.h"

namespace qorv {
namespace {

using test::HeapProbe;

struct FailureCase {
  std::string name;
  ByteBuffer file;
  std::string pass;
  RefusalReason reason = RefusalReason::None;  // without a failure
};

std::vector<FailureCase> FailureCases() {
  BodyBuilder sample;
  const std::uint32_t general = sample.AddSection("general");
  const std::uint32_t other = sample.AddSection("a section name longer than fits inline");
  sample.AddInt(general, "count", 1);
  sample.AddReal(other, "ratio", 0.5);
  sample.AddText(general, "a key longer than sixteen bytes", std::string(100, 't'));
  sample.AddText(other, "short", "text");
  sample.AddText(other, "short", std::string(40, 'r'));  // replaces the one before
  sample.AddInt(1000, "unlisted", 2);

  ContainerOptions both;
  both.compress = true;
  both.scramble = true;
  both.pass = "pass";
  both.marker = 0x74;

  std::vector<FailureCase> cases = {
      {"plain", WriteContainer(sample.Build(), {}), ""},
      {"compressed and scrambled", WriteContainer(sample.Build(), both), "pass"},
  };
  for (const HostileContainer& c : HostileContainers()) {
    // A bomb, a name table of many marks, and a body refused after a walk.
    if (c.name == "expansion-bomb-60k" || c.name == "name-table-bomb-read" ||
        c.name == "type-tag-4") {
      cases.push_back({c.name, c.file, c.pass, c.reason});
    }
  }
  return cases;
}

TEST(AllocationFailure, EveryAllocationOfOpenDocumentMayFail) {
  const test::TableGuard guard;
  const test::TempDir dir;
  for (const FailureCase& c : FailureCases()) {
    const std::string path = dir.File("failing.qorv");
    ASSERT_TRUE(WriteFileBytes(path, c.file));
    bool pastTheLast = false;
    std::size_t nth = 1;
    for (; !pastTheLast && nth < 100000; ++nth) {
      const DocumentTable before = GetDocumentTable();
      const std::size_t liveBefore = HeapProbe::Live();
      Refusal why;
      HeapProbe::FailAllocation(nth);
      const DocumentHandle handle = OpenDocument(path.c_str(), c.pass.c_str(), why);
      HeapProbe::FailAllocation(0);
      pastTheLast = !HeapProbe::Failed();
      const std::size_t liveAfter = HeapProbe::Live();
      const std::string label = c.name + ", allocation " + std::to_string(nth);
      if (pastTheLast) {
        EXPECT_EQ(why.reason, c.reason) << label;
        if (handle >= 0) CloseDocument(handle);
      } else {
        ASSERT_EQ(handle, -1) << label;
        EXPECT_EQ(why.reason, RefusalReason::TooLarge) << label;
        EXPECT_EQ(liveAfter, liveBefore) << label;
      }
      ASSERT_EQ(GetDocumentTable(), before) << label;
    }
    EXPECT_TRUE(pastTheLast) << c.name;
    std::printf("%s: %zu allocations\n", c.name.c_str(), nth - 2);
  }
}

}  // namespace
}  // namespace qorv
