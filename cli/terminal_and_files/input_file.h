// Reads a whole input file, or standard input, into memory, never more than a
// bound that each caller states: a stream (a pipe, /dev/zero) may not end.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "qorv/codec.h"
#include "shared_libraries.h"

namespace qorv::cli {

// A file opened for reading only, closed when this goes.
struct ReadOnlyFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }  // read only: nothing to lose
};
using ReadOnlyFile = std::unique_ptr<std::FILE, ReadOnlyFileCloser>;

// The bytes of a file; or the errno of why it could not be read; or, with
// tooLarge set and no bytes, that it holds more than the bound.
struct InputFile {
  std::string bytes;
  int error = 0;
  bool tooLarge = false;
};

// Reads the whole file at path, or standard input when path is "-", as long as
// it holds at most limit bytes; past that it stops reading (limit + 1 bytes in
// all) and reports tooLarge. Standard input is read, not closed.
InputFile ReadInputFile(const std::string& path, std::size_t limit);

// Appends what descriptor gives to bytes until the end of the file or until
// bytes holds upTo bytes, whichever comes first. The buffer grows at most to
// upTo. Returns 0, or the errno of a failed read (bytes keeps what came).
int ReadUpTo(int descriptor, std::size_t upTo, std::string& bytes);
int ReadUpTo(int descriptor, std::size_t upTo, ByteBuffer& bytes);

}  // namespace qorv::cli
