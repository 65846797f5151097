// `qorv info`: what the header of a container says, what its payload sums
// to, and, when it can be read, how much it holds.
#include <algorithm>
#include <span>

#include "commands.h"
#include "container_reading.h"
#include "exact_text.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/codec.h"
#include "qorv/container.h"
#include "qorv/file_bytes.h"
#include "qorv/refusal.h"
#include "terminal_text.h"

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

constexpr std::size_t ValueColumn = 24;

void WriteLine(Output& out, std::string_view label, const std::string& value) {
  std::string line(label);
  line += ':';
  line.resize(std::max(ValueColumn, line.size() + 1), ' ');
  out.Write(line + value + "\n");
}

std::string Bytes(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string Hex64(std::uint64_t value) {
  std::string bytes(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (56 - 8 * i));
  return "0x" + HexOf(bytes);
}

std::string HexByte(std::uint8_t byte) {
  return "0x" + HexOf(std::string(1, static_cast<char>(byte)));
}

std::string Flag(std::uint8_t flag) { return HexByte(flag) + (flag != 0 ? " (set)" : ""); }

std::string YesNo(bool yes) { return yes ? "yes" : "no"; }

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Writes the header lines; returns the key that the check value matches
// with, the pass's when it does, or nullopt when it matches with neither.
std::optional<PassKey> WriteHeader(Output& out, const ByteBuffer& file, const std::string& pass) {
  const PassKey noKey = MakePassKey("");
  WriteLine(out, "file size", Bytes(file.size()));
  if (file.size() < HeaderSize) return noKey;  // refused as too short when parsed
  const ContainerHeader header =
      ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(file.data(), HeaderSize));
  const std::span<const std::uint8_t> payload = std::span(file).subspan(HeaderSize);
  const CheckValue computed = ComputeCheckValue(payload);
  WriteLine(out, "payload size", Bytes(payload.size()));
  WriteLine(out, "magic", ToTerminalText(AsText(header.magic)));
  WriteLine(out, "compressed flag", Flag(header.compressedFlag));
  WriteLine(out, "scrambled flag", Flag(header.scrambledFlag));
  WriteLine(out, "reserved", HexOf(AsText(header.reserved)));
  WriteLine(out, "stored check value", Hex64(header.checkValue));
  WriteLine(out, "computed check value", Hex64(computed) + " (without a pass)");
  const bool matchesWithout = computed == header.checkValue;
  WriteLine(out, "matches without a pass", YesNo(matchesWithout));
  std::optional<PassKey> key;
  if (matchesWithout) key = noKey;
  if (pass.c_str()[0] == '\0') return key;  // the pass ends at its first zero byte
  const PassKey passKey = MakePassKey(pass.c_str());
  const CheckValue keyed = ApplyPassKey(passKey, computed);
  WriteLine(out, "computed with the pass", Hex64(keyed));
  WriteLine(out, "matches with the pass", YesNo(keyed == header.checkValue));
  if (keyed == header.checkValue) key = passKey;
  return key;
}

// The lines that need the container read. The library has parsed these very
// bytes, so the payload decodes.
void WriteContents(Output& out, const ByteBuffer& file, const Document& document) {
  const ContainerHeader header =
      ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(file.data(), HeaderSize));
  ByteBuffer body(file.begin() + HeaderSize, file.end());
  if (header.scrambledFlag != 0) Descramble(body);
  if (header.compressedFlag != 0) {
    WriteLine(out, "marker", HexByte(body.front()));
    if (!Expand(body)) body.clear();
  }
  WriteLine(out, "body size", Bytes(body.size()));
  std::size_t entries = 0;
  for (const auto& [name, section] : document.sections) entries += section.size();
  WriteLine(out, "sections", std::to_string(document.sections.size()));
  WriteLine(out, "entries", std::to_string(entries));
}

// The lines of one container, then its contents when it can be read. The
// pass is passFromFile when the pass file gave one, or else obtained for
// this container.
int WriteInfo(Output& out, const std::string& container, const std::string* passFromFile) {
  ByteBuffer file;
  if (const std::optional<int> failed = ReadContainerBytes(container, file)) return *failed;
  PassChoice choice;
  if (passFromFile != nullptr) {
    choice.pass = *passFromFile;
    choice.fromOption = true;
  } else if (const std::optional<int> failed =
                 ChoosePass(container, &file, std::nullopt, choice)) {
    return *failed;
  }
  const std::string& pass = choice.pass;
  const std::optional<PassKey> key = WriteHeader(out, file, pass);
  // Flushed first, so that on a terminal a refusal follows the header lines.
  out.Flush();
  // Parsed from the bytes read once, so that every line speaks of the same
  // file; with the key that the lines above say matches, or else with the
  // pass given, for the library's reason of the refusal.
  ByteBuffer parsed = file;
  Document document;
  RefusalReason reason = RefusalReason::None;
  if (ParseContainer(parsed, document, key ? *key : MakePassKey(pass.c_str()), reason) < 0) {
    ReportError(ContainerName(container) + ": " +
                (reason == RefusalReason::CheckValueMismatch
                     ? DescribeMismatch(container, file, choice)
                     : DescribeRefusal({reason, 0})));
    return ExitFailure;
  }
  WriteContents(out, file, document);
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
    if (const std::optional<int> failed = ReadPassOption(*passFile, filePass)) return *failed;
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
    "usage: qorv info [--pass-file FILE] [--] CONTAINER...",
    InfoDescription,
    "Exit status: 0 when every container could be read; 1 when one was refused or\n"
    "could not be read, when the pass could not be read or output failed; 2 for a\n"
    "wrong command line.\n",
    {InfoOptions, InfoOperands},
    RunInfo,
};

}  // namespace qorv::cli
