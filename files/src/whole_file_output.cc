/*
 * Gives each SpecialOutput value a phrase with its article, to be put into a message.
 */
#include "qorv/files/whole_file_output.h"

namespace qorv::files {

std::string_view DescribeSpecialOutput(SpecialOutput special) {
  switch (special) {
    case SpecialOutput::None:
      return "a regular file";
    case SpecialOutput::Directory:
      return "a directory";
    case SpecialOutput::SymbolicLink:
      return "a symbolic link";
    case SpecialOutput::CharacterDevice:
      return "a character device";
    case SpecialOutput::BlockDevice:
      return "a block device";
    case SpecialOutput::Fifo:
      return "a FIFO";
    case SpecialOutput::Socket:
      return "a socket";
    case SpecialOutput::Other:
      // Shares the return after the switch with values outside the enumeration; without a default,
      // compilers can warn about an enumerator left out.
      break;
  }
  return "not a regular file";
}

}  // namespace qorv::files
