// A text form of a Document (JSON or INI), written piece by piece: what comes
// before the first section, each section with its entries, what comes after
// the last. DocumentToJson and DocumentToIni write a whole Document through
// it; `qorv export` writes a container's entries as it reads them, and sends
// the text on in chunks instead of holding all of it.
#pragma once

#include <string_view>

#include "qorv/document.h"
#include "qorv/text/container_settings.h"

namespace qorv::text {

// Appends to the text it was made with. The calls go Begin, then Section
// before the entries of each section (sections and keys in name order, as a
// Document holds them), then End; the text may be taken away and emptied
// between any two calls.
class DocumentTextWriter {
 public:
  virtual ~DocumentTextWriter() = default;

  // With settings, how the container is stored (never the pass).
  virtual void Begin(const ContainerSettings* settings) = 0;
  virtual void Section(std::string_view name) = 0;
  // payload as a Value holds it: for Int and Real the eight bytes as stored
  // (any other length reads as 0, as IntOf and RealBitsOf read it), for Text
  // its bytes. A None value writes nothing.
  virtual void Entry(std::string_view key, ValueType type, std::string_view payload) = 0;
  virtual void End() = 0;
};

// Begin, every section of document with its entries in the Document's order,
// End: the whole text.
void WriteDocumentText(const Document& document, const ContainerSettings* settings,
                       DocumentTextWriter& writer);

}  // namespace qorv::text
