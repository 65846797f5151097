// The qorv command-line tool on Windows. The arguments come as Windows gives
// them, in UTF-16, and go on as UTF-8, so that a path, a section name or a
// key means the same as on other systems whatever the code page; the
// standard streams carry bytes as they are (no CR LF translation).
//
// One option exists only here, before the command: --console-code-page
// writes text to a pipe or a file in the console's code page rather than in
// UTF-8 (see console_windows.h).
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console_windows.h"
#include "dispatch.h"
#include "qorv/files/wide_text_windows.h"

int wmain(int argc, wchar_t** argv) {
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
  std::vector<std::string> utf8;
  for (int i = 1; i < argc; ++i) utf8.push_back(qorv::cli::Utf8FromWide(argv[i]));
  std::vector<std::string_view> args(utf8.begin(), utf8.end());
  if (!args.empty() && args.front() == "--console-code-page") {
    qorv::cli::UseConsoleCodePage();
    args.erase(args.begin());
  }
  return RunQorv(args);
}
