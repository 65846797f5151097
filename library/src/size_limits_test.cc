// The size limits where they matter most: in a 32-bit process, where size_t
// and a plain off_t are 32 bits and a size of 4 GiB + 40 wraps to 40. Files
// are sparse, so that a test of 4 GiB writes a few bytes; streams are the
// smallest that give such a body. Every refusal is TooLarge and comes before
// the decoder allocates anything for the body. Run on 64 bits as well, where
// the same limits hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "expand_tokens.h"
#include "heap_probe.h"
#include "qorv/codec.h"
#include "qorv/document_table.h"
#include "qorv/file_bytes.h"
#include "qorv/writer.h"
#include "qorv_test_support.h"

namespace qorv {
namespace {

using test::HeapUse;
using test::MeasureHeap;

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

// The heap a refusal may take: nothing for the body, only small bookkeeping
// such as the Document created and closed again.
constexpr std::size_t SmallHeap = 64 * 1024;

// A well-formed container of exactly 40 bytes: what a reader that kept only
// the low 32 bits of 4 GiB + 40 would find and open.
// (A body of 10 bytes: a count of one name, and the name "forty".)
ByteBuffer FortyByteContainer() {
  BodyBuilder body;
  body.AddSection("forty");
  return WriteContainer(body.Build(), {});
}

// A file of `size` bytes that starts with `head` and is a hole after it.
std::string SparseFile(const test::TempDir& dir, const ByteBuffer& head, std::uint64_t size) {
  const std::string path = dir.File("sparse.qorv");
  EXPECT_TRUE(WriteFileBytes(path, head));
  const int fd = ::open(path.c_str(), O_WRONLY);
  EXPECT_GE(fd, 0);
  // off_t is 64 bits in every build of this project, 32-bit ones included.
  static_assert(sizeof(off_t) == 8);
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << "cannot make a sparse file";
  ::close(fd);
  return path;
}

struct FileCase {
  const char* name;
  std::uint64_t size;
};

class HugeFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(HugeFile, IsRefusedAsTooLargeWithoutReadingIt) {
  const test::TableGuard guard;
  const test::TempDir dir;
  const ByteBuffer head = FortyByteContainer();
  ASSERT_EQ(head.size(), 40u);
  {
    // Alone, those 40 bytes open.
    Refusal alone;
    const std::string path = dir.File("forty.qorv");
    ASSERT_TRUE(WriteFileBytes(path, head));
    ASSERT_NE(OpenDocument(path.c_str(), "", alone), -1) << DescribeRefusal(alone);
  }
  const std::string path = SparseFile(dir, head, GetParam().size);

  ByteBuffer bytes;
  Refusal why;
  bool read = true;
  const HeapUse readHeap = MeasureHeap([&] { read = ReadFileBytes(path.c_str(), bytes, why); });
  EXPECT_FALSE(read);
  EXPECT_EQ(why.reason, RefusalReason::TooLarge) << DescribeRefusal(why);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(readHeap.peak, 0u);

  DocumentHandle handle = 0;
  const HeapUse openHeap =
      MeasureHeap([&] { handle = OpenDocument(path.c_str(), "", why); });
  EXPECT_EQ(handle, -1) << "opened as the " << head.size() << "-byte container it begins with";
  EXPECT_EQ(why.reason, RefusalReason::TooLarge) << DescribeRefusal(why);
  EXPECT_LE(openHeap.peak, SmallHeap);
}

INSTANTIATE_TEST_SUITE_P(SizeLimits, HugeFile,
                         ::testing::Values(FileCase{"exactly2GiB", 2 * GiB},
                                           FileCase{"4GiBAnd40BytesWhichWrapsTo40", 4 * GiB + 40}),
                         [](const auto& param) { return std::string(param.param.name); });

// marker, then `literals` literal bytes, then `references` back-references
// of length 255 at distance 1: a body of literals + 255 * references bytes.
ByteBuffer ReferenceStream(std::size_t literals, std::size_t references) {
  constexpr std::uint8_t marker = 0xFF;
  ByteBuffer stream(1 + literals + 3 * references, 'A');
  stream[0] = marker;
  for (std::size_t at = 1 + literals; at < stream.size(); at += 3) {
    stream[at] = marker;
    stream[at + 1] = 0x01;
    stream[at + 2] = 0xFF;
  }
  return stream;
}

// 41 + 255 * 16843009 = 2^32 + 40: with a 32-bit sum that wrapped, a buffer
// of 40 bytes and slack would receive four gigabytes.
constexpr std::size_t WrapLiterals = 41;
constexpr std::size_t WrapReferences = 16843009;
static_assert(WrapLiterals + 255 * std::uint64_t{WrapReferences} == 4 * GiB + 40);

TEST(SizeLimits, AStreamWhoseBodyPasses4GiBIsRefusedBeforeAnythingIsAllocated) {
  ByteBuffer stream = ReferenceStream(WrapLiterals, WrapReferences);
  const std::size_t streamLength = stream.size();

  RefusalReason why = RefusalReason::None;
  const std::optional<expand_tokens::StreamMeasure> measure =
      expand_tokens::MeasureStream(stream.data() + 1, stream.size() - 1, stream[0], why);
  EXPECT_FALSE(measure.has_value());
  EXPECT_EQ(why, RefusalReason::TooLarge);

  std::optional<std::size_t> length;
  const HeapUse heap = MeasureHeap([&] { length = Expand(stream, why); });
  EXPECT_FALSE(length.has_value());
  EXPECT_EQ(why, RefusalReason::TooLarge);
  EXPECT_EQ(heap.peak, 0u);
  EXPECT_EQ(stream.size(), streamLength) << "the stream's buffer was resized";
}

TEST(SizeLimits, AStreamWhoseBodyPasses4GiBAndThenEndsBadlyIsStillTooLarge) {
  // The limit is met long before the cut token at the end: whichever comes
  // first in the stream decides, and a wrapped count would not have met it.
  ByteBuffer stream = ReferenceStream(WrapLiterals, WrapReferences);
  stream.push_back(0xFF);  // a back-reference cut short
  RefusalReason why = RefusalReason::None;
  EXPECT_FALSE(Expand(stream, why).has_value());
  EXPECT_EQ(why, RefusalReason::TooLarge);
}

TEST(SizeLimits, ABodyOneByteBelowTheLimitIsRefusedWhereTheProcessCannotHoldIt) {
  // 2^31 - 1 bytes: under BodySizeLimit, so MeasureStream accepts it; but a
  // 32-bit process cannot hold that body beside its stream (a vector holds
  // at most 2^31 - 1 bytes there), and Expand must refuse it before growing
  // the buffer rather than fail inside the growth.
  const std::size_t references = (BodySizeLimit - 1) / 255;
  const std::size_t literals = BodySizeLimit - 1 - 255 * references;
  ByteBuffer stream = ReferenceStream(literals, references);

  RefusalReason why = RefusalReason::None;
  const std::optional<expand_tokens::StreamMeasure> measure =
      expand_tokens::MeasureStream(stream.data() + 1, stream.size() - 1, stream[0], why);
  ASSERT_TRUE(measure.has_value());
  EXPECT_EQ(measure->bodyLength, BodySizeLimit - 1);

  if (sizeof(std::size_t) > 4) {
    GTEST_SKIP() << "a 64-bit process can hold this body; expanding it takes 2 GiB";
  }
  std::optional<std::size_t> length;
  const HeapUse heap = MeasureHeap([&] { length = Expand(stream, why); });
  EXPECT_FALSE(length.has_value());
  EXPECT_EQ(why, RefusalReason::TooLarge);
  EXPECT_EQ(heap.peak, 0u);
}

}  // namespace
}  // namespace qorv
