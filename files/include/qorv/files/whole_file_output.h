// Writes a new file so that it is there complete or not at all, and only ever
// as a regular file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qorv::files {

// What stands at a path that is not a regular file, and is never written.
enum class SpecialOutput {
  None,  // nothing there, or a regular file
  Directory,
  SymbolicLink,
  CharacterDevice,
  BlockDevice,
  Fifo,
  Socket,
  Other,
};

// "a directory", "a symbolic link", "a character device", ...
std::string_view DescribeSpecialOutput(SpecialOutput special);

// What is at path, the path itself and not what a link there points to. A
// path ending in "/" names a directory whether or not one is there. Anything
// that cannot be examined counts as None; the write names the reason.
SpecialOutput ExamineOutput(const std::string& path);

struct WriteResult {
  // 0, or the errno of the failure: EEXIST when the target exists and may not
  // be replaced, EFBIG past the file-size limit, ...
  int error = 0;
  // Not None when the target was refused for what it is (error is 0 then).
  SpecialOutput refused = SpecialOutput::None;
  // Where the platform knows better than the errno's text why the write
  // failed (a read-only or locked file on Windows), that reason; else empty.
  std::string detail = {};

  bool Written() const { return error == 0 && refused == SpecialOutput::None; }
};

// Writes bytes to a temporary file in the target's folder, flushes it to the
// disk, and only then gives it the target's name, so that a failure at any
// point leaves nothing half written and removes the temporary file. The target
// may be absent or a regular file: a directory, a symbolic link, a device, a
// FIFO or a socket is refused, checked before writing and again just before
// the name is given (by rename or link, neither of which follows a link;
// every step works in the folder opened once). Without replace an existing
// target is never touched: the name is given by a rename that fails when the
// name is taken (renameat2's RENAME_NOREPLACE, on Linux), else by a hard
// link, which fails likewise (or, where the file system has no hard links,
// by a rename after a check). A replaced file's permission bits 0777 (and its
// owner and group, where the process may set them) pass to the new file; a new
// file gets 0666 less the umask. While the temporary file exists, SIGXFSZ is
// ignored (so that the write fails with EFBIG instead), and SIGHUP, SIGINT,
// SIGQUIT, SIGPIPE, SIGTERM and the other signals that would end the process
// without a core (or with one, SIGXCPU) remove it before the process dies of
// them; a signal that the process ignores stays ignored. Writes on several
// threads at once share those handlers: the last one to finish puts the
// program's own back.
WriteResult WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes,
                           bool replace);

}  // namespace qorv::files
