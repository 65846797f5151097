// How `qorv find` matches: a plain pattern looked for in the texts that the
// tool prints, so that what a person sees is what is searched.
#pragma once

#include <string>
#include <string_view>

#include "qorv/document.h"

namespace qorv::text {

class FindMatcher {
 public:
  // pattern must outlive the matcher. ignoreCase folds ASCII letters only.
  FindMatcher(std::string_view pattern, bool ignoreCase)
      : pattern_(pattern), ignoreCase_(ignoreCase) {}

  // Whether text holds the pattern; an empty pattern is held by every text.
  bool Holds(std::string_view text) const;

 private:
  std::string_view pattern_;
  bool ignoreCase_;
};

// The text a value is searched in: a text converted as `qorv show` prints it
// (\xNN for what does not convert), a number in full (ValueExactText).
std::string ValueFindText(const Value& value);

}  // namespace qorv::text
