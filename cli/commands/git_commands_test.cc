// `qorv textconv` and `qorv merge-file` as git calls them, without git (the
// whole round with git is testing/git_drivers_test.sh).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "test_support.h"

namespace qorv::cli {
namespace {

using test::ReadWholeFile;
using test::RunProgram;
using test::RunResult;
using test::TempDir;

// A container packed from an INI text; its path.
std::string Packed(const TempDir& dir, const std::string& name, const std::string& ini,
                   std::vector<std::string> options = {}) {
  const std::string source = dir.File(name + ".ini");
  // The temporary stream closes at the end of this statement, so the whole INI text is on disk
  // before pack opens it.
  std::ofstream(source, std::ios::binary) << ini;
  const std::string container = dir.File(name);
  // The arguments end up as pack, the options, the source, the container: for "c.qorv" with
  // --compress that is pack --compress c.qorv.ini c.qorv, both files in dir.
  options.insert(options.begin(), "pack");
  options.push_back(source);
  options.push_back(container);
  const RunResult packed = RunProgram(options);
  // EXPECT and not ASSERT: ASSERT returns from its function without a value, which a function that
  // returns a string cannot do.
  EXPECT_EQ(packed.exitCode, 0) << packed.err;
  return container;
}

TEST(TextconvTest, WritesOneUnambiguousLinePerEntry) {
  const TempDir dir;
  // Names with "]", "=" and spaces, a text of two lines, the extremes.
  const std::string container = Packed(dir, "c.qorv",
                                       "[\"a] b\"]\n"
                                       "\"c = d\" = \"one\\ntwo\\tthree\"\n"
                                       "[a]\n"
                                       "\"b] c = d\" = -9223372036854775808\n"
                                       "nan = nan:7ff0000000000001\n"
                                       "x = 0.1\n",
                                       {"--compress", "--marker", "254"});
  const RunResult result = RunProgram({"textconv", container});
  // The entries come sorted, not in the order of the INI text: section a before "a] b". Marker 254
  // shows as 0xfe. A name with "]" or " = " in it stands in quotes, so that each line can be split
  // in one way only, and the NaN keeps its exact bits.
  EXPECT_EQ(result.out,
            "; qorv settings: compressed=yes marker=0xfe scrambled=no sealed=no "
            "reserved=00000000000000000000000000000000 compressed-flag=0x01\n"
            "[a] \"b] c = d\" = -9223372036854775808\n"
            "[a] nan = nan:7ff0000000000001\n"
            "[a] x = 0.1\n"
            "[\"a] b\"] \"c = d\" = \"one\\ntwo\\tthree\"\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
}

TEST(TextconvTest, ARefusedContainerIsOneLineAndNoFailure) {
  const TempDir dir;
  const std::string notOne = dir.File("not.qorv");
  // Longer than the nine bytes that a test below has refused as too short, so that here the magic
  // is the reason.
  std::ofstream(notOne, std::ios::binary) << "no container, only text that is long enough";
  const RunResult result = RunProgram({"textconv", notOne});
  EXPECT_EQ(result.out, "; qorv: not shown: not a container (wrong magic)\n");
  // Git gives up a diff whose textconv program fails, so a refusal has to be text on standard
  // output with status 0.
  EXPECT_EQ(result.exitCode, 0);
}

TEST(TextconvTest, ASealedContainerOpensWithThePassFileThatTheVariableNames) {
  const TempDir dir;
  const std::string pass = dir.File("pass");
  std::ofstream(pass) << "secret\n";
  const std::string container =
      Packed(dir, "s.qorv", "[s]\nk = 1\n", {"--scramble", "--pass-file", pass});
  // The container serves as its own pass file: it can be read but holds another pass, so the run
  // gets as far as the check value.
  const RunResult wrong = RunProgram({"textconv", "--pass-file", container, container});
  // Only the beginning is compared, since the check values that follow depend on the container's
  // bytes.
  EXPECT_TRUE(wrong.out.starts_with("; qorv: not shown: sealed with another pass than the one "
                                    "in the file that --pass-file names, or damaged (check value "))
      << wrong.out;
  EXPECT_EQ(wrong.exitCode, 0);
  // Without --pass-file the search goes on to the variable; the 1 replaces a value inherited from
  // the shell.
  setenv("QORV_PASS_FILE", pass.c_str(), 1);
  const RunResult right = RunProgram({"textconv", container});
  // Removed right after the run, so that no later test in this process finds a pass file named.
  unsetenv("QORV_PASS_FILE");
  EXPECT_EQ(right.out,
            "; qorv settings: compressed=no scrambled=yes sealed=yes "
            "reserved=00000000000000000000000000000000 scrambled-flag=0x01\n"
            "[s] k = 1\n");
}

TEST(MergeFileTest, AnEmptyBaseMergesTwoAdditions) {
  const TempDir dir;
  const std::string base = dir.File("base");
  // Creates a file of zero bytes, which is what git hands over as the base when both sides added
  // the file.
  std::ofstream(base).flush();
  const std::string ours = Packed(dir, "ours", "[s]\na = 1\n");
  const std::string theirs = Packed(dir, "theirs", "[s]\nb = \"2\"\n");
  const RunResult result = RunProgram({"merge-file", base, ours, theirs, "c.qorv"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 0);
  // The result is read from ours: merge-file writes the merge there, and git takes it from there.
  EXPECT_EQ(RunProgram({"export", "--format", "ini", ours}).out,
            RunProgram({"export", "--format", "ini",
                        Packed(dir, "both", "[s]\na = 1\nb = \"2\"\n")})
                .out);
}

TEST(MergeFileTest, DeletionAgainstChangeIsAConflictWhoseChangesGiveTheirs) {
  const TempDir dir;
  // Against ours and theirs2 each key goes its own way: k is deleted by ours alone, m is 2 against
  // deleted, x is 2 against 3. So m and x conflict and k does not.
  const std::string base = Packed(dir, "base", "[s]\nk = 1\nm = 1\n[t]\nx = 1\n");
  const std::string ours = Packed(dir, "ours", "[s]\nm = 2\n[t]\nx = 2\n");
  const std::string theirs = Packed(dir, "theirs", "[s]\nk = 3\nm = 1\n[t]\nx = 1\ny = 1\n");
  // Theirs: deletes what ours changed.
  const std::string theirs2 = Packed(dir, "theirs2", "[s]\nk = 1\n[t]\nx = 3\n");
  const std::string before = ReadWholeFile(ours);
  // A path inside the temporary directory, because the changes file gets this name plus
  // ".theirs.ini".
  const std::string name = dir.File("c.qorv");
  const RunResult result = RunProgram({"merge-file", base, ours, theirs2, name});
  EXPECT_EQ(result.err,
            "qorv: merge-file: " + name + ": conflict: [s] m: base 1, ours 2, theirs (none)\n" +
                "qorv: merge-file: " + name + ": conflict: [t] x: base 1, ours 2, theirs 3\n" +
                "qorv: merge-file: " + name + ": 2 conflicts, ours kept in each; to take theirs "
                "of the keys: qorv merge " + name + " " + name + ".theirs.ini\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(ReadWholeFile(ours), before) << "ours had nothing else to take";
  const std::string changes = ReadWholeFile(name + ".theirs.ini");
  // The first line of the changes file is skipped. "m = -" stands for a deletion, as theirs2 has
  // no m.
  EXPECT_EQ(changes.substr(changes.find('\n') + 1), "[s]\nm = -\n\n[t]\nx = 3\n");
  // Theirs of each conflicting key; k stays deleted, as ours deleted it.
  ASSERT_EQ(RunProgram({"merge", ours, name + ".theirs.ini"}).exitCode, 0);
  // With m deleted now and k before, nothing of [s] is left, so a container with only [t] x = 3
  // must show no difference.
  EXPECT_EQ(RunProgram({"diff", ours, Packed(dir, "taken", "[t]\nx = 3\n")}).out, "");

  // Ours deleted what theirs changed: ours' deletion stays, theirs' new key comes.
  const std::string ours2 = Packed(dir, "ours2", "[s]\nm = 1\n[t]\nx = 1\n");
  // Only k conflicts here: m and x are 1 on both sides, and y is new in theirs, so it is merged in
  // although the status is 1.
  const RunResult deleted = RunProgram({"merge-file", base, ours2, theirs, name});
  EXPECT_EQ(deleted.exitCode, 1);
  EXPECT_NE(deleted.err.find(": conflict: [s] k: base 1, ours (none), theirs 3\n"),
            std::string::npos)
      << deleted.err;
  EXPECT_EQ(RunProgram({"export", "--format", "ini", ours2}).out,
            RunProgram({"export", "--format", "ini",
                        Packed(dir, "expected", "[s]\nm = 1\n[t]\nx = 1\ny = 1\n")})
                .out);
}

TEST(MergeFileTest, AContainerThatDoesNotOpenLeavesOursAsItWas) {
  const TempDir dir;
  const std::string base = Packed(dir, "base", "[s]\nk = 1\n");
  const std::string ours = Packed(dir, "ours", "[s]\nk = 2\n");
  const std::string theirs = dir.File("theirs");
  // Starts with the right magic, so that the length is what gets refused.
  std::ofstream(theirs, std::ios::binary) << "QORVshort";
  const std::string before = ReadWholeFile(ours);
  const RunResult result = RunProgram({"merge-file", base, ours, theirs, "c.qorv"});
  EXPECT_EQ(result.err,
            "qorv: merge-file: c.qorv: conflict: theirs does not open: too short; ours is left as "
            "it was\n");
  EXPECT_EQ(result.exitCode, 1);
  // Comparing bytes also catches a rewrite of ours that would hold the same entries.
  EXPECT_EQ(ReadWholeFile(ours), before);
}

}  // namespace
}  // namespace qorv::cli
