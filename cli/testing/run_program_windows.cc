// Runs of the real program on Windows: CreateProcessW with the arguments
// quoted as the C runtime splits them, UTF-8 turned into UTF-16 on the way,
// and the standard streams on files or a pipe.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli::test {

namespace {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()));
  return wide;
}

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');  // before the closing quote
  return quoted + L"\"";
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD creation) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE handle = CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return handle;
}

// Starts the program on the three handles and waits for it; its exit code.
int RunWith(const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err,
            HANDLE feed = nullptr, std::string_view input = {}) {
  std::wstring program = Wide(ProgramPath);
  for (wchar_t& c : program) {
    if (c == L'/') c = L'\\';
  }
  std::wstring line = Quoted(program);
  for (const std::string& arg : args) line += L" " + Quoted(Wide(arg));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // Wine's CreateProcess now and then fails at once when many processes have
  // just ended (after the parallel edits, say); a start is tried a few times
  // before the test fails on it, naming the error.
  DWORD error = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
      error = 0;
      break;
    }
    error = GetLastError();
    Sleep(200 << attempt);
  }
  if (error != 0) {
    throw std::runtime_error("cannot start " + std::string(ProgramPath) + " (error " +
                             std::to_string(error) + ")");
  }
  CloseHandle(process.hThread);
  if (feed != nullptr) {
    CloseHandle(in);  // the child's end: with it gone, a child that exits breaks the pipe
    // The program may stop reading early: a broken pipe ends the feeding.
    while (!input.empty()) {
      DWORD written = 0;
      const DWORD chunk = input.size() > 65536 ? 65536 : static_cast<DWORD>(input.size());
      if (!WriteFile(feed, input.data(), chunk, &written, nullptr) || written == 0) break;
      input.remove_prefix(written);
    }
    CloseHandle(feed);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace

bool ArgumentsReachTheProgram(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (!arg.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, arg.data(),
                                            static_cast<int>(arg.size()), nullptr, 0) == 0) {
      return false;
    }
  }
  return true;
}

RunResult RunProgram(const std::vector<std::string>& args, std::string_view input,
                     const std::string& outputPath) {
  const TempDir scratch;
  const std::string inPath = scratch.Write("stdin", input);
  const std::string outPath = outputPath.empty() ? scratch.File("stdout") : outputPath;
  const std::string errPath = scratch.File("stderr");
  RunResult result;
  {
    const HANDLE in = Inheritable(inPath, GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = Inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = Inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    result.exitCode = RunWith(args, in, out, err);
    for (const HANDLE handle : {in, out, err}) CloseHandle(handle);
  }
  if (outputPath.empty()) result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  return result;
}

RunResult RunProgramPiped(const std::vector<std::string>& args, std::string_view input,
                          const PipedRun& how) {
  if (how.inputDescriptor != 0 || how.fileSizeLimit) {
    throw std::runtime_error("only standard input is piped on Windows");
  }
  const TempDir scratch;
  const std::string outPath = scratch.File("stdout");
  const std::string errPath = scratch.File("stderr");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) throw std::runtime_error("pipe");
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);  // ours alone, so the end comes
  RunResult result;
  {
    const HANDLE out = Inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = Inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    result.exitCode = RunWith(args, readEnd, out, err, writeEnd, input);
    for (const HANDLE handle : {out, err}) CloseHandle(handle);
  }
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  return result;
}

}  // namespace qorv::cli::test
