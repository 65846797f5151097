// Reads a whole input file, or standard input, into memory.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace qorv::cli {

// A file opened for reading only, closed when this goes.
struct ReadOnlyFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }  // read only: nothing to lose
};
using ReadOnlyFile = std::unique_ptr<std::FILE, ReadOnlyFileCloser>;

// The bytes of a file, or the errno of why it could not be read.
struct InputFile {
  std::string bytes;
  int error = 0;
};

// Reads the whole file at path, or standard input when path is "-".
InputFile ReadInputFile(const std::string& path);

}  // namespace qorv::cli
