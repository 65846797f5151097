// Stores entries into a Document one after another, with the outcome of
// PutInt, PutReal and PutText called in the same order. A writer lists
// sections and keys in name order and the records of a section together, so
// the appender keeps the current section and puts a name that sorts after
// the last one at the end without searching; any other name takes the
// search that Put makes.
#pragma once

#include <string_view>

#include "qorv/document.h"

namespace qorv {

class DocumentAppender {
 public:
  explicit DocumentAppender(Document& document) : document_(document) {}

  DocumentAppender(const DocumentAppender&) = delete;
  DocumentAppender& operator=(const DocumentAppender&) = delete;

  // Makes section the one that Put stores into, creating it when missing.
  void SelectSection(std::string_view section);

  // Stores payload, the bytes of a Value of type (eight little-endian bytes
  // for Int and Real), under key in the selected section. A value already
  // there is released and replaced, as by the Put functions. A section must
  // have been selected. Running out of memory throws std::bad_alloc and
  // leaves the entry as it was.
  void Put(std::string_view key, ValueType type, std::string_view payload);

 private:
  Document& document_;
  EntryMap* entries_ = nullptr;  // of the selected section; map nodes never move
};

}  // namespace qorv
