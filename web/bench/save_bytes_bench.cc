// Saves an edited container as the web page does: one value changed through
// the editing library, then the whole container sealed again with its
// settings, again and again; prints the median time of a save. Built for
// wasm32-wasi, so that web/bench/run can hold it against `qorv set` of the
// same container in the same run.
//
//   save_bytes_bench CONTAINER PASS REPETITIONS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qorv/document_table.h"
#include "qorv/editing/document_edits.h"
#include "qorv/file_bytes.h"
#include "qorv/text/container_settings.h"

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
  const std::string_view leading(reinterpret_cast<const char*>(bytes.data()),
                                 std::min<std::size_t>(bytes.size(), 64));
  const qorv::DocumentHandle handle = qorv::OpenDocumentFromBytes(bytes, "bench", argv[2], why);
  if (handle < 0) {
    std::fprintf(stderr, "%s: %s\n", argv[1], qorv::DescribeRefusal(why).c_str());
    return 1;
  }
  qorv::Document& document = *qorv::GetDocumentTable().at(handle);
  const qorv::text::ContainerSettings settings = qorv::text::SettingsOf(leading, document.passKey);
  const std::string section(document.sections.begin()->first);
  const std::string key(document.sections.begin()->second.begin()->first);

  const int repetitions = std::max(1, std::atoi(argv[3]));
  std::vector<double> seconds;
  std::size_t size = 0;
  std::vector<qorv::editing::EditStep> steps(static_cast<std::size_t>(repetitions));
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::string value = "saved " + std::to_string(i);
    if (const qorv::Status refused =
            qorv::editing::PutValue(document, section, key, qorv::ValueType::Text, value, {},
                                    steps[static_cast<std::size_t>(i)]);
        !refused.ok()) {
      std::fprintf(stderr, "%s\n", refused.Message().c_str());
      return 1;
    }
    qorv::ByteBuffer sealed;
    if (const qorv::Status refused =
            qorv::editing::SealDocument(document, settings, document.passKey, sealed);
        !refused.ok()) {
      std::fprintf(stderr, "%s\n", refused.Message().c_str());
      return 1;
    }
    size = sealed.size();
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  steps.clear();  // before the Document they hold nodes of
  qorv::CloseDocument(handle);
  std::sort(seconds.begin(), seconds.end());
  std::printf("%zu bytes saved, median of %d: %.1f ms\n", size, repetitions,
              seconds[seconds.size() / 2] * 1e3);
  return 0;
}
