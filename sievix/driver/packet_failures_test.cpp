/*
 * Checks the record's text form, the order it gives to a directory's names, and the way from an
 * armed note into a real lock file in a temporary directory.
 */
#include "sievix/driver/packet_failures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace sievix {
namespace {

TEST(PacketFailures, RecordLinesReadBackAsWritten) {
  // Three lines fall away: "x" and "3" have no blank, and "0 /in/C.PKT" has no positive count.
  PacketFailures failures = decodePacketFailures("1 /in/A.PKT\n2 /in/B.PKT\nx\n0 /in/C.PKT\n3\n");
  ASSERT_EQ(failures.entries.size(), 2u);
  EXPECT_EQ(failures.entries[0].path, "/in/A.PKT");
  EXPECT_EQ(failures.entries[1].count, 2);
  EXPECT_EQ(encodePacketFailures(failures), "1 /in/A.PKT\n2 /in/B.PKT\n");
  EXPECT_EQ(failureCount(failures, "/in/B.PKT"), 2);
  EXPECT_EQ(failureCount(failures, "/in/C.PKT"), 0);
}

TEST(PacketFailures, PacketsThatEndedRunsComeLast) {
  PacketFailures failures = decodePacketFailures("1 /in/B.PKT\n1 /in/A.PKT\n");
  std::vector<std::string> names = {"A.PKT", "B.PKT", "C.PKT", "D.PKT"};
  deferFailedPackets(failures, "/in/", names);
  // A.PKT stays before B.PKT although the record lists B.PKT first: the order of the names counts,
  // not that of the record.
  EXPECT_EQ(names, (std::vector<std::string>{"C.PKT", "D.PKT", "A.PKT", "B.PKT"}));
}

// The crash note holds the record with the packet counted once more; a packet that got
// through leaves the record in the lock file.
TEST(PacketFailures, ArmedNoteAndForgottenPacket) {
  testing_support::TempDir dir;
  const std::string lockPath = dir / "SIEVIX.LCK";
  const std::string packet = dir / "A.PKT";
  testing_support::writeFile(lockPath, "1 " + packet + "\n1 " + (dir / "B.PKT") + "\n");
  {
    platform::File lock = platform::File::open(lockPath, platform::OpenMode::kUpdate);
    PacketFailures failures = readPacketFailures(lock);
    armPacketFailure(failures, packet, lock);
    platform::writeCrashNote();
  }
  // Arming alone leaves the file as it is; writeCrashNote brings the count from 1 to 2.
  EXPECT_EQ(testing_support::readFile(lockPath), "2 " + packet + "\n1 " + (dir / "B.PKT") + "\n");
  {
    platform::File lock = platform::File::open(lockPath, platform::OpenMode::kUpdate);
    PacketFailures failures = readPacketFailures(lock);
    // C.PKT is armed but A.PKT forgotten: the note goes whichever packet it was armed for, or
    // C.PKT would appear in the file below.
    armPacketFailure(failures, dir / "C.PKT", lock);
    forgetPacketFailure(failures, packet, lock);
    platform::writeCrashNote();  // disarmed: nothing
  }
  EXPECT_EQ(testing_support::readFile(lockPath), "1 " + (dir / "B.PKT") + "\n");
}

}  // namespace
}  // namespace sievix
