// Runs that overlap. Two runs of different homes over the same packet directory: the
// first stops itself before each of its changes to the file system in turn, a second run
// does its whole work meanwhile, then the first goes on; every message is then there
// exactly once, and so is the mail they make into a netmail folder or an import file they
// share. Two runs of the same home take turns through the home lock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "platform/platform.h"
#include "tests/packet_corpus.h"
#include "tests/programs_under_test.h"
#include "tests/test_support.h"

using namespace ftn::literals;

namespace {

using testing_support::DirectoryState;
using testing_support::TempDir;

std::vector<std::string> sievixEnvironment(const std::string& home) {
  return {"SIEVIX=" + home,
          "PKTDIR",
          "PKTEXT",
          "SIEVIX_CRASH_TEST_STEP",
          "SIEVIX_PAUSE_TEST_STEP",
          "SIEVIX_RENAME_TEST_FALLBACK",
          "SIEVIX_LOCK_TEST_SECONDS",
          "LC_ALL=C",
          "LANG",
          "LC_CTYPE"};
}

std::vector<std::string> with(std::vector<std::string> environment, const std::string& entry) {
  environment.push_back(entry);
  return environment;
}

testing_support::StartedProgram startPaused(const std::string& home, int step,
                                            const std::string& outputPath) {
  return testing_support::startProgram(
      SIEVIX_BINARY, {}, home,
      with(sievixEnvironment(home), "SIEVIX_PAUSE_TEST_STEP=" + std::to_string(step)), outputPath);
}

struct OverlapCase {
  const char* name;
  const char* config;
  bool mailing;  // the user's filter makes mail (makeMailingCorpusHome), which both runs
                 // write into one netmail folder and one out/ (with its import file)
};

void PrintTo(const OverlapCase& c, std::ostream* out) { *out << c.name; }

// The Windows programs cannot be stopped and continued from outside: Windows has no signal
// for it, so the pause hook does nothing there.
constexpr const char* kNoPauseOnWindows =
    "the Windows programs have no pause hook (Windows cannot stop a process until it is "
    "continued)";

class Overlap : public ::testing::TestWithParam<OverlapCase> {
 protected:
  void SetUp() override {
    if (testing_support::kWindowsPrograms) GTEST_SKIP() << kNoPauseOnWindows;
  }
};

// Far more than a whole run of the corpus takes, also under the sanitizers.
constexpr int kWholeRunSeconds = 60;

// A second home whose packet directory is the first home's (its in\ leads there); with
// `mailing` its netmail folder and out\ are the first home's too, and its user has the
// same filter.
void makeNeighbourHome(const std::string& home, const std::string& first, const OverlapCase& c) {
  testing_support::copyTree(testing_support::sourceFile("tests/fixtures/home"), home);
  std::string base = testing_support::readFile(home + "/sievix.cfg");
  std::string config = base + "QUIET = ON\r\n" + c.config;
  std::filesystem::create_directory_symlink(first + "/in", home + "/in");
  if (c.mailing) {
    config += "PKTINDIR = out\\\r\n";
    std::filesystem::create_directory_symlink(first + "/netmail", home + "/netmail");
    std::filesystem::create_directory_symlink(first + "/out", home + "/out");
    testing_support::writeFile(home + "/p1/FILTER.TXT", testing_support::kMailingFilter);
    testing_support::writeFile(home + "/p1/ANTWORT.TXT",
                               testing_support::readFile(first + "/p1/ANTWORT.TXT"));
  } else {
    testing_support::makeDirectories(home + "/netmail");
  }
  testing_support::writeFile(home + "/sievix.cfg", config);
}

void makeFirstHome(const std::string& home, const OverlapCase& c) {
  if (c.mailing) {
    testing_support::makeMailingCorpusHome(home, c.config, testing_support::kMailingFilter);
  } else {
    testing_support::makeCorpusHome(home, c.config);
  }
}

std::vector<std::string> homeFiles(const OverlapCase& c) {
  std::vector<std::string> files = testing_support::kCorpusHomeFiles;
  if (c.mailing) files.insert(files.begin() + 3, "out");
  return files;
}

TEST_P(Overlap, ARunInTheMiddleOfAnotherLosesAndDoublesNothing) {
  const DirectoryState expected = GetParam().mailing ? testing_support::expectedMailingCorpusState()
                                                     : testing_support::expectedCorpusState();
  testing_support::OutputState produced;
  {
    TempDir reference;
    makeFirstHome(reference.path(), GetParam());
    ASSERT_EQ(testing_support::runProgram(SIEVIX_BINARY, {}, reference.path(),
                                          sievixEnvironment(reference.path()))
                  .exitCode,
              0);
    produced = testing_support::outputsOf(reference.path());
    ASSERT_EQ(produced.mails.empty(), !GetParam().mailing);
  }
  int pauses = 0;
  int waited = 0;
  for (int step = 1; step < 2000; ++step) {
    SCOPED_TRACE("first run stopped before change " + std::to_string(step));
    TempDir first;
    TempDir second;
    TempDir scratch;
    makeFirstHome(first.path(), GetParam());
    makeNeighbourHome(second.path(), first.path(), GetParam());
    testing_support::StartedProgram paused = startPaused(first.path(), step, scratch / "out");
    int exitCode = -1;
    if (!testing_support::waitUntilStopped(paused, exitCode)) {
      ASSERT_EQ(exitCode, 0);
      break;  // the run made fewer changes than that
    }
    ++pauses;
    // The second run does its whole work meanwhile, unless the first was stopped while it
    // held a file that both write (the import file, appended under a lock): then the second
    // waits for the first to go on.
    testing_support::StartedProgram other = testing_support::startProgram(
        SIEVIX_BINARY, {}, second.path(), sievixEnvironment(second.path()), scratch / "other");
    testing_support::ProgramRun meanwhile;
    bool ended = testing_support::endsUnlessBlocked(other, kWholeRunSeconds, meanwhile);
    testing_support::ProgramRun resumed = testing_support::continueAndFinish(paused);
    EXPECT_EQ(resumed.exitCode, 0) << resumed.output;
    if (!ended) {
      ++waited;
      ASSERT_TRUE(testing_support::finishWithin(other, kWholeRunSeconds, meanwhile));
    }
    EXPECT_EQ(meanwhile.exitCode, 0) << meanwhile.output;

    DirectoryState after = testing_support::stateOf(first / "in");
    EXPECT_EQ(after.msgids, expected.msgids);
    EXPECT_EQ(after.setAside, expected.setAside);
    EXPECT_EQ(after.leftovers, std::vector<std::string>{});
    EXPECT_EQ(testing_support::outputsOf(first.path()), produced);
    EXPECT_EQ(testing_support::listDirectory(first.path()), homeFiles(GetParam()));
    EXPECT_EQ(testing_support::listDirectory(second.path()), homeFiles(GetParam()));
  }
  EXPECT_GT(pauses, 20);
  if (!HasFailure())
    std::printf(
        "[ figures  ] %s: a whole run at each of %d stops (waiting for the first at %d), "
        "nothing lost or doubled\n",
        GetParam().name, pauses, waited);
}

const OverlapCase kOverlapCases[] = {
    {"SplitAndDamaged", "MAXMSGS = 2\r\n", false},
    {"NoSplit", "", false},
    {"SharedNetmailFolder", "", true},
    {"SharedImportFile", "FIPSDIR = out\\\r\n", true},
};

INSTANTIATE_TEST_SUITE_P(Runs, Overlap, ::testing::ValuesIn(kOverlapCases),
                         [](const ::testing::TestParamInfo<OverlapCase>& param) {
                           return std::string(param.param.name);
                         });

// ---- Runs of one home ---------------------------------------------------------------------

class HomeLock : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::copyTree(testing_support::sourceFile("tests/fixtures/home"), home_.path());
    testing_support::makeDirectories(home_ / "in");
    testing_support::makeDirectories(home_ / "netmail");
    packet_ = testing_support::corpusPacket(testing_support::kCorpusPoint, 1, 2);
    testing_support::writeFile(home_ / "in/A.PKT", packet_);
  }

  // The first run, stopped while it holds the home lock: before its third change, after
  // opening the log (1) and the lock file (2), before it creates the packet's copy.
  testing_support::StartedProgram startHoldingTheLock() {
    testing_support::StartedProgram first = startPaused(home_.path(), 3, scratch_ / "first");
    int exitCode = -1;
    EXPECT_TRUE(testing_support::waitUntilStopped(first, exitCode));
    platform::File lock = platform::File::open(home_ / "SIEVIX.LCK", platform::OpenMode::kAppend);
    EXPECT_FALSE(lock.tryLockExclusive());
    return first;
  }

  std::string log() {
    return testing_support::maskLogTimes(testing_support::readFile(home_ / "sievix.log"));
  }

  TempDir home_;
  TempDir scratch_;
  std::string packet_;
};

TEST_F(HomeLock, ARunOfTheSameHomeWaitsForTheBoundAndEndsWithExitCodeEight) {
  if (testing_support::kWindowsPrograms) GTEST_SKIP() << kNoPauseOnWindows;
  testing_support::StartedProgram first = startHoldingTheLock();
  testing_support::ProgramRun second = testing_support::runProgram(
      SIEVIX_BINARY, {}, home_.path(),
      with(sievixEnvironment(home_.path()), "SIEVIX_LOCK_TEST_SECONDS=1"));
  EXPECT_EQ(second.exitCode, 8);
  const std::string waiting =
      "Warte auf das Ende eines anderen Sievix-Laufs (höchstens 1 s)..."_cp.c_str();
  const std::string givenUp = "Anderer Sievix-Lauf nach 1 s nicht beendet (" + home_.path() +
                              "/SIEVIX.LCK gesperrt). Programmabbruch.";
  EXPECT_NE(second.output.find("\n" + waiting), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("\n" + givenUp), std::string::npos) << second.output;
  EXPECT_EQ(testing_support::readFile(home_ / "in/A.PKT"), packet_);

  EXPECT_EQ(testing_support::continueAndFinish(first).exitCode, 0);
  EXPECT_NE(testing_support::readFile(home_ / "in/A.PKT"), packet_);  // filtered and marked
  std::string text = log();
  EXPECT_NE(text.find("\n+ DD Mon hh:mm:ss SX  " + waiting), std::string::npos);
  EXPECT_NE(text.find("\n! DD Mon hh:mm:ss SX  " + givenUp), std::string::npos);
  EXPECT_NE(text.find("\n+ DD Mon hh:mm:ss SX  Sievix beendet. (8)\n"), std::string::npos);
  EXPECT_NE(text.find("\n+ DD Mon hh:mm:ss SX  Sievix beendet. (0)\n"), std::string::npos);
}

TEST_F(HomeLock, AWaitingRunGoesOnOnceTheFirstHasEnded) {
  if (testing_support::kWindowsPrograms) GTEST_SKIP() << kNoPauseOnWindows;
  testing_support::StartedProgram first = startHoldingTheLock();
  testing_support::StartedProgram second = testing_support::startProgram(
      SIEVIX_BINARY, {}, home_.path(), sievixEnvironment(home_.path()), scratch_ / "second");
  // The second run says that it waits before it does.
  for (int i = 0; i < 2000; ++i) {
    if (testing_support::readFile(scratch_ / "second").find("Warte auf") != std::string::npos) {
      break;
    }
    platform::sleepMilliseconds(10);
  }
  ASSERT_NE(testing_support::readFile(scratch_ / "second").find("Warte auf"), std::string::npos);
  EXPECT_EQ(testing_support::continueAndFinish(first).exitCode, 0);
  testing_support::ProgramRun after = testing_support::finish(second);
  EXPECT_EQ(after.exitCode, 0);
  EXPECT_NE(after.output.find("PKT wurde schon von Sievix bearbeitet"), std::string::npos);
  // The log holds each run whole, one after the other.
  std::string text = log();
  std::size_t firstEnd = text.find("Sievix beendet. (0)");
  std::size_t secondStart = text.find("Programmstart", text.find("Programmstart") + 1);
  ASSERT_NE(firstEnd, std::string::npos);
  ASSERT_NE(secondStart, std::string::npos);
  EXPECT_LT(firstEnd, secondStart);
  EXPECT_NE(text.find("Sievix beendet. (0)", firstEnd + 1), std::string::npos);
}

TEST_F(HomeLock, AProgramStartedBeforeOrAfterTheRunMayBeARunOfTheSameHome) {
  for (const char* when : {"-1", "-2"}) {
    SCOPED_TRACE(when);
    testing_support::ProgramRun run = testing_support::runProgram(
        SIEVIX_BINARY, {when, SIEVIX_PROGRAM_PATH}, home_.path(),
        with(sievixEnvironment(home_.path()), "SIEVIX_LOCK_TEST_SECONDS=1"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
  }
}

}  // namespace
