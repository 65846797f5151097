/*
 * Applies an edit to a container and writes the result with the settings the container had before.
 * EditContainer opens the file, hands a copy of its document to the caller's edit, checks that the
 * result fits the format, and encodes it. SettingsOf recovers the flags, marker and reserved
 * header data from the file's bytes, and OptionsFor turns them into options for the writer. Each
 * check returns before WriteWholeFile is reached, so a refused edit leaves the container as it
 * was.
 */
#include "container_edit.h"

#include <cstring>
#include <limits>

#include "container_reading.h"
#include "exit_status.h"
#include "output.h"
#include "qorv/file_bytes.h"
#include "qorv/refusal.h"
#include "terminal_text.h"
#include "whole_file_output.h"

namespace qorv::cli {

namespace {

std::string Quoted(std::string_view name) { return "'" + ToNameText(name) + "'"; }

}  // namespace

ContainerSettings SettingsOf(std::string_view bytes) {
  ContainerSettings settings;
  // Callers have parsed these bytes: the header and a payload byte are there.
  if (bytes.size() <= HeaderSize) return settings;
  std::array<std::uint8_t, HeaderSize> headerBytes{};
  std::memcpy(headerBytes.data(), bytes.data(), HeaderSize);
  const ContainerHeader header = ReadContainerHeader(headerBytes);
  settings.compressedFlag = header.compressedFlag;
  settings.scrambledFlag = header.scrambledFlag;
  settings.reserved = header.reserved;
  // Only a compressed container has a marker to recover; otherwise the marker keeps its default.
  if (header.compressedFlag != 0) {
    // Descrambling works position by position: the first byte alone gives
    // the marker.
    std::uint8_t first = static_cast<std::uint8_t>(bytes[HeaderSize]);
    // This works on the local copy of the byte, so the caller's bytes stay scrambled.
    if (header.scrambledFlag != 0) Descramble(std::span(&first, 1));
    settings.marker = first;
  }
  return settings;
}

// Keeps the exact flag values, not just whether they are set. A compressedFlag of 5 gives compress
// = true and the value 5 again; a flag of 0 gives compress = false and the value 1.
ContainerOptions OptionsFor(const ContainerSettings& settings, const PassKey& key) {
  ContainerOptions options;
  options.compress = settings.compressedFlag != 0;
  options.compressedFlagValue = options.compress ? settings.compressedFlag : 1;
  options.marker = settings.marker;
  options.scramble = settings.scrambledFlag != 0;
  options.scrambledFlagValue = options.scramble ? settings.scrambledFlag : 1;
  options.reserved = settings.reserved;
  // The key comes from the opened document, so the pass itself is not needed again for writing.
  options.passKey = key;
  return options;
}

// Returns the first problem met in the order of the maps, or nothing when the document fits. A
// name of 255 bytes passes and one of 256 is refused.
std::optional<std::string> WhyNotWritable(const Document& document) {
  constexpr std::size_t NameLimit = 255;  // a one-byte length
  for (const auto& [name, entries] : document.sections) {
    if (name.size() > NameLimit) {
      return "section name " + Quoted(name.substr(0, 32)) + "... is longer than 255 bytes";
    }
    for (const auto& [key, value] : entries) {
      if (key.size() > NameLimit) {
        // The key is cut to 32 bytes to keep the message short. The section name can be given
        // whole, since its length was checked before its entries.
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
  // The file is read twice below and, without -o, written back to its own path. Standard input
  // allows neither.
  if (target.container == "-") {
    ReportError("an edited container must be a file, not standard input");
    return ExitFailure;
  }
  OpenedDocument opened;
  if (const std::optional<int> failed = OpenContainer(target.container, target.passFile, opened)) {
    return *failed;
  }
  // A copy, because the opened document is const; the edit changes only this one.
  Document document = opened.document();
  // A status returned by the edit ends the run and is passed on unchanged.
  if (const std::optional<int> failed = edit(document)) return *failed;
  if (const std::optional<std::string> why = WhyNotWritable(document)) {
    ReportError(target.container + ": " + *why + "; nothing was written");
    return ExitFailure;
  }
  // The settings come from the file's bytes; it is read again, and refused
  // again should it have changed under us.
  ByteBuffer file;
  Refusal refusal;
  if (!ReadFileBytes(target.container.c_str(), file, refusal) || file.size() <= HeaderSize) {
    ReportError(target.container + ": " + DescribeRefusal(refusal));
    return ExitFailure;
  }
  const ContainerSettings settings =
      SettingsOf({reinterpret_cast<const char*>(file.data()), file.size()});
  const ByteBuffer body = EncodeDocument(document);
  // A body of exactly the limit is refused too. This comes before WriteContainer, so no work goes
  // into compressing a body that cannot be kept.
  if (body.size() >= BodySizeLimit) {
    ReportError(target.container + ": the changed body would reach 2 GiB; nothing was written");
    return ExitFailure;
  }
  const ByteBuffer container = WriteContainer(body, OptionsFor(settings, document.passKey));
  // The body's check does not settle this one, because the header and the compression change the
  // size.
  if (container.size() >= FileSizeLimit) {
    ReportError(target.container + ": the changed container would reach 2 GiB; nothing was written");
    return ExitFailure;
  }
  // value_or returns a new string; binding it to a const reference keeps it alive to the end of
  // the function.
  const std::string& output = target.output.value_or(target.container);
  // Without -o the container itself is to be replaced. With -o, an existing file is replaced only
  // when --force is given.
  const bool replace = !target.output || target.force;
  if (const WriteResult result = WriteWholeFile(output, container, replace); !result.Written()) {
    return ReportWriteFailure(output, target.output ? "FILE" : "CONTAINER", result);
  }
  return ExitSuccess;
}

// The line must hold at least one operand, since front() on an empty list is undefined.
EditTarget EditTargetOf(const CommandLine& line) {
  EditTarget target;
  target.container = line.operands.front();
  target.passFile = line.Value(PassFileOption);
  target.output = line.Value("-o");
  target.force = line.Has("--force");
  return target;
}

}  // namespace qorv::cli
