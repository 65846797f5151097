#include "container_edit.h"

#include <limits>

#include "container_reading.h"
#include "document_source.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/file_bytes.h"
#include "terminal_text.h"
#include "whole_file_output.h"

namespace qorv::cli {

namespace {

std::string Quoted(std::string_view name) { return "'" + ToNameText(name) + "'"; }

}  // namespace

ContainerOptions OptionsFor(const ContainerSettings& settings, const PassKey& key) {
  ContainerOptions options;
  options.compress = settings.compressed;
  options.compressedFlagValue = settings.compressedFlag;
  options.marker = settings.marker;
  options.scramble = settings.scrambled;
  options.scrambledFlagValue = settings.scrambledFlag;
  options.reserved = settings.reserved;
  options.passKey = key;
  return options;
}

std::optional<std::string> WhyNotWritable(const Document& document) {
  for (const auto& [name, entries] : document.sections) {
    if (name.size() > NameLengthLimit) {
      return "section name " + Quoted(name.substr(0, 32)) + "... is longer than 255 bytes";
    }
    for (const auto& [key, value] : entries) {
      if (key.size() > NameLengthLimit) {
        return "key " + Quoted(key.substr(0, 32)) + "... in section " + Quoted(name) +
               " is longer than 255 bytes";
      }
      if (value.payload.size() > std::numeric_limits<std::uint32_t>::max()) {
        return "the text of key " + Quoted(key) + " in section " + Quoted(name) +
               " is longer than a container can hold";
      }
    }
  }
  return std::nullopt;
}

int EditContainer(const EditTarget& target, const DocumentEdit& edit) {
  if (target.container == "-") {
    ReportError("an edited container must be a file, not standard input");
    return ExitFailure;
  }
  OpenedDocument opened;
  if (const std::optional<int> failed = OpenContainer(target.container, target.passFile, opened)) {
    return *failed;
  }
  Document document = opened.document();
  if (const std::optional<int> failed = edit(document)) return *failed;
  if (const std::optional<std::string> why = WhyNotWritable(document)) {
    ReportError(target.container + ": " + *why + "; nothing was written");
    return ExitFailure;
  }
  const ContainerSettings& settings = opened.settings();
  const ByteBuffer body = EncodeDocument(document);
  if (body.size() >= BodySizeLimit) {
    ReportError(target.container + ": the changed body would reach 2 GiB; nothing was written");
    return ExitFailure;
  }
  const ByteBuffer container = WriteContainer(body, OptionsFor(settings, document.passKey));
  if (container.size() >= FileSizeLimit) {
    ReportError(target.container + ": the changed container would reach 2 GiB; nothing was written");
    return ExitFailure;
  }
  const std::string& output = target.output.value_or(target.container);
  const bool replace = !target.output || target.force;
  if (const WriteResult result = WriteWholeFile(output, container, replace); !result.Written()) {
    return ReportWriteFailure(output, target.output ? "FILE" : "CONTAINER", result);
  }
  return ExitSuccess;
}

EditTarget EditTargetOf(const CommandLine& line) {
  EditTarget target;
  target.container = line.operands.front();
  target.passFile = line.Value(PassFileOption);
  target.output = line.Value("-o");
  target.force = line.Has("--force");
  return target;
}

}  // namespace qorv::cli
