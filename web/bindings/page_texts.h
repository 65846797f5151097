// What the web page shows of a container, built from the library and the text
// formats as `qorv` builds it, and handed to JavaScript as JSON. Nothing here
// knows about WebAssembly: page_exports.cc only moves bytes in and out.
#pragma once

#include <string>
#include <string_view>

#include "qorv/codec.h"
#include "qorv/document.h"
#include "qorv/refusal.h"
#include "qorv/text/container_settings.h"

namespace qorv::web {

// What the header of the staged bytes tells before anything is opened:
// {"container": bool, "scrambled": bool, "matchesWithoutPass": bool}. A pass
// is asked for, as `qorv show` asks on a terminal, when the bytes are a
// container that is scrambled or does not match without a pass.
std::string HeaderFactsJson(const ByteBuffer& bytes);

// A refusal as {"reason": "too-short", "hint": "", "message": "..."}: the
// library's words, and for a check value mismatch with a pass typed for a
// container that has none, the hint `qorv show` adds (hint "no-pass").
// pass: what the user typed (empty when the prompt was cancelled or not
// shown).
// tried: which forms of the pass were tried ("tried as code page 932 and as
// UTF-8"), added to a mismatch that has no other hint.
std::string RefusalJson(const Refusal& refusal, const ByteBuffer& bytes, std::string_view pass,
                        std::string_view tried = {});

// The section names as `qorv show` shows them, in the Document's order: a
// JSON array of strings.
std::string SectionListJson(const Document& document);

// The value as `qorv get` prints it: all 64 bits of an integer, the shortest
// exact real, a text whole (ToLinesText: its tabs and newlines as they are).
std::string EntryExactText(const Value& value);

// {"text": ..., "escaped": ...}: the value as the edit form holds it, typed
// as `qorv set` takes it (ToTypedText for a text: its tabs and newlines as
// they are), and whether it shows bytes that no typing gives back as \xNN.
std::string EntryTypedJson(const Value& value);

// Texts longer than this come without their exact form in EntryListJson:
// a list of megabytes would cost the page seconds for rows it may never show.
inline constexpr std::size_t ExactTextInListLimit = 4096;

// The entries of one section as `qorv show` shows them, with the exact value
// (EntryExactText, or null for a text longer than ExactTextInListLimit), the
// type and the row's number: [[KEY, VALUE, EXACT, TYPE, ROW], ...], without
// the entries that take no row (None values).
std::string EntryListJson(const EntryMap& entries);

// One row of EntryListJson: [KEY, VALUE, EXACT, TYPE, ROW], for the key of a
// value that takes a row, numbered row.
std::string EntryRowJson(std::string_view key, const Value& value, std::size_t row);

// What `qorv find` finds with pattern (plain text, ASCII letters folded when
// ignoreCase) in names, keys and values:
// {"sections": [INDEX, ...], "entries": [[SECTION-INDEX, ROW-INDEX], ...]},
// sections that match by name, entries that match by key or value, each
// with its position in the lists above.
std::string FindJson(const Document& document, std::string_view pattern, bool ignoreCase);

// The lines `qorv info` prints for bytes that opened to document with pass,
// without a heading.
std::string InfoText(const ByteBuffer& bytes, std::string_view pass, const Document& document);

// The whole container as `qorv export` writes it ("json" or "ini"), stored
// as settings say.
std::string ExportText(const Document& document, const text::ContainerSettings& settings, bool ini);

}  // namespace qorv::web
