/*
 * Generates the benchmark inputs from an entry count or a size alone, so equal arguments give
 * equal content in every run. A document is built in memory, then encoded as a container body or
 * rendered as INI text. The two path functions keep the results on disk under a name that holds
 * nothing but the entry count, and hand back an existing file without reading it. After a change
 * to the generator, Marker or Pass, old files must therefore be deleted by hand. The worst-case
 * streams are assembled token by token and stay in memory.
 */
#include "bench_data.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include <unistd.h>

#include "qorv/writer.h"

namespace qorv::bench {

namespace {

constexpr std::string_view Words[] = {
    "alpha", "bravo",  "charlie", "delta", "echo",   "foxtrot", "golf",    "hotel",
    "india", "juliet", "kilo",    "lima",  "mike",   "november", "oscar",  "papa",
    "quebec", "romeo", "sierra",  "tango", "uniform", "victor",  "whiskey", "yankee"};
constexpr std::size_t WordCount = std::size(Words);

constexpr std::size_t EntriesPerSection = 20;

// A small deterministic generator, so that every run sees the same content.
std::uint32_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  // The product wraps modulo 2^64. Zero maps to zero, so entry 0 lands in case 0 of ConfigDocument
  // and is an integer.
  x *= 0xFF51AFD7ED558CCDu;
  x ^= x >> 33;
  return static_cast<std::uint32_t>(x);
}

std::string_view Word(std::uint64_t x) { return Words[Mix(x) % WordCount]; }

std::string DataDirectory() {
  const char* dir = std::getenv("QORV_BENCH_DATA");
  // An empty variable counts as unset; used as it is, it would turn the paths into "/config-...",
  // at the root.
  return dir != nullptr && dir[0] != '\0' ? std::string(dir) : std::string(".");
}

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  // Benchmarks running side by side may write the same file: each writes its
  // own and renames it into place.
  const std::string temporary = path + "." + std::to_string(getpid()) + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + temporary);
  }
  // The stream's scope has ended, so its buffer is flushed before the file takes its final name.
  // Of two processes racing here, the later rename replaces the earlier file.
  std::filesystem::rename(temporary, path);
}

}  // namespace

Document ConfigDocument(std::size_t entries) {
  Document document;
  std::string section;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t s = i / EntriesPerSection;
    if (i % EntriesPerSection == 0) {
      // The trailing number keeps section names distinct when the words repeat, as the one in the
      // key does within a section. Entry 45 is in section 2 under key number 5.
      section = std::string(Word(s)) + "." + std::string(Word(s + 7777)) + "." + std::to_string(s);
    }
    const std::size_t k = i % EntriesPerSection;
    std::string key = std::string(Word(k)) + "_" + std::to_string(k);
    switch (Mix(i) % 4) {
      case 0:
        // Gives -1000 to 198999. The seed is shifted from the one that chose the case: Mix(i) is a
        // multiple of 4 here, and so would be every integer made from it.
        PutInt(document, section, key, static_cast<std::int64_t>(Mix(i + 1) % 200000) - 1000);
        break;
      case 1:
        // Division by 64 is exact in binary. Some results are whole, such as 128 / 64 = 2.
        PutReal(document, section, key, static_cast<double>(Mix(i + 2) % 100000) / 64.0);
        break;
      case 2:
        PutText(document, section, key,
                "/usr/share/" + std::string(Word(i)) + "/" + std::string(Word(i + 3)) + "/file" +
                    std::to_string(Mix(i + 4) % 1000) + ".conf");
        break;
      default:
        PutText(document, section, key,
                std::string(Word(i)) + " " + std::string(Word(i + 5)) + " " +
                    std::string(Word(i + 6)));
        break;
    }
  }
  return document;
}

std::string IniText(const Document& document) {
  std::string text;
  // Wide enough that to_chars needs no error check: an int64 takes at most 20 characters, the
  // shortest form of a double at most 24.
  char number[64];
  for (const auto& [section, entries] : document.sections) {
    text += "[" + section + "]\n";
    for (const auto& [key, value] : entries) {
      text += key;
      text += '=';
      switch (value.type) {
        case ValueType::Int: {
          const auto end = std::to_chars(number, number + sizeof number, IntOf(value)).ptr;
          text.append(number, end);
          break;
        }
        case ValueType::Real: {
          // Shortest text that reads back as the same double.
          const auto end = std::to_chars(number, number + sizeof number, RealOf(value)).ptr;
          text.append(number, end);
          // 2.0 comes out as "2" and gets the suffix; "1e+30" already reads as a real.
          if (std::string_view(number, end).find_first_of(".e") == std::string_view::npos) {
            text += ".0";  // keep it from reading as an integer
          }
          break;
        }
        default:
          text += TextOf(value);
          break;
      }
      text += '\n';
    }
  }
  return text;
}

ByteBuffer ConfigBody(std::size_t entries) { return EncodeDocument(ConfigDocument(entries)); }

const char* WorstCaseName(WorstCase worstCase) {
  switch (worstCase) {
    case WorstCase::AllLiterals:
      return "all_literals";
    case WorstCase::AllEscapedMarkers:
      return "all_escaped_markers";
    case WorstCase::AllLongReferences:
      return "all_distance1_length255";
    case WorstCase::ZeroLengthReferences:
      return "all_length0";
  }
  return "?";
}

ByteBuffer WorstCaseStream(WorstCase worstCase, std::size_t bodySize) {
  ByteBuffer stream{Marker};
  switch (worstCase) {
    case WorstCase::AllLiterals:
      for (std::size_t i = 0; i < bodySize; ++i) {
        const auto byte = static_cast<std::uint8_t>(Mix(i));
        // A literal equal to Marker would start a token, so it becomes 0.
        stream.push_back(byte == Marker ? 0 : byte);
      }
      break;
    case WorstCase::AllEscapedMarkers:
      for (std::size_t i = 0; i < bodySize; ++i) {
        stream.push_back(Marker);
        stream.push_back(Marker);
      }
      break;
    case WorstCase::AllLongReferences:
      // One literal first, so that distance 1 has a byte to reach back to. The body then grows by
      // 255 a token and may overshoot: a bodySize of 1000 takes four tokens and expands to 1021
      // bytes.
      stream.push_back('x');
      for (std::size_t out = 1; out < bodySize; out += 255) {
        stream.insert(stream.end(), {Marker, 1, 255});
      }
      break;
    case WorstCase::ZeroLengthReferences:
      // Here bodySize bounds the tokens' bytes, three to a token: 3000 gives 1000 tokens.
      for (std::size_t i = 0; i < bodySize / 3; ++i) {
        stream.insert(stream.end(), {Marker, 1, 0});
      }
      break;
  }
  return stream;
}

std::string ContainerPath(std::size_t entries) {
  const std::string path = DataDirectory() + "/config-" + std::to_string(entries) + ".qorv";
  if (!std::filesystem::exists(path)) {
    ContainerOptions options;
    // BodySize in the heap benchmark descrambles and expands this file, so both options have to
    // stay on.
    options.compress = true;
    options.marker = Marker;
    options.scramble = true;
    options.pass = Pass;
    const ByteBuffer file = WriteContainer(ConfigBody(entries), options);
    WriteFile(path, file.data(), file.size());
  }
  return path;
}

std::string IniPath(std::size_t entries) {
  const std::string path = DataDirectory() + "/config-" + std::to_string(entries) + ".ini";
  if (!std::filesystem::exists(path)) {
    const std::string text = IniText(ConfigDocument(entries));
    WriteFile(path, text.data(), text.size());
  }
  return path;
}

ByteBuffer ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qorv::bench
