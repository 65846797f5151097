// Writes the seed corpus of every fuzz target, made by the writer, into
// OUT/<target>/: containers and streams that reach every part of the decoder
// and the parser, so that fuzzing starts from the shapes real files have.
//
//   qorv_make_seed_corpus OUT
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qorv/writer.h"

namespace {

using namespace std::string_literals;
using qorv::BodyBuilder;
using qorv::ByteBuffer;
using qorv::ContainerOptions;

std::vector<ByteBuffer> SampleBodies() {
  std::vector<ByteBuffer> bodies;
  {
    BodyBuilder body;  // every value type, two sections, repeats to compress
    const std::uint32_t general = body.AddSection("general");
    const std::uint32_t other = body.AddSection("\x82\xA0 other");
    body.AddInt(general, "count", -42);
    body.AddReal(general, "ratio", 0.375);
    body.AddText(general, "title", "abcabcabcabcabcabcabc, then other words");
    body.AddText(other, "note", "QQQQQQQQQQQQQQQQ\0zero"s);
    body.AddInt(7, "unlisted", 1);  // an index past the table
    bodies.push_back(body.Build());
  }
  {
    BodyBuilder body;  // no names at all; an empty text and an empty key
    body.AddText(0, "", "");
    body.AddReal(0, "k", -0.0);
    bodies.push_back(body.Build());
  }
  {
    BodyBuilder body;  // the same key twice, and two indexes of one name
    body.AddSection("s");
    body.AddSection("s");
    body.AddInt(0, "k", 1);
    body.AddText(1, "k", "replaced");
    bodies.push_back(body.Build());
  }
  bodies.push_back(ByteBuffer{0, 0, 0, 0});  // no sections, no records
  return bodies;
}

std::vector<ContainerOptions> SampleOptions() {
  std::vector<ContainerOptions> all;
  for (int shape = 0; shape < 4; ++shape) {
    ContainerOptions options;
    options.compress = (shape & 1) != 0;
    options.scramble = (shape & 2) != 0;
    options.marker = static_cast<std::uint8_t>(shape == 3 ? 0x00 : 0x51);
    all.push_back(options);
  }
  return all;
}

class CorpusWriter {
 public:
  explicit CorpusWriter(std::filesystem::path root) : root_(std::move(root)) {}

  bool Add(const std::string& target, const ByteBuffer& bytes) {
    const std::filesystem::path dir = root_ / target;
    std::filesystem::create_directories(dir);
    const std::string name = "seed-" + std::to_string(serial_++);
    ok_ = qorv::WriteFileBytes((dir / name).string(), bytes) && ok_;
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  std::filesystem::path root_;
  int serial_ = 0;
  bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
    return 2;
  }
  CorpusWriter corpus{std::filesystem::path(argv[1])};
  for (const ByteBuffer& body : SampleBodies()) {
    for (const ContainerOptions& options : SampleOptions()) {
      // Whole files for the open target, without a pass: it opens with none.
      corpus.Add("open_document", qorv::WriteContainer(body, options));
      // The parse target takes its flag choice in byte 0 and the payload as
      // the parser sees it after descrambling.
      ByteBuffer stream = options.compress ? qorv::Compress(body, options.marker) : body;
      ByteBuffer parseInput = {static_cast<std::uint8_t>(options.compress | options.scramble << 1)};
      parseInput.insert(parseInput.end(), stream.begin(), stream.end());
      corpus.Add("parse_container", parseInput);
      if (options.compress) corpus.Add("expand", stream);
    }
    // The round trip reads a recipe, not a container: option bytes (flags,
    // marker, two flag values, 16 reserved bytes, pass length and pass),
    // then puts of a section name, a key, a type and a value.
    ByteBuffer recipe = {3, 0x41, 1, 1};
    recipe.insert(recipe.end(), 16, 0);
    recipe.insert(recipe.end(), {2, 'p', 'w'});
    recipe.insert(recipe.end(), body.begin(), body.end());
    corpus.Add("round_trip", recipe);
    // The compressors take a marker byte, an alphabet byte (below 2: the
    // bytes as they are) and the body; and the same over four byte values.
    for (const std::uint8_t alphabet : {0, 4}) {
      ByteBuffer compressInput = {0x51, alphabet};
      compressInput.insert(compressInput.end(), body.begin(), body.end());
      corpus.Add("compress", compressInput);
    }
    // The best level too, in the round trip (option bit 4).
    recipe[0] = 7;
    corpus.Add("round_trip", recipe);
  }
  // Long runs expand with back-references of every length byte.
  corpus.Add("expand", ByteBuffer{0x10, 0x20, 0x10, 0x01, 0xFF, 0x10, 0x10, 0x10, 0x00, 0x05});
  if (!corpus.ok()) {
    std::fprintf(stderr, "cannot write the corpus under %s\n", argv[1]);
    return 1;
  }
  return 0;
}
