// Why a command stops before it is done. The steps of a command (reading
// the pass, opening the container, reading a text, an edit) word what went
// wrong and hand it up; the command reports it once, where it returns, with
// Report. The words are qorv's own: the advice they give (--hex,
// --case-sensitive, --pass-file) is for this program's users.
#pragma once

#include <optional>
#include <string>

#include "exit_status.h"
#include "shared_libraries.h"

namespace qorv::cli {

struct Command;

struct Failure {
  int exitStatus = ExitFailure;
  // What qorv says, after "qorv: ": "NAME: WHY".
  std::string message;
  // A command line that parses but makes no sense: reported as the command
  // reports a wrong line, with its usage (ExitUsage).
  const Command* usageOf = nullptr;
};

// What a step of a command gives: a Failure, or nothing when it went through.
using Step = std::optional<Failure>;

// Reports the failure and gives its exit status.
int Report(const Failure& failure);

}  // namespace qorv::cli
