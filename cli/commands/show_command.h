// `qorv show`: prints every section of a container and the entries that the
// viewer lists, as "[NAME]" and "KEY=VALUE" lines.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "shared_libraries.h"

namespace qorv::cli {

struct ShowOptions {
  bool help = false;
  bool raw = false;
  std::optional<std::string> passFile;  // "-" is standard input
  std::vector<std::string> containers;
};

// The options, or why the command line is wrong (error empty when it is
// right). Options may come before or after the operand; "--" ends them.
struct ShowArguments {
  ShowOptions options;
  std::string error;
};

// args are the words after "show".
ShowArguments ParseShowArguments(std::span<const std::string_view> args);

}  // namespace qorv::cli
