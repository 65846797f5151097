// The codec's hot paths beside their anchors, in bytes per second.
//
// Every buffer is allocated and touched before timing starts: a fresh page
// costs more to fault in than to decode.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

#include "bench_data.h"
#include "codec_kernels.h"
#include "expand_tokens.h"
#include "qorv/codec.h"
#include "qorv/writer.h"
#include "stream_encoders.h"

namespace qorv::bench {
namespace {

constexpr std::int64_t MiB = 1 << 20;

// One filled buffer per size, kept for the whole run.
ByteBuffer& Buffer(std::size_t size, int which = 0) {
  static std::map<std::pair<std::size_t, int>, ByteBuffer> buffers;
  ByteBuffer& buffer = buffers[{size, which}];
  if (buffer.size() != size) {
    buffer.resize(size);
    for (std::size_t i = 0; i < size; ++i) buffer[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  }
  return buffer;
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

// ---- Anchors: memory bandwidth -------------------------------------------

void BM_Memcpy(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const ByteBuffer& from = Buffer(size, 0);
  ByteBuffer& to = Buffer(size, 1);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::ClobberMemory();
  }
  SetBytes(state, size);
}

// Reads every byte once, 64 bits at a time, and does the least with it.
void BM_ReadPass(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const ByteBuffer& buffer = Buffer(size);
  for (auto _ : state) {
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
      std::uint64_t w[4];
      std::memcpy(w, buffer.data() + i, sizeof w);
      a ^= w[0];
      b ^= w[1];
      c ^= w[2];
      d ^= w[3];
    }
    for (; i < size; ++i) a ^= buffer[i];
    benchmark::DoNotOptimize(a ^ b ^ c ^ d);
  }
  SetBytes(state, size);
}

// ---- Check value and descrambling ----------------------------------------

void BM_ComputeCheckValue(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const ByteBuffer& buffer = Buffer(size);
  for (auto _ : state) benchmark::DoNotOptimize(ComputeCheckValue(buffer));
  SetBytes(state, size);
  state.SetLabel(std::string(codec_kernels::KernelName(codec_kernels::BestKernel())));
}

void BM_Descramble(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  ByteBuffer& buffer = Buffer(size);
  for (auto _ : state) {
    Descramble(buffer);
    benchmark::ClobberMemory();
  }
  SetBytes(state, size);
  state.SetLabel(std::string(codec_kernels::KernelName(codec_kernels::BestKernel())));
}

// Each kernel on its own at 16 MiB, to show what the choice is worth.
void BM_CheckValueKernel(benchmark::State& state) {
  const auto kernel = static_cast<codec_kernels::Kernel>(state.range(0));
  if (!codec_kernels::KernelAvailable(kernel)) {
    state.SkipWithError("kernel not available on this CPU");
    return;
  }
  const ByteBuffer& buffer = Buffer(16 * MiB);
  for (auto _ : state) benchmark::DoNotOptimize(codec_kernels::CheckValueWith(kernel, buffer));
  SetBytes(state, buffer.size());
  state.SetLabel(std::string(codec_kernels::KernelName(kernel)));
}

void BM_DescrambleKernel(benchmark::State& state) {
  const auto kernel = static_cast<codec_kernels::Kernel>(state.range(0));
  if (!codec_kernels::KernelAvailable(kernel)) {
    state.SkipWithError("kernel not available on this CPU");
    return;
  }
  ByteBuffer& buffer = Buffer(16 * MiB);
  for (auto _ : state) {
    codec_kernels::DescrambleWith(kernel, buffer);
    benchmark::ClobberMemory();
  }
  SetBytes(state, buffer.size());
  state.SetLabel(std::string(codec_kernels::KernelName(kernel)));
}

BENCHMARK(BM_Memcpy)->Arg(1 * MiB)->Arg(16 * MiB)->Arg(256 * MiB);
BENCHMARK(BM_ReadPass)->Arg(1 * MiB)->Arg(16 * MiB)->Arg(256 * MiB);
BENCHMARK(BM_ComputeCheckValue)->Arg(1 * MiB)->Arg(16 * MiB)->Arg(256 * MiB);
BENCHMARK(BM_Descramble)->Arg(1 * MiB)->Arg(16 * MiB)->Arg(256 * MiB);
BENCHMARK(BM_CheckValueKernel)->DenseRange(0, 3);
BENCHMARK(BM_DescrambleKernel)->DenseRange(0, 3);

// ---- Expansion, in output bytes per second -------------------------------

// The config-like body is about 4 MiB; so is each worst case's output.
constexpr std::size_t ExpandEntries = 100000;
constexpr std::size_t WorstCaseBody = 4 * MiB;

struct ExpandInput {
  ByteBuffer stream;  // marker byte, then tokens
  ByteBuffer body;    // what it expands to
};

const ByteBuffer& ConfigBodyForExpand() {
  static const ByteBuffer body = ConfigBody(ExpandEntries);
  return body;
}

// The config-like body as each encoder compresses it.
const ExpandInput& ConfigInput(StreamEncoder encoder = StreamEncoder::Writer) {
  static std::map<StreamEncoder, ExpandInput> inputs;
  auto [at, added] = inputs.try_emplace(encoder);
  if (added) {
    at->second.body = ConfigBodyForExpand();
    at->second.stream = EncodeStream(encoder, at->second.body, Marker);
  }
  return at->second;
}

const ExpandInput& WorstInput(WorstCase worstCase) {
  static std::map<WorstCase, ExpandInput> inputs;
  auto [at, added] = inputs.try_emplace(worstCase);
  if (added) {
    at->second.stream = WorstCaseStream(worstCase, WorstCaseBody);
    ByteBuffer body = at->second.stream;
    if (!Expand(body)) throw std::logic_error("worst case does not expand");
    at->second.body = body;
  }
  return at->second;
}

// Each iteration refills the buffer with the stream (a copy of the stream's
// length, into capacity kept from the last iteration) and expands it.
void RunExpand(benchmark::State& state, const ExpandInput& input) {
  ByteBuffer buffer;
  buffer.reserve(input.body.size() + input.stream.size());
  for (auto _ : state) {
    buffer.assign(input.stream.begin(), input.stream.end());
    benchmark::DoNotOptimize(Expand(buffer));
    benchmark::ClobberMemory();
  }
  if (buffer != input.body) state.SkipWithError("expanded body differs");
  // For the all-length-0 stream, whose body is empty, the tokens are counted.
  const std::size_t bytes = input.body.empty() ? input.stream.size() : input.body.size();
  SetBytes(state, bytes);
  state.counters["stream_bytes"] = static_cast<double>(input.stream.size());
  state.counters["body_bytes"] = static_cast<double>(input.body.size());
}

// LZ4 on the same body: compressed once, decompressed into a buffer that is
// already there, as the anchor.
void RunLz4(benchmark::State& state, const ByteBuffer& body) {
  std::vector<char> compressed(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(body.size()))));
  const int compressedSize = LZ4_compress_default(
      reinterpret_cast<const char*>(body.data()), compressed.data(), static_cast<int>(body.size()),
      static_cast<int>(compressed.size()));
  std::vector<char> out(body.size());
  for (auto _ : state) {
    const int n = LZ4_decompress_safe(compressed.data(), out.data(), compressedSize,
                                      static_cast<int>(out.size()));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  if (std::memcmp(out.data(), body.data(), body.size()) != 0) state.SkipWithError("LZ4 differs");
  SetBytes(state, body.size());
  state.counters["stream_bytes"] = compressedSize;
  state.counters["body_bytes"] = static_cast<double>(body.size());
}

StreamEncoder EncoderArgument(benchmark::State& state) {
  const auto encoder = static_cast<StreamEncoder>(state.range(0));
  state.SetLabel(StreamEncoderName(encoder));
  return encoder;
}

void BM_ExpandConfig(benchmark::State& state) {
  RunExpand(state, ConfigInput(EncoderArgument(state)));
}
void BM_Lz4Config(benchmark::State& state) { RunLz4(state, ConfigInput().body); }

void BM_ExpandWorst(benchmark::State& state) {
  const auto worstCase = static_cast<WorstCase>(state.range(0));
  state.SetLabel(WorstCaseName(worstCase));
  RunExpand(state, WorstInput(worstCase));
}

// The all-length-0 stream expands to nothing, so its LZ4 anchor is the
// config-like body's.
void BM_Lz4Worst(benchmark::State& state) {
  const auto worstCase = static_cast<WorstCase>(state.range(0));
  state.SetLabel(WorstCaseName(worstCase));
  const ByteBuffer& body = worstCase == WorstCase::ZeroLengthReferences
                               ? ConfigInput().body
                               : WorstInput(worstCase).body;
  RunLz4(state, body);
}

// Expand's two halves alone. Measuring: one pass over the stream that
// learns the body's length and how far back the stream must sit. Writing:
// the body from the buffer's front while the stream is read from behind it,
// into a buffer that is already there; the stream is put back in place
// between iterations, untimed.
void RunMeasure(benchmark::State& state, const ExpandInput& input) {
  const std::uint8_t* tokens = input.stream.data() + 1;
  const std::size_t n = input.stream.size() - 1;
  RefusalReason why;
  for (auto _ : state) {
    benchmark::DoNotOptimize(expand_tokens::MeasureStream(tokens, n, input.stream[0], why));
  }
  SetBytes(state, input.body.empty() ? input.stream.size() : input.body.size());
}

void RunWriteBody(benchmark::State& state, const ExpandInput& input) {
  const std::uint8_t* tokens = input.stream.data() + 1;
  const std::size_t n = input.stream.size() - 1;
  RefusalReason why;
  const std::size_t streamAt =
      expand_tokens::MeasureStream(tokens, n, input.stream[0], why)->lead +
      expand_tokens::WriteSlack;
  ByteBuffer buffer(streamAt + n);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buffer.data() + streamAt, tokens, n);
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        expand_tokens::WriteBodyInPlace(buffer.data(), streamAt, n, input.stream[0]));
    benchmark::ClobberMemory();
  }
  if (std::memcmp(buffer.data(), input.body.data(), input.body.size()) != 0) {
    state.SkipWithError("written body differs");
  }
  SetBytes(state, input.body.empty() ? input.stream.size() : input.body.size());
}

void BM_MeasureConfig(benchmark::State& state) {
  RunMeasure(state, ConfigInput(EncoderArgument(state)));
}
void BM_MeasureWorst(benchmark::State& state) {
  const auto worstCase = static_cast<WorstCase>(state.range(0));
  state.SetLabel(WorstCaseName(worstCase));
  RunMeasure(state, WorstInput(worstCase));
}
void BM_WriteBodyConfig(benchmark::State& state) {
  RunWriteBody(state, ConfigInput(EncoderArgument(state)));
}
void BM_WriteBodyWorst(benchmark::State& state) {
  const auto worstCase = static_cast<WorstCase>(state.range(0));
  state.SetLabel(WorstCaseName(worstCase));
  RunWriteBody(state, WorstInput(worstCase));
}

// The argument picks the encoder (StreamEncoder).
constexpr int EncoderCount = static_cast<int>(std::size(StreamEncoders));
BENCHMARK(BM_ExpandConfig)->DenseRange(0, EncoderCount - 1);
BENCHMARK(BM_Lz4Config);
BENCHMARK(BM_ExpandWorst)->DenseRange(0, 3);
BENCHMARK(BM_Lz4Worst)->DenseRange(0, 3);
BENCHMARK(BM_MeasureConfig)->DenseRange(0, EncoderCount - 1);
BENCHMARK(BM_MeasureWorst)->DenseRange(0, 3);
BENCHMARK(BM_WriteBodyConfig)->DenseRange(0, EncoderCount - 1);
BENCHMARK(BM_WriteBodyWorst)->DenseRange(0, 3);

// ---- Compression, in body bytes per second -------------------------------

// The bodies: the config-like body of a million entries, random bytes, and
// a long base64 text (random bytes in base64, lines of 76 characters).
enum class CompressBody { Config, Random, Base64 };
constexpr std::size_t CompressConfigEntries = 1000000;
constexpr std::size_t IncompressibleSize = 8 * MiB;

const char* CompressBodyName(CompressBody body) {
  switch (body) {
    case CompressBody::Config:
      return "config_1000000";
    case CompressBody::Random:
      return "random_8MiB";
    case CompressBody::Base64:
      return "base64_8MiB";
  }
  return "?";
}

ByteBuffer RandomBytes(std::size_t size) {
  ByteBuffer bytes(size);
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<std::uint8_t>(x >> 32);
  }
  return bytes;
}

ByteBuffer Base64Text(std::size_t size) {
  static constexpr char Digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const ByteBuffer random = RandomBytes(size / 4 * 3);
  ByteBuffer text;
  text.reserve(size + size / 76 + 4);
  for (std::size_t i = 0; i + 3 <= random.size(); i += 3) {
    const std::uint32_t group = std::uint32_t{random[i]} << 16 | std::uint32_t{random[i + 1]} << 8 |
                                random[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) text.push_back(Digits[(group >> shift) & 63]);
    if (text.size() % 77 == 76) text.push_back('\n');
  }
  return text;
}

struct CompressInput {
  ByteBuffer body;
  std::uint8_t marker = 0;  // as pack picks it: the least frequent byte
};

const CompressInput& CompressInputOf(CompressBody which) {
  static std::map<CompressBody, CompressInput> inputs;
  auto [at, added] = inputs.try_emplace(which);
  if (added) {
    switch (which) {
      case CompressBody::Config:
        at->second.body = ConfigBody(CompressConfigEntries);
        break;
      case CompressBody::Random:
        at->second.body = RandomBytes(IncompressibleSize);
        break;
      case CompressBody::Base64:
        at->second.body = Base64Text(IncompressibleSize);
        break;
    }
    at->second.marker = LeastFrequentByte(at->second.body);
  }
  return at->second;
}

// The argument picks the compressor: 0 the writer's default (fast), 1 its
// best mode, 2 the first, exhaustive one.
ByteBuffer CompressWith(int compressor, const CompressInput& input) {
  switch (compressor) {
    case 0:
      return Compress(input.body, input.marker, CompressionLevel::Fast);
    case 1:
      return Compress(input.body, input.marker, CompressionLevel::Best);
    default:
      return CompressExhaustive(input.body, input.marker);
  }
}

void BM_Compress(benchmark::State& state) {
  const auto which = static_cast<CompressBody>(state.range(0));
  const auto compressor = static_cast<int>(state.range(1));
  const CompressInput& input = CompressInputOf(which);
  ByteBuffer stream;
  for (auto _ : state) {
    stream = CompressWith(compressor, input);
    benchmark::DoNotOptimize(stream.data());
  }
  ByteBuffer expanded = stream;
  if (!Expand(expanded) || expanded != input.body) state.SkipWithError("stream does not expand");
  const std::size_t markers = static_cast<std::size_t>(
      std::count(input.body.begin(), input.body.end(), input.marker));
  state.SetLabel(CompressBodyName(which));
  SetBytes(state, input.body.size());
  state.counters["stream_bytes"] = static_cast<double>(stream.size());
  state.counters["body_bytes"] = static_cast<double>(input.body.size());
  // The bound for incompressible bodies: the marker, the body, its escapes.
  state.counters["literal_bound_bytes"] = static_cast<double>(1 + input.body.size() + markers);
}

void BM_Lz4Compress(benchmark::State& state) {
  const auto which = static_cast<CompressBody>(state.range(0));
  const ByteBuffer& body = CompressInputOf(which).body;
  std::vector<char> compressed(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(body.size()))));
  int size = 0;
  for (auto _ : state) {
    size = LZ4_compress_default(reinterpret_cast<const char*>(body.data()), compressed.data(),
                                static_cast<int>(body.size()), static_cast<int>(compressed.size()));
    benchmark::DoNotOptimize(size);
    benchmark::ClobberMemory();
  }
  state.SetLabel(CompressBodyName(which));
  SetBytes(state, body.size());
  state.counters["stream_bytes"] = size;
  state.counters["body_bytes"] = static_cast<double>(body.size());
}

// LZ4 and the fast mode fill their time; the best and exhaustive ones take
// seconds on the million entries and run a fixed number of iterations.
BENCHMARK(BM_Lz4Compress)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress)->ArgsProduct({{0, 1, 2}, {0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress)->ArgsProduct({{0, 1, 2}, {1, 2}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qorv::bench

BENCHMARK_MAIN();
