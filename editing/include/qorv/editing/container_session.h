// Opening a container with a pass, the way every front end opens one (`qorv`
// and `qorv.exe`, the web page, the Python module): the pass comes as the
// forms of pass_forms.h, the one whose key the stored check value matches is
// used (the first when none does, whose mismatch is then the refusal), and
// what was opened comes with how it is stored, so that an edit seals it
// again as it was (SealDocument).
//
// The viewer keeps the library's own doors (OpenDocument, the table); this
// is for the front ends that try several forms of a pass and edit.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "qorv/byte_buffer.h"
#include "qorv/container.h"
#include "qorv/document.h"
#include "qorv/document_table.h"
#include "qorv/refusal.h"
#include "qorv/text/container_settings.h"
#include "qorv/text/pass_forms.h"

namespace qorv::editing {

// What a container was opened with, beside its Document.
struct OpenedWith {
  // The bytes of the form of the pass that opened it (up to its first zero
  // byte, as the key takes it): what a save with the same pass seals with.
  std::string pass;
  // How it is stored, from its header and first payload byte.
  text::ContainerSettings settings;
};

// The container whose whole bytes are given, opened into the library's table
// as name with the matching form of the pass: its handle, or -1 with why.
// The bytes are taken over and parsed in place: a caller that needs them
// afterwards gives a copy.
DocumentHandle OpenContainerBytes(ByteBuffer bytes, const std::string& name,
                                  std::span<const text::PassForm> forms, Refusal& why,
                                  OpenedWith& with);

// The same into document, outside the table, for a front end that holds
// any number of containers at once: true when opened, else false with why.
// Running out of memory is TooLarge. The bytes are taken over as above.
bool ParseContainerBytes(ByteBuffer bytes, std::span<const text::PassForm> forms,
                         Document& document, RefusalReason& why, OpenedWith& with);

// The same without building a Document: on success bytes hold the decoded
// body (the header removed, descrambled, expanded), for a front end that
// reads it with the body readers of qorv/container.h and builds a Document
// (ParseContainerBody) only when it is changed. The body is not yet checked
// beyond what decoding checks: a malformed one is found by those readers.
// computed is the check value of the payload without a pass, once known
// (DecodeContainer), for what `qorv info` shows and to tell a pass that is
// not needed.
bool DecodeContainerBytes(ByteBuffer& bytes, std::span<const text::PassForm> forms,
                          RefusalReason& why, OpenedWith& with, CheckValue& computed);

// How a front end reaches a container file: the library's OpenDocument of
// it with a pass (on Windows by its UTF-16 name), its whole bytes, and its
// first bytes (at most the size asked for).
struct ContainerFile {
  std::function<DocumentHandle(const std::string& pass, Refusal& why)> open;
  std::function<bool(ByteBuffer& bytes)> readWhole;
  std::function<std::string(std::size_t size)> readLeading;
};

// A container file opened with the matching form of the pass: with the
// first form straight from the file; when its check value does not match
// and there are other forms, the file is read once to find the one that
// matches, and opened with that. -1 with why when refused; after a
// mismatch, mismatched holds the file's bytes (for the message that explains
// it), or nothing when they could not be read.
DocumentHandle OpenContainerFile(const ContainerFile& file, std::span<const text::PassForm> forms,
                                 Refusal& why, OpenedWith& with, ByteBuffer& mismatched);

// How many first bytes a container's settings need (text::SettingsOf): the
// header and the first payload byte.
inline constexpr std::size_t SettingsBytes = HeaderSize + 1;

}  // namespace qorv::editing
