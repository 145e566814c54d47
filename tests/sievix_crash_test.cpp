// A run killed at any point loses no message and doubles none: after a clean follow-up
// run the packet directory holds exactly what an uninterrupted run leaves there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/packet_builder.h"
#include "tests/test_support.h"

using testing_support::Address4D;
using testing_support::HeaderVariant;
using testing_support::TestMessage;

namespace {

const Address4D kSystem{2, 246, 500, 0};
const Address4D kPoint{2, 246, 500, 1};
const Address4D kStranger{2, 240, 7, 0};

// The MSGID values of the messages in a packet, read with a parser of the test's own.
std::vector<std::string> msgidsOf(const std::string& bytes) {
  std::vector<std::string> msgids;
  std::size_t position = 58;
  while (position + 35 <= bytes.size()) {
    position += 34;
    for (int field = 0; field < 3 && position != std::string::npos; ++field) {
      position = bytes.find('\0', position);
      if (position != std::string::npos) ++position;
    }
    if (position == std::string::npos) break;
    std::size_t end = bytes.find('\0', position);
    std::string text =
        bytes.substr(position, end == std::string::npos ? std::string::npos : end - position);
    std::size_t msgid = text.find("\x01MSGID: ");
    if (msgid != std::string::npos) {
      msgids.push_back(text.substr(msgid + 8, text.find('\r', msgid) - msgid - 8));
    }
    if (end == std::string::npos) break;
    position = end + 1;
  }
  return msgids;
}

std::string packetOf(Address4D from, int first, int count, bool truncateLast = false) {
  std::string bytes = testing_support::packetHeader(HeaderVariant::kType2Plus, from, kSystem);
  for (int i = first; i < first + count; ++i) {
    TestMessage message;
    message.text = "AREA:FIDO.GER\r\x01MSGID: 2:246/500.1 " + std::to_string(i) + "\rText " +
                   std::to_string(i) + "\r";
    std::string packed = testing_support::packedMessage(message);
    if (truncateLast && i == first + count - 1) packed.resize(40);
    bytes += packed;
  }
  return truncateLast ? bytes : bytes + testing_support::packetEnd();
}

void makeCorpus(const std::string& home) {
  testing_support::copyTree(testing_support::sourceFile("tests/fixtures/home"), home);
  testing_support::makeDirectories(home + "/in");
  testing_support::makeDirectories(home + "/netmail");
  std::string config = testing_support::readFile(home + "/sievix.cfg");
  testing_support::writeFile(home + "/sievix.cfg", config + "MAXMSGS = 2\r\nQUIET = ON\r\n");
  testing_support::writeFile(home + "/in/A.PKT", packetOf(kPoint, 100, 5));  // split in three
  testing_support::writeFile(home + "/in/B.PKT", packetOf(kPoint, 200, 3));
  testing_support::writeFile(home + "/in/C.PKT", packetOf(kPoint, 300, 0));  // ends up deleted
  testing_support::writeFile(home + "/in/D.PKT", packetOf(kPoint, 400, 3, true));  // damaged
  testing_support::writeFile(home + "/in/E.PKT", packetOf(kStranger, 500, 2));     // left alone
}

struct DirectoryState {
  std::map<std::string, int> msgids;   // in packets, counted
  std::vector<std::string> setAside;   // bytes of *.BAD files
  std::vector<std::string> leftovers;  // temporary files
};

DirectoryState stateOf(const std::string& directory) {
  DirectoryState state;
  for (const std::string& name : testing_support::listDirectory(directory)) {
    std::string bytes = testing_support::readFile(directory + "/" + name);
    std::string extension = name.substr(name.rfind('.') + 1);
    if (extension == "PKT") {
      for (const std::string& msgid : msgidsOf(bytes)) state.msgids[msgid] += 1;
    } else if (extension == "BAD") {
      state.setAside.push_back(bytes);
    } else {
      state.leftovers.push_back(name);
    }
  }
  return state;
}

testing_support::ProgramRun runSievix(const std::string& home, const std::string& killAt) {
  std::vector<std::string> environment = {"SIEVIX=" + home, "PKTDIR", "PKTEXT"};
  environment.push_back(killAt.empty() ? "SIEVIX_CRASH_TEST_STEP"
                                       : "SIEVIX_CRASH_TEST_STEP=" + killAt);
  return testing_support::runProgram(SIEVIX_BINARY, {}, home, environment);
}

TEST(CrashSafety, NoMessageIsLostOrDoubledWhereverTheRunIsKilled) {
  testing_support::TempDir reference;
  makeCorpus(reference.path());
  ASSERT_EQ(runSievix(reference.path(), "").exitCode, 0);
  DirectoryState expected = stateOf(reference / "in");
  ASSERT_EQ(expected.msgids.size(), 12u);  // all but the damaged packet's unreadable one
  ASSERT_EQ(expected.setAside.size(), 1u);
  ASSERT_TRUE(expected.leftovers.empty());

  int killed = 0;
  for (int step = 1; step < 500; ++step) {
    SCOPED_TRACE("killed at change " + std::to_string(step));
    testing_support::TempDir home;
    makeCorpus(home.path());
    testing_support::ProgramRun interrupted = runSievix(home.path(), std::to_string(step));
    if (interrupted.exitCode == 0) break;  // the run made fewer changes than that
    ASSERT_EQ(interrupted.exitCode, 128 + 9) << interrupted.output;
    ++killed;
    ASSERT_EQ(runSievix(home.path(), "").exitCode, 0);
    DirectoryState after = stateOf(home / "in");
    EXPECT_EQ(after.msgids, expected.msgids);
    EXPECT_EQ(after.setAside, expected.setAside);
    EXPECT_EQ(after.leftovers, std::vector<std::string>{});
  }
  EXPECT_GT(killed, 20);
}

}  // namespace
