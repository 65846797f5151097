/*
 * Tells whether a text holds a search pattern, with ASCII case ignored on request, and gives the
 * text of a value to search in.
 */
#include "qorv/text/find_match.h"

#include <algorithm>

#include "qorv/text/exact_text.h"
#include "qorv/text/terminal_text.h"

namespace qorv::text {

namespace {

// Bytes outside A to Z stay as they are.
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool FindMatcher::Holds(std::string_view text) const {
  if (!ignoreCase_) return text.find(pattern_) != std::string_view::npos;
  return std::search(text.begin(), text.end(), pattern_.begin(), pattern_.end(),
                     [](char a, char b) { return FoldCase(a) == FoldCase(b); }) != text.end();
}

std::string ValueFindText(const Value& value) {
  return value.type == ValueType::Text ? ToTerminalText(TextOf(value)) : ValueExactText(value);
}

}  // namespace qorv::text
