// Which bytes a pass stands for. The viewer takes a typed pass as the code
// page 932 bytes of what was typed (GetDlgItemTextA on a Japanese system),
// and those are the bytes containers were sealed with; every other front end
// (qorv's terminal prompt, qorv.exe's console prompt, the web page) turns
// typed text into bytes here, so that they all agree with the viewer.
//
// Opening tries a few forms of the same pass in order, and the check value
// decides which one, if any, opens the container: a key is XORed into the
// check value, so two forms with different keys can never both match, and
// the pass plays no part in decoding, so whichever form matches gives the
// same Document.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qorv/codec.h"
#include "qorv/file_bytes.h"

namespace qorv::text {

// One form of a pass: its bytes, and how they were made ("code page 932",
// "UTF-8", "code page 1252", "given"), for the message that tells which
// forms were tried. Forms whose keys are the same are tried once: the later
// ones only add their names to the first.
struct PassForm {
  std::string bytes;
  std::vector<std::string> names;
};

// A pass typed as text, in UTF-8: its code page 932 bytes first (when every
// character has an exact form there), then its UTF-8 bytes (containers sealed
// by earlier versions of qorv), then, when given, the bytes of the system's
// own code page (systemForm, Windows only). Bytes that are not UTF-8 (a
// terminal in another encoding) are tried as they were typed ("as typed").
// An empty text gives one empty form: no pass.
std::vector<PassForm> TypedPassForms(std::string_view typed,
                                     const std::optional<PassForm>& systemForm = std::nullopt);

// The bytes of a pass file: as they are first ("given"); then, when they are
// UTF-8 text with characters beyond ASCII, their code page 932 form (a pass
// file written in a UTF-8 editor).
std::vector<PassForm> PassFileForms(std::string_view bytes);

// The first form whose key makes the stored check value of bytes (a whole
// container) match; nullopt when none does or the bytes are no container.
std::optional<std::size_t> MatchingPassForm(std::span<const PassForm> forms,
                                            const ByteBuffer& bytes);

// The pass that bytes (a whole container) open with, of the forms tried: the
// first form whose key matches the stored check value, or else the first
// form (whose mismatch is then the refusal to report); empty when there are
// no forms. The one choice every front end makes before it opens a
// container from bytes; one form is taken as it is, without computing the
// check value.
std::string OpeningPass(std::span<const PassForm> forms, const ByteBuffer& bytes);

// "tried as code page 932 and as UTF-8": the names of every form tried, or
// "" when the pass was empty (then there was only one thing to try).
std::string DescribeTriedForms(std::span<const PassForm> forms);

// What sealing takes from a pass typed as text: its code page 932 bytes, or,
// when a character has no exact form there, why not (naming the character),
// since no viewer user could type that pass.
struct SealingPass {
  std::optional<std::string> bytes;
  std::string refusal;
};
SealingPass SealingPassOfTyped(std::string_view typed);

}  // namespace qorv::text
