// Hostile containers: files made by the writer to attack a reader, each with
// the outcome that a correct reader gives, read or refused with its reason.
// For the tests of the library, the command-line tool and the viewer; plain
// portable C++, nothing here touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qorv/codec.h"
#include "qorv/document.h"
#include "qorv/refusal.h"

namespace qorv {

struct HostileContainer {
  // Unique in the table, and made only of a-z, 0-9 and '-', so that it can
  // name a file on any system.
  std::string name;
  ByteBuffer file;   // the whole file
  std::string pass;  // the pass to open it with; empty for none
  // None when the file is read; otherwise why it is refused, as
  // DescribeRefusal names it.
  RefusalReason reason = RefusalReason::None;
  // When read: the number of entry records, and the Document it reads as.
  std::int32_t records = -1;
  Document document;
};

// A few hundred cases: an empty file; the header cut at every offset; every
// single-bit flip of a valid header; every truncation of a few valid
// containers; the magic in other letter cases; size fields of 0, exactly the
// rest, one more, 0x7FFFFFFF and 0xFFFFFFFF; a section count of 2^32 - 1 with
// ten bytes left; back-references reaching before the output; tokens cut
// after one or two of their three bytes; expansion bombs (every token 255
// bytes) and name-table bombs of a few hundred KiB; unknown type tags; names
// and texts with zero bytes, control characters and invalid code-page
// sequences. The largest file is under 70 KiB.
std::vector<HostileContainer> HostileContainers();

// A compressed container whose body is one text record of 'A's: a marker, the
// literal record head and one 'A', then `tokens` back-references of 255 bytes
// each. The file takes 3 * tokens + 46 bytes, and its body 255 * tokens + 15.
// With tokens of 8421505 or more the body would reach BodySizeLimit, and the
// reader refuses it as TooLarge.
HostileContainer ExpansionBomb(std::size_t tokens);

}  // namespace qorv
