// Where the pass comes from: a file, standard input, or the terminal with
// echo turned off. Never from the command line, where others could see it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include "shared_libraries.h"

namespace qorv::cli {

// The longest pass taken from a file or the terminal, without its newline.
// Only the first 8 bytes count in a container; the bound keeps an endless
// stream (--pass-file /dev/zero) from filling memory.
inline constexpr std::size_t PassLengthLimit = 4096;

// A pass as read; or the errno of why it could not be read; or, with tooLong
// set and no pass, that it was longer than PassLengthLimit.
struct PassInput {
  std::string pass;
  int error = 0;
  bool tooLong = false;
  // Windows only: the typed pass in the system's ANSI code page, when that is
  // not 932 and holds every character, and the code page's name ("code page
  // 1252"); empty otherwise. Another form that an older program may have
  // sealed with.
  std::string systemCodePagePass = {};
  std::string systemCodePageName = {};
};

// Drops one trailing "\n" or "\r\n", as an editor or `echo` leaves it.
std::string_view DropTrailingNewline(std::string_view text);

// Reads the whole file ("-" for standard input), at most PassLengthLimit
// bytes and a newline, and drops one trailing newline. The pass still ends at
// its first zero byte when it is used.
PassInput ReadPassFile(const std::string& path);

// Whether the file at path is a container (long enough, right magic) whose
// scrambled flag is set. Anything unreadable counts as not scrambled; opening
// it properly reports the reason.
bool HasScrambledFlag(const std::string& path);

// Writes the prompt on standard error, reads one line from the terminal on
// standard input with echo turned off (as UTF-8 where the terminal sends it:
// pass_forms.h makes the bytes to try of it), and then writes a newline on standard
// error. A line longer than PassLengthLimit is read to its end and refused
// with tooLong. The terminal's settings come back even when SIGINT, SIGTERM, SIGHUP
// or SIGQUIT ends the process while it waits.
PassInput PromptForPass(std::string_view prompt = "Pass: ");

}  // namespace qorv::cli
