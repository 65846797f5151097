// The qorv command-line tool on POSIX systems: the arguments are bytes as
// they stand.
#include <string_view>
#include <vector>

#include "dispatch.h"

int main(int argc, char** argv) {
  return RunQorv(std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
