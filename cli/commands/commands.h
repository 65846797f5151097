// The commands of the qorv tool, one source file each.
#pragma once

#include "command_line.h"
#include "shared_libraries.h"

namespace qorv::cli {

// Declares constants only: `extern` gives each const object the external linkage it would
// otherwise lack at namespace scope, so that other sources can take its address and read its
// grammar, help texts and run function.
extern const Command ShowCommand;
extern const Command ListCommand;
extern const Command GetCommand;
extern const Command FindCommand;
extern const Command ExportCommand;
extern const Command PackCommand;
extern const Command InfoCommand;
extern const Command SetCommand;
extern const Command DeleteCommand;
extern const Command RenameCommand;
extern const Command DiffCommand;
extern const Command MergeCommand;
extern const Command TextconvCommand;
extern const Command MergeFileCommand;
extern const Command GitSetupCommand;

}  // namespace qorv::cli
