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

std::string WriteSealedContainer(const TempDir& dir, std::string_view name,
                                 const std::string& pass) {
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  ContainerOptions options;
  options.scramble = true;
  options.pass = pass;
  return WriteContainerFile(dir, name, body, options);
}

std::string Describe(const std::optional<SourceError>& error) {
  if (!error) return "no error";
  return std::to_string(error->line) + ":" + std::to_string(error->column) + ": " + error->message;
}

void ExpectReads(std::optional<SourceError> (*read)(std::string_view, Document&),
                 std::string_view text, const Document& expected) {
  Document document;
  const std::optional<SourceError> error = read(text, document);
  EXPECT_FALSE(error) << Describe(error) << "\n" << text;
  EXPECT_EQ(qorv::test::Dump(document), qorv::test::Dump(expected));
}

Document EveryKindDocument() {
  Document document;
  PutInt(document, "", "n", -1);
  PutText(document, "b", "broken", "ok\x93");
  PutText(document, "b", "escapes", "q\"b\\n\nt\t\x01\x7F");
  PutReal(document, "b", "inf", -std::numeric_limits<double>::infinity());
  PutInt(document, "b", "min", std::numeric_limits<std::int64_t>::min());
  PutReal(document, "b", "nan", std::bit_cast<double>(std::uint64_t{0xFFF8000000000000}));
  PutReal(document, "b", "whole", 1280.0);
  PutText(document, "b", "zeros", std::string_view("a\0b", 3));
  PutText(document, "b", "\x80", "x");
  PutText(document, "\x93\xFA", "\x96\x7B", "\x96\x7B");
  PutInt(document, "\xEE\xF9", "k", 0);
  return document;
}

}  // namespace qorv::cli::test
