// `qorv export`: a whole container as JSON or INI, without loss.
#include <memory>
#include <string>

#include "commands.h"
#include "container_reading.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/text/ini_document.h"
#include "qorv/text/json_document.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

constexpr std::string_view ExportDescription =
    R"help(Writes every section, key and value of CONTAINER to standard output, in the
byte order of the names, without loss: `qorv pack` builds the same content
back from it, and exporting that gives the same bytes again.

JSON (the default) is an object {"format": "qorv", "version": 1,
"sections": [...]}; each section is {"name": ..., "entries": [...]} and each
entry {"key": ..., "type": "int" | "real" | "text", "value": ...}. Integers
are JSON integers, exact over all 64 bits. Reals are numbers that read back
to the same double, with ".0" after an integral one; infinities and NaNs are
the strings "inf", "-inf", "nan" (the bits 0x7ff8000000000000) and "nan:"
with the 16 hex digits of any other NaN's bits. A name, key or text is a
string when it converts from code page 932 to UTF-8 and back unchanged, zero
bytes included; otherwise the string shows it with \xNN escapes and
"nameHex", "keyHex" or "valueHex" beside it holds its exact bytes in hex.

Both record how the container is stored, so that `qorv pack` builds it
again the same way: whether it is compressed (and the marker), scrambled,
sealed with a pass (never the pass itself), and its reserved header bytes. In
JSON that is the member "settings": {"compressed": true, "marker": 254,
"scrambled": true, "sealed": true, "reserved": "00...00"}; in INI the second
line, "; qorv settings: compressed=yes marker=0xfe scrambled=yes sealed=yes
reserved=00...00".

INI holds the same: "[NAME]" lines and "KEY = VALUE" lines. Texts are in
double quotes, integers bare, reals with a point or an exponent or as inf,
-inf, nan, nan:BITS. Inside double quotes \\ \" \n \r \t stand for a
backslash, a double quote, a newline, a carriage return and a tab, and \xNN
for one byte: a control byte, or a byte that is no code page 932 character
that converts back unchanged. A name or key that is empty, needs an escape,
holds one of [ ] = ; # " \ or starts or ends with a space is in double
quotes too. Lines starting with ; or # are comments.

CONTAINER "-" is standard input; it, a pipe, a FIFO or a character device is
read as a stream, to the same 2 GiB limit as a file.
)help";

// The default named in this help text is applied by value_or in RunExport, so the two must change
// together.
constexpr OptionDefinition ExportOptions[] = {{"--format", "FORMAT", "json or ini (default: json)", false, UsagePlace::Own, "json|ini"},
                                              PassFileOptionDefinition};
constexpr OperandDefinition ExportOperands[] = {{"CONTAINER", true}};

// Writes the text of a container as its entries come, and sends it on in
// chunks: neither a Document nor the whole text is held, only about
// ChunkSize bytes of text (more only while one entry's text is longer).
class ExportWriter {
 public:
  ExportWriter(bool json, Output& out) : out_(out) {
    if (json) {
      // The writer appends to text_, which belongs to this object, so an ExportWriter has to stay
      // where it was built.
      writer_ = std::make_unique<JsonTextWriter>(text_);
    } else {
      writer_ = std::make_unique<IniTextWriter>(text_);
    }
    // Room for 80 KiB: text is sent only after the entry that reaches 64 KiB, and the spare
    // quarter takes that overrun without a new allocation unless the entry is large.
    text_.reserve(ChunkSize + ChunkSize / 4);
  }

  void Start(const ContainerSettings& settings) {
    // Forgets any earlier section, so that the first entry is judged afresh.
    section_.Reset();
    writer_->Begin(&settings);
  }

  void Entry(const EntryRecordView& entry) {
    // Sections are not announced separately: the heading is derived from the entries, so each
    // entry must pass through here, in order.
    if (section_.Begins(entry.section)) writer_->Section(entry.section);
    writer_->Entry(entry.key, entry.type, entry.payload);
    // Checked after the whole entry is written: with 65,000 bytes held, an entry of 1,000 makes
    // 66,000, and all of it goes out at once.
    if (text_.size() >= ChunkSize) Send();
  }

  void Finish() {
    // End comes before the last Send, so that closing text it adds is sent too; without that Send,
    // whatever is still below ChunkSize would be lost.
    writer_->End();
    Send();
  }

 private:
  static constexpr std::size_t ChunkSize = 64 * 1024;

  void Send() {
    // No result is looked at here; a failed write shows up in the exit status through out.Finish
    // in RunExport.
    out_.Write(text_);
    text_.clear();
  }

  Output& out_;
  std::string text_;
  std::unique_ptr<DocumentTextWriter> writer_;
  SectionBoundary section_;
};

int RunExport(const CommandLine& line) {
  const std::string format = line.Value("--format").value_or("json");
  // Checked before the container is opened, so a wrong format is a usage error even when the
  // container is unreadable. The match is exact: "JSON" is refused.
  if (format != "json" && format != "ini") {
    return ReportUsageError(ExportCommand, "the FORMAT is json or ini, not '" + format + "'");
  }
  Output out;
  ExportWriter writer(format == "json", out);
  EntryReader reader;
  // The callbacks hold references to writer, which refers to out; both are locals that outlive the
  // ReadContainerEntries call below.
  reader.start = [&](const std::string&, const ContainerSettings& settings) {
    writer.Start(settings);
  };
  reader.entry = [&](const EntryRecordView& entry) { writer.Entry(entry); };
  reader.finish = [&](const std::string&) { writer.Finish(); };
  // A failure can come after chunks have already been handed to out, so the exit status, not the
  // presence of text, tells whether the export is whole.
  if (const Step failed =
          ReadContainerEntries(line.operands[0], line.Value(PassFileOption), reader)) {
    return Report(*failed);
  }
  // ExitSuccess is the status for the case that the output worked too; a failed write gives 1, as
  // the command's help promises.
  return out.Finish(ExitSuccess);
}

}  // namespace

// RunExport names this object before its definition, so it relies on the declaration from the
// header; an extern declaration there also keeps this const from being local to one source file.
const Command ExportCommand = {
    "export",
    "write the whole container as JSON or INI, without loss",
    "CONTAINER",
    ExportDescription,
    "Exit status: 0 when exported, 1 when the container or the pass could not be\n"
    "read or output failed, 2 for a wrong command line.\n",
    {ExportOptions, ExportOperands},
    RunExport,
};

}  // namespace qorv::cli
