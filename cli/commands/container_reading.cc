#include "container_reading.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>
#include <utility>

#include "exit_status.h"
#include "input_file.h"
#include "qorv/files/native_files.h"
#include "output.h"
#include "pass_input.h"
#include "qorv/container.h"
#include "qorv/editing/container_session.h"
#include "qorv/refusal.h"
#include "qorv/text/container_facts.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

bool OnStandardInput(const std::string& container) { return container == "-"; }

// The prompt is only for a person at a terminal, and not when standard input
// brings the container.
bool MayAsk(const std::string& container, const std::optional<std::string>& passFile) {
  return !passFile && !OnStandardInput(container) && IsTerminal(StandardInputDescriptor);
}

Step Ask(const std::string& container, PassChoice& choice) {
  PassInput input = PromptForPass(PassPromptFor(container));
  if (input.tooLong) {
    return Failure{ExitFailure, "terminal: the pass is longer than " +
                                    std::to_string(PassLengthLimit) + " bytes"};
  }
  if (input.error != 0) return PassFailure("terminal", input.error);
  choice.pass = std::move(input.pass);
  choice.asked = true;
  if (!input.systemCodePageName.empty()) {
    choice.systemForm = PassForm{std::move(input.systemCodePagePass), {input.systemCodePageName}};
  }
  return std::nullopt;
}

// Reads a stream whole, to StreamSizeLimit, and stops after four bytes that
// are not the magic: /dev/zero is no container, and need not be read to the
// end. False with why when refused.
bool ReadStream(const std::string& container, ByteBuffer& bytes, Refusal& why) {
  const bool standardInput = OnStandardInput(container);
  const int descriptor = standardInput ? StandardInputDescriptor : OpenReadDescriptor(container);
  if (descriptor < 0) {
    why = {RefusalReason::CannotOpen, errno};
    return false;
  }
  int error = ReadUpTo(descriptor, ContainerMagic.size(), bytes);
  const bool magic = bytes.size() == ContainerMagic.size() &&
                     std::equal(ContainerMagic.begin(), ContainerMagic.end(), bytes.begin());
  // One byte past the limit tells a stream that is too large.
  if (error == 0 && magic) error = ReadUpTo(descriptor, StreamSizeLimit + 1, bytes);
  if (!standardInput) CloseReadDescriptor(descriptor);
  if (error != 0) {
    why = {RefusalReason::CannotOpen, error};
  } else if (bytes.size() == ContainerMagic.size() && !magic) {
    why = {RefusalReason::NotAContainer, 0};
  } else if (bytes.size() > StreamSizeLimit) {
    why = {RefusalReason::TooLarge, 0};
  } else {
    return true;  // short ones are the parser's to refuse
  }
  bytes = {};
  return false;
}

Failure RefusalFailure(const std::string& container, const std::string& reason) {
  return {ExitFailure, ContainerName(container) + ": " + reason};
}

// The header and the first payload byte: enough for a container's settings.
constexpr std::size_t LeadingSize = HeaderSize + 1;

// The first size bytes of the file at path, or fewer; nothing more is
// read. The library has just opened it, so a failure here is only a race.
std::string ReadLeadingBytes(const std::string& path, std::size_t size = LeadingSize) {
  std::string leading(size, '\0');
  std::FILE* file = OpenFileForReading(path);
  if (file == nullptr) return {};
  leading.resize(std::fread(leading.data(), 1, leading.size(), file));
  std::fclose(file);  // read only: nothing to lose
  return leading;
}

// The entries of a container file straight from its decoded body, when
// DecodeContainerFile can give it and its records are in name order. False,
// with nothing handed out and nothing reported, sends the caller to the
// usual open, which reports whatever went wrong.
bool ReadInNameOrder(const std::string& container, const std::string& pass,
                     const EntryReader& reader) {
  DecodedContainer decoded;
  if (!DecodeContainerFile(container, pass, decoded)) return false;
  if (CheckBodyOrder(decoded.body) != BodyOrder::NameOrder) return false;
  reader.start(container, decoded.settings);
  VisitBodyInNameOrder(decoded.body, reader.entry);
  reader.finish(container);
  return true;
}

// A Document's entries in its order, as ReadInNameOrder hands them out.
void VisitDocument(const Document& document, const EntryReader& reader) {
  EntryRecordView view;
  for (const auto& [section, entries] : document.sections) {
    view.section = section;
    for (const auto& [key, value] : entries) {
      if (value.type == ValueType::None) continue;  // no record writes one
      view.key = key;
      view.type = value.type;
      view.payload = value.payload;
      reader.entry(view);
    }
  }
}

// How the session reaches a container file: through the library's
// OpenDocument (by its UTF-16 name on Windows) and the platform's reads.
editing::ContainerFile ContainerFileAt(const std::string& container) {
  return {
      [&container](const std::string& pass, Refusal& why) {
        return OpenDocumentAtPath(container, pass, why);
      },
      [&container](ByteBuffer& bytes) {
        Refusal ignored;
        return ReadContainerFileBytes(container, bytes, ignored);
      },
      [&container](std::size_t size) { return ReadLeadingBytes(container, size); },
  };
}

}  // namespace

bool DecodeContainerFile(const std::string& container, const std::string& pass,
                         DecodedContainer& decoded) {
  if (IsStream(container)) return false;  // a stream can be read only once
  decoded.key = MakePassKey(pass.c_str());
  ByteBuffer& body = decoded.body;
  std::string leading;  // the header and the first payload byte, for the settings
  try {
    ReserveRoomToDecode(container, body);
    Refusal why;
    if (!ReadContainerFileBytes(container, body, why)) return false;
    leading.assign(body.begin(), body.begin() + std::min(body.size(), LeadingSize));
    RefusalReason reason = RefusalReason::None;
    if (!DecodeContainer(body, decoded.key, reason)) return false;
  } catch (const std::bad_alloc&) {
    ByteBuffer().swap(body);
    return false;
  }
  decoded.settings = SettingsOf(leading, decoded.key);
  return true;
}

std::string PassPromptFor(std::string_view container) {
  // The name as typed, but nothing in it may move the cursor or change the
  // terminal: control characters show as \xNN.
  std::string name;
  for (const char c : container) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char Hex[] = "0123456789abcdef";
      name += "\\x";
      name += Hex[byte >> 4];
      name += Hex[byte & 15];
    } else {
      name += c;
    }
  }
  return "Pass for " + name + ": ";
}

Failure PassFailure(std::string_view source, int error) {
  return {ExitFailure, std::string(source) + ": cannot read pass (" + std::strerror(error) + ")"};
}

Step ReadPassOption(const std::string& passFile, std::string& pass) {
  PassInput input = ReadPassFile(passFile);
  const std::string source = passFile == "-" ? "standard input" : passFile;
  if (input.error != 0) return PassFailure(source, input.error);
  if (input.tooLong) {
    return Failure{ExitFailure, source + ": the pass is longer than " +
                                    std::to_string(PassLengthLimit) +
                                    " bytes; is this the right pass file?"};
  }
  pass = std::move(input.pass);
  return std::nullopt;
}

bool IsStream(const std::string& container) {
  if (OnStandardInput(container)) return true;
  return IsStreamPath(container);
}

std::string ContainerName(const std::string& container) {
  return OnStandardInput(container) ? "standard input" : container;
}

Step ReadContainerBytes(const std::string& container, ByteBuffer& bytes) {
  Refusal why;
  try {
    if (IsStream(container)) {
      if (!ReadStream(container, bytes, why)) return RefusalFailure(container, DescribeRefusal(why));
    } else if (!ReadContainerFileBytes(container, bytes, why)) {
      return RefusalFailure(container, DescribeRefusal(why));
    }
  } catch (const std::bad_alloc&) {
    bytes = {};
    return RefusalFailure(container, DescribeRefusal({RefusalReason::TooLarge, 0}));
  }
  return std::nullopt;
}

Step ChoosePass(const std::string& container, const ByteBuffer* bytes,
                const std::optional<std::string>& passFile, PassChoice& choice) {
  if (passFile) {
    choice.fromOption = true;
    return ReadPassOption(*passFile, choice.pass);
  }
  if (!MayAsk(container, passFile)) return std::nullopt;
  if (bytes == nullptr) {
    // A file: its scrambled flag now; a mismatch without a pass asks later.
    if (!HasScrambledFlag(container)) return std::nullopt;
  } else {
    const SealFacts facts = ReadSealFacts(*bytes);
    if (!facts.container || (!facts.scrambled && facts.matchesWithoutPass)) return std::nullopt;
  }
  return Ask(container, choice);
}

std::vector<PassForm> PassFormsOf(const PassChoice& choice) {
  if (choice.asked) return TypedPassForms(choice.pass, choice.systemForm);
  return PassFileForms(choice.pass);  // also the empty pass: one empty form
}

std::string DescribeMismatch(const std::string& container, const ByteBuffer& bytes,
                             const PassChoice& choice) {
  // The library's words first, so that what looks for them still finds them.
  const std::string mismatch = DescribeRefusal({RefusalReason::CheckValueMismatch, 0});
  const bool passUsed = choice.pass.c_str()[0] != '\0';  // the pass ends at its first zero byte
  if (passUsed && ReadSealFacts(bytes).matchesWithoutPass) {
    return mismatch + "; it has no pass: " +
           (choice.fromOption ? "leave out --pass-file" : "give an empty pass");
  }
  if (!passUsed && !choice.fromOption && !choice.asked) {
    return mismatch + "; the file is damaged, or it needs a pass: give the pass with --pass-file FILE" +
           (OnStandardInput(container) ? "" : ", or run on a terminal");
  }
  const std::string tried = DescribeTriedForms(PassFormsOf(choice));
  return tried.empty() ? mismatch : mismatch + "; " + tried;
}

OpenedDocument::~OpenedDocument() {
  if (handle_ >= 0) CloseDocument(handle_);
}

Step OpenedDocument::Open(const std::string& container, const std::string& pass) {
  Refusal why;
  handle_ = OpenDocumentAtPath(container, pass, why);
  if (handle_ >= 0) return std::nullopt;
  return RefusalFailure(container, DescribeRefusal(why));
}

const Document& OpenedDocument::document() const { return *FindDocument(handle_); }

Step OpenContainerWithPass(const std::string& container, const std::optional<std::string>& passFile,
                           const std::string* givenPass, OpenedDocument& opened,
                           bool passOnlyWhenNeeded) {
  if (givenPass == nullptr) {
    return OpenContainerWithChoice(container, passFile, nullptr, opened, passOnlyWhenNeeded);
  }
  PassChoice choice;
  choice.pass = *givenPass;
  choice.fromOption = true;
  return OpenContainerWithChoice(container, passFile, &choice, opened, passOnlyWhenNeeded);
}

Step OpenContainerWithChoice(const std::string& container, const std::optional<std::string>& passFile,
                             const PassChoice* chosen, OpenedDocument& opened,
                             bool passOnlyWhenNeeded) {
  if (OnStandardInput(container) && passFile == "-") {
    return Failure{ExitUsage,
                   "standard input cannot give both the container and the pass (--pass-file -)"};
  }
  PassChoice choice;
  if (chosen != nullptr) choice = *chosen;
  const auto choose = [&](const ByteBuffer* bytes) -> Step {
    if (chosen != nullptr) return std::nullopt;
    return ChoosePass(container, bytes, passFile, choice);
  };
  Refusal why;
  ByteBuffer bytes;  // a stream's, or a file's once a mismatch needs explaining
  editing::OpenedWith with;
  const std::string name = ContainerName(container);
  const editing::ContainerFile file = ContainerFileAt(container);
  if (IsStream(container)) {
    if (Step failed = ReadContainerBytes(container, bytes)) return failed;
    if (Step failed = choose(&bytes)) return failed;
    // The parser rewrites what it is given: a copy only where a mismatch may
    // need the bytes explained (a pass was given).
    ByteBuffer parsed;
    if (choice.pass.c_str()[0] != '\0') {
      parsed = bytes;
    } else {
      parsed = std::move(bytes);
      bytes = {};
    }
    opened.handle_ = editing::OpenContainerBytes(std::move(parsed), name, PassFormsOf(choice), why, with);
  } else {
    if (Step failed = choose(nullptr)) return failed;
    opened.handle_ = editing::OpenContainerFile(file, PassFormsOf(choice), why, with, bytes);
    // Sealed with a pass but not scrambled: the check value tells, so ask now.
    if (opened.handle_ < 0 && why.reason == RefusalReason::CheckValueMismatch && !choice.asked &&
        !choice.fromOption && MayAsk(container, passFile)) {
      if (Step failed = Ask(container, choice)) return failed;
      opened.handle_ = editing::OpenContainerFile(file, PassFormsOf(choice), why, with, bytes);
    }
  }
  // A container that opens without a pass opens so, whatever pass was given.
  if (opened.handle_ < 0 && passOnlyWhenNeeded && why.reason == RefusalReason::CheckValueMismatch &&
      !bytes.empty() && ReadSealFacts(bytes).matchesWithoutPass) {
    const PassForm none{"", {}};
    ByteBuffer ignored;
    opened.handle_ = IsStream(container)
                         ? editing::OpenContainerBytes(ByteBuffer(bytes), name, {&none, 1}, why, with)
                         : editing::OpenContainerFile(file, {&none, 1}, why, with, ignored);
  }
  if (opened.handle_ >= 0) {
    opened.settings_ = with.settings;
    return std::nullopt;
  }
  if (why.reason == RefusalReason::CheckValueMismatch) {
    return RefusalFailure(container, DescribeMismatch(container, bytes, choice));
  }
  return RefusalFailure(container, DescribeRefusal(why));
}

Step OpenContainer(const std::string& container, const std::optional<std::string>& passFile,
                   OpenedDocument& opened) {
  return OpenContainerWithPass(container, passFile, nullptr, opened);
}

namespace {

// The pass file of several containers, read once for all of them; standard
// input cannot be both one of them and the pass.
Step ReadPassForAll(std::span<const std::string> containers,
                    const std::optional<std::string>& passFile, std::string& pass) {
  if (passFile == "-" && std::find(containers.begin(), containers.end(), "-") != containers.end()) {
    return Failure{ExitUsage,
                   "standard input cannot give both a container and the pass (--pass-file -)"};
  }
  if (passFile) return ReadPassOption(*passFile, pass);
  return std::nullopt;
}

}  // namespace

int ForEachContainer(std::span<const std::string> containers,
                     const std::optional<std::string>& passFile,
                     const std::function<void(const std::string&, const Document&)>& use) {
  std::string pass;
  if (const Step failed = ReadPassForAll(containers, passFile, pass)) return Report(*failed);
  int status = ExitSuccess;
  for (const std::string& container : containers) {
    OpenedDocument opened;
    if (const Step failed =
            OpenContainerWithPass(container, passFile, passFile ? &pass : nullptr, opened)) {
      Report(*failed);
      status = ExitFailure;
      continue;
    }
    use(container, opened.document());
  }
  return status;
}

namespace {

// One container's entries: from its body when ReadInNameOrder can hand them
// out, otherwise from the Document that OpenContainerWithPass opens.
Step VisitContainerEntries(const std::string& container, const std::optional<std::string>& passFile,
                           const std::string* passFromFile, const EntryReader& reader) {
  // Without a pass file and with a terminal to ask on, the usual open
  // decides when to ask; otherwise the pass is the file's or none.
  if (!MayAsk(container, passFile) &&
      ReadInNameOrder(container, passFromFile != nullptr ? *passFromFile : std::string(), reader)) {
    return std::nullopt;
  }
  OpenedDocument opened;
  if (Step failed = OpenContainerWithPass(container, passFile, passFromFile, opened)) return failed;
  reader.start(container, opened.settings());
  VisitDocument(opened.document(), reader);
  reader.finish(container);
  return std::nullopt;
}

}  // namespace

int ForEachContainerEntry(std::span<const std::string> containers,
                          const std::optional<std::string>& passFile, const EntryReader& reader) {
  std::string pass;
  if (const Step failed = ReadPassForAll(containers, passFile, pass)) return Report(*failed);
  int status = ExitSuccess;
  for (const std::string& container : containers) {
    if (const Step failed =
            VisitContainerEntries(container, passFile, passFile ? &pass : nullptr, reader)) {
      Report(*failed);
      status = ExitFailure;
    }
  }
  return status;
}

Step ReadContainerEntries(const std::string& container, const std::optional<std::string>& passFile,
                          const EntryReader& reader) {
  // A stream is read before its pass, and a pass that may be asked for is
  // asked for when the container needs it: both as OpenContainer does.
  if (IsStream(container) || MayAsk(container, passFile)) {
    return VisitContainerEntries(container, passFile, nullptr, reader);
  }
  // A file: its pass first, as OpenContainer reads it.
  std::string pass;
  if (passFile) {
    if (Step failed = ReadPassOption(*passFile, pass)) return failed;
  }
  return VisitContainerEntries(container, passFile, passFile ? &pass : nullptr, reader);
}

}  // namespace qorv::cli
