// Random edits made with `set`, `delete` and `rename` agree with the same
// edits made to the container's JSON export and packed again with the same
// settings: the two containers come out byte for byte the same.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "qorv/text/exact_text.h"
#include "qorv/text/json_document.h"
#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

// A name or text as typed on the command line and as the container holds it.
struct Spelling {
  std::string typed;  // UTF-8
  std::string held;   // code page 932
};

// Each pair spells one name twice: RunProgram gets the UTF-8 form, the model the code page 932
// bytes, as in 日本 and 93 FA 96 7B. Sections and keys both draw from these six, so random edits
// often meet names already in use.
const Spelling Names[] = {{"a", "a"},
                          {"b", "b"},
                          {"x y", "x y"},
                          {"日本", "\x93\xFA\x96\x7B"},
                          {"鍵", "\x8C\xAE"},
                          {"ｱ", "\xB1"}};
// The cases are an empty text, a backslash that must stay as it is, and double-byte text whose
// ideographic space is 81 40.
const Spelling Texts[] = {{"", ""}, {"C:\\dir", "C:\\dir"}, {"山田　太郎", "\x8E\x52\x93\x63\x81\x40\x91\xBE\x98\x59"}};
// Negative zero and the smallest subnormal, 5e-324, would expose a conversion that drops the sign
// or the last bit.
const double Reals[] = {0.1, -2.5, 1e300, -0.0, 5e-324};

class Editor {
 public:
  Editor(std::string container, std::string passFile, std::uint32_t seed)
      : container_(std::move(container)), passFile_(std::move(passFile)), rng_(seed) {}

  // The entries of a section that is known to be there.
  static EntryMap& SectionOf(Document& model, const std::string& name) {
    return model.sections.find(name)->second;
  }

  // Makes one random edit through the program, and the same on model.
  void EditBoth(Document& model) {
    const Spelling& section = Pick(Names);
    const Spelling& key = Pick(Names);
    const bool sectionThere = model.sections.contains(section.held);
    // sectionThere must be tested first, because SectionOf dereferences the result of find without
    // comparing it with end().
    const bool keyThere = sectionThere && SectionOf(model, section.held).contains(key.held);
    switch (rng_() % 6) {
      case 0: {  // an integer, often negative: after "--"
        // The shift binds tighter than the OR. Both draws are 64 bits wide, so the sign bit is set
        // if it is set in either half of the OR, about three times in four.
        const auto value = static_cast<std::int64_t>(rng_() << 32 | rng_());
        Run({"set", "--int", "--", container_, section.typed, key.typed, IntExactText(value)});
        PutInt(model, section.held, key.held, value);
        return;
      }
      case 1: {
        const double value = Pick(Reals);
        Run({"set", "--real", "--", container_, section.typed, key.typed, RealExactText(std::bit_cast<std::uint64_t>(value))});
        PutReal(model, section.held, key.held, value);
        return;
      }
      case 2: {
        const Spelling& text = Pick(Texts);
        Run({"set", "--text", container_, section.typed, key.typed, text.typed});
        PutText(model, section.held, key.held, text.held);
        return;
      }
      case 3: {
        // There is nothing to delete, so this round changes neither side; the same holds for the
        // renames that return early below.
        if (!keyThere) return;
        Run({"delete", container_, section.typed, key.typed});
        EntryMap& entries = SectionOf(model, section.held);
        entries.erase(entries.find(key.held));
        // The section goes with its last entry, because the model must match a container that
        // keeps no empty sections.
        if (entries.empty()) model.sections.erase(model.sections.find(section.held));
        return;
      }
      case 4: {
        const Spelling& to = Pick(Names);
        // A name already in use is skipped, which also covers renaming a section to itself, since
        // section.held is then found.
        if (!sectionThere || model.sections.contains(to.held)) return;
        Run({"rename", container_, section.typed, to.typed});
        // Keys inside a map are const, so the node is taken out, given its new name and put back
        // in its new sorted place; the entries move along without being copied.
        auto node = model.sections.extract(model.sections.find(section.held));
        node.key().assign(to.held);
        model.sections.insert(std::move(node));
        return;
      }
      default: {
        const Spelling& to = Pick(Names);
        if (!keyThere || SectionOf(model, section.held).contains(to.held)) return;
        Run({"rename", container_, section.typed, key.typed, to.typed});
        EntryMap& entries = SectionOf(model, section.held);
        auto node = entries.extract(entries.find(key.held));
        node.key().assign(to.held);
        entries.insert(std::move(node));
        return;
      }
    }
  }

  void SetAnInteger(Document& model) {
    Run({"set", "--int", container_, "a", "a", "0"});
    PutInt(model, "a", "a", 0);
  }

 private:
  template <typename T, std::size_t N>
  const T& Pick(const T (&choices)[N]) {
    // N is deduced from the array, so a longer table needs no change here, but it does change
    // which edits a seed produces.
    return choices[rng_() % N];
  }

  // The pass option goes right after the command name and so ahead of any "--", behind which it
  // would count as an operand: set --int -- becomes set --pass-file FILE --int --.
  void Run(std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"--pass-file", passFile_});
    const RunResult result = RunProgram(args);
    // A failed ASSERT leaves only Run, and EditBoth still updates the model; the test's loop stops
    // at its next HasFatalFailure check.
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  std::string container_;
  std::string passFile_;
  std::mt19937_64 rng_;
};

class EditRoundTripTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(EditRoundTripTest, AgreesWithEditingTheExportAndPacking) {
  const TempDir dir;
  const std::string pass = dir.Write("pass", "secret");
  Document start;
  PutInt(start, "a", "a", 1);
  PutText(start, "\x93\xFA\x96\x7B", "\x8C\xAE", "\x8E\x52\x93\x63");
  // These settings must equal the flags given to pack below, 0x7E against --marker 0x7e included,
  // or the final byte comparison fails whatever the edits did.
  ContainerOptions options;
  options.compress = true;
  options.marker = 0x7E;
  options.scramble = true;
  options.pass = "secret";
  const std::string container = dir.Write("edited.qorv", WriteContainer(EncodeDocument(start), options));

  // The model starts from the container's own export.
  const RunResult exported = RunProgram({"export", "--pass-file", pass, container});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  Document model;
  ASSERT_FALSE(JsonToDocument(exported.out, model));

  Editor editor(container, pass, GetParam());
  for (int i = 0; i < 24 && !HasFatalFailure(); ++i) editor.EditBoth(model);
  // A container keeps only sections with entries, and pack refuses none.
  editor.SetAnInteger(model);

  const std::string json = dir.Write("edited.json", DocumentToJson(model));
  const std::string packed = dir.File("packed.qorv");
  const RunResult pack = RunProgram({"pack", "--compress", "--marker", "0x7e", "--scramble",
                                     "--pass-file", pass, json, packed});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  // The diff runs only when the bytes differ, to show which entries disagree.
  EXPECT_EQ(test::ReadWholeFile(container), test::ReadWholeFile(packed))
      << RunProgram({"diff", "--exact", "--pass-file", pass, container, packed}).out;
}

// The standard fixes the output of mt19937_64 for a given seed, so a failing seed repeats its
// draws.
INSTANTIATE_TEST_SUITE_P(Seeds, EditRoundTripTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
}  // namespace qorv::cli
