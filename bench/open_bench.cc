// OpenDocument end to end (read the file, check, descramble, expand, parse
// into the model) beside libinih reading the same content as INI text into
// the same maps, in entries per second. Closing is timed on both sides.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "ini_anchor.h"
#include "qorv/document_table.h"

namespace qorv::bench {
namespace {

void BM_OpenDocument(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  const std::string path = ContainerPath(entries);
  for (auto _ : state) {
    const DocumentHandle handle = OpenDocument(path.c_str(), Pass);
    if (handle < 0) {
      state.SkipWithError("OpenDocument refused the container");
      return;
    }
    CloseDocument(handle);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_IniParse(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  const std::string path = IniPath(entries);
  for (auto _ : state) {
    Document document;
    if (ReadIni(path, document) != state.range(0)) {
      state.SkipWithError("libinih did not read every entry");
      return;
    }
    ClearDocument(document);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(BM_OpenDocument)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniParse)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qorv::bench

BENCHMARK_MAIN();
