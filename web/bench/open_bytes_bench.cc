// Opens one container from bytes already in memory, as the web page does,
// again and again, and prints the median time of an open (with its close) and
// the entries per second. The same source is built natively and for
// wasm32-wasi, so that web/bench/run compares the page's library with the
// native one in one run.
//
//   open_bytes_bench CONTAINER PASS REPETITIONS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qorv/document_table.h"
#include "qorv/file_bytes.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s CONTAINER PASS REPETITIONS\n", argv[0]);
    return 2;
  }
  qorv::ByteBuffer bytes;
  qorv::Refusal why;
  if (!qorv::ReadFileBytes(argv[1], bytes, why)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], qorv::DescribeRefusal(why).c_str());
    return 1;
  }
  const int repetitions = std::max(1, std::atoi(argv[3]));
  std::vector<double> seconds;
  std::size_t entries = 0;
  for (int i = 0; i < repetitions; ++i) {
    qorv::ByteBuffer copy = bytes;  // the library takes the buffer over
    const auto start = std::chrono::steady_clock::now();
    const qorv::DocumentHandle handle =
        qorv::OpenDocumentFromBytes(std::move(copy), "bench", argv[2], why);
    if (handle < 0) {
      std::fprintf(stderr, "%s: %s\n", argv[1], qorv::DescribeRefusal(why).c_str());
      return 1;
    }
    entries = 0;
    for (const auto& [name, section] : qorv::FindDocument(handle)->sections) {
      entries += section.size();
    }
    qorv::CloseDocument(handle);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  std::printf("%zu entries, median of %d: %.1f ms, %.2f M entries/s\n", entries, repetitions,
              median * 1e3, static_cast<double>(entries) / median / 1e6);
  return 0;
}
