// OpenDocument end to end (read the file, check, descramble, expand, parse
// into the model) beside libinih reading the same content as INI text into
// the same maps, in entries per second. Closing is timed on both sides, in
// all and, at the larger sizes, apart from opening.
//
// The order matters at a million entries: whichever side runs first does so
// on a heap that has not grown yet. The open side runs first; with
// --ini-first the INI side does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "ini_anchor.h"
#include "qorv/document_table.h"

namespace qorv::bench {
namespace {

// What each iteration times of an open followed by a close.
enum class Timed { Both, OpenOnly, CloseOnly };

void SetEntries(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void RunOpenDocument(benchmark::State& state, Timed timed) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  const std::string path = ContainerPath(entries);
  for (auto _ : state) {
    if (timed == Timed::CloseOnly) state.PauseTiming();
    const DocumentHandle handle = OpenDocument(path.c_str(), Pass);
    if (handle < 0) {
      state.SkipWithError("OpenDocument refused the container");
      return;
    }
    if (timed == Timed::CloseOnly) state.ResumeTiming();
    if (timed == Timed::OpenOnly) state.PauseTiming();
    CloseDocument(handle);
    if (timed == Timed::OpenOnly) state.ResumeTiming();
  }
  SetEntries(state);
}

void RunIniParse(benchmark::State& state, Timed timed) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  const std::string path = IniPath(entries);
  for (auto _ : state) {
    if (timed == Timed::CloseOnly) state.PauseTiming();
    Document document;
    if (ReadIni(path, document) != state.range(0)) {
      state.SkipWithError("libinih did not read every entry");
      return;
    }
    if (timed == Timed::CloseOnly) state.ResumeTiming();
    if (timed == Timed::OpenOnly) state.PauseTiming();
    ClearDocument(document);
    if (timed == Timed::OpenOnly) state.ResumeTiming();
  }
  SetEntries(state);
}

// Closing an arena takes microseconds while the open around it, untimed, takes
// up to a second: left to its minimum time, a close benchmark would run
// hundreds of thousands of opens. It runs a fixed number of iterations.
int closeIterations = 1;

void RegisterSide(const char* name, void (*run)(benchmark::State&, Timed), Timed timed,
                  const std::vector<std::int64_t>& sizes) {
  auto* benchmark = benchmark::RegisterBenchmark(
      name, [run, timed](benchmark::State& state) { run(state, timed); });
  for (const std::int64_t size : sizes) benchmark->Arg(size);
  benchmark->Unit(benchmark::kMillisecond);
  if (timed == Timed::CloseOnly) benchmark->Iterations(closeIterations);
}

void RegisterAll(bool iniFirst) {
  const std::vector<std::int64_t> all = {1000, 100000, 1000000};
  const std::vector<std::int64_t> large = {100000, 1000000};
  auto open = [&] {
    RegisterSide("BM_OpenDocument", RunOpenDocument, Timed::Both, all);
    RegisterSide("BM_OpenDocumentOpenOnly", RunOpenDocument, Timed::OpenOnly, large);
    RegisterSide("BM_OpenDocumentCloseOnly", RunOpenDocument, Timed::CloseOnly, large);
  };
  auto ini = [&] {
    RegisterSide("BM_IniParse", RunIniParse, Timed::Both, all);
    RegisterSide("BM_IniParseOpenOnly", RunIniParse, Timed::OpenOnly, large);
    RegisterSide("BM_IniParseCloseOnly", RunIniParse, Timed::CloseOnly, large);
  };
  if (iniFirst) {
    ini();
    open();
  } else {
    open();
    ini();
  }
}

}  // namespace
}  // namespace qorv::bench

int main(int argc, char** argv) {
  bool iniFirst = false;
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ini-first") == 0) {
      iniFirst = true;
    } else if (std::strncmp(argv[i], "--close-iterations=", 19) == 0) {
      qorv::bench::closeIterations = std::max(1, std::atoi(argv[i] + 19));
    } else {
      arguments.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  qorv::bench::RegisterAll(iniFirst);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
