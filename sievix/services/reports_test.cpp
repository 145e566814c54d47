/*
 * Runs the report mails against a real netmail folder and log file in a scratch directory. Each
 * test opens mails through the public functions, ends them, and then looks at the folder, the log
 * and ReportMails. Stored mails are compared byte for byte after their header, which works because
 * the log clock is fixed and the MSGID value is masked. Failures are provoked by pointing the
 * context at a folder that does not exist.
 */
#include "sievix/services/reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/text.h"
#include "formats/stored_message.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using testing_support::TempDir;

constexpr std::uint16_t kAttributes = 0x0181;  // PRV K/S LCL

// A netmail folder and a log in a scratch directory; the log's clock stands at 1 March
// 09:05:07.
class ReportMailTest : public ::testing::Test {
 protected:
  // The context keeps pointers to the fixture's own log and MSGID state, so these live as long as
  // the context that uses them. The folder starts empty, which is why the first mail in a test is
  // 2.msg.
  void SetUp() override {
    testing_support::makeDirectories(dir_ / "NETMAIL");
    log_.now = testing_support::fixedLogTime;
    log_.file = platform::File::open(dir_ / "sievix.log", platform::OpenMode::kAppend);
    context_.netmailFolders = {{dir_ / "NETMAIL/", 0}};
    context_.log = &log_;
    context_.msgid = &msgid_;
    addresses_.origin = "2:246/500.0";
    addresses_.destination = "2:246/500.1";
    addresses_.userName = "Hans Muster";
    addresses_.attributes = kAttributes;
  }

  std::vector<std::string> netmail() const {
    return testing_support::listDirectory(dir_ / "NETMAIL");
  }
  // The text of the only stored message after its header, the MSGID value masked; the
  // header is checked on the way.
  std::string onlyMail(std::string_view subject) const {
    // A function that returns a value cannot use the ASSERT macros, so the size is checked again
    // and an empty text returned before names[0] is touched.
    std::vector<std::string> names = netmail();
    EXPECT_EQ(names, std::vector<std::string>{"2.msg"});
    if (names.size() != 1) return {};
    std::vector<std::uint8_t> bytes = testing_support::readBytes(dir_ / "NETMAIL/" + names[0]);
    const ftn::StoredMessageHeader header = ftn::decodeStoredMessageHeader(bytes);
    EXPECT_EQ(ftn::fieldText(header.fromUserName), kProgramVersionText);
    EXPECT_EQ(ftn::fieldText(header.toUserName), "Hans Muster");
    EXPECT_EQ(ftn::fieldText(header.subject), subject);
    EXPECT_EQ(header.attribute, kAttributes);
    EXPECT_EQ(header.destPoint, 1);
    std::string text(bytes.begin() + ftn::kStoredHeaderSize, bytes.end());
    // Only the value up to the line end is replaced, so the kludge's presence and its place among
    // the others are still compared.
    std::size_t msgid = text.find("\x01MSGID: ");
    if (msgid != std::string::npos) {
      text.replace(msgid, text.find("\r\n", msgid) - msgid, "\x01MSGID: *");
    }
    return text;
  }
  // The file is closed before it is read, so call this after the last line that the test expects
  // to be logged.
  std::string logText() {
    log_.file.close();
    return testing_support::readFile(dir_ / "sievix.log");
  }

  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, \xE1
  // and the 2 would be read as one escape.
  static constexpr std::string_view kProgramVersionText =
      "Sievix v1.51\xE1"
      "2";
  // TOPT 1 comes from the destination 2:246/500.1; the origin is point 0, so no FMPT line is
  // expected. The last split keeps the C of CHRS out of the \x01 escape.
  static constexpr std::string_view kKludges =
      "\x01PID: Sievix v1.51\xE1"
      "2\r\n\x01MSGID: *\r\n\x01TOPT 1\r\n\x01INTL 2:246/500 2:246/500\r\n\x01"
      "CHRS: IBMPC 2\r\n";

  TempDir dir_;
  Log log_;
  ftn::MsgidSerialState msgid_;
  MailContext context_;
  ReportAddresses addresses_;
  ReportMails reports_;
};

TEST_F(ReportMailTest, LogMailCarriesTheLinesLoggedWhileItIsOpen) {
  ASSERT_TRUE(openLogMail(context_, reports_, addresses_, 0));
  // The tap is set after opening because the mail's bytes only then have their final address.
  log_.taps.logMail = &reports_.logMail->mail.bytes;
  logMessage(log_, LogClass::kProgress, "  Von 2:246/500.0 an 2:246/500.1");
  // The percent sign checks that logged text is not taken as a format string.
  logMessage(log_, LogClass::kError, "100% Fehler");
  endLogMail(context_, reports_, 3, 0);
  EXPECT_EQ(log_.taps.logMail, nullptr);
  EXPECT_FALSE(reports_.logMail);
  // Logged after the end, this line must be absent from the stored text compared below.
  logMessage(log_, LogClass::kProgress, "after the mail");

  EXPECT_EQ(onlyMail("Sievix LOG-File"),
            std::string(kKludges) +
                "\r\n+ 01 Mar 09:05:07 SX    Von 2:246/500.0 an 2:246/500.1"
                "\r\n! 01 Mar 09:05:07 SX  100% Fehler");
}

// A positive threshold counts messages read: one is below two, so the mail goes, and the log must
// be detached all the same.
TEST_F(ReportMailTest, LogMailBelowItsThresholdIsDiscarded) {
  ASSERT_TRUE(openLogMail(context_, reports_, addresses_, 2));
  log_.taps.logMail = &reports_.logMail->mail.bytes;
  logMessage(log_, LogClass::kProgress, "one message");
  endLogMail(context_, reports_, 1, 1);
  EXPECT_EQ(log_.taps.logMail, nullptr);
  EXPECT_TRUE(netmail().empty());
}

TEST_F(ReportMailTest, MessageListHasAHeadASeparatorBeforeEachRowAndABorder) {
  // All three values exceed their columns: 27 characters are cut to 20, 33 to 25 and 34 to 23. The
  // cut subject ends in a blank, hence the two blanks before its border.
  addMessageListRow(context_, reports_, addresses_, "FIDO.GER.TECHNIK.DISKUSSION",
                    "Bernhard Friedrich von Altenstein", "Re: Wer kennt sich mit Modems aus?");
  addMessageListRow(context_, reports_, addresses_, "POINTS", "Eva", "100% Rabatt");
  endMessageList(context_, reports_);
  EXPECT_FALSE(reports_.messageList);

  const std::string expected =
      "┌──────────────────────┬───────────────────────────┬─────────────────────────┐\r\n"
      "│ Area                 │ Von                       │ Betreff                 │\r\n"
      "├──────────────────────┼───────────────────────────┼─────────────────────────┤\r\n"
      "│ FIDO.GER.TECHNIK.DIS │ Bernhard Friedrich von Al │ Re: Wer kennt sich mit  │\r\n"
      "├──────────────────────┼───────────────────────────┼─────────────────────────┤\r\n"
      "│ POINTS               │ Eva                       │ 100% Rabatt             │\r\n"
      "└──────────────────────┴───────────────────────────┴─────────────────────────┘\r\n";
  std::string text = onlyMail("Sievix Nachrichtenliste");
  // The kludges are compared as raw bytes, and only the table is converted back to UTF-8. The
  // assertion must come first, since substr throws if the text is shorter than the kludges.
  ASSERT_TRUE(text.starts_with(kKludges));
  EXPECT_EQ(ftn::cp437ToUtf8(text.substr(kKludges.size())), expected);
}

TEST_F(ReportMailTest, AMailThatCannotBeCreatedIsLoggedAndLeavesNone) {
  context_.netmailFolders = {{dir_ / "MISSING/", 0}};
  EXPECT_FALSE(openLogMail(context_, reports_, addresses_, 0));
  openStatisticsMail(context_, reports_, addresses_, 1);
  addMessageListRow(context_, reports_, addresses_, "POINTS", "Eva", "Hallo");
  EXPECT_FALSE(reports_.logMail);
  EXPECT_FALSE(reports_.statisticsMail);
  EXPECT_FALSE(reports_.messageList);
  const std::string log = logText();
  // The log mail, the statistics mail and the list, each under the name it was given.
  std::size_t count = 0;
  // Each failed attempt still uses up a number, so the three reports name three different files.
  for (const char* name : {"2.msg", "3.msg", "4.msg"}) {
    const std::string line =
        "SX  Kann Nachricht (" + (dir_ / "MISSING/") + name + ") nicht schreiben!";
    if (log.find(line) != std::string::npos) ++count;
  }
  EXPECT_EQ(count, 3u) << log;
}

// A new table of four has a free entry, so the lookup cannot return null here. One of the five
// messages is counted as killed, which gives the totals row an action to show.
StatisticsTable oneAreaTable() {
  StatisticsTable table = makeStatisticsTable(4);
  StatisticsEntry& area = *statisticsEntryFor(table, "POINTS");
  area.messages = 5;
  area.bytes = 4000;
  countAction(&area, CountedAction::kKill, 700);
  return table;
}

TEST_F(ReportMailTest, PacketStatisticsMailIsKeptWithItsTableOnlyWhenTheThresholdIsReached) {
  struct Case {
    const char* name;
    int threshold;
    bool recipientIsUser;
    long messages;
    long filtered;
    bool kept;
  };
  // The cases cover each way through endPacketStatistics: below the threshold, reached and kept,
  // and reached but dropped for want of messages or of a user. The -1 cases differ only in the
  // filtered count.
  const Case cases[] = {
      {"Send_Stat 5 on 3 messages", 5, true, 3, 0, false},
      {"Send_Stat 5 on 5 messages", 5, true, 5, 0, true},
      {"Send_Stat -1, nothing filtered", -1, true, 4, 0, false},
      {"Send_Stat -1, one filtered", -1, true, 4, 1, true},
      {"Send_Stat 0 on 2 messages", 0, true, 2, 0, true},
      {"Send_Stat 0 on an empty packet", 0, true, 0, 0, false},
      {"recipient is no user", 1, false, 3, 0, false},
  };
  const StatisticsTable table = oneAreaTable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's mail is removed and the name counter reset, because onlyMail expects a
    // single file called 2.msg in every case.
    for (const std::string& name : netmail()) {
      ASSERT_TRUE(platform::removeFile(dir_ / "NETMAIL/" + name));
    }
    context_.names = NameCounters{};
    openStatisticsMail(context_, reports_, addresses_, c.threshold);
    ASSERT_TRUE(reports_.statisticsMail);
    endPacketStatistics(context_, reports_, table,
                        {c.recipientIsUser, c.messages, c.filtered, 6000});
    EXPECT_FALSE(reports_.statisticsMail);
    if (c.kept) {
      EXPECT_EQ(onlyMail("Sievix Statistik"),
                std::string(kKludges) + statisticsTableText(table, false, c.messages, 6000));
    } else {
      EXPECT_TRUE(netmail().empty());
    }
  }
}

TEST_F(ReportMailTest, RunStatisticsMailTakesTheRunTotalsAndClearsTheTable) {
  StatisticsTable table = oneAreaTable();
  // Rendered before the run ends, because ending it empties the table.
  const std::string expected = statisticsTableText(table, false, 7, 3 * 1024);
  // This flag decides which end function acts, so the packet call below must leave the mail open.
  reports_.statisticsPerRun = true;
  openStatisticsMail(context_, reports_, addresses_, 5);
  endPacketStatistics(context_, reports_, table, {true, 7, 0, 3000});  // not at a packet's end
  ASSERT_TRUE(reports_.statisticsMail);

  endRunStatistics(context_, reports_, table, 7, 0, 3);
  EXPECT_FALSE(reports_.statisticsMail);
  EXPECT_FALSE(table.entries[0].used());
  EXPECT_EQ(onlyMail("Sievix Statistik"), std::string(kKludges) + expected);
}

TEST_F(ReportMailTest, RunStatisticsMailOfARunWithoutMessagesIsDiscarded) {
  StatisticsTable table = makeStatisticsTable(4);
  reports_.statisticsPerRun = true;
  openStatisticsMail(context_, reports_, addresses_, 1);
  // With no messages the mail is discarded without asking the threshold.
  endRunStatistics(context_, reports_, table, 0, 0, 0);
  EXPECT_FALSE(reports_.statisticsMail);
  EXPECT_TRUE(netmail().empty());
}

TEST_F(ReportMailTest, ErrorReportCarriesTheLinesAndTheHelpFooter) {
  // The text ends with its own line break and the footer starts with two more, so two blank lines
  // stand before the help hint.
  mailErrorReport(context_, addresses_, "! Fehler in Zeile 3\r\n");
  EXPECT_EQ(onlyMail("Fehlerbericht"), std::string(kKludges) +
                                           "! Fehler in Zeile 3\r\n"
                                           "\r\n\r\nHilfe zu Sievix: Befehl '%HILFE'."
                                           "\r\n--- " +
                                           std::string(kProgramVersionText));
}

// Only the mail writer's own line, not the one of the other report mails.
TEST_F(ReportMailTest, AnErrorReportThatCannotBeCreatedAddsNoLogLine) {
  context_.netmailFolders = {{dir_ / "MISSING/", 0}};
  mailErrorReport(context_, addresses_, "! Fehler\r\n");
  const std::string log = logText();
  EXPECT_NE(log.find("Kann '" + (dir_ / "MISSING/") + "2.msg' nicht erstellen."), std::string::npos)
      << log;
  // This phrase belongs to openReport, so its absence shows that the error report does not go
  // through it.
  EXPECT_EQ(log.find("nicht schreiben!"), std::string::npos) << log;
}

}  // namespace
}  // namespace sievix
