// The bash completion script offers every command and every option that the
// program has, and files where operands go.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::TempDir;

// What the script completes for the words of a command line whose last word
// is being typed, run in dir by a bash without start-up files (the words
// hold no quotes).
std::set<std::string> Completions(const std::vector<std::string>& words, const TempDir& dir) {
  std::string script = "cd '" + dir.path().string() + "' && source '" QORV_COMPLETION
                       "' && COMP_WORDS=(";
  for (const std::string& word : words) script += "'" + word + "' ";
  script += ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
            " && _qorv && printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  const std::string command = "bash --norc --noprofile '" + dir.Write("complete.sh", script) + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::set<std::string> offered;
  if (pipe == nullptr) return offered;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty()) offered.insert(text);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return offered;
}

const Command* const AllCommands[] = {
    &ShowCommand, &ListCommand,  &GetCommand,    &FindCommand,   &ExportCommand, &PackCommand,
    &InfoCommand, &SetCommand,   &DeleteCommand, &RenameCommand, &DiffCommand, &MergeCommand};

TEST(CompletionTest, OffersEveryCommand) {
  const TempDir dir;
  const std::set<std::string> offered = Completions({"qorv", ""}, dir);
  for (const Command* command : AllCommands) {
    EXPECT_TRUE(offered.contains(std::string(command->name))) << command->name;
  }
  for (const char* more : {"help", "--help", "--version"}) EXPECT_TRUE(offered.contains(more));
  EXPECT_EQ(Completions({"qorv", "ex"}, dir), std::set<std::string>{"export"});
}

TEST(CompletionTest, OffersEveryOptionOfEachCommand) {
  const TempDir dir;
  for (const Command* command : AllCommands) {
    SCOPED_TRACE(command->name);
    std::set<std::string> expected{"--help"};
    for (const OptionDefinition& option : command->line.options) expected.emplace(option.name);
    EXPECT_EQ(Completions({"qorv", std::string(command->name), "-"}, dir), expected);
  }
}

TEST(CompletionTest, OffersFilesForOperandsAndValuesForOptions) {
  const TempDir dir;
  dir.Write("sample.qorv", "");
  dir.Write("sample.pass", "");
  EXPECT_EQ(Completions({"qorv", "show", "sam"}, dir),
            (std::set<std::string>{"sample.pass", "sample.qorv"}));
  EXPECT_EQ(Completions({"qorv", "show", "--pass-file", "sample.p"}, dir),
            std::set<std::string>{"sample.pass"});
  EXPECT_EQ(Completions({"qorv", "export", "--format", ""}, dir),
            (std::set<std::string>{"ini", "json"}));
  // After "--" a word that starts with a dash is an operand, not an option.
  EXPECT_EQ(Completions({"qorv", "find", "--", "--r"}, dir), std::set<std::string>{});
  EXPECT_EQ(Completions({"qorv", "help", "in"}, dir), std::set<std::string>{"info"});
}

}  // namespace
}  // namespace qorv::cli
