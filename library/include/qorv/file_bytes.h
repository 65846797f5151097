// Reads a whole file into memory, for reading only. Used by the library to
// open containers and by the viewer for its own header check.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qorv/codec.h"
#include "qorv/refusal.h"

namespace qorv {

// Files this large or larger are refused: sizes are 32-bit signed counts.
inline constexpr std::uint64_t FileSizeLimit = 0x80000000u;

// Fills bytes with the whole file at path, opened for reading only and
// without a sharing restriction. On failure returns false with why set:
// CannotOpen (with errno) or TooLarge. Throws std::bad_alloc when the
// contents do not fit in memory.
bool ReadFileBytes(const char* path, ByteBuffer& bytes, Refusal& why);

// ReadFileBytes of a file the caller has opened for reading (in binary mode),
// and still owns: for a program that opens paths its own way (by a wide path
// on Windows). The file is read from its start; it is not closed.
bool ReadOpenedFileBytes(std::FILE* file, ByteBuffer& bytes, Refusal& why);

}  // namespace qorv
