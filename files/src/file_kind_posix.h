// What a file's mode says it is, for the refusals of the writer and of the
// edit lock alike: anything but a regular file is named, never written.
#ifndef QORV_FILES_FILE_KIND_POSIX_H_
#define QORV_FILES_FILE_KIND_POSIX_H_

#include <sys/stat.h>

#include "qorv/files/whole_file_output.h"

namespace qorv::files {

inline SpecialOutput KindOf(mode_t mode) {
  if (S_ISREG(mode)) return SpecialOutput::None;
  if (S_ISDIR(mode)) return SpecialOutput::Directory;
  if (S_ISLNK(mode)) return SpecialOutput::SymbolicLink;
  if (S_ISCHR(mode)) return SpecialOutput::CharacterDevice;
  if (S_ISBLK(mode)) return SpecialOutput::BlockDevice;
  if (S_ISFIFO(mode)) return SpecialOutput::Fifo;
  if (S_ISSOCK(mode)) return SpecialOutput::Socket;
  return SpecialOutput::Other;
}

}  // namespace qorv::files

#endif  // QORV_FILES_FILE_KIND_POSIX_H_
