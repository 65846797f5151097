// What `qorv` does with its arguments, whichever way the platform hands them
// over: main.cc takes them as bytes, windows_main.cc converts Windows' UTF-16
// command line to UTF-8 first.
#pragma once

#include <string_view>
#include <vector>

// Runs the command that args (after the program's name) ask for and returns
// the exit status; running out of memory is reported and gives 1.
int RunQorv(const std::vector<std::string_view>& args);
