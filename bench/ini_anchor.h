// The anchor of OpenDocument: libinih reading the same content as INI text
// into a Document, each value stored with the type that its text reads as.
#pragma once

#include <string>

#include "qorv/document.h"

namespace qorv::bench {

// Returns the number of entries read, or -1 when libinih fails.
long ReadIni(const std::string& path, Document& document);

}  // namespace qorv::bench
