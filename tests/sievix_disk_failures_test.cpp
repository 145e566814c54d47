// A full or read-only disk under the mail Sievix writes: nothing is lost silently. The run
// names each file it could not write and why, on the console and in the log, and ends with
// the exit code of work left undone; a request it could not answer stays for the next scan,
// which serves it once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/filter_run.h"
#include "tests/packet_builder.h"
#include "tests/programs_under_test.h"
#include "tests/test_support.h"

namespace filter_e2e {
namespace {

using testing_support::Address4D;
using testing_support::HeaderVariant;
using testing_support::TestMessage;

const Address4D kSystem{2, 246, 500, 0};
const Address4D kPoint{2, 246, 500, 1};

enum class Disk { kFull, kReadOnly };

struct DiskCase {
  const char* name;
  Disk disk;
  const char* reason;  // the cause line's text
};

const DiskCase kDiskCases[] = {
    {"full", Disk::kFull, "Datentr\x84ger voll"},
    // The Windows programs learn of a read-only mount only as a refused access.
    {"read-only", Disk::kReadOnly,
     testing_support::kWindowsPrograms ? "Zugriff verweigert"
                                       : "Datentr\x84ger schreibgesch\x81tzt"},
};

// A request of the point to the robot, stored in a netmail folder.
std::string storedRequest(const std::string& commands) {
  StoredFields fields;
  fields.from = "Hans Muster";
  fields.to = "Sievix";
  fields.subject = "geheim";
  fields.origin = kPoint;
  fields.destination = kSystem;
  fields.attribute = 0x0100;
  fields.text =
      "\x01MSGID: 2:246/500.1 1\r\x01INTL 2:246/500 2:246/500\r\x01"
      "FMPT 1\r" +
      commands + std::string(1, '\0');
  return storedMessage(fields);
}

class DiskFailure : public FilterRun {
 protected:
  // The netmail folder on a disk of its own, made full or read-only.
  bool breakNetmailDisk(testing_support::SmallDisk& disk, Disk how) {
    if (!disk.mounted()) return false;
    return how == Disk::kFull ? disk.fill() : disk.setReadOnly(true);
  }
};

TEST_F(DiskFailure, ReportMailsAndRepliesThatCannotBeWrittenAreNamedAndEndTheRunWithThree) {
  for (const DiskCase& c : kDiskCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home_ / "netmail");
    std::filesystem::remove(home_ / "sievix.log");
    testing_support::SmallDisk disk(home_ / "netmail");
    if (!disk.mounted()) GTEST_SKIP() << "the tests may not mount a file system here";
    testing_support::writeFile(home_ / "p1/ANTWORT.TXT", "Danke.\r\n");
    writeFilter(crlf({"Send_Log = 0", "Kriterium = Antwort", "Brett = ALLE",
                      "Aktion = Write ANTWORT.TXT", "Suche_nach = \"*\""}));
    TestMessage message;
    message.text = "AREA:FIDO.GER\r\x01MSGID: 2:246/1 1\rFrage\r";
    const std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, {message});
    putPacket("0001ABCD.PKT", bytes);
    ASSERT_TRUE(breakNetmailDisk(disk, c.disk));
    testing_support::ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 3) << result.output;
    EXPECT_NE(result.output.find(c.reason), std::string::npos) << result.output;
    EXPECT_NE(log().find(c.reason), std::string::npos) << log();
    const std::string line = "  Kann 'netmail\\2.msg' nicht erstellen.";
    const std::string cause = std::string("    Grund: ") + c.reason;
    EXPECT_NE(result.output.find("\n" + line + "\n" + cause), std::string::npos) << result.output;
    EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX  " + line + "\n! DD Mon hh:mm:ss SX  " + cause),
              std::string::npos)
        << log();
    EXPECT_NE(log().find("Sievix beendet. (3)"), std::string::npos);
    // The packet itself is filtered; nothing half-made stays in the folder.
    EXPECT_NE(readPacket("0001ABCD.PKT"), bytes);
    ASSERT_TRUE(disk.setReadOnly(false));
    std::vector<std::string> left = netmail();
    EXPECT_EQ(left, c.disk == Disk::kFull ? std::vector<std::string>{"FULL"}
                                          : std::vector<std::string>{});
  }
}

// Requests in a netmail folder on a full or read-only disk, and a request whose change to the
// filter file cannot be made: the request stays as it was, with the filter file, and no reply
// goes; once the disk has room the next scan serves it, once.
TEST_F(DiskFailure, ARequestThatCannotBeServedWholeStaysForTheNextScan) {
  struct Case {
    const char* name;
    const char* brokenDirectory;  // on the broken disk
    Disk disk;
  };
  const Case cases[] = {
      {"netmail folder full", "netmail", Disk::kFull},
      {"netmail folder read-only", "netmail", Disk::kReadOnly},
      {"user directory full", "p1", Disk::kFull},
  };
  const std::string request = storedRequest("%ADD\rZeile 1\r");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string filter = testing_support::readFile(home_ / "p1/FILTER.TXT");
    std::filesystem::remove_all(home_ / c.brokenDirectory);
    testing_support::SmallDisk disk(home_ / c.brokenDirectory);
    if (!disk.mounted()) GTEST_SKIP() << "the tests may not mount a file system here";
    testing_support::writeFile(home_ / "p1/FILTER.TXT", filter);
    testing_support::writeFile(home_ / "netmail/5.MSG", request);
    ASSERT_TRUE(breakNetmailDisk(disk, c.disk));
    testing_support::ProgramRun result = run({"scan"});
    EXPECT_EQ(result.exitCode, 3) << result.output;
    EXPECT_EQ(testing_support::readFile(home_ / "netmail/5.MSG"), request);
    EXPECT_EQ(testing_support::readFile(home_ / "p1/FILTER.TXT"), filter);
    EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX      Grund: "), std::string::npos) << log();
    EXPECT_NE(log().find("  Anforderung netmail\\5.MSG bleibt f\x81r den n\x84"
                         "chsten Scan liegen."),
              std::string::npos)
        << log();

    ASSERT_TRUE(disk.setReadOnly(false));
    std::filesystem::remove(home_ / (std::string(c.brokenDirectory) + "/FULL"));
    testing_support::ProgramRun again = run({"scan"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(testing_support::readFile(home_ / "p1/FILTER.TXT"), filter + "Zeile 1\r\n");
    EXPECT_EQ(netmail(), std::vector<std::string>{"6.MSG"});  // the one reply
    EXPECT_EQ(run({"scan"}).exitCode, 0);                     // and nothing is left to serve
    EXPECT_EQ(testing_support::readFile(home_ / "p1/FILTER.TXT"), filter + "Zeile 1\r\n");
    EXPECT_EQ(netmail(), std::vector<std::string>{"6.MSG"});
  }
}

}  // namespace
}  // namespace filter_e2e
