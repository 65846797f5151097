// Changing a container: read it with its pass, change a copy of its Document,
// and write it back sealed as it was (compressed or not with the same marker,
// scrambled or not, the same flag and reserved header bytes, the same pass).
// What is written is exactly the changed Document: a name that no entry uses
// is not kept, and the bytes may differ from the original while the content
// is the same.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_failure.h"
#include "command_line.h"
#include "name_operand.h"
#include "qorv/codec.h"
#include "qorv/container.h"
#include "qorv/document.h"
#include "qorv/editing/document_edits.h"
#include "qorv/text/container_settings.h"
#include "qorv/text/container_writing.h"
#include "qorv/writer.h"
#include "shared_libraries.h"

namespace qorv::cli {

// The options of every command that changes a container.
inline constexpr OptionDefinition OutputOptionDefinition = {
    "-o", "FILE",
    "write the changed container to FILE (\"-\": standard\n"
    "output) and leave CONTAINER as it was; an existing FILE is\n"
    "replaced only with --force"};
inline constexpr OptionDefinition ForceOptionDefinition = {
    "--force", "",
    "let -o FILE replace an existing regular file; replace a\n"
    "read-only CONTAINER or one with other hard links",
    false, UsagePlace::Within};

// The option that lets a change create a name that differs from an
// existing one only in ASCII case (`set`, `rename`, `merge`).
inline constexpr OptionDefinition CaseSensitiveOptionDefinition = {
    "--case-sensitive", "",
    "let a new section or key differ from an existing one only\n"
    "in ASCII case (otherwise refused as a likely typo)"};

// The -o FILE that means standard output.
inline constexpr std::string_view StandardOutputName = "-";

// Where an edited container goes, and with which pass it is read.
struct EditTarget {
  std::string container;
  std::optional<std::string> passFile;
  std::optional<std::string> output;  // -o FILE; the container itself when not given
  bool force = false;                 // -o FILE may replace an existing file
  bool caseSensitive = false;         // a new name may differ from another only in case
};

// A change to a Document: nothing when done, or why it could not be made.
using DocumentEdit = std::function<Step(Document&)>;

// The sections that an edit may change, as far as the command knows them
// before it reads the container: every section it sets, deletes or
// renames, and the new name of a section renamed, by the bytes of their
// names. None: any.
using EditedSections = std::optional<std::vector<std::string>>;

// Opens the container as every reading command does (and refuses it as they
// do; "-" for standard input only with an output), applies edit to a copy of
// its Document, checks that the result can be written, and writes it
// atomically over the container (or to output, standard output for "-")
// with the container's settings. When the edit names its sections and the
// container's body is laid out as the writer lays one out, the edit is
// given only those sections (editing::SectionSplice) and the body is
// rewritten where it lies: the same bytes, at the cost of reading the
// container once. edit then runs once; it runs again on the whole Document
// only when it changed a section it did not name. In place, the container must be a regular
// file (checked before it is opened); it is locked (EditLock) from before the
// read to after the replace, and the replace is refused if it changed
// meanwhile, as is a read-only container or one with other hard links
// without force. A refused edit writes nothing: the container is left byte
// for byte as it was. Reports what went wrong (the edit's failure too) and
// returns the exit status.
int EditContainer(const EditTarget& target, const DocumentEdit& edit,
                  const EditedSections& sections = std::nullopt);

// The rules a command edits with: a new name it is given that differs from
// another only in ASCII case is refused unless --case-sensitive was given.
// Only the names given are held to it, never the names already there (a
// section renamed keeps keys that differ only in case).
editing::EditRules EditRulesOf(const EditTarget& target);

// A refusal of the shared libraries in qorv's words: the detail with what
// lets a user of qorv do it anyway (--case-sensitive, --hex).
std::string RefusalWords(const Status& status);

// An edit of container refused by the editing library: "NAME: WHY; nothing
// was written".
Failure EditRefusal(const std::string& container, const Status& status);

// The target that a command line names: its first operand, --pass-file, -o
// and --force.
EditTarget EditTargetOf(const CommandLine& line);

}  // namespace qorv::cli
