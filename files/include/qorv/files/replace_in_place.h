// Replacing a container where it is, under the edit lock: what every front
// end that edits a file in place (qorv's edits, the Python module's save)
// goes through, with the same refusals; each words them its own way.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "qorv/files/edit_lock.h"
#include "qorv/files/whole_file_output.h"

namespace qorv::files {

// Why a file is not replaced in place.
enum class ReplaceRefusal {
  None,              // replaced
  ReadOnly,          // the owner may not write it (allowed with force)
  HardLinks,         // it has other names, which would keep the old bytes (allowed with force)
  ChangedMeanwhile,  // another program wrote it since it was locked
  WriteFailed,       // the write itself failed: see write
};

struct ReplaceResult {
  ReplaceRefusal refusal = ReplaceRefusal::None;
  std::uint64_t links = 0;  // for HardLinks: how many names the file has
  WriteResult write;        // for WriteFailed: why
  bool Replaced() const { return refusal == ReplaceRefusal::None; }
};

// Whether the locked version of a file may be replaced: a read-only file, or
// one with other hard links, only with force.
ReplaceResult CheckReplaceable(const FileVersion& version, bool force);

// Replaces the file at path, which lock holds, with bytes: refused as
// CheckReplaceable says, or when path no longer names the locked file as it
// was (a program that takes no lock wrote it: its bytes win); otherwise
// written whole and atomically (WriteWholeFile), a read-only file's
// read-only flag kept. A refused replace writes nothing.
ReplaceResult ReplaceLockedFile(EditLock& lock, const std::string& path,
                                std::span<const std::uint8_t> bytes, bool force);

}  // namespace qorv::files
