// What the commands that git runs as drivers share (`textconv` and
// `merge-file`): where their pass comes from, since git gives them no
// terminal to ask on and a pass never goes on a command line; and opening a
// container without ever asking for a pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command_failure.h"
#include "command_line.h"
#include "qorv/document.h"
#include "qorv/editing/container_session.h"
#include "qorv/refusal.h"
#include "shared_libraries.h"

namespace qorv::cli {

// The environment variable and the git configuration that name a pass file.
inline constexpr std::string_view PassFileVariable = "QORV_PASS_FILE";
inline constexpr std::string_view PassFileConfig = "qorv.passFile";

// How a driver's user gives the pass, for its messages.
inline constexpr std::string_view DriverPassAdvice =
    "name a pass file with QORV_PASS_FILE or `git config qorv.passFile FILE`";

// The pass file of a driver and what named it ("--pass-file",
// "QORV_PASS_FILE", "git config qorv.passFile"): --pass-file when given,
// else the variable when set and not empty, else the git configuration
// (`git config --get --path qorv.passFile`, the repository's where git is
// run inside one, else the user's); nothing when none names one.
struct DriverPassFile {
  std::optional<std::string> path;
  std::string namedBy;
};
DriverPassFile FindDriverPassFile(const CommandLine& line);

// The pass that file gives, empty when there is none; or why it cannot be
// read ("the pass file that QORV_PASS_FILE names: ...").
Step ReadDriverPass(const DriverPassFile& file, std::string& pass);

// A container opened by a driver: its Document (with the key it opened
// with) and how it is stored.
struct DriverContainer {
  Document document;
  editing::OpenedWith with;
};

// Opens the container at path ("-": standard input) with the forms of a
// pass file's pass; one whose check value does not match that pass but does
// without one opens without. Never asks. On refusal: false, why, and the
// words of why ("check value mismatch ...").
bool OpenForDriver(const std::string& path, const std::string& pass, DriverContainer& opened,
                   RefusalReason& why, std::string& words);

// The pieces of an entry as `qorv export --format ini` writes them, so that
// every name and value shows whole, exact and unambiguous on one line:
// "[SECTION]" (a name with "]" in double quotes), "KEY", and the value
// ("text" in double quotes with escapes, 80, 2.5, nan:BITS).
std::string SectionText(std::string_view section);
std::string KeyText(std::string_view key);
std::string ValueText(const Value& value);

}  // namespace qorv::cli
