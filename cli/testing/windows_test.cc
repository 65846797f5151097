// What only the Windows program has: names that arrive as UTF-16 (a Japanese
// file name, section and key), the output in the console's code page, and
// the atomic replacement of a file, refused for a read-only or locked one.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace qorv::cli {
namespace {

using test::RunProgram;
using test::RunResult;
using test::TempDir;

// The UTF-8 form of a path, as the tool takes it on the command line.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void WriteFileAt(const std::filesystem::path& path, const ByteBuffer& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.flush()) << Utf8(path);
}

std::string ReadFileAt(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 日本 / 鍵 = 山田 in code page 932, and s / k = 1.
ByteBuffer JapaneseContainer() {
  BodyBuilder body;
  body.AddText(body.AddSection("\x93\xFA\x96\x7B"), "\x8C\xAE", "\x8E\x52\x93\x63");
  body.AddInt(body.AddSection("s"), "k", 1);
  return WriteContainer(body.Build(), {});
}

// The names of everything in dir, to see that no temporary file stays.
std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(Utf8(entry.path().filename()));
  }
  return names;
}

TEST(WindowsNames, AJapaneseFileSectionAndKeyArriveWhole) {
  const TempDir dir;
  const std::filesystem::path container = dir.path() / L"日本語の名前.qorv";
  WriteFileAt(container, JapaneseContainer());
  const RunResult got = RunProgram({"get", Utf8(container), "日本", "鍵"});
  EXPECT_EQ(got.out, "山田\n");
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.exitCode, 0);

  const RunResult shown = RunProgram({"show", Utf8(container)});
  EXPECT_EQ(shown.out, "[s]\nk=1\n[日本]\n鍵=山田\n");
  EXPECT_EQ(shown.exitCode, 0);

  // A name the file does not have is reported by its UTF-8 form.
  const std::string missing = Utf8(dir.path() / L"無い.qorv");
  const RunResult refused = RunProgram({"show", missing});
  EXPECT_EQ(refused.err, "qorv: " + missing + ": cannot open (No such file or directory)\n");
  EXPECT_EQ(refused.exitCode, 1);
}

TEST(WindowsNames, PackWritesAJapaneseFileName) {
  const TempDir dir;
  const std::filesystem::path source = dir.path() / L"元.ini";
  WriteFileAt(source, ByteBuffer{'[', 's', ']', '\n', 'k', ' ', '=', ' ', '7', '\n'});
  const std::filesystem::path packed = dir.path() / L"出力.qorv";
  const RunResult result = RunProgram({"pack", Utf8(source), Utf8(packed)});
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(RunProgram({"get", Utf8(packed), "s", "k"}).out, "7\n");
}

TEST(WindowsOutput, TextGoesAsUtf8OrInTheConsoleCodePage) {
  const TempDir dir;
  const std::filesystem::path container = dir.path() / L"doc.qorv";
  WriteFileAt(container, JapaneseContainer());
  EXPECT_EQ(RunProgram({"get", Utf8(container), "日本", "鍵"}).out, "山田\n");
  // The session's code page is 932.
  ASSERT_EQ(GetACP(), 932u);
  const RunResult converted =
      RunProgram({"--console-code-page", "get", Utf8(container), "日本", "鍵"});
  EXPECT_EQ(converted.out, "\x8E\x52\x93\x63\n");
  EXPECT_EQ(converted.exitCode, 0);
  // --raw bytes stay as they are.
  EXPECT_EQ(RunProgram({"--console-code-page", "get", "--raw", Utf8(container), "日本", "鍵"}).out,
            "\x8E\x52\x93\x63\n");
}

struct ReplaceCase {
  const char* name;
  bool readOnly;
  bool locked;
  std::string err;  // after "qorv: PATH: "
  int exitCode;
};

class WindowsReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(WindowsReplaceTest, ReplacesWholeOrLeavesTheFileAsItWas) {
  const ReplaceCase& c = GetParam();
  const TempDir dir;
  const std::filesystem::path container = dir.path() / L"変更.qorv";
  WriteFileAt(container, JapaneseContainer());
  const std::string before = ReadFileAt(container);
  if (c.readOnly) {
    ASSERT_TRUE(SetFileAttributesW(container.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  HANDLE lock = INVALID_HANDLE_VALUE;
  if (c.locked) {
    // Another program's handle that lets others read, but not replace it.
    lock = CreateFileW(container.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  }
  const RunResult result = RunProgram({"set", "--int", Utf8(container), "s", "k", "2"});
  if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.err, c.err.empty() ? "" : "qorv: " + Utf8(container) + ": " + c.err + "\n");
  if (c.exitCode == 0) {
    EXPECT_EQ(RunProgram({"get", Utf8(container), "s", "k"}).out, "2\n");
    EXPECT_EQ(RunProgram({"get", Utf8(container), "日本", "鍵"}).out, "山田\n");
  } else {
    SetFileAttributesW(container.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileAt(container), before);
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"変更.qorv"});  // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(
    Targets, WindowsReplaceTest,
    ::testing::Values(
        ReplaceCase{"Writable", false, false, "", 0},
        ReplaceCase{"ReadOnly", true, false,
                    "cannot write (the file is read-only; clear its read-only attribute "
                    "(attrib -r) to replace it)",
                    1},
        ReplaceCase{"Locked", false, true,
                    "cannot write (the file is in use by another program; close it there and "
                    "try again)",
                    1}),
    test::CaseName());

}  // namespace
}  // namespace qorv::cli
