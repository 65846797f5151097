// How a container is stored, apart from what it holds: compressed or not (and
// with which marker), scrambled or not, its reserved header bytes, and
// whether a pass sealed it. Edits keep these, and `export` writes them down
// so that `pack` can build the container again the same way. The pass itself
// is never part of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qorv/codec.h"
#include "qorv/container.h"

namespace qorv::text {

struct ContainerSettings {
  bool compressed = false;
  std::uint8_t marker = 0;  // the first byte of a compressed stream
  bool scrambled = false;
  std::array<std::uint8_t, ReservedSize> reserved{};
  bool sealed = false;  // a pass was folded into the check value
  // The flag bytes as stored when set: any value but 0 means set. Edits keep
  // them; the text forms leave them out (a container written from text has 1).
  std::uint8_t compressedFlag = 1;
  std::uint8_t scrambledFlag = 1;
};

// The settings of a container whose first bytes are given (the header and,
// for the marker, one payload byte; fewer give what they can) and that opened
// with key. Reads only bytes.
ContainerSettings SettingsOf(std::string_view leadingBytes, const PassKey& key);

// The JSON member value: {"compressed": true, "marker": 254, "scrambled":
// false, "sealed": true, "reserved": "00...00"} ("marker" only when
// compressed).
std::string SettingsJson(const ContainerSettings& settings);

// The INI comment line, newline included:
// "; qorv settings: compressed=yes marker=0xfe scrambled=no sealed=yes
// reserved=00...00" ("marker" only when compressed).
std::string SettingsIniLine(const ContainerSettings& settings);

// The prefix that makes a comment line of an INI text a settings line.
inline constexpr std::string_view SettingsIniPrefix = "; qorv settings:";

// The settings that a settings line gives (the words after the prefix), or
// nullopt with why and the offset in words of the word that is wrong.
std::optional<ContainerSettings> ParseSettingsWords(std::string_view words, std::string& why,
                                                    std::size_t& at);

}  // namespace qorv::text
