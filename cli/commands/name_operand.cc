#include "name_operand.h"

#include "code_page.h"
#include "command_line.h"
#include "exact_text.h"
#include "exit_status.h"
#include "output.h"

namespace qorv::cli {

std::optional<std::string> OperandBytes(const Command& command, const CommandLine& line,
                                        std::size_t index, std::string_view what) {
  const std::string& argument = line.operands[index];
  if (!line.Has("--hex")) return argument;
  std::optional<std::string> bytes = BytesFromHex(argument);
  if (!bytes) {
    ReportUsageError(command, std::string(what) + " '" + argument +
                                  "' is not hex digits in pairs (--hex)");
  }
  return bytes;
}

int ReportNoSection(const std::string& container, const CommandLine& line,
                    std::string_view sectionOperand) {
  ReportError(container + ": no section '" + OperandShown(line, sectionOperand) + "'");
  return ExitNotFound;
}

int ReportNoKey(const std::string& container, const CommandLine& line, std::string_view keyOperand,
                std::string_view section) {
  ReportError(container + ": no key '" + OperandShown(line, keyOperand) + "' in section '" +
              ToNameText(section) + "'");
  return ExitNotFound;
}

std::optional<std::string> NameFromText(std::string_view shown, std::string& why) {
  std::string bytes;
  std::string plain;  // UTF-8 not yet converted
  const auto convert = [&]() {
    if (plain.empty()) return true;
    std::optional<std::string> encoded = EncodeCp932(plain);
    if (!encoded || DecodeCp932Exactly(*encoded) != plain) {
      why = "'" + plain + "' has no exact code page 932 form";
      return false;
    }
    bytes += *encoded;
    plain.clear();
    return true;
  };
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\') {
      plain += '\\';
      ++i;
      continue;
    }
    const bool escape = shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x' &&
                        HexDigitValue(shown[i + 2]) >= 0 && HexDigitValue(shown[i + 3]) >= 0;
    if (!escape) {
      plain += shown[i];
      continue;
    }
    if (!convert()) return std::nullopt;
    bytes += static_cast<char>(HexDigitValue(shown[i + 2]) * 16 + HexDigitValue(shown[i + 3]));
    i += 3;
  }
  if (!convert()) return std::nullopt;
  return bytes;
}

}  // namespace qorv::cli
