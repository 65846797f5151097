/*
 * Moves container settings between their forms: SettingsOf reads them from a container's leading
 * bytes and key, SettingsJson and SettingsIniLine print them, and ParseSettingsWords reads the
 * printed INI words back. The text forms tell only whether a container is compressed or scrambled,
 * so the raw flag bytes that SettingsOf keeps are not in them and stay at their defaults after
 * parsing.
 */
#include "qorv/text/container_settings.h"

#include <cstring>
#include <span>

#include "qorv/text/exact_text.h"

namespace qorv::text {

namespace {

// A view, not a copy: the bytes must outlive it.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Two lower-case digits, so 0x7E gives "0x7e", which the marker= branch of ParseSettingsWords
// takes back.
std::string MarkerHex(std::uint8_t marker) {
  return "0x" + HexOf(std::string(1, static_cast<char>(marker)));
}

std::optional<bool> YesNo(std::string_view value) {
  if (value == "yes") return true;
  if (value == "no") return false;
  return std::nullopt;
}

}  // namespace

ContainerSettings SettingsOf(std::string_view leadingBytes, const PassKey& key) {
  ContainerSettings settings;
  // Decided by the first key byte alone, so it is filled in even when the header is too short to
  // read.
  settings.sealed = key[0] != 0;
  if (leadingBytes.size() < HeaderSize) return settings;  // refused as too short anyway
  std::array<std::uint8_t, HeaderSize> headerBytes{};
  std::memcpy(headerBytes.data(), leadingBytes.data(), HeaderSize);
  const ContainerHeader header = ReadContainerHeader(headerBytes);
  settings.compressed = header.compressedFlag != 0;
  settings.scrambled = header.scrambledFlag != 0;
  // Any byte but zero counts as set, so the byte itself is kept too: 2 gives compressed as true
  // and compressedFlag as 2.
  if (settings.compressed) settings.compressedFlag = header.compressedFlag;
  if (settings.scrambled) settings.scrambledFlag = header.scrambledFlag;
  settings.reserved = header.reserved;
  // Strictly longer, since the marker is the byte just after the header; input that ends with the
  // header leaves the default marker.
  if (settings.compressed && leadingBytes.size() > HeaderSize) {
    // Descrambling works position by position: the first byte alone gives
    // the marker.
    auto first = static_cast<std::uint8_t>(leadingBytes[HeaderSize]);
    if (settings.scrambled) Descramble(std::span(&first, 1));
    settings.marker = first;
  }
  return settings;
}

std::string SettingsJson(const ContainerSettings& settings) {
  std::string out = "{\"compressed\": ";
  out += settings.compressed ? "true" : "false";
  // Decimal here, as JSON has no hex numbers: 0x7E is written as 126.
  if (settings.compressed) out += ", \"marker\": " + std::to_string(settings.marker);
  out += ", \"scrambled\": ";
  out += settings.scrambled ? "true" : "false";
  out += ", \"sealed\": ";
  out += settings.sealed ? "true" : "false";
  out += ", \"reserved\": \"" + HexOf(AsText(settings.reserved)) + "\"}";
  return out;
}

std::string SettingsIniLine(const ContainerSettings& settings) {
  std::string out(SettingsIniPrefix);
  out += settings.compressed ? " compressed=yes marker=" + MarkerHex(settings.marker)
                             : std::string(" compressed=no");
  out += settings.scrambled ? " scrambled=yes" : " scrambled=no";
  out += settings.sealed ? " sealed=yes" : " sealed=no";
  out += " reserved=" + HexOf(AsText(settings.reserved)) + "\n";
  return out;
}

// Words may come in any order, and a setting without a word keeps its default. On failure, why
// holds the reason and at the offset in words where the last word read starts.
std::optional<ContainerSettings> ParseSettingsWords(std::string_view words, std::string& why,
                                                    std::size_t& at) {
  ContainerSettings settings;
  bool markerGiven = false;
  for (std::size_t start = 0; start < words.size();) {
    if (words[start] == ' ' || words[start] == '\t') {
      ++start;
      continue;
    }
    std::size_t end = words.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = words.size();
    const std::string_view word = words.substr(start, end - start);
    at = start;
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    // Without the check, npos + 1 would wrap to 0 and make the whole word its own value. A bare
    // "sealed" has an empty value instead, which YesNo refuses.
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : word.substr(equals + 1);
    std::optional<bool> flag;
    if (name == "compressed" || name == "scrambled" || name == "sealed") {
      flag = YesNo(value);
      if (!flag) {
        why = std::string(name) + "= is yes or no";
        return std::nullopt;
      }
      (name == "compressed" ? settings.compressed
                            : name == "scrambled" ? settings.scrambled : settings.sealed) = *flag;
    } else if (name == "marker") {
      const std::optional<std::string> byte =
          value.starts_with("0x") ? BytesFromHex(value.substr(2)) : std::nullopt;
      // BytesFromHex takes any even number of digits, so "0x" gives no byte and "0x7e7e" gives
      // two; both are refused here.
      if (!byte || byte->size() != 1) {
        why = "marker= is 0x and two hex digits";
        return std::nullopt;
      }
      settings.marker = static_cast<std::uint8_t>(byte->front());
      markerGiven = true;
    } else if (name == "reserved") {
      const std::optional<std::string> bytes = BytesFromHex(value);
      // The size must match before the memcpy below, which reads exactly ReservedSize bytes.
      if (!bytes || bytes->size() != ReservedSize) {
        why = "reserved= is 32 hex digits";
        return std::nullopt;
      }
      std::memcpy(settings.reserved.data(), bytes->data(), ReservedSize);
    } else {
      why = "'" + std::string(word) + "' is no setting (compressed, marker, scrambled, sealed, "
            "reserved)";
      return std::nullopt;
    }
    start = end;
  }
  // Checked only after the last word, so that "marker=0x7e compressed=yes" is as good as the other
  // order.
  if (markerGiven && !settings.compressed) {
    why = "marker= goes with compressed=yes";
    return std::nullopt;
  }
  return settings;
}

}  // namespace qorv::text
