// The one rule by which every command reads a name operand: what `list`
// prints names exactly those bytes, and a name that `set` creates from a
// text is found again by the same text.
#include "name_operand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorv/text/terminal_text.h"
#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

// Every string of up to length pieces drawn from alphabet.
std::vector<std::string> EveryString(const std::vector<std::string>& alphabet, std::size_t length) {
  std::vector<std::string> all{""};
  std::vector<std::string> last{""};
  for (std::size_t i = 0; i < length; ++i) {
    std::vector<std::string> next;
    for (const std::string& start : last) {
      for (const std::string& piece : alphabet) next.push_back(start + piece);
    }
    all.insert(all.end(), next.begin(), next.end());
    last = std::move(next);
  }
  return all;
}

// The bytes that make escapes and backslashes awkward: a backslash, "x",
// hex digits, a lone lead byte, a half-width katakana and a control byte.
const std::vector<std::string> AwkwardBytes = {"\\", "x", "8", "6", "\x86", "\xDA", std::string(1, '\0')};

TEST(NameOperandTest, WhatTheToolShowsNamesExactlyThoseBytes) {
  for (const std::string& name : EveryString(AwkwardBytes, 5)) {
    ASSERT_EQ(NameOperandBytes(ToNameText(name)), name) << ToNameText(name);
  }
}

// Typed text: a name that a command accepts as new is made only of the
// characters typed (no byte comes from an escape), and shows as a text
// that names it again.
TEST(NameOperandTest, ANewNameIsWhatWasTyped) {
  const std::vector<std::string> typed = {"\\", "x", "8", "6", "a", "ﾚ", ":"};
  for (const std::string& text : EveryString(typed, 5)) {
    const std::string bytes = NameOperandBytes(text);
    ASSERT_EQ(NameOperandBytes(ToNameText(bytes)), bytes) << text;
    if (!CheckNewName(text).ok()) continue;
    std::string characters = bytes;  // what the typed characters make: one byte each here
    for (char& c : characters) {
      if (c == '\xDA') c = 'y';  // ﾚ
    }
    EXPECT_EQ(characters.find_first_not_of("\\x86ay:"), std::string::npos) << text;
  }
}

struct NameCase {
  const char* name;
  std::string typed;
  std::string bytes;  // what it names
  bool newAllowed;
};

class NameCaseTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameCaseTest, ReadsAsDocumented) {
  const NameCase& c = GetParam();
  EXPECT_EQ(NameOperandBytes(c.typed), c.bytes);
  EXPECT_EQ(CheckNewName(c.typed).ok(), c.newAllowed) << CheckNewName(c.typed).detail();
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameCaseTest,
    ::testing::Values(
        // Windows paths: as they stand, unless "\x" and two hex digits would
        // read as a byte; then the backslash is written twice.
        NameCase{"PathWithBackslashX", "C:\\xdata", "C:\\xdata", true},
        NameCase{"PathWithHexAfterBackslash", "D:\\x86\\bin", "D:\\x86\\bin", true},
        NameCase{"PathEndingInHexDoubled", "C:\\dir\\\\x86", "C:\\dir\\x86", true},
        NameCase{"PathEndingInHexIsAByte", "C:\\dir\\x86", "C:\\dir\x86", false},
        NameCase{"TwoBackslashes", "a\\\\b", "a\\\\b", true},
        NameCase{"ThreeBackslashesAsShown", "a\\\\\\b", "a\\\\b", true},
        NameCase{"Japanese", "日本", "\x93\xFA\x96\x7B", true},
        NameCase{"NoCodePage932Form", "é", "é", false}),
    test::CaseName());

// Through the real program: what `set` accepted, `get` finds by the same
// text, and `list` shows in a form that `get` takes.
TEST(NameOperandTest, SetThenGetThroughTheProgram) {
  const TempDir dir;
  const std::string container = test::WriteOneEntryContainer(dir, false);
  for (const std::string name : {"C:\\xdata", "a\\\\b", "D:\\x86\\bin", "C:\\dir\\\\x86", "\\\\"}) {
    ASSERT_EQ(RunProgram({"set", "--int", container, name, "k", "1"}).exitCode, 0) << name;
    EXPECT_EQ(RunProgram({"get", container, name, "k"}).out, "1\n") << name;
  }
  const RunResult list = RunProgram({"list", container});
  std::string line;
  for (const char c : list.out) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line != "s") {
      EXPECT_EQ(RunProgram({"get", container, line, "k"}).out, "1\n") << line;
    }
    line.clear();
  }
  const RunResult refused = RunProgram({"set", "--int", container, "C:\\dir\\x86", "k", "1"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("'C:\\dir\\\\x86'"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace qorv::cli
