// The codec's hot paths beside their anchors, in bytes per second.
//
// Every buffer is allocated and touched before timing starts: a fresh page
// costs more to fault in than to decode.
#include <benchmark/benchmark.h>
#include <lz4.h>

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

}  // namespace
}  // namespace qorv::bench

BENCHMARK_MAIN();
