/*
 * Gets the pass, opens the container with it and closes it again. In the functions that return an
 * optional, an empty result means success and a value is the exit status, given after the error
 * was reported, so callers just pass it on. OpenContainer joins the two steps for one container;
 * ForEachContainer repeats them for several and carries on after a refusal.
 */
#include "container_reading.h"

#include <unistd.h>

#include <cstring>

#include "exit_status.h"
#include "output.h"
#include "pass_input.h"
#include "qorv/refusal.h"

namespace qorv::cli {

int ReportPassError(std::string_view source, int error) {
  ReportError(std::string(source) + ": cannot read pass (" + std::strerror(error) + ")");
  return ExitFailure;
}

std::optional<int> ReadPassOption(const std::string& passFile, std::string& pass) {
  PassInput input = ReadPassFile(passFile);
  if (input.error != 0) {
    return ReportPassError(passFile == "-" ? "standard input" : passFile, input.error);
  }
  // Reached only on success, so a failed read leaves the caller's pass as it was.
  pass = std::move(input.pass);
  return std::nullopt;
}

std::optional<int> ObtainPass(const std::string& container,
                              const std::optional<std::string>& passFile, std::string& pass) {
  if (passFile) return ReadPassOption(*passFile, pass);
  // Returning here is a success with pass untouched. OpenContainer starts with an empty one, so a
  // scrambled container is tried with the empty pass when nobody can be asked.
  if (!isatty(STDIN_FILENO) || !HasScrambledFlag(container.c_str())) return std::nullopt;
  PassInput input = PromptForPass();
  if (input.error != 0) return ReportPassError("terminal", input.error);
  pass = std::move(input.pass);
  return std::nullopt;
}

OpenedDocument::~OpenedDocument() {
  // The handle is negative when nothing was opened or the container was refused, and then there is
  // nothing to close.
  if (handle_ >= 0) CloseDocument(handle_);
}

// Call this once per object: the destructor closes only the handle stored last.
std::optional<int> OpenedDocument::Open(const std::string& container, const std::string& pass) {
  Refusal why;
  // c_str(): the library takes the pass up to its first zero byte.
  handle_ = OpenDocument(container.c_str(), pass.c_str(), why);
  if (handle_ >= 0) return std::nullopt;
  ReportError(container + ": " + DescribeRefusal(why));
  return ExitFailure;
}

// Use the reference only while this object lives, as its destructor closes the document.
const Document& OpenedDocument::document() const { return *FindDocument(handle_); }

std::optional<int> OpenContainer(const std::string& container,
                                 const std::optional<std::string>& passFile,
                                 OpenedDocument& opened) {
  std::string pass;
  if (const std::optional<int> failed = ObtainPass(container, passFile, pass)) return failed;
  return opened.Open(container, pass);
}

int ForEachContainer(std::span<const std::string> containers,
                     const std::optional<std::string>& passFile,
                     const std::function<void(const std::string&, const Document&)>& use) {
  std::string pass;
  if (passFile) {
    if (const std::optional<int> failed = ReadPassOption(*passFile, pass)) return *failed;
  }
  int status = ExitSuccess;
  for (const std::string& container : containers) {
    // Declared inside the loop so that each document is closed before the next container is
    // opened.
    OpenedDocument opened;
    const std::optional<int> failed =
        passFile ? opened.Open(container, pass) : OpenContainer(container, std::nullopt, opened);
    if (failed) {
      // Later successes do not reset this, so one refusal decides the final status.
      status = ExitFailure;
      continue;
    }
    use(container, opened.document());
  }
  return status;
}

}  // namespace qorv::cli
