// `qorv pack`: builds a container from JSON or INI, as `export` writes them,
// through the writer.
#include <array>
#include <cerrno>
#include <charconv>

#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "qorv/files/native_files.h"
#include "output.h"
#include "pass_input.h"
#include "qorv/editing/document_edits.h"
#include "qorv/file_bytes.h"
#include "qorv/files/whole_file_output.h"
#include "qorv/text/pass_forms.h"
#include "qorv/text/source_form.h"
#include "qorv/writer.h"
#include "shared_libraries.h"
#include "text_source.h"
#include "write_failure.h"

namespace qorv::cli {

namespace {

constexpr std::string_view PackDescription =
    R"help(Builds a container at OUTPUT from INPUT, a JSON or INI text as
`qorv export` writes it (see `qorv export --help` and qorv(1) for both
forms). INPUT "-" is standard input. A UTF-8 byte order mark at the start
is passed over. The form is the one that --format names; without it, the
first character other than white space tells: "{" is JSON; "[" is JSON too
when what follows it can only start a JSON value (a digit, "-", "{", "[",
"]", a double quote, true, false or null) and either the whole text is one
JSON value or its first line is no section header; anything else is INI.
So "[1,2]" is JSON (refused: a document is an object) and "[Network]" is
INI.

Texts are stored in code page 932, and a character converts only when its
bytes convert back to the same character: one without a code page 932 form,
or one that would be stored as a look-alike (¥ as \, 〜 as ～), is refused.
An input with nothing but white space, and a section without entries, are
refused too. A refusal names its line and column in INPUT, and nothing is
written.

How the container is stored comes from the settings that `qorv export`
records in INPUT (compressed or not, and the marker; scrambled or not; the
reserved header bytes; whether a pass sealed it), and the options override
them: --compress, --no-compress, --scramble, --no-scramble, --marker. When
the settings say that a pass sealed the container, a pass is needed (from
--pass-file, or asked for on a terminal), or --no-seal to write it without
one. Without settings in INPUT, the container is plain unless the options say
otherwise.

INPUT is read to at most 256 MiB; a larger one is refused.

OUTPUT "-" is standard output, unless that is a terminal. Otherwise OUTPUT is
absent or a regular file: a directory, a symbolic link, a device, a FIFO or a
socket is refused, with or without --force. OUTPUT is never replaced unless
--force is given; a replaced file keeps its permissions (and its owner and
group, where qorv may set them), a new one gets 0666 less the umask. The
container is written to a temporary file beside OUTPUT and renamed to it only
when complete, so a failure (a full disk, the file-size limit, an
interrupting signal) leaves nothing half written and no temporary file.
)help";

// The pass option is spelled out here instead of using PassFileOptionDefinition, because for a new
// container its text must also tell how a pass is asked for twice and sealed. The pairs that
// exclude each other are checked in RunPack.
constexpr OptionDefinition PackOptions[] = {
    {"--format", "FORMAT", "json or ini (default: told by the start of INPUT)", false,
     UsagePlace::Own, "json|ini"},
    {"--compress", "", "compress the body (fast, at about the speed of LZ4)"},
    {"--best", "",
     "compress the body as small as the format allows for the\n"
     "marker: slower, and smaller than --compress gives; implies\n"
     "--compress",
     false, UsagePlace::Alternative},
    {"--no-compress", "", "do not compress, whatever INPUT's settings say", false,
     UsagePlace::Alternative},
    {"--marker", "N",
     "the marker byte of the compressed body, 0 to 255 or 0x00\n"
     "to 0xff (default: the byte that the body holds least often)"},
    {"--scramble", "", "scramble the payload"},
    {"--no-scramble", "", "do not scramble, whatever INPUT's settings say", false,
     UsagePlace::Alternative},
    {PassFileOption, "FILE",
     "read the pass from FILE (\"-\" for standard input) and fold\n"
     "it into the check value; only its first 8 bytes count,\n"
     "and one longer than 4096 bytes is refused.\n"
     "Without it, when the container is scrambled or sealed\n"
     "and standard input is a terminal, the pass is asked for\n"
     "twice without echo and sealed as code page 932, as the\n"
     "viewer takes it; an empty pass means none"},
    {"--no-seal", "", "write no pass, although INPUT's settings say that\none sealed the container",
     false, UsagePlace::Alternative},
    {"--force", "", "replace OUTPUT when it is a regular file"}};
constexpr OperandDefinition PackOperands[] = {{"INPUT", true}, {"OUTPUT", true}};


constexpr std::string_view StandardOutput = "-";

// Reads decimal, or hex after 0x: "31" and "0x1F" both give 31, and "010" is ten, as a leading
// zero does not mean octal. Signs and spaces are refused, since from_chars takes neither for an
// unsigned value.
std::optional<std::uint8_t> ParseMarker(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up: "12a" stops early, "0x" has nothing left after its prefix, and
  // "256" parses but does not fit a byte. The range check makes the cast below lossless.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 255) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// The pass for a new container: from --pass-file (its bytes as they are), or
// asked for twice on a terminal when the container is scrambled and taken as
// code page 932; otherwise none.
Step ObtainNewPass(const CommandLine& line, const std::string& input, const std::string& output,
                   bool wanted, std::string& pass) {
  // A pass file is read even when wanted is false, so a plain container can be given a pass too.
  if (const std::optional<std::string> passFile = line.Value(PassFileOption)) {
    return ReadPassOption(*passFile, pass);
  }
  // wanted is true for a container to be scrambled and also for one that INPUT records as sealed.
  // With INPUT on standard input there is nowhere to ask. Returning nullopt here is no failure:
  // pass stays empty, and RunPack decides whether that will do.
  if (!wanted || input == "-" || !IsTerminal(StandardInputDescriptor)) return std::nullopt;
  const PassInput first = PromptForPass(PassPromptFor(output));
  if (first.error != 0) return PassFailure("terminal", first.error);
  const PassInput again = PromptForPass("Pass again: ");
  if (again.error != 0) return PassFailure("terminal", again.error);
  // The two are compared as typed, before conversion. Two empty answers agree and mean no pass.
  if (first.pass != again.pass) {
    return Failure{ExitFailure, "the two passes differ; nothing was written"};
  }
  // Sealed with the bytes the viewer makes of the same typed text.
  SealingPass sealing = SealingPassOfTyped(first.pass);
  // A typed pass that has no sealing bytes is refused with the reason that came with it, rather
  // than sealed as something else.
  if (!sealing.bytes) return Failure{ExitFailure, sealing.refusal + "; nothing was written"};
  pass = std::move(*sealing.bytes);
  return std::nullopt;
}

// The Document that INPUT describes, or why not.
Step ReadSource(const std::string& input, const std::optional<std::string>& format,
                Document& document, std::optional<ContainerSettings>& settings) {
  std::string text;
  if (Step failed = ReadTextSource(input, "pack", text)) return failed;
  std::optional<SourceForm> form;
  // RunPack has already refused every FORMAT but these two, so what is not "json" is INI here.
  if (format) form = *format == "json" ? SourceForm::Json : SourceForm::Ini;
  // settings is filled only when INPUT records some; if it stays empty, RunPack falls back to the
  // defaults.
  const std::optional<SourceError> error = SourceToDocument(text, form, document, &settings);
  if (!error) return std::nullopt;
  return SourceFailure(input, *error);
}

int ReportOutputError(const std::string& output, const WriteResult& result) {
  return ReportWriteFailure(output, "OUTPUT", result);
}

// The steps go from cheap to costly: the command line, then OUTPUT, then INPUT, then the pass, and
// only then the sealing and the write. INPUT must come before the pass, because its settings help
// decide whether a pass is needed.
int RunPack(const CommandLine& line) {
  const std::string& input = line.operands[0];
  const std::string& output = line.operands[1];
  const std::optional<std::string> format = line.Value("--format");
  if (format && *format != "json" && *format != "ini") {
    return ReportUsageError(PackCommand, "the FORMAT is json or ini, not '" + *format + "'");
  }
  const std::optional<std::string> markerText = line.Value("--marker");
  // marker is empty both without --marker and for a bad N; markerText tells the two apart below.
  const std::optional<std::uint8_t> marker = markerText ? ParseMarker(*markerText) : std::nullopt;
  // Only the options count here, as INPUT is not read yet: --marker needs --compress or --best
  // even when INPUT records a compressed container.
  if (markerText && !line.Has("--compress") && !line.Has("--best")) {
    return ReportUsageError(PackCommand, "option '--marker' goes with '--compress'");
  }
  if (markerText && !marker) {
    return ReportUsageError(PackCommand, "the marker N is 0 to 255, not '" + *markerText + "'");
  }
  // Settled before the options are combined with INPUT's settings, so the expressions below need
  // not rank an option against its opposite. --compress and --best may stand together.
  for (const auto& [on, off] : {std::pair{"--compress", "--no-compress"},
                                std::pair{"--best", "--no-compress"},
                                std::pair{"--scramble", "--no-scramble"},
                                std::pair{"--pass-file", "--no-seal"}}) {
    if (line.Has(on) && line.Has(off)) {
      return ReportUsageError(PackCommand, "'" + std::string(on) + "' and '" + std::string(off) +
                                               "' exclude each other");
    }
  }
  // INPUT would use up the stream that the pass is to come from.
  if (input == "-" && line.Value(PassFileOption) == "-") {
    return ReportUsageError(PackCommand, "standard input cannot give both INPUT and the pass");
  }
  const bool force = line.Has("--force");
  const bool toStandardOutput = output == StandardOutput;
  // Checked early so that nothing is asked for in vain; the write checks again.
  if (toStandardOutput && IsTerminal(StandardOutputDescriptor)) {
    ReportError("standard output is a terminal; give OUTPUT a file name or redirect it");
    return ExitFailure;
  }
  if (!toStandardOutput) {
    // Comes before the test for existence and does not look at force, so a directory is reported
    // as what it is and --force does not get past it.
    if (const SpecialOutput special = ExamineOutput(output); special != SpecialOutput::None) {
      // A WriteResult made by hand, so that a refusal found early is worded by the same function
      // as a failed write.
      return ReportOutputError(output, {0, special});
    }
    if (!force && PathExists(output)) return ReportOutputError(output, {EEXIST});
  }

  Document document;
  std::optional<ContainerSettings> settings;  // what INPUT records, if anything
  if (const Step failed = ReadSource(input, format, document, settings)) return Report(*failed);
  // The command line wins over INPUT's settings.
  const ContainerSettings recorded = settings.value_or(ContainerSettings{});
  const bool best = line.Has("--best");
  // An option to compress wins, then what INPUT records unless it is switched off: a compressed
  // INPUT stays compressed with no option and becomes plain with --no-compress. scramble follows
  // the same rule.
  const bool compress =
      line.Has("--compress") || best || (recorded.compressed && !line.Has("--no-compress"));
  const bool scramble = line.Has("--scramble") || (recorded.scrambled && !line.Has("--no-scramble"));
  // No option turns this on. It says only that a pass is required; a pass given for an INPUT that
  // records no seal is still used.
  const bool sealed = recorded.sealed && !line.Has("--no-seal");
  std::string pass;
  if (const Step failed = ObtainNewPass(line, input, output, scramble || sealed, pass)) {
    return Report(*failed);
  }
  // Looks at the first byte, not at the length, because the key is made from the bytes before the
  // first zero: a pass file that starts with a zero byte counts as no pass, just like an empty
  // one. A container that is only to be scrambled goes on without a pass.
  if (sealed && pass.c_str()[0] == '\0') {
    ReportError(ContainerName(input) +
                ": its settings say that a pass sealed the container: give the pass with "
                "--pass-file FILE (or on a terminal), or --no-seal to write it without one; "
                "nothing was written");
    return ExitFailure;
  }

  // Built field by field from the combined choices. The pass is not among them; it reaches
  // SealDocument as the key.
  ContainerSettings written;
  written.compressed = compress;
  // --marker comes first, then the marker INPUT records, or the default when it has no settings.
  written.marker = marker.value_or(recorded.marker);
  written.scrambled = scramble;
  // No option changes the reserved header bytes, so they are carried over from INPUT.
  written.reserved = recorded.reserved;
  editing::SealChoices choices;
  choices.compression = best ? CompressionLevel::Best : CompressionLevel::Fast;
  // A marker is picked by frequency only when nothing has fixed one. With a plain INPUT and
  // --compress it is picked; an INPUT recorded as compressed with marker 7 keeps 7; --marker 5
  // gives 5 in either case.
  choices.leastFrequentMarker = !marker && !recorded.compressed;
  // The container is built whole in memory before OUTPUT is touched, so a refusal while sealing
  // leaves nothing behind.
  ByteBuffer container;
  // The pass ends at its first zero byte, as when reading.
  if (const Status status =
          editing::SealDocument(document, written, MakePassKey(pass.c_str()), container, choices);
      !status.ok()) {
    ReportError(output + ": " + status.Message() + "; nothing was written");
    return ExitFailure;
  }
  if (toStandardOutput) {
    Output out;
    // The size is passed along because the container is binary and may hold zero bytes.
    out.Write({reinterpret_cast<const char*>(container.data()), container.size()});
    // The result comes from Finish, not straight from ExitSuccess, so that failed output can still
    // change the exit status.
    return out.Finish(ExitSuccess);
  }
  // force is passed on, since OUTPUT may have come into being after the early check.
  if (const WriteResult result = WriteWholeFile(output, container, force); !result.Written()) {
    return ReportOutputError(output, result);
  }
  return ExitSuccess;
}

}  // namespace

// ManPageTest takes the name and the options from this object, so a new option here must also be
// described in the manual page.
const Command PackCommand = {
    "pack",
    "build a container from JSON or INI",
    "INPUT OUTPUT",
    PackDescription,
    "Exit status: 0 when written; 1 when INPUT or the pass could not be read or\n"
    "was refused, when OUTPUT exists (without --force), is not a regular file or\n"
    "could not be written; 2 for a wrong command line.\n",
    {PackOptions, PackOperands},
    RunPack,
};

}  // namespace qorv::cli
