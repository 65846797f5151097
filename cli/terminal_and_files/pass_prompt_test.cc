// The pass prompt on a real pseudo-terminal: the program runs with the
// terminal as its standard input, output and error, as in a shell.
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "shared_libraries.h"
#include "test_support.h"

namespace qorv::cli {
namespace {

using test::TempDir;
using test::WriteContainerFile;

// The program on the slave side of a new pseudo-terminal; the test plays the
// person at the keyboard on the master side.
class TerminalSession {
 public:
  explicit TerminalSession(const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(test::ProgramPath)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    child_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (child_ == 0) {
      execv(test::ProgramPath, argv.data());
      _exit(127);
    }
  }

  ~TerminalSession() {
    if (child_ > 0 && !waited_) {
      kill(child_, SIGKILL);
      Wait();
    }
    if (master_ >= 0) close(master_);
  }

  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool Started() const { return child_ > 0; }

  // Reads until the screen shows marker, or until the program has gone.
  const std::string& ReadUntil(std::string_view marker) {
    while (screen_.find(marker) == std::string::npos && ReadSome()) {
    }
    return screen_;
  }

  const std::string& ReadToEnd() {
    while (ReadSome()) {
    }
    return screen_;
  }

  void Type(std::string_view keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  void Signal(int signalNumber) { kill(child_, signalNumber); }

  int Wait() {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    return status;
  }

  // The master side reports the settings of the terminal that the program has.
  bool EchoIsOn() const {
    struct termios settings {};
    if (tcgetattr(master_, &settings) != 0) ADD_FAILURE() << "tcgetattr: " << errno;
    return (settings.c_lflag & ECHO) != 0;
  }

 private:
  // False once the slave side has been closed by the program's exit.
  bool ReadSome() {
    char chunk[256];
    for (;;) {
      const ssize_t got = read(master_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      screen_.append(chunk, static_cast<std::size_t>(got));
      return true;
    }
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool waited_ = false;
  std::string screen_;
};

std::string Container(const TempDir& dir) { return test::WriteOneEntryContainer(dir, true); }

// The prompt names the container it asks for.
std::string PromptFor(const std::string& container) { return "Pass for " + container + ": "; }

TEST(PassPromptTest, AsksWithoutEchoAndOpensScrambledContainer) {
  const TempDir dir;
  const std::string container = Container(dir);
  TerminalSession session({"show", container});
  ASSERT_TRUE(session.Started());
  EXPECT_EQ(session.ReadUntil(PromptFor(container)), PromptFor(container));
  EXPECT_FALSE(session.EchoIsOn());
  session.Type("secret\n");
  // The terminal turns "\n" into "\r\n" on output.
  EXPECT_EQ(session.ReadToEnd(), PromptFor(container) + "\r\n[s]\r\nk=1\r\n");
  const int status = session.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(session.EchoIsOn());
}

TEST(PassPromptTest, WrongPassIsRefused) {
  const TempDir dir;
  const std::string container = Container(dir);
  TerminalSession session({"show", container});
  ASSERT_TRUE(session.Started());
  session.ReadUntil(PromptFor(container));
  session.Type("guess\n");
  EXPECT_EQ(session.ReadToEnd(), PromptFor(container) + "\r\nqorv: " + container +
                                     ": check value mismatch (wrong pass or damaged); tried as "
                                     "code page 932 and as UTF-8\r\n");
  const int status = session.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// What the screen shows after the prompt's own line, whatever its words.
std::string AfterThePrompt(const std::string& screen) {
  const std::size_t end = screen.find("\r\n");
  return end == std::string::npos ? screen : screen.substr(end + 2);
}

// Types text at the prompt of `qorv args...` and returns the rest of the
// screen and the exit status.
std::pair<std::string, int> TypeAtThePrompt(const std::vector<std::string>& args,
                                            const std::string& typed) {
  TerminalSession session(args);
  if (!session.Started()) return {"not started", -1};
  session.ReadUntil("Pass");
  session.Type(typed + "\n");
  const std::string screen = AfterThePrompt(session.ReadToEnd());
  const int status = session.Wait();
  return {screen, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

class TypedPassTest : public ::testing::TestWithParam<test::TypedPassCase> {};

// The pass typed as text opens what the viewer sealed with the code page 932
// bytes of the same text, and what earlier versions sealed with its UTF-8.
TEST_P(TypedPassTest, TheTypedTextOpensTheContainer) {
  const TempDir dir;
  const std::string container = test::WriteSealedContainer(dir, "doc.qorv", GetParam().sealedWith);
  const auto [screen, status] = TypeAtThePrompt({"show", container}, GetParam().typed);
  EXPECT_EQ(screen, "[s]\r\nk=1\r\n");
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedPassTest, ::testing::ValuesIn(test::TypedPassCases()),
                         test::CaseName());

// A pass that code page 932 cannot hold is tried as UTF-8 alone, and said so.
TEST(TypedPassTest, TextWithoutACodePage932FormIsTriedAsUtf8) {
  const TempDir dir;
  const std::string container = test::WriteSealedContainer(dir, "doc.qorv", "café");
  EXPECT_EQ(TypeAtThePrompt({"show", container}, "café"),
            std::pair(std::string("[s]\r\nk=1\r\n"), 0));
  EXPECT_EQ(TypeAtThePrompt({"show", container}, "cafe"),
            std::pair("qorv: " + container +
                          ": check value mismatch (wrong pass or damaged); tried as code page "
                          "932 and as UTF-8\r\n",
                      1));
  const std::string other = test::WriteSealedContainer(dir, "other.qorv", "x");
  EXPECT_EQ(TypeAtThePrompt({"show", other}, "café"),
            std::pair("qorv: " + other +
                          ": check value mismatch (wrong pass or damaged); tried as UTF-8\r\n",
                      1));
}

// pack seals with the code page 932 bytes of the typed pass, the bytes the
// viewer makes of the same text; a pass the viewer could not take is refused
// before anything is written.
TEST(TypedPassTest, PackSealsWithTheCodePage932Bytes) {
  const TempDir dir;
  const std::string source = dir.Write("doc.ini", "[s]\nk = 1\n");
  const std::string output = dir.File("doc.qorv");
  {
    TerminalSession session({"pack", "--scramble", source, output});
    ASSERT_TRUE(session.Started());
    session.ReadUntil("Pass");
    session.Type("パス①\n");
    session.ReadUntil("again");
    session.Type("パス①\n");
    session.ReadToEnd();
    const int status = session.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const test::RunResult opened = test::RunProgram(
      {"show", "--pass-file", dir.Write("pass", "\x83\x70\x83\x58\x87\x40"), output});
  EXPECT_EQ(opened.err, "");
  EXPECT_EQ(opened.out, "[s]\nk=1\n");

  const std::string refused = dir.File("refused.qorv");
  TerminalSession session({"pack", "--scramble", source, refused});
  ASSERT_TRUE(session.Started());
  session.ReadUntil("Pass");
  session.Type("naïve\n");
  session.ReadUntil("again");
  session.Type("naïve\n");
  EXPECT_NE(session.ReadToEnd().find("qorv: cannot seal with this pass: 'ï' has no code page 932 "
                                     "form, and the viewer takes a pass as code page 932; nothing "
                                     "was written\r\n"),
            std::string::npos);
  const int status = session.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_FALSE(std::filesystem::exists(refused));
}

// Only the scrambled flag brings up the prompt.
TEST(PassPromptTest, NotAskedWhenTheScrambledFlagIsClear) {
  const TempDir dir;
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  TerminalSession session({"show", WriteContainerFile(dir, "doc.qorv", body)});
  ASSERT_TRUE(session.Started());
  EXPECT_EQ(session.ReadToEnd(), "[s]\r\nk=1\r\n");
  const int status = session.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Sealed with a pass but not scrambled: the check value tells that a pass is
// needed, so it is asked for all the same.
TEST(PassPromptTest, AsksForASealedContainerThatIsNotScrambled) {
  const TempDir dir;
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  ContainerOptions options;
  options.pass = "secret";
  const std::string container = WriteContainerFile(dir, "doc.qorv", body, options);
  for (const char* command : {"show", "info"}) {
    SCOPED_TRACE(command);
    TerminalSession session({command, container});
    ASSERT_TRUE(session.Started());
    EXPECT_EQ(session.ReadUntil(PromptFor(container)), PromptFor(container));
    session.Type("secret\n");
    const std::string& screen = session.ReadToEnd();
    if (std::string_view(command) == "show") {
      EXPECT_EQ(screen, PromptFor(container) + "\r\n[s]\r\nk=1\r\n");
    }
    const int status = session.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << screen;
  }
}

// Every command that reads a container asks as `show` does.
TEST(PassPromptTest, EveryReadingCommandAsksForThePass) {
  const TempDir dir;
  const std::string container = Container(dir);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", container}, {"get", container, "s", "k"},
        {"find", container, "k"}, {"export", container}, {"info", container}}) {
    SCOPED_TRACE(args.front());
    TerminalSession session(args);
    ASSERT_TRUE(session.Started());
    EXPECT_EQ(session.ReadUntil(PromptFor(container)), PromptFor(container));
    EXPECT_FALSE(session.EchoIsOn());
    session.Type("secret\n");
    const std::string& screen = session.ReadToEnd();
    EXPECT_EQ(screen.find("secret"), std::string::npos) << screen;
    const int status = session.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << screen;
  }
}

// diff asks only for the container that needs a pass, naming it.
TEST(PassPromptTest, DiffAsksOnlyForTheContainerThatNeedsAPass) {
  const TempDir dir;
  const std::string sealed = Container(dir);
  BodyBuilder body;
  body.AddInt(body.AddSection("s"), "k", 1);
  const std::string plain = WriteContainerFile(dir, "plain.qorv", body);
  TerminalSession session({"diff", plain, sealed});
  ASSERT_TRUE(session.Started());
  EXPECT_EQ(session.ReadUntil(PromptFor(sealed)), PromptFor(sealed));
  session.Type("secret\n");
  EXPECT_EQ(session.ReadToEnd(), PromptFor(sealed) + "\r\n");
  const int status = session.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// `qorv pack --scramble` on a terminal, answered with two passes; gives what
// the screen showed and the exit status.
std::pair<std::string, int> PackWithPasses(const TempDir& dir, const std::string& output,
                                           std::string_view first, std::string_view again) {
  TerminalSession session(
      {"pack", "--scramble", dir.Write("in.ini", "[s]\nk = 1\n"), output});
  if (!session.Started()) return {"not started", -1};
  session.ReadUntil(PromptFor(output));
  session.Type(std::string(first) + "\n");
  session.ReadUntil("Pass again: ");
  session.Type(std::string(again) + "\n");
  const std::string screen = session.ReadToEnd();
  const int status = session.Wait();
  return {screen, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(PassPromptTest, PackAsksTwiceForANewPass) {
  const TempDir dir;
  const std::string output = dir.File("out.qorv");
  EXPECT_EQ(PackWithPasses(dir, output, "sakura", "sakura"),
            std::pair(PromptFor(output) + "\r\nPass again: \r\n", 0));
  qorv::test::TableGuard guard;
  EXPECT_GT(OpenDocument(output.c_str(), "sakura"), 0);
}

TEST(PassPromptTest, PackWritesNothingWhenThePassesDiffer) {
  const TempDir dir;
  const std::string output = dir.File("out.qorv");
  EXPECT_EQ(PackWithPasses(dir, output, "sakura", "sakuar"),
            std::pair(PromptFor(output) + "\r\nPass again: \r\n"
                                  "qorv: the two passes differ; nothing was written\r\n",
                      1));
  EXPECT_FALSE(std::filesystem::exists(output));
}

// Without --scramble a new container needs no pass, and none is asked for.
TEST(PassPromptTest, PackAsksNothingForAnUnscrambledContainer) {
  const TempDir dir;
  const std::string output = dir.File("out.qorv");
  TerminalSession session({"pack", "--compress", dir.Write("in.ini", "[s]\nk = 1\n"), output});
  ASSERT_TRUE(session.Started());
  EXPECT_EQ(session.ReadToEnd(), "");
  const int status = session.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(std::filesystem::exists(output));
}

// A container is no sight for a terminal.
TEST(PassPromptTest, PackWritesNoContainerToATerminal) {
  const TempDir dir;
  TerminalSession session({"pack", dir.Write("in.ini", "[s]\nk = 1\n"), "-"});
  ASSERT_TRUE(session.Started());
  EXPECT_EQ(session.ReadToEnd(),
            "qorv: standard output is a terminal; give OUTPUT a file name or redirect it\r\n");
  const int status = session.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

struct Interruption {
  const char* name;
  int signalNumber;
  bool typed;  // Ctrl-C at the keyboard rather than kill
};

class PassPromptInterruptTest : public ::testing::TestWithParam<Interruption> {};

TEST_P(PassPromptInterruptTest, RestoresEchoAndDiesOfTheSignal) {
  const TempDir dir;
  const std::string container = Container(dir);
  TerminalSession session({"show", container});
  ASSERT_TRUE(session.Started());
  session.ReadUntil(PromptFor(container));
  ASSERT_FALSE(session.EchoIsOn());
  if (GetParam().typed) {
    session.Type("sec\x03");
  } else {
    session.Signal(GetParam().signalNumber);
  }
  session.ReadToEnd();
  const int status = session.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().signalNumber) << status;
  EXPECT_TRUE(session.EchoIsOn());
}

INSTANTIATE_TEST_SUITE_P(Signals, PassPromptInterruptTest,
                         ::testing::Values(Interruption{"CtrlC", SIGINT, true},
                                           Interruption{"Terminate", SIGTERM, false},
                                           Interruption{"HangUp", SIGHUP, false}),
                         test::CaseName());

}  // namespace
}  // namespace qorv::cli
