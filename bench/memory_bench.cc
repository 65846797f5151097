// Peak heap of OpenDocument on the largest container, beside the file size,
// the body size and the model that the open leaves behind. Counts every byte
// that goes through operator new, so it is a program of its own.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "bench_data.h"
#include "qorv/codec.h"
#include "qorv/container.h"
#include "qorv/document_table.h"

namespace {

// Constant initializers put these in place before any dynamic initializer can call operator new.
// They are plain integers, so allocations must come from one thread at a time.
std::size_t heapNow = 0;
std::size_t heapPeak = 0;
std::size_t largeAllocations = 0;  // of at least largeSize bytes
// The maximum value keeps ordinary requests out of the count; the benchmark lowers it just around
// the open.
std::size_t largeSize = static_cast<std::size_t>(-1);

void* Allocate(std::size_t size) {
  // operator new must return a non-null pointer even for size 0, where malloc may return null.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) return nullptr;
  // Counts the block's usable size, which can exceed the request. Release can ask for the same
  // figure again, even from a delete that is given no size, so the two balance.
  heapNow += malloc_usable_size(p);
  heapPeak = std::max(heapPeak, heapNow);
  if (size >= largeSize) ++largeAllocations;
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  // The size has to be read while the block is still allocated.
  heapNow -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
// The array forms share the same counters; a block counted on only one side would skew heapNow for
// the rest of the run.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace qorv::bench {
namespace {

// Undoes the container by hand, in this order: drop the header, descramble, expand. Gives 0 if
// Expand fails.
std::size_t BodySize(const std::string& path) {
  ByteBuffer buffer = ReadFile(path);
  buffer.erase(buffer.begin(), buffer.begin() + HeaderSize);
  Descramble(buffer);
  return Expand(buffer).value_or(0);
}

void BM_OpenDocumentPeakHeap(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  const std::string path = ContainerPath(entries);
  const std::size_t fileSize = ReadFile(path).size();
  const std::size_t bodySize = BodySize(path);
  std::size_t peak = 0;
  std::size_t model = 0;
  std::size_t large = 0;
  for (auto _ : state) {
    const std::size_t before = heapNow;
    // Drops the peak left by the setup reads above. With 10 MB in use before, a peak of 60 and 25
    // afterwards, the open is charged 50 and its model 15.
    heapPeak = heapNow;
    largeAllocations = 0;
    largeSize = fileSize / 2;
    const DocumentHandle handle = OpenDocument(path.c_str(), Pass);
    // Reset ahead of the check, so that the early return also leaves counting off.
    largeSize = static_cast<std::size_t>(-1);
    if (handle < 0) {
      state.SkipWithError("OpenDocument refused the container");
      return;
    }
    peak = heapPeak - before;
    // Must be read before CloseDocument gives the model's memory back.
    model = heapNow - before;
    large = largeAllocations;
    CloseDocument(handle);
  }
  state.counters["file_bytes"] = static_cast<double>(fileSize);
  state.counters["body_bytes"] = static_cast<double>(bodySize);
  state.counters["model_bytes"] = static_cast<double>(model);
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  // The goal is file, body and model held at once; a ratio above 1 means the open needed more than
  // that.
  state.counters["goal_bytes"] = static_cast<double>(fileSize + bodySize + model);
  state.counters["peak_over_goal"] = static_cast<double>(peak) / static_cast<double>(fileSize + bodySize + model);
  state.counters["allocations_over_half_file"] = static_cast<double>(large);
}

BENCHMARK(BM_OpenDocumentPeakHeap)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qorv::bench

BENCHMARK_MAIN();
