// How every command that reads a container gets at it: the pass from a pass
// file or a prompt without echo (never from the command line, where other
// users could see it), then the library's OpenDocument.
#pragma once

#include <functional>
#include <span>

#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "qorv/document.h"
#include "qorv/document_table.h"

namespace qorv::cli {

// The option that names a pass file, shared by every command.
inline constexpr std::string_view PassFileOption = "--pass-file";

// --pass-file FILE of every command that reads a container.
inline constexpr OptionDefinition PassFileOptionDefinition = {
    PassFileOption, "FILE",
    "read the pass from FILE, or from standard input if FILE is\n"
    "\"-\"; one trailing newline (\"\\n\" or \"\\r\\n\") is dropped and\n"
    "the pass ends at a zero byte. Without this option the pass\n"
    "is asked for, without echo, when the container is\n"
    "scrambled and standard input is a terminal; otherwise it\n"
    "is empty."};

// Reports "qorv: SOURCE: cannot read pass (REASON)" and returns ExitFailure.
int ReportPassError(std::string_view source, int error);

// The pass from the file that --pass-file names ("-" for standard input), or
// ExitFailure after reporting why it could not be read.
std::optional<int> ReadPassOption(const std::string& passFile, std::string& pass);

// The pass for container: read from passFile ("-" is standard input) when it
// is given; otherwise asked for on the terminal when the container is
// scrambled and standard input is a terminal; otherwise empty. When the pass
// cannot be read, reports "qorv: SOURCE: cannot read pass (REASON)" and
// returns ExitFailure.
std::optional<int> ObtainPass(const std::string& container,
                              const std::optional<std::string>& passFile, std::string& pass);

// A Document that the library opened, closed again when this goes.
class OpenedDocument {
 public:
  OpenedDocument() = default;
  ~OpenedDocument();
  OpenedDocument(const OpenedDocument&) = delete;
  OpenedDocument& operator=(const OpenedDocument&) = delete;

  // Opens container with pass (up to its first zero byte). On a refusal,
  // reports "qorv: CONTAINER: REASON" and returns ExitFailure.
  std::optional<int> Open(const std::string& container, const std::string& pass);

  // Only after a successful Open.
  const Document& document() const;

 private:
  DocumentHandle handle_ = -1;
};

// ObtainPass, then Open.
std::optional<int> OpenContainer(const std::string& container,
                                 const std::optional<std::string>& passFile,
                                 OpenedDocument& opened);

// Opens each container in turn and calls use with its path and Document. The
// pass file, when given, is read once for all of them (standard input or a
// pipe can be read only once); otherwise each container's pass is obtained as
// ObtainPass does. A container that is refused is reported and the rest still
// follow. Returns ExitSuccess when every one was opened, ExitFailure
// otherwise (also when the pass file cannot be read: then none is opened).
int ForEachContainer(std::span<const std::string> containers,
                     const std::optional<std::string>& passFile,
                     const std::function<void(const std::string&, const Document&)>& use);

}  // namespace qorv::cli
