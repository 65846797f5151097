// The manual page in the repository keeps up with the commands.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "commands.h"
#include "shared_libraries.h"

namespace qorv::cli {
namespace {

// The page's text with roff's escaped hyphens ("\-") read as hyphens.
std::string ManPageText() {
  // A file that cannot be opened reads as empty text, which the test's first assertion catches.
  std::ifstream file(QORV_MAN_PAGE);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Erasing the backslash leaves the hyphen at the same place, where the search goes on: "\-\-raw"
  // becomes "--raw" in two rounds.
  for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) {
    text.erase(at, 1);
  }
  return text;
}

TEST(ManPageTest, DescribesEveryCommandAndOption) {
  const std::string page = ManPageText();
  ASSERT_FALSE(page.empty()) << QORV_MAN_PAGE;
  for (const Command* command :
       {&ShowCommand, &ListCommand, &GetCommand, &FindCommand, &ExportCommand, &PackCommand,
        &InfoCommand, &SetCommand, &DeleteCommand, &RenameCommand, &DiffCommand,
        &MergeCommand, &TextconvCommand, &MergeFileCommand, &GitSetupCommand}) {
    const std::string heading = ".SS \"qorv " + std::string(command->name);
    EXPECT_NE(page.find(heading), std::string::npos) << heading;
    for (const OptionDefinition& option : command->line.options) {
      EXPECT_NE(page.find(std::string(option.name)), std::string::npos)
          << command->name << " " << option.name;
    }
  }
  for (const char* exitStatus : {".B 0", ".B 1", ".B 2", ".B 3"}) {
    EXPECT_NE(page.find(exitStatus), std::string::npos) << exitStatus;
  }
}

}  // namespace
}  // namespace qorv::cli
