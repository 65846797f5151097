// Inputs shared by the benchmarks: config-like documents, the containers and
// INI texts that hold them, and the worst-case compressed streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qorv/codec.h"
#include "qorv/document.h"

namespace qorv::bench {

// The marker and pass of every container written here.
inline constexpr std::uint8_t Marker = 0xF5;
inline constexpr const char* Pass = "bench";

// A document of `entries` entries, about twenty to a section: integers,
// reals, paths and runs of words under keys that repeat from section to
// section, as in a configuration file.
Document ConfigDocument(std::size_t entries);

// The same document as INI text: "[section]" lines, then "key=value" lines.
// Every value reads back as the type it was stored with.
std::string IniText(const Document& document);

// The body that the writer makes of a config-like document (uncompressed).
ByteBuffer ConfigBody(std::size_t entries);

// Worst-case compressed streams (marker byte, then tokens) that expand to
// about `bodySize` bytes (or, for ZeroLengthReferences, hold about that many
// tokens and expand to nothing).
enum class WorstCase { AllLiterals, AllEscapedMarkers, AllLongReferences, ZeroLengthReferences };
ByteBuffer WorstCaseStream(WorstCase worstCase, std::size_t bodySize);
const char* WorstCaseName(WorstCase worstCase);

// Paths of a scrambled, compressed container of the config-like document of
// `entries` entries under Pass, and of its INI text, written on first use
// into the directory in QORV_BENCH_DATA (or the working directory) and
// reused by later runs.
std::string ContainerPath(std::size_t entries);
std::string IniPath(std::size_t entries);

// Reads a whole file.
ByteBuffer ReadFile(const std::string& path);

}  // namespace qorv::bench
