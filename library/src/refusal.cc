/*
 * Turns a Refusal into a short phrase for people to read, and only CannotOpen draws on
 * systemError.
 */
#include "qorv/refusal.h"

#include <cstring>

namespace qorv {

std::string DescribeRefusal(const Refusal& refusal) {
  switch (refusal.reason) {
    case RefusalReason::None:
      return "not refused";
    case RefusalReason::CannotOpen:
      return std::string("cannot open (") + std::strerror(refusal.systemError) + ")";
    case RefusalReason::TooShort:
      return "too short";
    case RefusalReason::NotAContainer:
      return "not a container (wrong magic)";
    case RefusalReason::CheckValueMismatch:
      return "check value mismatch (wrong pass or damaged)";
    case RefusalReason::MalformedBody:
      return "malformed body";
    case RefusalReason::TooLarge:
      return "too large";
    case RefusalReason::TooManyOpen:
      return "too many open documents";
  }
  // Reached when reason holds a value that no case names; without it, control would run off the
  // end of a function that must return a string.
  return "refused";
}

}  // namespace qorv
