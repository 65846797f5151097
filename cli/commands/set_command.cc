// `qorv set`: adds or replaces one value, keeping the container's settings.
#include <cstring>

#include "commands.h"
#include "container_edit.h"
#include "container_reading.h"
#include "exit_status.h"
#include "input_file.h"
#include "name_operand.h"
#include "output.h"
#include "pass_input.h"
#include "qorv/text/document_source.h"
#include "qorv/text/exact_text.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

constexpr std::string_view SetDescription =
    R"help(Sets KEY in SECTION of CONTAINER to VALUE, adding the section or the key
when it is not there, and writes the container back with its settings kept:
compressed or not (with the same marker), scrambled or not, the same header
bytes, sealed with the same pass.

Without --int, --real or --text an existing key keeps its type; a new key
needs one. VALUE is read exactly: an integer in decimal over all 64 bits; a
real as `qorv get` prints one ("0.1", "1e+20", "inf", "-inf", "nan",
"nan:" and 16 hex digits); a text in UTF-8, converted to code page 932 (a
character without an exact code page 932 form is refused), or as the bytes
given with --raw. A text VALUE of "-" is read from standard input, whole
(up to 256 MiB), less one trailing newline unless --raw is given. A negative number ("-7", "-0.5", "-inf") is a VALUE as it
stands; any other VALUE that starts with "-" follows "--".

SECTION and KEY are read as every command reads names (see qorv(1), NAMES
AND KEYS): the text that `qorv list` prints names exactly those bytes, and
any other text is the name as it stands ("C:\xdata"). A backslash before "x"
and two hex digits is written twice ("C:\dir\\x86"); --hex gives hex digits.
)help";

constexpr OptionDefinition SetOptions[] = {
    {"--int", "", "VALUE is a 64-bit integer"},
    {"--real", "", "VALUE is a real", false, UsagePlace::Alternative},
    {"--text", "", "VALUE is a text", false, UsagePlace::Alternative},
    {"--raw", "", "a text VALUE is taken as the bytes given"},
    HexNamesOptionDefinition,
    CaseSensitiveOptionDefinition,
    OutputOptionDefinition,
    ForceOptionDefinition,
    PassFileOptionDefinition};
// The order fixes the indexes that the code below reads: operands[1] is SECTION, operands[2] is
// KEY and operands[3] is VALUE.
constexpr OperandDefinition SetOperands[] = {
    {"CONTAINER", true}, {"SECTION", false}, {"KEY", false}, {"VALUE", false}};

// A text VALUE from standard input is read to this bound.
constexpr std::size_t StandardInputTextLimit = 256u << 20;

// With several type options the first in this order wins; RunSet counts them itself and refuses
// more than one. No value means that the type must come from the entry already there.
std::optional<ValueType> TypeOption(const CommandLine& line) {
  if (line.Has("--int")) return ValueType::Int;
  if (line.Has("--real")) return ValueType::Real;
  if (line.Has("--text")) return ValueType::Text;
  return std::nullopt;
}

// The text that VALUE gives, in code page 932, or the exit status after
// saying why not.
std::optional<std::string> TextValue(const CommandLine& line, std::string& why) {
  std::string text = line.operands[3];
  // The bytes read are not compared with "-" again, so a text of a single hyphen can be set by
  // piping it in.
  if (text == "-") {
    InputFile input = ReadInputFile("-", StandardInputTextLimit);
    if (input.error != 0) {
      why = std::string("cannot read standard input (") + std::strerror(input.error) + ")";
      return std::nullopt;
    }
    if (input.tooLarge) {
      // The size is spelled out here and in the help text; both must follow
      // StandardInputTextLimit, 256u << 20 = 268435456 bytes.
      why = "standard input holds more than 256 MiB";
      return std::nullopt;
    }
    text = std::move(input.bytes);
    // `echo` and editors end the text with a newline that is no part of it.
    if (!line.Has("--raw")) text = std::string(DropTrailingNewline(text));
  }
  // Raw bytes skip both the UTF-8 check and the conversion.
  if (line.Has("--raw")) return text;
  // The offset counts from 0 and the message from 1: a bad first byte is reported as byte 1.
  if (const std::optional<std::size_t> bad = FindInvalidUtf8(text)) {
    why = "the text is not UTF-8 (byte " + std::to_string(*bad + 1) + "); give --raw for bytes";
    return std::nullopt;
  }
  return EncodeSourceText(text, why);
}

// Puts VALUE into document as type, or says why it cannot.
Status PutValue(const CommandLine& line, ValueType type, Document& document,
                const std::string& section, const std::string& key,
                const editing::EditRules& rules) {
  std::string payload;
  // Only a text goes through TextValue, so for an integer or a real a VALUE of "-" is not read
  // from standard input but parsed as it stands.
  if (type == ValueType::Text) {
    std::string why;
    std::optional<std::string> text = TextValue(line, why);
    if (!text) return {StatusCode::InvalidValue, std::move(why)};
    payload = std::move(*text);
  } else if (Status status = editing::PayloadFromExactText(type, line.operands[3], payload);
             !status.ok()) {
    return status;
  }
  editing::EditStep step;
  return editing::PutValue(document, section, key, type, payload, rules, step);
}

int RunSet(const CommandLine& line) {
  const std::optional<ValueType> typeOption = TypeOption(line);
  if (line.Has("--int") + line.Has("--real") + line.Has("--text") > 1) {
    return ReportUsageError(SetCommand, "give one of --int, --real and --text");
  }
  if (line.Has("--raw") && typeOption && *typeOption != ValueType::Text) {
    return ReportUsageError(SetCommand, "--raw is for a text VALUE");
  }
  if (line.operands[3] == "-" && line.Value(PassFileOption) == "-") {
    return ReportUsageError(SetCommand, "standard input cannot give both VALUE and the pass");
  }
  const std::optional<std::string> sectionArgument = OperandBytes(SetCommand, line, 1, "SECTION");
  if (!sectionArgument) return ExitUsage;
  const std::optional<std::string> keyArgument = OperandBytes(SetCommand, line, 2, "KEY");
  if (!keyArgument) return ExitUsage;
  const EditTarget target = EditTargetOf(line);
  return EditContainer(target, [&](Document& document) -> Step {
    Status why;
    const std::optional<std::string> section =
        ExistingOrNewName(document.sections, *sectionArgument, line.operands[1],
                          line.Has("--hex"), why);
    if (!section) return Failure{ExitFailure, target.container + ": section " + RefusalWords(why)};
    const auto entries = document.sections.find(*section);
    const EntryMap noEntries;
    const EntryMap& keys = entries != document.sections.end() ? entries->second : noEntries;
    const std::optional<std::string> key =
        ExistingOrNewName(keys, *keyArgument, line.operands[2], line.Has("--hex"), why);
    if (!key) return Failure{ExitFailure, target.container + ": key " + RefusalWords(why)};
    const auto existing = keys.find(*key);
    std::optional<ValueType> type = typeOption;
    if (!type && existing != keys.end() && existing->second.type != ValueType::None) {
      type = existing->second.type;
    }
    if (!type) return Failure{ExitUsage, "a new key needs --int, --real or --text", &SetCommand};
    if (const Status failed = PutValue(line, *type, document, *section, *key, EditRulesOf(target));
        !failed.ok()) {
      return EditRefusal(target.container, failed);
    }
    return std::nullopt;
  }, EditedSections{{*sectionArgument}});
}

}  // namespace

const Command SetCommand = {
    "set",
    "add or replace one value, keeping the container's settings",
    "CONTAINER SECTION KEY VALUE",
    SetDescription,
    "Exit status: 0 when written; 1 when the container, the pass or the value was\n"
    "refused or the container could not be written (it is then left as it was);\n"
    "2 for a wrong command line.\n",
    {SetOptions, SetOperands},
    RunSet,
};

}  // namespace qorv::cli
