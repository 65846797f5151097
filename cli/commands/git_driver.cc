/*
 * Finds and reads the pass for a run without a terminal, opens a container with it, and renders
 * single names and values for one-line output. FindDriverPassFile comes first, its result goes to
 * ReadDriverPass, and the pass from there to OpenForDriver, which reports a refusal in words
 * instead of printing it. The text functions let the INI writer write a whole line and cut off
 * what was not asked for, so quoting and escapes stay those of the export.
 */
#include "git_driver.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "container_reading.h"
#include "git_process.h"
#include "pass_input.h"
#include "qorv/text/ini_document.h"
#include "qorv/text/pass_forms.h"

namespace qorv::cli {

DriverPassFile FindDriverPassFile(const CommandLine& line) {
  // An option that is given ends the search, even with an empty value; the variable and the
  // configuration must not be empty to count.
  if (std::optional<std::string> given = line.Value(PassFileOption)) {
    return {std::move(given), std::string(PassFileOption)};
  }
  if (const char* named = std::getenv(std::string(PassFileVariable).c_str());
      named != nullptr && named[0] != '\0') {
    return {std::string(named), std::string(PassFileVariable)};
  }
  // Git is run only when neither the option nor the variable named a file; --path makes it expand
  // a leading "~/".
  if (std::optional<std::string> configured =
          GitAnswer({"config", "--get", "--path", std::string(PassFileConfig)});
      configured && !configured->empty()) {
    return {std::move(configured), "git config " + std::string(PassFileConfig)};
  }
  return {};
}

Step ReadDriverPass(const DriverPassFile& file, std::string& pass) {
  // Cleared first, so that a caller's earlier pass does not survive a failure or a missing file.
  pass.clear();
  if (!file.path) return std::nullopt;
  const PassInput input = ReadPassFile(*file.path);
  if (input.tooLong) {
    return Failure{ExitFailure, "the pass file that " + file.namedBy + " names holds more than " +
                                    std::to_string(PassLengthLimit) + " bytes"};
  }
  if (input.error != 0) {
    return Failure{ExitFailure, "the pass file that " + file.namedBy + " names cannot be read (" +
                                    std::strerror(input.error) + ")"};
  }
  pass = input.pass;
  return std::nullopt;
}

bool OpenForDriver(const std::string& path, const std::string& pass, DriverContainer& opened,
                   RefusalReason& why, std::string& words) {
  ByteBuffer bytes;
  if (const Step failed = ReadContainerBytes(path, bytes)) {
    why = RefusalReason::CannotOpen;
    // "NAME: REASON": the reason alone, the caller names the container.
    const std::string prefix = ContainerName(path) + ": ";
    words = failed->message.starts_with(prefix) ? failed->message.substr(prefix.size())
                                                : failed->message;
    return false;
  }
  // The forms of the pass, then none: the first whose key the check value
  // matches opens it, and when none does, the pass's own mismatch is why.
  std::vector<PassForm> forms = PassFileForms(pass);
  if (pass.c_str()[0] != '\0') forms.push_back({"", {}});
  if (editing::ParseContainerBytes(std::move(bytes), forms, opened.document, why, opened.with)) {
    return true;
  }
  words = DescribeRefusal({why, 0});
  return false;
}

namespace {

// What one call of an INI writer appends.
template <typename Write>
std::string Written(Write write) {
  std::string text;
  IniTextWriter writer(text);
  write(writer);
  return text;
}

}  // namespace

std::string SectionText(std::string_view section) {
  std::string text = Written([&](IniTextWriter& writer) { writer.Section(section); });
  text.pop_back();  // its newline
  return text;
}

std::string KeyText(std::string_view key) {
  const std::string zero(8, '\0');
  std::string text = Written([&](IniTextWriter& writer) { writer.Entry(key, ValueType::Int, zero); });
  // Cut by length from the end, not by searching for " = ", which the key may hold itself: "b] c =
  // d" in quotes, then " = 0" and a newline, loses just the last five characters.
  text.resize(text.size() - std::string_view(" = 0\n").size());
  return text;
}

std::string ValueText(const Value& value) {
  std::string text =
      Written([&](IniTextWriter& writer) { writer.Entry("k", value.type, value.payload); });
  if (text.empty()) return text;  // no value
  text.pop_back();
  // For the integer 80 the writer gives "k = 80" and a newline; without the newline and the first
  // four characters, "80" is left.
  return text.substr(std::string_view("k = ").size());
}

}  // namespace qorv::cli
