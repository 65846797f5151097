// How every command that reads a container gets at it: the container from a
// file (through the library's OpenDocument) or from a stream (standard input,
// a pipe, a FIFO, a character device: read whole to a bound, then parsed by
// the library); the pass from a pass file or a prompt without echo (never
// from the command line, where other users could see it).
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_failure.h"
#include "command_line.h"
#include "qorv/codec.h"
#include "qorv/container.h"
#include "qorv/document.h"
#include "qorv/document_table.h"
#include "qorv/file_bytes.h"
#include "qorv/text/container_settings.h"
#include "qorv/text/pass_forms.h"
#include "shared_libraries.h"

namespace qorv::cli {

// The option that names a pass file, shared by every command.
inline constexpr std::string_view PassFileOption = "--pass-file";

// --pass-file FILE of every command that reads a container.
inline constexpr OptionDefinition PassFileOptionDefinition = {
    PassFileOption, "FILE",
    "read the pass from FILE, or from standard input if FILE is\n"
    "\"-\"; one trailing newline (\"\\n\" or \"\\r\\n\") is dropped and\n"
    "the pass ends at a zero byte; a pass longer than 4096\n"
    "bytes is refused. Its bytes are tried as they are, then,\n"
    "when they are UTF-8 beyond ASCII, as code page 932.\n"
    "Without this option the pass is asked\n"
    "for, without echo, when standard input is a terminal and\n"
    "the container is scrambled or does not open without a\n"
    "pass, and tried as code page 932, then as UTF-8;\n"
    "otherwise it is empty."};

// The most that a container read as a stream may hold: what a file may.
inline constexpr std::size_t StreamSizeLimit = FileSizeLimit - 1;

// The prompt that asks for the pass of container (or of a container to be
// written there): "Pass for NAME: ", with control characters escaped.
std::string PassPromptFor(std::string_view container);

// "SOURCE: cannot read pass (REASON)".
Failure PassFailure(std::string_view source, int error);

// The pass from the file that --pass-file names ("-" for standard input), or
// why it could not be read or that it is longer than PassLengthLimit.
Step ReadPassOption(const std::string& passFile, std::string& pass);

// Whether container is read as a stream rather than opened as a file: "-"
// (standard input), or a pipe, FIFO, socket or character device (which is
// what a process substitution's /dev/fd/N is). Whatever cannot be examined
// is left to the file path, which names the reason.
bool IsStream(const std::string& container);

// How container is named in messages: "standard input" for "-".
std::string ContainerName(const std::string& container);

// The whole container, file or stream, as bytes: a file through the library's
// ReadFileBytes, a stream read to StreamSizeLimit. A stream whose first four
// bytes are not "QORV" is refused as not a container without reading on.
// When it cannot be read or is refused: "NAME: REASON".
Step ReadContainerBytes(const std::string& container, ByteBuffer& bytes);

// The pass for a container, and where it came from.
struct PassChoice {
  std::string pass;
  bool fromOption = false;  // --pass-file gave it
  bool asked = false;       // it was asked for on the terminal
  // Windows: the typed pass in the system's ANSI code page, when it differs.
  std::optional<PassForm> systemForm;
};

// The forms of the chosen pass to try, in order (pass_forms.h): those of a
// typed text, of a pass file's bytes, or the empty pass.
std::vector<PassForm> PassFormsOf(const PassChoice& choice);

// The pass for container, whose bytes are given when they have been read
// (null: a file not read yet, of which only the header is looked at): from
// passFile when given; otherwise asked for when the prompt may be used
// (standard input a terminal, the container not on it) and the container is
// scrambled or its check value does not match without a pass; otherwise
// empty. Why not, when it cannot be read.
Step ChoosePass(const std::string& container, const ByteBuffer* bytes,
                const std::optional<std::string>& passFile, PassChoice& choice);

// The line that tells why the check value did not match: the library's own
// words, then, when the pass given is not empty and the container matches
// without one, that it has no pass; when no pass was given and none could be
// asked for, that the file is damaged or needs a pass, and how to give one;
// otherwise which forms of the pass were tried ("tried as code page 932 and
// as UTF-8").
std::string DescribeMismatch(const std::string& container, const ByteBuffer& bytes,
                             const PassChoice& choice);

// A container's decoded body, read without building a Document, with how
// it is stored and the key it opened with.
struct DecodedContainer {
  ByteBuffer body;
  ContainerSettings settings;
  PassKey key{};
};

// The decoded body of a container file opened with pass as it stands (the
// first form of the pass chosen), where it needs nothing else: a file (a
// stream can be read only once) whose check value matches that pass. False
// in any other case, with nothing reported: the caller then goes to the
// usual open with the same pass (OpenContainerWithChoice), which tries the
// pass's other forms, asks for one where it may, and reports whatever went
// wrong. The body is held in a buffer with room reserved behind it (not
// touched until used), where it can be expanded and rewritten.
bool DecodeContainerFile(const std::string& container, const std::string& pass,
                         DecodedContainer& decoded);

// A Document that the library opened, closed again when this goes.
class OpenedDocument {
 public:
  OpenedDocument() = default;
  ~OpenedDocument();
  OpenedDocument(const OpenedDocument&) = delete;
  OpenedDocument& operator=(const OpenedDocument&) = delete;

  // Opens the container file at path with pass (up to its first zero byte),
  // or "CONTAINER: REASON".
  Step Open(const std::string& container, const std::string& pass);

  // Only after a successful open.
  const Document& document() const;
  // How the container is stored, read from its first bytes when it opened.
  const ContainerSettings& settings() const { return settings_; }

 private:
  friend Step OpenContainerWithChoice(const std::string&, const std::optional<std::string>&,
                                      const PassChoice*, OpenedDocument&, bool);
  DocumentHandle handle_ = -1;
  ContainerSettings settings_;
};

// The one way the commands open a container: "-" for standard input. A
// stream is read whole (see ReadContainerBytes), a file goes to the
// library's OpenDocument. The pass comes as ChoosePass says, and each of its
// forms (PassFormsOf) is tried until the check value matches; a file whose
// check value does not match without a pass brings the prompt up too, and is
// opened again with what was typed. Standard input cannot give both the
// container and the pass (ExitUsage). A refusal is "CONTAINER: REASON" (a
// mismatch as DescribeMismatch says).
Step OpenContainer(const std::string& container, const std::optional<std::string>& passFile,
                   OpenedDocument& opened);

// OpenContainer with the pass that the pass file gave, already read
// (passFromFile), or as OpenContainer obtains it when passFromFile is null.
// With passOnlyWhenNeeded, a container that the pass does not open but that
// opens without one is opened so.
Step OpenContainerWithPass(const std::string& container, const std::optional<std::string>& passFile,
                           const std::string* passFromFile, OpenedDocument& opened,
                           bool passOnlyWhenNeeded = false);

// OpenContainer with the pass already chosen (ChoosePass, for a file before
// its bytes are read), or as OpenContainer chooses it when chosen is null.
// A pass chosen without asking may still be asked for, as OpenContainer
// asks, when it does not open the container.
Step OpenContainerWithChoice(const std::string& container, const std::optional<std::string>& passFile,
                             const PassChoice* chosen, OpenedDocument& opened,
                             bool passOnlyWhenNeeded = false);

// Opens each container in turn and calls use with its path and Document. The
// pass file, when given, is read once for all of them (standard input or a
// pipe can be read only once); otherwise each container's pass is obtained as
// OpenContainer obtains it. Standard input cannot give both a container and
// the pass (ExitUsage). A container that is refused is reported and the rest still
// follow. Returns ExitSuccess when every one was opened, ExitFailure
// otherwise (also when the pass file cannot be read: then none is opened).
int ForEachContainer(std::span<const std::string> containers,
                     const std::optional<std::string>& passFile,
                     const std::function<void(const std::string&, const Document&)>& use);

// What a command that goes through each container once, entry by entry in
// name order, does with it: start before a container's entries (also when it
// has none), with how the container is stored; entry for each of them;
// finish after them. The views of an entry stay valid until finish.
struct EntryReader {
  std::function<void(const std::string& path, const ContainerSettings& settings)> start;
  std::function<void(const EntryRecordView& entry)> entry;
  std::function<void(const std::string& path)> finish;
};

// Tells, entry by entry, where the entries of another section begin.
class SectionBoundary {
 public:
  // Before the first entry of a container.
  void Reset() { inSection_ = false; }

  // Whether the entry of section begins another section than the entry
  // before it. The records of a section mostly come with one view of its
  // name: only another view needs its bytes compared.
  bool Begins(std::string_view section) {
    const bool sameView = inSection_ && section.data() == current_.data() &&
                          section.size() == current_.size();
    const bool begins = !sameView && (!inSection_ || section != current_);
    inSection_ = true;
    current_ = section;  // valid until the reader's finish
    return begins;
  }

 private:
  bool inSection_ = false;
  std::string_view current_;
};

// ForEachContainer for such a command, with the same passes, refusals and
// messages. A container file whose pass needs no prompt, that decodes and
// whose records are in name order (as the writer lists them) is read from its
// decoded body without building a Document: the memory of the file and the
// body, not of the model. Any other, and any that does not decode, is opened
// as ForEachContainer opens it, and its Document's entries are handed out in
// the same order, so both ways print the same.
int ForEachContainerEntry(std::span<const std::string> containers,
                          const std::optional<std::string>& passFile, const EntryReader& reader);

// ForEachContainerEntry for one container, with the pass, refusals and
// messages of OpenContainer (a stream is read before its pass file, and
// "--pass-file -" with the container on standard input is refused in its
// words). The failure that OpenContainer would give; no entry has been
// handed out then.
Step ReadContainerEntries(const std::string& container, const std::optional<std::string>& passFile,
                          const EntryReader& reader);

}  // namespace qorv::cli
