// The pass prompt on a POSIX terminal: echo off through termios, restored
// from the handlers of the signals that end the process.
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "pass_input.h"
#include "shared_libraries.h"

namespace qorv::cli {

namespace {

// --- Terminal state, restored from signal handlers ---

constexpr std::array<int, 4> RestoringSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

struct termios savedTerminal {};
volatile std::sig_atomic_t terminalChanged = 0;
std::array<struct sigaction, RestoringSignals.size()> previousActions{};

extern "C" void RestoreTerminalAndDie(int signalNumber) {
  if (terminalChanged != 0) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  // Die of the same signal, so that the parent sees what happened.
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

void CatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = RestoreTerminalAndDie;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < RestoringSignals.size(); ++i) {
    sigaction(RestoringSignals[i], &action, &previousActions[i]);
  }
}

void ReleaseEndingSignals() {
  for (std::size_t i = 0; i < RestoringSignals.size(); ++i) {
    sigaction(RestoringSignals[i], &previousActions[i], nullptr);
  }
}

bool TurnEchoOff() {
  errno = 0;
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  struct termios silent = savedTerminal;
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  terminalChanged = 1;
  // Flushing drops type-ahead that was echoed before echo went off.
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent) == 0) return true;
  terminalChanged = 0;
  return false;
}

void RestoreEcho() {
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalChanged = 0;
}

void WriteToStandardError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// One line read straight from the descriptor: nothing after the newline may
// be taken from standard input.
PassInput ReadTerminalLine() {
  PassInput input;
  for (;;) {
    char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) input.error = errno;
    if (got <= 0 || byte == '\n') break;
    // Past the bound the line is read to its end but not kept.
    if (input.pass.size() <= PassLengthLimit) input.pass += byte;
  }
  if (!input.pass.empty() && input.pass.back() == '\r') input.pass.pop_back();
  if (input.pass.size() > PassLengthLimit) return {{}, input.error, true};
  return input;
}

}  // namespace

PassInput PromptForPass(std::string_view prompt) {
  CatchEndingSignals();
  if (!TurnEchoOff()) {
    const int error = errno != 0 ? errno : ENOTTY;
    ReleaseEndingSignals();
    return {{}, error};  // never read a pass that would show on the screen
  }
  WriteToStandardError(prompt);
  PassInput input = ReadTerminalLine();
  RestoreEcho();
  ReleaseEndingSignals();
  WriteToStandardError("\n");
  return input;
}

}  // namespace qorv::cli
