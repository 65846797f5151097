#include "codec_kernels.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "little_endian.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QORV_X86_KERNELS 1
#include <immintrin.h>
// SSE2 is the baseline of x86_64 but not of i686, where the SSE2 kernel is
// compiled for it alone and chosen only when the CPU has it.
#define QORV_SSE2_FUNCTION __attribute__((target("sse2")))
// AVX2 stays out of the Windows builds: mingw-w64 does not align the stack to
// 32 bytes, and a spilled 256-bit register would fault.
#if !defined(_WIN32)
#define QORV_AVX2_KERNELS 1
#define QORV_AVX2_FUNCTION __attribute__((target("avx2")))
#endif
#endif

namespace qorv::codec_kernels {

namespace {

// Byte i of the table is ScrambleStep * i - 1 (mod 256): descrambling byte x
// at position i gives ~(x - ScrambleStep * i), which is that minus x. The
// pattern repeats every 256 positions; the 32 extra bytes let a kernel load a
// whole vector from any position p mod 256 that is a multiple of its width.
constexpr std::array<std::uint8_t, 256 + 32> MakeDescrambleTable() {
  std::array<std::uint8_t, 256 + 32> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<std::uint8_t>(ScrambleStep * i - 1);
  }
  return table;
}
constexpr std::array<std::uint8_t, 256 + 32> DescrambleTable = MakeDescrambleTable();

// A kernel adds up, modulo 256, the bytes at positions 0..m-1 of the payload
// into eight lanes (position i into lane i mod 8), for the longest m that is a
// multiple of its width, and returns m. The rest is left to a byte loop.
using SumLanes = std::size_t (*)(const std::uint8_t* bytes, std::size_t n,
                                 std::uint8_t (&lanes)[8]);
// A kernel descrambles positions 0..m-1 in place, as above, and returns m.
using DescramblePrefix = std::size_t (*)(std::uint8_t* bytes, std::size_t n);

std::size_t SumLanesNone(const std::uint8_t*, std::size_t, std::uint8_t (&lanes)[8]) {
  for (std::uint8_t& lane : lanes) lane = 0;
  return 0;
}

std::size_t DescrambleNone(std::uint8_t*, std::size_t) { return 0; }

// Eight bytes at a time in a 64-bit word: each byte adds without carrying into
// the next.
constexpr std::uint64_t HighBits = 0x8080808080808080u;

std::uint64_t AddBytes(std::uint64_t a, std::uint64_t b) {
  return ((a & ~HighBits) + (b & ~HighBits)) ^ ((a ^ b) & HighBits);
}

std::uint64_t SubtractBytes(std::uint64_t a, std::uint64_t b) {
  return ((a | HighBits) - (b & ~HighBits)) ^ ((a ^ ~b) & HighBits);
}

std::uint64_t LoadWord(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::size_t SumLanesPortable(const std::uint8_t* bytes, std::size_t n, std::uint8_t (&lanes)[8]) {
  const std::size_t m = n & ~std::size_t{7};
  std::uint64_t sum0 = 0;
  std::uint64_t sum1 = 0;
  std::size_t i = 0;
  for (; i + 16 <= m; i += 16) {
    sum0 = AddBytes(sum0, LoadWord(bytes + i));
    sum1 = AddBytes(sum1, LoadWord(bytes + i + 8));
  }
  if (i < m) sum0 = AddBytes(sum0, LoadWord(bytes + i));
  const std::uint64_t sum = AddBytes(sum0, sum1);
  std::memcpy(lanes, &sum, sizeof lanes);  // byte order in memory is position order
  return m;
}

std::size_t DescramblePortable(std::uint8_t* bytes, std::size_t n) {
  const std::size_t m = n & ~std::size_t{7};
  for (std::size_t i = 0; i < m; i += 8) {
    const std::uint64_t word =
        SubtractBytes(LoadWord(DescrambleTable.data() + (i & 0xFF)), LoadWord(bytes + i));
    std::memcpy(bytes + i, &word, sizeof word);
  }
  return m;
}

#if defined(QORV_X86_KERNELS)

QORV_SSE2_FUNCTION std::size_t SumLanesSse2(const std::uint8_t* bytes, std::size_t n,
                                            std::uint8_t (&lanes)[8]) {
  const std::size_t m = n & ~std::size_t{15};
  __m128i sum0 = _mm_setzero_si128();
  __m128i sum1 = _mm_setzero_si128();
  __m128i sum2 = _mm_setzero_si128();
  __m128i sum3 = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 64 <= m; i += 64) {
    sum0 = _mm_add_epi8(sum0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    sum1 = _mm_add_epi8(sum1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16)));
    sum2 = _mm_add_epi8(sum2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 32)));
    sum3 = _mm_add_epi8(sum3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 48)));
  }
  for (; i < m; i += 16) {
    sum0 = _mm_add_epi8(sum0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
  }
  __m128i sum = _mm_add_epi8(_mm_add_epi8(sum0, sum1), _mm_add_epi8(sum2, sum3));
  sum = _mm_add_epi8(sum, _mm_srli_si128(sum, 8));  // positions 8..15 into lanes 0..7
  _mm_storel_epi64(reinterpret_cast<__m128i*>(lanes), sum);
  return m;
}

QORV_SSE2_FUNCTION std::size_t DescrambleSse2(std::uint8_t* bytes, std::size_t n) {
  const std::size_t m = n & ~std::size_t{15};
  std::size_t i = 0;
  // 64 bytes a round, with the table's bytes for them kept in registers:
  // 64 positions on, each is ScrambleStep * 64 = 0xC0 more (mod 256).
  const std::uint8_t* start = DescrambleTable.data();
  __m128i table0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
  __m128i table1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 16));
  __m128i table2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 32));
  __m128i table3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 48));
  const __m128i step = _mm_set1_epi8(static_cast<char>(0xC0));
  for (; i + 64 <= m; i += 64) {
    __m128i* at = reinterpret_cast<__m128i*>(bytes + i);
    _mm_storeu_si128(at, _mm_sub_epi8(table0, _mm_loadu_si128(at)));
    _mm_storeu_si128(at + 1, _mm_sub_epi8(table1, _mm_loadu_si128(at + 1)));
    _mm_storeu_si128(at + 2, _mm_sub_epi8(table2, _mm_loadu_si128(at + 2)));
    _mm_storeu_si128(at + 3, _mm_sub_epi8(table3, _mm_loadu_si128(at + 3)));
    table0 = _mm_add_epi8(table0, step);
    table1 = _mm_add_epi8(table1, step);
    table2 = _mm_add_epi8(table2, step);
    table3 = _mm_add_epi8(table3, step);
  }
  for (; i < m; i += 16) {
    const __m128i table =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(DescrambleTable.data() + (i & 0xFF)));
    __m128i* at = reinterpret_cast<__m128i*>(bytes + i);
    _mm_storeu_si128(at, _mm_sub_epi8(table, _mm_loadu_si128(at)));
  }
  return m;
}

#endif  // QORV_X86_KERNELS

#if defined(QORV_AVX2_KERNELS)

// Only VEX-encoded instructions inside, and the upper halves are cleared
// before returning, so that SSE code after it does not pay for a dirty state.
QORV_AVX2_FUNCTION std::size_t SumLanesAvx2(const std::uint8_t* bytes, std::size_t n,
                                            std::uint8_t (&lanes)[8]) {
  const std::size_t m = n & ~std::size_t{31};
  __m256i sum0 = _mm256_setzero_si256();
  __m256i sum1 = _mm256_setzero_si256();
  __m256i sum2 = _mm256_setzero_si256();
  __m256i sum3 = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 128 <= m; i += 128) {
    sum0 = _mm256_add_epi8(sum0,
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)));
    sum1 = _mm256_add_epi8(sum1,
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 32)));
    sum2 = _mm256_add_epi8(sum2,
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 64)));
    sum3 = _mm256_add_epi8(sum3,
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + 96)));
  }
  for (; i < m; i += 32) {
    sum0 = _mm256_add_epi8(sum0,
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i)));
  }
  const __m256i sum256 = _mm256_add_epi8(_mm256_add_epi8(sum0, sum1), _mm256_add_epi8(sum2, sum3));
  __m128i sum = _mm_add_epi8(_mm256_castsi256_si128(sum256), _mm256_extracti128_si256(sum256, 1));
  sum = _mm_add_epi8(sum, _mm_srli_si128(sum, 8));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(lanes), sum);
  _mm256_zeroupper();
  return m;
}

QORV_AVX2_FUNCTION std::size_t DescrambleAvx2(std::uint8_t* bytes, std::size_t n) {
  const std::size_t m = n & ~std::size_t{31};
  std::size_t i = 0;
  // 128 bytes a round, as in the SSE2 kernel: 128 positions on, each table
  // byte is ScrambleStep * 128 = 0x80 more (mod 256).
  const std::uint8_t* start = DescrambleTable.data();
  __m256i table0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start));
  __m256i table1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + 32));
  __m256i table2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + 64));
  __m256i table3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + 96));
  const __m256i step = _mm256_set1_epi8(static_cast<char>(0x80));
  for (; i + 128 <= m; i += 128) {
    __m256i* at = reinterpret_cast<__m256i*>(bytes + i);
    _mm256_storeu_si256(at, _mm256_sub_epi8(table0, _mm256_loadu_si256(at)));
    _mm256_storeu_si256(at + 1, _mm256_sub_epi8(table1, _mm256_loadu_si256(at + 1)));
    _mm256_storeu_si256(at + 2, _mm256_sub_epi8(table2, _mm256_loadu_si256(at + 2)));
    _mm256_storeu_si256(at + 3, _mm256_sub_epi8(table3, _mm256_loadu_si256(at + 3)));
    table0 = _mm256_add_epi8(table0, step);
    table1 = _mm256_add_epi8(table1, step);
    table2 = _mm256_add_epi8(table2, step);
    table3 = _mm256_add_epi8(table3, step);
  }
  for (; i < m; i += 32) {
    const __m256i table = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(DescrambleTable.data() + (i & 0xFF)));
    __m256i* at = reinterpret_cast<__m256i*>(bytes + i);
    _mm256_storeu_si256(at, _mm256_sub_epi8(table, _mm256_loadu_si256(at)));
  }
  _mm256_zeroupper();
  return m;
}

#endif  // QORV_AVX2_KERNELS

struct KernelFunctions {
  SumLanes sumLanes = nullptr;
  DescramblePrefix descramble = nullptr;
};

KernelFunctions FunctionsOf(Kernel kernel) {
  switch (kernel) {
    case Kernel::Plain:
      return {SumLanesNone, DescrambleNone};
    case Kernel::Portable:
      return {SumLanesPortable, DescramblePortable};
#if defined(QORV_X86_KERNELS)
    case Kernel::Sse2:
      return {SumLanesSse2, DescrambleSse2};
#endif
#if defined(QORV_AVX2_KERNELS)
    case Kernel::Avx2:
      return {SumLanesAvx2, DescrambleAvx2};
#endif
    default:
      return {};
  }
}

bool CpuRuns(Kernel kernel) {
#if defined(QORV_X86_KERNELS)
  __builtin_cpu_init();
  if (kernel == Kernel::Sse2) return __builtin_cpu_supports("sse2");
#if defined(QORV_AVX2_KERNELS)
  if (kernel == Kernel::Avx2) return __builtin_cpu_supports("avx2");
#endif
#endif
  return kernel == Kernel::Plain || kernel == Kernel::Portable;
}

Kernel ChooseBestKernel() {
  for (const Kernel kernel : {Kernel::Avx2, Kernel::Sse2}) {
    if (KernelAvailable(kernel)) return kernel;
  }
  return Kernel::Portable;
}

const KernelFunctions& BestFunctions() {
  static const KernelFunctions functions = FunctionsOf(BestKernel());
  return functions;
}

CheckValue CheckValueFrom(SumLanes sumLanes, std::span<const std::uint8_t> payload) {
  const std::uint8_t* bytes = payload.data();
  const std::size_t n = payload.size();
  std::uint8_t lanes[8];
  const std::size_t m = sumLanes(bytes, n, lanes);
  // Over positions 0..m-1, lane j gets k = m / 8 bytes, at positions 8t + j
  // for t below k: (255 - byte) summed gives 255k - (the byte sum), and the
  // positions sum to 8 * k(k-1)/2 + kj. Only the low 8 bits count, so the
  // products may wrap.
  const std::uint64_t k = m / 8;
  for (std::size_t j = 0; j < 8; ++j) {
    lanes[j] = static_cast<std::uint8_t>(255 * k + 4 * k * (k - 1) + k * j - lanes[j]);
  }
  for (std::size_t i = m; i < n; ++i) {
    lanes[i & 7] = static_cast<std::uint8_t>(lanes[i & 7] + (0xFF - bytes[i]) + (i & 0xFF));
  }
  const CheckValue value = LoadLittleEndian64(lanes);
  return value == 0 ? 1 : value;
}

void DescrambleFrom(DescramblePrefix descramble, std::span<std::uint8_t> payload) {
  std::uint8_t* bytes = payload.data();
  const std::size_t n = payload.size();
  for (std::size_t i = descramble(bytes, n); i < n; ++i) {
    const auto shift = static_cast<std::uint8_t>(ScrambleStep * (i & 0xFF));
    bytes[i] = static_cast<std::uint8_t>(~(bytes[i] - shift));
  }
}

}  // namespace

std::string_view KernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::Plain:
      return "plain";
    case Kernel::Portable:
      return "portable";
    case Kernel::Sse2:
      return "sse2";
    case Kernel::Avx2:
      return "avx2";
  }
  return "unknown";
}

bool KernelAvailable(Kernel kernel) {
  return FunctionsOf(kernel).sumLanes != nullptr && CpuRuns(kernel);
}

Kernel BestKernel() {
  static const Kernel best = ChooseBestKernel();
  return best;
}

CheckValue CheckValueWith(Kernel kernel, std::span<const std::uint8_t> payload) {
  return CheckValueFrom(FunctionsOf(kernel).sumLanes, payload);
}

void DescrambleWith(Kernel kernel, std::span<std::uint8_t> payload) {
  DescrambleFrom(FunctionsOf(kernel).descramble, payload);
}

CheckValue FastCheckValue(std::span<const std::uint8_t> payload) {
  return CheckValueFrom(BestFunctions().sumLanes, payload);
}

void FastDescramble(std::span<std::uint8_t> payload) {
  DescrambleFrom(BestFunctions().descramble, payload);
}

}  // namespace qorv::codec_kernels
