// The process-wide table of open Documents, and the operations that open and
// close them. Used from one thread only; nothing here takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "qorv/document.h"
#include "qorv/refusal.h"

namespace qorv {

// Names an open Document: 1 to 32767. 0 is never a handle; -1 is failure.
using DocumentHandle = std::int32_t;

inline constexpr std::size_t MaxOpenDocuments = 25600;

// Handle to Document, in signed handle order. The table owns its Documents
// from CreateDocument to CloseDocument. Documents still registered when the
// process ends are left for the process to reclaim.
using DocumentTable = std::map<DocumentHandle, Document*>;

// Read access to the table, for callers that list what is open.
const DocumentTable& GetDocumentTable();

// The Document registered under handle, or nullptr. Never adds an entry.
const Document* FindDocument(DocumentHandle handle);

// Draws handles from a generator that starts at the same state in every
// process (the first draw is 41), skipping 0 and handles in use. It needs a
// free handle to exist, which OpenDocument's limit guarantees.
DocumentHandle NewDocumentHandle();

// Registers a new, empty Document under handle, which must not be in use.
Document& CreateDocument(DocumentHandle handle);

// Gives the Document under handle the key of pass. Does nothing for a handle
// that is not registered.
void SetPassKey(DocumentHandle handle, const char* pass);

// Reads the container at path (opened for reading only) with a zero-terminated
// pass text (empty or null for none) and registers the Document. Returns its
// handle, or -1 with nothing new registered when:
//   MaxOpenDocuments are open (no handle is drawn then);
//   the file cannot be opened or read, is a directory, or its size cannot be
//   learnt by seeking;
//   it is 2 GiB or larger, or its contents or Document do not fit in memory
//   (an allocation failure never escapes);
//   ParseContainer refuses it.
// The second form also tells why. The file is never written, and a path of
// any length is accepted.
//
// Bounds, whatever the bytes. Let F be the file's size; B the length of the
// decoded body (F - 30 without compression; with it at most 85 * (F - 31),
// and less than BodySizeLimit, or the file is refused); and M the heap that
// the call leaves allocated (the new Document with its table entry; 0 after
// a refusal). While the call runs, the heap it holds through operator new,
// above what was allocated before it, peaks at no more than
//     2 * F + 5 * B / 2 + M + 64 KiB:
// the file; the buffer that a compressed stream is expanded in (the body
// with the stream behind it, at most B + F + 32 bytes); one
// 4-byte mark per 64 section names (at most B / 8 with its growth); values
// that a later record of the same section and key replaces (at most B); and
// the model. Nothing is reserved from a count or size read from the file.
// Memory kept from closed Documents and taken again is not counted twice: it
// was allocated before the call.
// The C library's stream buffer (a few KiB, through malloc) comes on top.
// Time is linear in F + B.
DocumentHandle OpenDocument(const char* path, const char* pass);
DocumentHandle OpenDocument(const char* path, const char* pass, Refusal& why);

// Registers the Document of a container whose bytes the caller has already
// read (from a pipe, say), as OpenDocument does after reading a file: the
// same refusals but CannotOpen, the same bounds with F the size of bytes, and
// TooLarge for bytes of 2 GiB or more. name becomes the Document's path. The
// buffer is taken over and rewritten in place; the caller's copy is gone.
DocumentHandle OpenDocumentFromBytes(ByteBuffer bytes, const char* name, const char* pass,
                                     Refusal& why);

// Clears and destroys the Document under handle and removes the handle.
// A handle that is not registered changes nothing. The Document's memory is
// given back at once; chunks of 1 MiB of it are kept, up to 256 MiB in the
// process, for the Documents opened next (see Document in document.h).
void CloseDocument(DocumentHandle handle);

}  // namespace qorv
