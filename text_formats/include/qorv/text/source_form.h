// Which of the two text forms a `pack` source is in, when the command line
// does not say, and the reading of a source in either form.
#pragma once

#include <optional>
#include <string_view>

#include "qorv/document.h"
#include "qorv/text/container_settings.h"
#include "qorv/text/document_source.h"

namespace qorv::text {

enum class SourceForm { Json, Ini };

// The form of a source by its start, after a byte-order mark and white
// space: "{" is JSON. "[" is JSON too when what follows it (after white
// space) can only start a JSON value (a digit, "-", "{", "[", "]", a double
// quote, true, false or null) and either the whole text is one JSON value or
// its first line is no section header ("[name]", then blanks and perhaps a
// comment); so "[1,2]" and "[\n  {" are JSON and "[Network]" and "[\"\"]"
// (with entries after it) are INI. Everything else is INI.
SourceForm DetectSourceForm(std::string_view text);

// Fills an empty document from text in the given form, or the detected one;
// the settings that the text records go to settings when given.
std::optional<SourceError> SourceToDocument(std::string_view text,
                                            std::optional<SourceForm> form, Document& document,
                                            std::optional<ContainerSettings>* settings = nullptr);

// Reads a file of changes (`qorv merge`) in the given form, or the detected
// one: what it sets goes to sets, what it deletes to deletions.
std::optional<SourceError> ChangesToDocument(std::string_view text,
                                             std::optional<SourceForm> form, Document& sets,
                                             Deletions& deletions);

// Whether bytes are a container rather than a text: the magic, then a
// control byte in the header, as no JSON or INI text starts. A front end
// that wants a text says so, rather than where the bytes stop being UTF-8.
bool LooksLikeAContainer(std::string_view bytes);

}  // namespace qorv::text
