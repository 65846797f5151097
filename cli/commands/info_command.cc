// `qorv info`: what the header of a container says, what its payload sums
// to, and, when it can be read, how much it holds.
#include <algorithm>

#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/container.h"
#include "qorv/editing/container_session.h"
#include "qorv/refusal.h"
#include "qorv/text/container_facts.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

constexpr std::string_view InfoDescription =
    R"help(Prints what CONTAINER's header says and what its payload sums to, one
"LABEL: VALUE" line each, values starting in one column:

  file size, payload size   in bytes
  magic                     the first four bytes ("QORV" for a container)
  compressed flag, scrambled flag
                            the flag byte in hex, "(set)" when not zero
  reserved                  the 16 reserved bytes in hex
  stored check value        as the header holds it
  computed check value      over the payload as stored, without a pass
  matches without a pass    yes or no
  computed with the pass, matches with the pass
                            the same with the pass folded in, when a pass
                            was given

When the check value matches, with the pass given or without one, the
container is read with the key that matches, and the lines after them tell
the marker byte of a compressed body, the body size after decoding, and the
numbers of sections and entries. Otherwise the reason follows on standard
error.

With several containers, each comes after a heading "==> CONTAINER <==" and
a blank line separates them; a container that is refused is reported and
the others still follow.

CONTAINER "-" is standard input; it, a pipe, a FIFO or a character device is
read as a stream, to the same 2 GiB limit as a file.
)help";

constexpr OptionDefinition InfoOptions[] = {PassFileOptionDefinition};
constexpr OperandDefinition InfoOperands[] = {{"CONTAINER", true, true}};

// The lines of one container, then its contents when it can be read. The
// pass is passFromFile when the pass file gave one, or else obtained for
// this container.
int WriteInfo(Output& out, const std::string& container, const std::string* passFromFile) {
  ByteBuffer file;
  if (const Step failed = ReadContainerBytes(container, file)) return Report(*failed);
  PassChoice choice;
  if (passFromFile != nullptr) {
    choice.pass = *passFromFile;
    choice.fromOption = true;
  } else if (const Step failed = ChoosePass(container, &file, std::nullopt, choice)) {
    return Report(*failed);
  }
  const std::string pass = OpeningPass(PassFormsOf(choice), file);
  const InfoHeader header = InfoHeaderLines(file, pass);
  out.Write(header.lines);
  // Flushed first, so that on a terminal a refusal follows the header lines.
  out.Flush();
  // Parsed from the bytes read once, so that every line speaks of the same
  // file; with the key that the lines above say matches (a container
  // without a pass opens so whatever pass was given), or else with the pass
  // given, for the library's reason of the refusal.
  std::vector<PassForm> forms = PassFormsOf(choice);
  forms.push_back(PassForm{"", {}});
  Document document;
  RefusalReason reason = RefusalReason::None;
  editing::OpenedWith with;
  if (!editing::ParseContainerBytes(file, forms, document, reason, with)) {
    ReportError(ContainerName(container) + ": " +
                (reason == RefusalReason::CheckValueMismatch
                     ? DescribeMismatch(container, file, choice)
                     : DescribeRefusal({reason, 0})));
    return ExitFailure;
  }
  out.Write(InfoContentLines(file, document));
  out.Flush();
  return ExitSuccess;
}

int RunInfo(const CommandLine& line) {
  const std::optional<std::string> passFile = line.Value(PassFileOption);
  const std::vector<std::string>& containers = line.operands;
  if (passFile == "-" && std::find(containers.begin(), containers.end(), "-") != containers.end()) {
    return ReportUsageError(InfoCommand, "standard input cannot give both CONTAINER and the pass");
  }
  std::string filePass;
  if (passFile) {
    // Read once for every container: standard input can be read only once.
    if (const Step failed = ReadPassOption(*passFile, filePass)) return Report(*failed);
  }
  int status = ExitSuccess;
  Output out;
  for (std::size_t i = 0; i < containers.size(); ++i) {
    if (containers.size() > 1) {
      out.Write((i == 0 ? "" : "\n") + ("==> " + ContainerName(containers[i]) + " <==\n"));
    }
    if (WriteInfo(out, containers[i], passFile ? &filePass : nullptr) != ExitSuccess) {
      status = ExitFailure;
    }
  }
  return out.Finish(status);
}

}  // namespace

const Command InfoCommand = {
    "info",
    "print the header, the check values, the sizes and the counts",
    "CONTAINER...",
    InfoDescription,
    "Exit status: 0 when every container could be read; 1 when one was refused or\n"
    "could not be read, when the pass could not be read or output failed; 2 for a\n"
    "wrong command line.\n",
    {InfoOptions, InfoOperands},
    RunInfo,
};

}  // namespace qorv::cli
