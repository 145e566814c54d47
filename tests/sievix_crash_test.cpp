// A run killed at any point loses no message and doubles none: after a clean follow-up
// run the packet directory holds exactly what an uninterrupted run leaves there. The run
// is killed before each system call that changes the file system, one after the other,
// so also between the calls that make up one operation (the link and the unlink of a
// rename on a file system without rename-without-replace, the writes of one file, …).
// The mail a run makes of the packets — replies, echomail copies, report mails, import
// records, statistics records — is there exactly once as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/packet_corpus.h"
#include "tests/test_support.h"

namespace {

using testing_support::DirectoryState;

struct CrashCase {
  const char* name;
  const char* config;
  bool renameFallback;  // rename without replacing by a link and an unlink
  bool sicherheit;      // the config sets packets of unknown systems aside as *.SEC
  bool outputs;         // the user's filter makes mail of every kind (makeMailingCorpusHome)
};

void makeHome(const std::string& home, const CrashCase& c) {
  if (c.outputs) {
    testing_support::makeMailingCorpusHome(home, c.config, testing_support::kOutputFilter);
  } else {
    testing_support::makeCorpusHome(home, c.config);
  }
}

DirectoryState expectedState(const CrashCase& c) {
  return c.outputs ? testing_support::expectedMailingCorpusState()
                   : testing_support::expectedCorpusState(c.sicherheit);
}

std::vector<std::string> homeFiles(const CrashCase& c) {
  std::vector<std::string> files = testing_support::kCorpusHomeFiles;
  if (c.outputs) files.insert(files.begin() + 3, "out");
  if (std::string(c.config).find("BINSTATS") != std::string::npos) files.push_back("stats.bin");
  return files;
}

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class CrashSafety : public ::testing::TestWithParam<CrashCase> {
 protected:
  testing_support::ProgramRun runSievix(const std::string& home, const std::string& killAt) {
    std::vector<std::string> environment = {"SIEVIX=" + home, "PKTDIR", "PKTEXT",
                                            "SIEVIX_PAUSE_TEST_STEP"};
    environment.push_back(killAt.empty() ? "SIEVIX_CRASH_TEST_STEP"
                                         : "SIEVIX_CRASH_TEST_STEP=" + killAt);
    environment.push_back(GetParam().renameFallback ? "SIEVIX_RENAME_TEST_FALLBACK=1"
                                                    : "SIEVIX_RENAME_TEST_FALLBACK");
    return testing_support::runProgram(SIEVIX_BINARY, {}, home, environment);
  }
};

TEST_P(CrashSafety, NoMessageIsLostOrDoubledWhereverTheRunIsKilled) {
  const DirectoryState expected = expectedState(GetParam());
  testing_support::OutputState produced;
  {
    testing_support::TempDir reference;
    makeHome(reference.path(), GetParam());
    ASSERT_EQ(runSievix(reference.path(), "").exitCode, 0);
    produced = testing_support::outputsOf(reference.path());
    DirectoryState uninterrupted = testing_support::stateOf(reference / "in");
    ASSERT_EQ(uninterrupted.msgids, expected.msgids);
    ASSERT_EQ(uninterrupted.setAside, expected.setAside);
    ASSERT_EQ(uninterrupted.secured, expected.secured);
    ASSERT_TRUE(uninterrupted.leftovers.empty());
    ASSERT_TRUE(produced.leftovers.empty()) << ::testing::PrintToString(produced.leftovers);
    if (GetParam().outputs) {
      for (const char* mail : {"Hans Muster: Sievix LOG-File", "Hans Muster: Sievix Statistik",
                               "Hans Muster: Sievix Nachrichtenliste", "Hans Muster: Fehlerbericht",
                               "Hans Muster: Test"}) {
        ASSERT_EQ(produced.mails.count(mail), 1u) << mail;
      }
      ASSERT_FALSE(produced.echomail.empty());
    }
  }
  int killed = 0;
  for (int step = 1; step < 2000; ++step) {
    SCOPED_TRACE("killed before change " + std::to_string(step));
    testing_support::TempDir home;
    makeHome(home.path(), GetParam());
    testing_support::ProgramRun interrupted = runSievix(home.path(), std::to_string(step));
    if (interrupted.exitCode == 0) break;  // the run made fewer changes than that
    ASSERT_EQ(interrupted.exitCode, 128 + 9) << interrupted.output;
    ++killed;
    const testing_support::ProgramRun next = runSievix(home.path(), "");
    ASSERT_EQ(next.exitCode, 0) << next.output;
    DirectoryState after = testing_support::stateOf(home / "in");
    EXPECT_EQ(after.msgids, expected.msgids);
    EXPECT_EQ(after.setAside, expected.setAside);
    EXPECT_EQ(after.secured, expected.secured);
    EXPECT_EQ(after.leftovers, std::vector<std::string>{});
    EXPECT_EQ(testing_support::listDirectory(home.path()), homeFiles(GetParam()));
    EXPECT_EQ(testing_support::outputsOf(home.path()), produced);
  }
  EXPECT_GT(killed, 20);
  if (!HasFailure())
    std::printf("[ figures  ] %s: killed at %d changes, nothing lost, doubled or left over\n",
                GetParam().name, killed);
}

const CrashCase kCrashCases[] = {
    {"SplitAndDamaged", "MAXMSGS = 2\r\n", false, false, false},
    {"SplitAndDamagedWithLinkRenames", "MAXMSGS = 2\r\n", true, false, false},
    {"NoSplitWithLinkRenames", "", true, false, false},
    {"SicherheitWithLinkRenames", "SICHERHEIT = ON\r\n", true, true, false},
    {"MailOfEveryKind", "BINSTATS = stats.bin\r\n", false, false, true},
    {"MailOfEveryKindWithLinkRenames", "BINSTATS = stats.bin\r\n", true, false, true},
    {"ImportFileOfEveryKind", "FIPSDIR = out\\\r\n", false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, CrashSafety, ::testing::ValuesIn(kCrashCases),
                         [](const ::testing::TestParamInfo<CrashCase>& param) {
                           return std::string(param.param.name);
                         });

// ---- Moved messages ----------------------------------------------------------------------

// The packet writer with a packet of copies, driven by tests/packet_writer_probe: the even
// messages of a packet are moved into the packet of copies, the copy is split twice.
struct MoveCase {
  const char* name;
  bool damaged;
  bool renameFallback;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class MovedMessages : public ::testing::TestWithParam<MoveCase> {
 protected:
  int probe(const std::string& mode, const std::string& directory, const std::string& killAt) {
    std::vector<std::string> arguments = {mode, directory};
    if (GetParam().damaged && mode == "write") arguments.push_back("damaged");
    std::vector<std::string> environment = {
        killAt.empty() ? "SIEVIX_CRASH_TEST_STEP" : "SIEVIX_CRASH_TEST_STEP=" + killAt,
        GetParam().renameFallback ? "SIEVIX_RENAME_TEST_FALLBACK=1" : "SIEVIX_RENAME_TEST_FALLBACK",
        "SIEVIX_PAUSE_TEST_STEP"};
    return testing_support::runProgram(PACKET_WRITER_PROBE, arguments, directory, environment)
        .exitCode;
  }
};

TEST_P(MovedMessages, AKillNeverLosesOrDoublesAMovedMessage) {
  const std::string original = testing_support::corpusPacket(testing_support::kCorpusPoint, 1, 5);
  std::map<std::string, int> everyOnce;
  for (int i = 1; i <= 5; ++i) everyOnce["2:246/500.1 " + std::to_string(i)] = 1;
  int killed = 0;
  for (int step = 1; step < 500; ++step) {
    SCOPED_TRACE("killed before change " + std::to_string(step));
    testing_support::TempDir dir;
    testing_support::makeDirectories(dir / "in");
    testing_support::makeDirectories(dir / "out");
    testing_support::writeFile(dir / "in/X.PKT", original);
    int exitCode = probe("write", dir.path(), std::to_string(step));
    if (exitCode == 0) {
      // The whole run: the packet and its two parts, the moved messages in out/.
      EXPECT_EQ(testing_support::listDirectory(dir / "out"),
                std::vector<std::string>{"00000001.PKT"});
      EXPECT_EQ(testing_support::stateOf(dir / "in").msgids.size(), 3u);
      break;
    }
    ASSERT_EQ(exitCode, 128 + 9);
    ++killed;
    ASSERT_EQ(probe("recover", dir.path(), ""), 0);
    DirectoryState in = testing_support::stateOf(dir / "in");
    DirectoryState out = testing_support::stateOf(dir / "out");
    std::map<std::string, int> msgids = in.msgids;
    for (const auto& [msgid, count] : out.msgids) msgids[msgid] += count;
    EXPECT_EQ(msgids, everyOnce);
    EXPECT_EQ(in.leftovers, std::vector<std::string>{});
    EXPECT_EQ(out.leftovers, std::vector<std::string>{});
    // The damaged packet is set aside once, and only when its copy took its place.
    EXPECT_LE(in.setAside.size(), 1u);
    if (!in.setAside.empty()) {
      EXPECT_EQ(in.setAside[0], original);
      EXPECT_NE(testing_support::readFile(dir / "in/X.PKT"), original);
    }
  }
  EXPECT_GT(killed, 10);
  if (!HasFailure()) {
    std::printf("[ figures  ] %s: killed at %d changes, no moved message lost or doubled\n",
                GetParam().name, killed);
  }
}

const MoveCase kMoveCases[] = {
    {"Regular", false, false},
    {"RegularWithLinkRenames", false, true},
    {"DamagedWithLinkRenames", true, true},
};

INSTANTIATE_TEST_SUITE_P(Writer, MovedMessages, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<MoveCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
