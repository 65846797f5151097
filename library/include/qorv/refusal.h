// Why the library refused a file. OpenDocument and ParseContainer report a
// refusal as -1; callers that want the reason ask for it beside the call.
#pragma once

#include <string>

namespace qorv {

enum class RefusalReason {
  None,                // not refused
  CannotOpen,          // the file could not be opened or read; see systemError
  TooShort,            // fewer than 32 bytes
  NotAContainer,       // the first four bytes are not "QORV"
  CheckValueMismatch,  // wrong pass, or damaged payload or header
  MalformedBody,       // the decoded payload does not hold a well-formed body
  TooLarge,            // 2 GiB or more, or more than memory can hold
  TooManyOpen,         // the table of open Documents is full
};

struct Refusal {
  RefusalReason reason = RefusalReason::None;
  int systemError = 0;  // errno of a CannotOpen, 0 otherwise
};

// One line for a person: "cannot open (No such file or directory)",
// "check value mismatch (wrong pass or damaged)", ...
std::string DescribeRefusal(const Refusal& refusal);

}  // namespace qorv
