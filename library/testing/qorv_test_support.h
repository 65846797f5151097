// Helpers shared by the tests of the library and of the writer.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#if !defined(__wasi__)
#include <filesystem>
#include <fstream>
#endif
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qorv/codec.h"
#include "qorv/document.h"
#include "qorv/document_table.h"

namespace qorv::test {

inline ByteBuffer Bytes(std::initializer_list<int> values) {
  ByteBuffer bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

inline ByteBuffer Bytes(std::string_view text) { return ByteBuffer(text.begin(), text.end()); }

// Printable ASCII as it is, every other byte as \xHH, so that zero bytes and
// bytes >= 0x80 show in a failure message.
inline std::string Escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

inline const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::None: return "None";
    case ValueType::Int: return "Int";
    case ValueType::Real: return "Real";
    case ValueType::Text: return "Text";
  }
  return "?";
}

// The whole Document, one line per section and entry, in map order. Two
// Documents are equal when their dumps are, and gtest shows the difference
// line by line. Payloads are shown as bytes, so NaN Reals compare too.
inline std::string Dump(const Document& document) {
  std::string out;
  for (const auto& [section, entries] : document.sections) {
    out += "[" + Escaped(section) + "]\n";
    for (const auto& [key, value] : entries) {
      out += "  " + Escaped(key) + " = " + TypeName(value.type) + " " + Escaped(value.payload) +
             "\n";
    }
  }
  return out;
}

#if !defined(__wasi__)  // WebAssembly's C++ library has no file system or file streams
// A fresh directory of its own for one test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // No mkdtemp: a new name until one is free; create_directory fails on a
    // name that is taken.
    std::random_device random;
    for (int attempt = 0; path_.empty(); ++attempt) {
      if (attempt == 100) throw std::runtime_error("no free temporary directory name");
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / ("qorv_test_" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "qorv_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

  // Writes bytes to a file in the directory and returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string file = File(name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + file);
    return file;
  }
  std::string Write(std::string_view name, const ByteBuffer& bytes) const {
    return Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

 private:
  std::filesystem::path path_;
};
#endif

// Closes, at the end of a test, every Document that the test left open, so
// that tests sharing the process's table do not see each other's handles.
class TableGuard {
 public:
  TableGuard() : before_(GetDocumentTable()) {}
  ~TableGuard() {
    std::vector<DocumentHandle> added;
    for (const auto& [handle, document] : GetDocumentTable()) {
      if (!before_.contains(handle)) added.push_back(handle);
    }
    for (DocumentHandle handle : added) CloseDocument(handle);
  }
  TableGuard(const TableGuard&) = delete;
  TableGuard& operator=(const TableGuard&) = delete;

 private:
  DocumentTable before_;
};

}  // namespace qorv::test
