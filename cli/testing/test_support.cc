/*
 * Reads files back and writes the containers that the tests open. Both fixed s/k = 1 containers
 * are built with a BodyBuilder and go through WriteContainerFile, which serializes the body and
 * stores it in the test's directory.
 */
#include "test_support.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include "shared_libraries.h"

namespace qorv::cli::test {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string WriteContainerFile(const TempDir& dir, std::string_view name,
                               const BodyBuilder& body, const ContainerOptions& options) {
  return dir.Write(name, WriteContainer(body.Build(), options));
}

// The one flag sets both scrambling and the pass, so the two never disagree.
std::string WriteOneEntryContainer(const TempDir& dir, bool sealed) {
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  ContainerOptions options;
  options.scramble = sealed;
  options.pass = sealed ? "secret" : "";
  return WriteContainerFile(dir, "doc.qorv", body, options);
}

// Built on the first call and kept for the whole run, so test suites in other files can use the
// reference whatever the order of static initialization.
const std::vector<TypedPassCase>& TypedPassCases() {
  static const std::vector<TypedPassCase> cases = {
      {"Japanese", "\x83\x70\x83\x58", "パス"},
      {"Ascii", "secret", "secret"},
      {"Mixed", "pw\x8D\xF7" "1", "pw桜1"},
      // NEC row 13 (①, ㈱), a symbol with a NEC copy that converts to its
      // first code (∵, 0x81E6 rather than 0x879A), an IBM extension kanji (髙).
      {"NecAndIbmCharacters", "\x87\x40\x87\x8A\x81\xE6\xFB\xFC", "①㈱∵髙"},
      {"SealedAsUtf8", "パス", "パス"},
  };
  return cases;
}

// The pass goes in byte for byte, with no conversion, so a caller can seal with code page 932 or
// UTF-8 bytes alike.
std::string WriteSealedContainer(const TempDir& dir, std::string_view name,
                                 const std::string& pass) {
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  ContainerOptions options;
  options.scramble = true;
  options.pass = pass;
  return WriteContainerFile(dir, name, body, options);
}

}  // namespace qorv::cli::test
