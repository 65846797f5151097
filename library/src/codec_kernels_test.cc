#include "codec_kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qorv/codec.h"

namespace qorv::codec_kernels {
namespace {

// The two algorithms as plain byte loops, straight from their definitions.
CheckValue PlainCheckValue(const std::uint8_t* bytes, std::size_t n) {
  std::uint8_t lanes[8] = {};
  for (std::size_t i = 0; i < n; ++i) {
    lanes[i % 8] = static_cast<std::uint8_t>(lanes[i % 8] + (255 - bytes[i]) + i % 256);
  }
  CheckValue value = 0;
  for (int j = 0; j < 8; ++j) value |= CheckValue{lanes[j]} << (8 * j);
  return value == 0 ? 1 : value;
}

void PlainDescramble(std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<std::uint8_t>(255 - static_cast<std::uint8_t>(bytes[i] - ScrambleStep * i));
  }
}

std::vector<Kernel> AvailableKernels() {
  std::vector<Kernel> kernels;
  for (const Kernel kernel : AllKernels) {
    if (KernelAvailable(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

// Contents that stress the byte arithmetic differently: carries out of every
// bit, no carries at all, and the sign bit flipping from byte to byte.
struct Fill {
  const char* name;
  std::function<std::uint8_t(std::mt19937&, std::size_t)> byteAt;
};

const std::vector<Fill>& Fills() {
  static const std::vector<Fill> fills = {
      {"random", [](std::mt19937& rng, std::size_t) { return static_cast<std::uint8_t>(rng()); }},
      {"all 00", [](std::mt19937&, std::size_t) { return std::uint8_t{0x00}; }},
      {"all FF", [](std::mt19937&, std::size_t) { return std::uint8_t{0xFF}; }},
      {"7F and 80 alternating",
       [](std::mt19937&, std::size_t i) { return static_cast<std::uint8_t>(i % 2 ? 0x80 : 0x7F); }},
  };
  return fills;
}

// A payload of length n that starts at a given distance past a 64-byte
// boundary, so that the vector loops meet every alignment.
struct Placed {
  std::vector<std::uint8_t> storage;
  std::uint8_t* data;
};

Placed Place(const Fill& fill, std::mt19937& rng, std::size_t n, std::size_t offset) {
  Placed placed{std::vector<std::uint8_t>(n + offset + 64), nullptr};
  const auto address = reinterpret_cast<std::uintptr_t>(placed.storage.data());
  placed.data = placed.storage.data() + (64 - address % 64) % 64 + offset;
  for (std::size_t i = 0; i < n; ++i) placed.data[i] = fill.byteAt(rng, i);
  return placed;
}

TEST(CodecKernels, TheBestKernelRunsHere) {
  EXPECT_TRUE(KernelAvailable(BestKernel()));
  EXPECT_TRUE(KernelAvailable(Kernel::Plain));
  EXPECT_TRUE(KernelAvailable(Kernel::Portable));
#if defined(__x86_64__)
  EXPECT_NE(BestKernel(), Kernel::Portable) << "x86_64 always has SSE2";
#endif
}

#if defined(__i386__)
// The i686 builds (the Windows program's, and the Linux one that runs the
// tests) are compiled for the plain i686 baseline, without SSE2: the vector
// kernels are compiled for themselves alone and chosen at run time, from what
// the CPU says it has. On a CPU with SSE2 that choice must not fall back to
// the portable kernel.
TEST(CodecKernels, On32BitX86TheVectorKernelIsChosenFromTheCpu) {
#if defined(__SSE2__)
  ADD_FAILURE() << "this build assumes SSE2; the i686 builds are meant not to";
#endif
  __builtin_cpu_init();
  const bool sse2 = __builtin_cpu_supports("sse2");
  const bool avx2 = __builtin_cpu_supports("avx2");
  EXPECT_EQ(KernelAvailable(Kernel::Sse2), sse2);
  EXPECT_EQ(KernelAvailable(Kernel::Avx2), avx2);
  const Kernel expected = avx2 ? Kernel::Avx2 : sse2 ? Kernel::Sse2 : Kernel::Portable;
  EXPECT_EQ(BestKernel(), expected) << "chose " << KernelName(BestKernel());
  ::testing::Test::RecordProperty("kernel", std::string(KernelName(BestKernel())));
  std::printf("kernel on this i686 CPU: %s\n", std::string(KernelName(BestKernel())).c_str());
}
#endif

TEST(CodecKernels, CheckValueMatchesTheByteLoopAtEveryLengthAndAlignment) {
  std::mt19937 rng(11);
  for (const Kernel kernel : AvailableKernels()) {
    for (const Fill& fill : Fills()) {
      for (std::size_t n = 0; n <= 300; ++n) {
        const Placed placed = Place(fill, rng, n, n % 37);
        ASSERT_EQ(CheckValueWith(kernel, {placed.data, n}), PlainCheckValue(placed.data, n))
            << KernelName(kernel) << ", " << fill.name << ", length " << n;
      }
    }
  }
}

TEST(CodecKernels, DescrambleMatchesTheByteLoopAtEveryLengthAndAlignment) {
  std::mt19937 rng(12);
  for (const Kernel kernel : AvailableKernels()) {
    for (const Fill& fill : Fills()) {
      for (std::size_t n = 0; n <= 300; ++n) {
        Placed placed = Place(fill, rng, n, (n * 7) % 41);
        std::vector<std::uint8_t> expected(placed.storage);
        PlainDescramble(expected.data() + (placed.data - placed.storage.data()), n);
        DescrambleWith(kernel, {placed.data, n});
        // Compared over the whole storage: nothing before or after the
        // payload may change either.
        ASSERT_EQ(placed.storage, expected)
            << KernelName(kernel) << ", " << fill.name << ", length " << n;
      }
    }
  }
}

TEST(CodecKernels, LongPayloadsMatchTheByteLoop) {
  // Long enough for the unrolled loops and for many wraps of the position,
  // with tails of every kind.
  const std::size_t lengths[] = {4096, 65536 + 1, 65536 * 3 + 127, (1u << 20) + 255};
  std::mt19937 rng(13);
  for (const Kernel kernel : AvailableKernels()) {
    for (const std::size_t n : lengths) {
      const Placed placed = Place(Fills()[0], rng, n, n % 29);
      ASSERT_EQ(CheckValueWith(kernel, {placed.data, n}), PlainCheckValue(placed.data, n))
          << KernelName(kernel) << ", length " << n;
      std::vector<std::uint8_t> bytes(placed.data, placed.data + n);
      std::vector<std::uint8_t> expected = bytes;
      PlainDescramble(expected.data(), n);
      DescrambleWith(kernel, bytes);
      ASSERT_EQ(bytes, expected) << KernelName(kernel) << ", length " << n;
    }
  }
}

TEST(CodecKernels, ThePublicFunctionsMatchTheByteLoops) {
  std::mt19937 rng(14);
  for (std::size_t n = 0; n <= 300; ++n) {
    const Placed placed = Place(Fills()[0], rng, n, n % 13);
    ASSERT_EQ(ComputeCheckValue({placed.data, n}), PlainCheckValue(placed.data, n)) << n;
    std::vector<std::uint8_t> bytes(placed.data, placed.data + n);
    std::vector<std::uint8_t> expected = bytes;
    PlainDescramble(expected.data(), n);
    Descramble(bytes);
    ASSERT_EQ(bytes, expected) << n;
  }
}

}  // namespace
}  // namespace qorv::codec_kernels
