/*
 * Prepares the writing of a container: OptionsFor turns settings and a key into the writer's
 * options, and WhyNotWritable looks for names or values that exceed the format's limits.
 */
#include "qorv/text/container_writing.h"

#include <cstdint>
#include <limits>

#include "qorv/text/document_source.h"
#include "qorv/text/terminal_text.h"

namespace qorv::text {

namespace {

std::string Quoted(std::string_view name) { return "'" + ToNameText(name) + "'"; }

}  // namespace

// settings.sealed is not consulted: the key given goes into the options as it is.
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

// Stops at the first problem in the document's order; nullopt means none was found.
std::optional<std::string> WhyNotWritable(const Document& document) {
  for (const auto& [name, entries] : document.sections) {
    if (name.size() > NameLengthLimit) {
      // Only the first 32 bytes are quoted, to keep the message short.
      return "section name " + Quoted(name.substr(0, 32)) + "... is longer than 255 bytes";
    }
    for (const auto& [key, value] : entries) {
      if (key.size() > NameLengthLimit) {
        return "key " + Quoted(key.substr(0, 32)) + "... in section " + Quoted(name) +
               " is longer than 255 bytes";
      }
      // Lengths up to 4294967295 bytes pass, the most that 32 bits can count.
      if (value.payload.size() > std::numeric_limits<std::uint32_t>::max()) {
        return "the text of key " + Quoted(key) + " in section " + Quoted(name) +
               " is longer than a container can hold";
      }
    }
  }
  return std::nullopt;
}

}  // namespace qorv::text
