/*
 * Loads an INI file into a Document through libinih's callback, taking each value's type from its
 * text: integer, else real, else text.
 */
#include "ini_anchor.h"

#include <ini.h>

#include <charconv>
#include <cstdint>
#include <cstring>

namespace qorv::bench {

namespace {

struct IniReader {
  Document* document = nullptr;
  long entries = 0;
};

int OnEntry(void* user, const char* section, const char* key, const char* value) {
  auto& reader = *static_cast<IniReader*>(user);
  const char* end = value + std::strlen(value);
  std::int64_t integer = 0;
  // The whole value must be consumed: "12 apples" stays text. An integer too large for 64 bits
  // falls through to the real.
  if (const auto read = std::from_chars(value, end, integer);
      read.ec == std::errc() && read.ptr == end) {
    PutInt(*reader.document, section, key, integer);
  } else if (double real = 0; std::from_chars(value, end, real).ptr == end && value != end) {
    PutReal(*reader.document, section, key, real);
  } else {
    PutText(*reader.document, section, key, std::string_view(value, static_cast<std::size_t>(end - value)));
  }
  ++reader.entries;
  // libinih takes nonzero as success.
  return 1;
}

}  // namespace

// After a failure the document may already hold some entries.
long ReadIni(const std::string& path, Document& document) {
  IniReader reader{&document, 0};
  return ini_parse(path.c_str(), OnEntry, &reader) == 0 ? reader.entries : -1;
}

}  // namespace qorv::bench
