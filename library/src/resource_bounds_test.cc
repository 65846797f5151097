// The resource bounds of the decoder and of OpenDocument, measured: the heap
// that operator new hands out is counted by heap_probe.cc, and the bomb that
// must end quickly runs under a ctest TIMEOUT rather than a timer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "expand_tokens.h"
#include "heap_probe.h"
#include "qorv/container.h"
#include "qorv/document_table.h"
#include "qorv/hostile_containers.h"
#include "qorv/writer.h"
#include "qorv_test_support.h"

namespace qorv {
namespace {

using test::HeapProbe;
using test::HeapUse;
using test::MeasureHeap;

// The peak that document_table.h allows OpenDocument.
std::size_t PeakBound(std::size_t fileSize, std::size_t bodyLength, std::size_t kept) {
  return 2 * fileSize + 5 * bodyLength / 2 + kept + 64 * 1024;
}

// The longest body a file of this size can hold with its flags.
std::size_t LongestBody(const ByteBuffer& file) {
  if (file.size() < MinimumContainerSize) return 0;
  const std::size_t payload = file.size() - HeaderSize;
  return file[CompressedFlagOffset] != 0 ? 85 * (payload - 1) : payload;
}

struct Opened {
  DocumentHandle handle = -1;
  Refusal why;
  HeapUse heap;
};

Opened OpenMeasured(const test::TempDir& dir, const ByteBuffer& file, const std::string& pass) {
  const std::string path = dir.File("measured.qorv");
  EXPECT_TRUE(WriteFileBytes(path, file));
  Opened opened;
  opened.heap =
      MeasureHeap([&] { opened.handle = OpenDocument(path.c_str(), pass.c_str(), opened.why); });
  return opened;
}

TEST(ExpandBounds, ABombGivesAtMost85TimesItsStreamAndTakesOneBufferForTheBody) {
  // Every token a back-reference of 255 bytes: the most a stream can give.
  const HostileContainer bomb = ExpansionBomb(100000);
  ByteBuffer stream(bomb.file.begin() + HeaderSize, bomb.file.end());
  const std::size_t streamLength = stream.size();
  std::optional<std::size_t> length;
  const HeapUse heap = MeasureHeap([&] { length = Expand(stream); });
  ASSERT_TRUE(length.has_value());
  EXPECT_EQ(*length, 255u * 100000 + 15);
  EXPECT_LE(*length, 85 * (streamLength - 1));
  // One new buffer: the body, the slack between its end and the stream that
  // is read from behind it, and what the measure may overrate that by. No
  // copy of the stream besides (it is 300 KB).
  EXPECT_LE(heap.peak, *length + expand_tokens::WriteSlack + expand_tokens::MaxLeadOverrate);
}

TEST(ExpandBounds, TheLongestTokensFromTheFirstByteOn) {
  // A marker, one literal, then nothing but 255-byte copies: 85 times the
  // stream after its marker, less the one byte that the literal gave.
  ByteBuffer stream = {0x00, 0x41};
  for (int i = 0; i < 1000; ++i) stream.insert(stream.end(), {0x00, 0x01, 0xFF});
  const std::size_t tokens = stream.size() - 1;
  ASSERT_EQ(Expand(stream), 1u + 255 * 1000);
  EXPECT_LE(stream.size(), 85 * tokens);
}

TEST(OpenDocumentBounds, EveryHostileContainerStaysWithinTheBound) {
  const test::TableGuard guard;
  const test::TempDir dir;
  for (const HostileContainer& c : HostileContainers()) {
    const Opened opened = OpenMeasured(dir, c.file, c.pass);
    EXPECT_EQ(opened.why.reason, c.reason) << c.name;
    EXPECT_LE(opened.heap.peak, PeakBound(c.file.size(), LongestBody(c.file), opened.heap.kept))
        << c.name;
    if (opened.handle >= 0) CloseDocument(opened.handle);
  }
}

TEST(OpenDocumentBounds, CountsAndSizesReadFromTheFileReserveNothing) {
  // Each claims far more than it holds; the heap stays near the file's size.
  const test::TableGuard guard;
  const test::TempDir dir;
  for (const std::uint32_t claim : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    BodyBuilder names;
    names.OverrideSectionCount(claim);
    BodyBuilder text;
    text.AddRecord(text.AddSection("s"), "k", 3, claim, "abc");
    for (const ByteBuffer& body : {names.Build(), text.Build()}) {
      const Opened opened = OpenMeasured(dir, WriteContainer(body, {}), "");
      EXPECT_EQ(opened.why.reason, RefusalReason::MalformedBody) << claim;
      EXPECT_LE(opened.heap.peak, 1024u) << claim;
    }
  }
}

struct LargeCase {
  std::string name;
  ByteBuffer file;
  RefusalReason reason = RefusalReason::None;
};

// A large ordinary container: many sections and keys of every type.
ByteBuffer LargeOrdinaryBody() {
  BodyBuilder body;
  for (int s = 0; s < 200; ++s) body.AddSection("section " + std::to_string(s));
  for (int i = 0; i < 60000; ++i) {
    const auto section = static_cast<std::uint32_t>(i % 250);  // some past the table
    const std::string key = "key " + std::to_string(i);
    switch (i % 3) {
      case 0:
        body.AddInt(section, key, i);
        break;
      case 1:
        body.AddReal(section, key, i / 7.0);
        break;
      default:
        body.AddText(section, key, std::string(static_cast<std::size_t>(i % 300), 'x'));
        break;
    }
  }
  return body.Build();
}

// Texts of one key, each replaced by the next: the values replaced while the
// body is stored are what the B / 2 beyond the body covers.
ByteBuffer ReplacedValuesBody() {
  BodyBuilder body;
  for (int i = 0; i < 2000; ++i)
    body.AddText(0, "k", std::string(5000, static_cast<char>('a' + i % 26)));
  return body.Build();
}

// A million names of length 0, then records that each name the last index:
// a lookup from the front of the table would make this quadratic.
ByteBuffer DeepLookupsBody() {
  constexpr std::uint32_t names = 1000000;
  BodyBuilder body;
  body.OverrideSectionCount(names);
  ByteBuffer bytes = body.Build();
  bytes.insert(bytes.end(), names, 0);
  BodyBuilder records;
  for (int i = 0; i < 100000; ++i) records.AddInt(names - 1, "k" + std::to_string(i % 100), i);
  const ByteBuffer tail = records.Build();
  bytes.insert(bytes.end(), tail.begin() + 4, tail.end());  // without the records' own count
  return bytes;
}

TEST(OpenDocumentBounds, BombsAndLargeContainersStayWithinTheBound) {
  const test::TableGuard guard;
  const test::TempDir dir;
  ContainerOptions compressed;
  compressed.compress = true;
  compressed.marker = 0xFE;
  const std::vector<LargeCase> cases = {
      {"expansion bomb", ExpansionBomb(350000).file},  // a 1 MiB stream, an 85 MiB body
      {"large ordinary container", WriteContainer(LargeOrdinaryBody(), {})},
      {"large ordinary container, compressed", WriteContainer(LargeOrdinaryBody(), compressed)},
      {"replaced values", WriteContainer(ReplacedValuesBody(), compressed)},
      {"deep lookups", WriteContainer(DeepLookupsBody(), {})},
  };
  for (const LargeCase& c : cases) {
    const Opened opened = OpenMeasured(dir, c.file, "");
    ASSERT_EQ(opened.why.reason, c.reason) << c.name;
    ByteBuffer body = c.file;
    Document parsed;
    ASSERT_GE(ParseContainer(body, parsed, PassKey{}), 0) << c.name;
    const std::size_t bound = PeakBound(c.file.size(), body.size(), opened.heap.kept);
    EXPECT_LE(opened.heap.peak, bound) << c.name;
    std::printf("%s: file %zu, body %zu, kept %zu, peak %zu (bound %zu)\n", c.name.c_str(),
                c.file.size(), body.size(), opened.heap.kept, opened.heap.peak, bound);
    CloseDocument(opened.handle);
  }
}

// Runs under its own ctest entry with a TIMEOUT: a 100 MiB file whose stream
// would expand to 8.9 GB is refused after one pass over it, holding little
// more than the file.
TEST(HugeBomb, A100MiBBombIsRefusedWithoutExpanding) {
  const test::TableGuard guard;
  const test::TempDir dir;
  const std::size_t tokens = (100u * 1024 * 1024 - 46) / 3;
  HostileContainer bomb = ExpansionBomb(tokens);
  ASSERT_EQ(bomb.reason, RefusalReason::TooLarge);
  const auto start = std::chrono::steady_clock::now();
  const Opened opened = OpenMeasured(dir, bomb.file, "");
  // Shown for a person; the time limit itself is ctest's.
  std::printf("refused after %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  EXPECT_EQ(opened.handle, -1);
  EXPECT_EQ(opened.why.reason, RefusalReason::TooLarge);
  EXPECT_LE(opened.heap.peak, bomb.file.size() + 64 * 1024);
}

}  // namespace
}  // namespace qorv
