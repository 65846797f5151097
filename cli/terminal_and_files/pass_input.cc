/*
 * Reads a pass out of a file and peeks at a container's header. ReadPassFile takes in a bounded
 * number of bytes, strips one line ending through DropTrailingNewline and only then measures what
 * is left. HasScrambledFlag uses neither and never looks past the first MinimumContainerSize
 * bytes.
 */
#include "pass_input.h"

#include <array>
#include <cstdio>
#include <span>

#include "input_file.h"
#include "qorv/files/native_files.h"
#include "qorv/container.h"
#include "shared_libraries.h"

namespace qorv::cli {

std::string_view DropTrailingNewline(std::string_view text) {
  // Tested first, because "\r\n" also ends with '\n' and the next line would leave the '\r' in the
  // pass.
  if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
  if (text.ends_with('\n')) return text.substr(0, text.size() - 1);
  return text;
}

PassInput ReadPassFile(const std::string& path) {
  // Room for the longest pass and its "\r\n".
  InputFile input = ReadInputFile(path, PassLengthLimit + 2);
  if (input.error != 0) return {{}, input.error};
  input.bytes.resize(DropTrailingNewline(input.bytes).size());
  // tooLarge alone would miss 4096 bytes and "\n\n": all 4098 fit the read, yet 4097 remain.
  if (input.tooLarge || input.bytes.size() > PassLengthLimit) return {{}, 0, true};
  return {std::move(input.bytes), 0};
}

bool HasScrambledFlag(const std::string& path) {
  const ReadOnlyFile file(OpenFileForReading(path));
  if (!file) return false;
  std::array<std::uint8_t, MinimumContainerSize> start{};
  if (std::fread(start.data(), 1, start.size(), file.get()) != start.size()) return false;
  const ContainerHeader header =
      ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(start.data(), HeaderSize));
  return HasContainerMagic(header) && header.scrambledFlag != 0;
}

}  // namespace qorv::cli
