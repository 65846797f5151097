// The programs that bench/process_run times as whole processes, beside
// qorv itself:
//
//   qorv_process_helper data DIR    writes the containers, INI texts and pass
//                                   file that the runner uses into DIR
//   qorv_process_helper open PATH   one OpenDocument with the benchmarks'
//                                   pass: the first open of a process
//   qorv_process_helper ini PATH    libinih reads an INI file into a
//                                   Document (bench/ini_anchor.h), first
//                                   in its process
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench_data.h"
#include "ini_anchor.h"
#include "stream_encoders.h"
#include "qorv/document_table.h"
#include "qorv/writer.h"

namespace qorv::bench {
namespace {

void WriteContainerFile(const std::string& path, const ByteBuffer& body, bool compressed,
                        bool scrambled) {
  if (std::filesystem::exists(path)) return;
  ContainerOptions options;
  options.compress = compressed;
  options.marker = LeastFrequentByte(body);
  options.scramble = scrambled;
  options.pass = scrambled ? Pass : "";
  const std::string part = path + ".part";
  if (!WriteFileBytes(part, WriteContainer(body, options))) {
    std::fprintf(stderr, "cannot write %s\n", part.c_str());
    std::exit(1);
  }
  std::filesystem::rename(part, path);
}

int WriteData(const std::string& dir) {
  std::filesystem::create_directories(dir);
  for (const std::size_t entries : {std::size_t{200000}, std::size_t{1000000}}) {
    const std::string stem = dir + "/process-" + std::to_string(entries);
    const ByteBuffer body = ConfigBody(entries);
    WriteContainerFile(stem + "-plain.qorv", body, false, false);
    WriteContainerFile(stem + "-compressed.qorv", body, true, false);
    WriteContainerFile(stem + "-compressed-scrambled.qorv", body, true, true);
    const std::string ini = stem + ".ini";
    if (!std::filesystem::exists(ini)) {
      const std::string text = IniText(ConfigDocument(entries));
      const ByteBuffer bytes(text.begin(), text.end());
      if (!WriteFileBytes(ini, bytes)) return 1;
    }
  }
  const std::string pass(Pass);
  return WriteFileBytes(dir + "/pass", ByteBuffer(pass.begin(), pass.end())) ? 0 : 1;
}

}  // namespace
}  // namespace qorv::bench

int main(int argc, char** argv) {
  using namespace qorv;
  if (argc == 3 && std::string_view(argv[1]) == "data") return bench::WriteData(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == "open") {
    return OpenDocument(argv[2], bench::Pass) >= 0 ? 0 : 1;
  }
  if (argc == 3 && std::string_view(argv[1]) == "ini") {
    Document document;
    return bench::ReadIni(argv[2], document) > 0 ? 0 : 1;
  }
  std::fprintf(stderr, "usage: qorv_process_helper data DIR | open PATH | ini PATH\n");
  return 2;
}
