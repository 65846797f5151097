// Names typed as text: the one rule by which every front end turns what a
// user types into the bytes of a section name or key, so that a name shown
// by one tool and typed into another names the same bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qorv/status.h"

namespace qorv::text {

// The one rule by which every command reads a SECTION, KEY or NEW-NAME
// operand (and by which the names that `list`, `show`, `find` and `diff`
// print read back):
//   1. text in the form the tool shows names (ToNameText) names the name
//      that shows so, and only that one;
//   2. any other UTF-8 text is the name as it stands, a backslash being a
//      backslash, converted to code page 932 ("C:\xdata", "D:\x86\bin");
//   3. anything else (not UTF-8, or without a code page 932 form) is its
//      bytes as given.
// The form of rule 1 differs from the text itself only where a backslash
// stands before "x" and two hex digits or before another backslash: such a
// backslash of the name is shown doubled ("C:\dir\\x86"), and "\xNN"
// alone is a byte that shows no other way.
std::string NameOperandBytes(std::string_view operand);

// Whether the operand may name a section or key that does not exist yet
// (InvalidName with why when not): a new name is given by rule 1 only when
// that writes the same bytes as the text would by rule 2 (so that
// "C:\dir\x86" never silently becomes a name ending in the byte 86); and it
// needs a code page 932 form. A front end that takes names as bytes too
// says so in its advice.
Status CheckNewName(std::string_view operand);

// The bytes that text in the form the tool shows names stands for (UTF-8,
// with \xNN for a byte and \\ for a backslash before "x" or "\"),
// converted to code page 932, or nullopt with why when a character has no
// exact code page 932 form.
std::optional<std::string> NameFromText(std::string_view shown, std::string& why);

// The bytes of the section or key that an operand names in names (bytes,
// as NameOperandBytes reads it, or given as hex): an existing one, or else a
// new name when the operand may give one (see CheckNewName; anything goes
// with hex), or nullopt with why.
template <typename NameMap>
std::optional<std::string> ExistingOrNewName(const NameMap& names, const std::string& bytes,
                                             std::string_view operand, bool hex, Status& why) {
  if (hex || names.contains(bytes)) return bytes;
  why = CheckNewName(operand);
  if (!why.ok()) return std::nullopt;
  return bytes;
}

}  // namespace qorv::text
