#include "test_support.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qorv::cli::test {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string WriteContainerFile(const TempDir& dir, std::string_view name,
                               const BodyBuilder& body, const ContainerOptions& options) {
  return dir.Write(name, WriteContainer(body.Build(), options));
}

std::string WriteOneEntryContainer(const TempDir& dir, bool sealed) {
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  ContainerOptions options;
  options.scramble = sealed;
  options.pass = sealed ? "secret" : "";
  return WriteContainerFile(dir, "doc.qorv", body, options);
}

}  // namespace qorv::cli::test
