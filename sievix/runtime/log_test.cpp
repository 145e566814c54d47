/*
 * Checks the exact text that a log call leaves in the log file, the log mail copy and the error
 * report. A fixed clock makes every prefix predictable, so whole contents can be compared. The
 * LogFile fixture writes to a real file in a scratch directory and reads it back after closing it;
 * tests that need no file build a Log or an ErrorReportBuffer by themselves.
 */
#include "sievix/runtime/log.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using testing_support::TempDir;

// The prefix of a '!' line at the fixed clock; lines of other classes are spelled out in the
// tests, since they differ in the character behind the line break.
constexpr std::string_view kPrefix = "\n! 01 Mar 09:05:07 SX  ";

TEST(LogPrefixText, ClassDayMonthTimeAndTag) {
  struct Case {
    const char* name;
    LogClass logClass;
    std::tm time;
    const char* expected;
  };
  // Months count from 0 as in std::tm, so 2 is Mar and 11 is Dec. Day, hour, minute and second
  // below 10 must come out with a leading zero.
  const Case cases[] = {
      {"error on 1 March", LogClass::kError, testing_support::calendarTime(0, 2, 1, 9, 5, 7),
       "\n! 01 Mar 09:05:07 SX  "},
      {"progress on 31 December", LogClass::kProgress,
       testing_support::calendarTime(0, 11, 31, 23, 59, 59), "\n+ 31 Dec 23:59:59 SX  "},
      {"reply moved back in January", LogClass::kReplyMoved,
       testing_support::calendarTime(0, 0, 9, 0, 0, 0), "\n= 09 Jan 00:00:00 SX  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(logPrefixText(c.logClass, c.time), c.expected);
  }
}

// A log whose file lies in a scratch directory and whose clock stands at 1 March 09:05:07.
class LogFile : public ::testing::Test {
 protected:
  // The clock is set before anything is logged; with now left null, logPrefix would take the real
  // local time and no expected text would hold.
  void SetUp() override {
    log_.now = testing_support::fixedLogTime;
    log_.file = platform::File::open(dir_ / "sievix.log", platform::OpenMode::kAppend);
    ASSERT_TRUE(log_.file.isOpen());
  }
  // Closes the file before reading it, so a test calls this after its last log call.
  std::string logText() {
    log_.file.close();
    return testing_support::readFile(dir_ / "sievix.log");
  }
  std::string copyText() { return copy_; }
  // Until this is called logMail is null and copy_ stays empty, whatever is logged.
  void openPacketCopy() { log_.taps.logMail = &copy_; }

  // Members are destroyed in reverse order, so log_ with its file goes before the directory that
  // holds it.
  TempDir dir_;
  Log log_;
  std::string copy_;
};

TEST_F(LogFile, MessagesStandAsTheyAreAndAreCutTo160) {
  logMessage(log_, LogClass::kError, "Test");
  // The '%' sequences would be replaced or read stray arguments if the message were ever used as a
  // format.
  logMessage(log_, LogClass::kDetail, "  *  Bet.: 100% Rabatt %s %n");
  // Of these 200 characters 160 remain: all 150 'a' and the first 10 'b'.
  logMessage(log_, LogClass::kProgress, std::string(150, 'a') + std::string(50, 'b'));
  // A line break at the end of a message stays in the log file; only the error report trims it.
  logMessage(log_, LogClass::kError, "Program dying bravely.\n");
  EXPECT_EQ(logText(),
            std::string(kPrefix) + "Test" + "\nD 01 Mar 09:05:07 SX    *  Bet.: 100% Rabatt %s %n" +
                "\n+ 01 Mar 09:05:07 SX  " + std::string(150, 'a') + std::string(10, 'b') +
                std::string(kPrefix) + "Program dying bravely.\n");
}

TEST_F(LogFile, PacketLogCopyGetsACarriageReturnBeforeEachPrefix) {
  openPacketCopy();
  logMessage(log_, LogClass::kError, "Test 100%");
  // A prefix written alone reaches both places, but the text logRaw adds to it must be missing
  // from the copy.
  logPrefix(log_, LogClass::kStatistics);
  logRaw(log_, "only in the log file");
  EXPECT_EQ(copyText(), "\r" + std::string(kPrefix) + "Test 100%" + "\r\n- 01 Mar 09:05:07 SX  ");
  EXPECT_EQ(logText(), std::string(kPrefix) + "Test 100%" + "\n- 01 Mar 09:05:07 SX  " +
                           "only in the log file");
}

// The log file is not open here, which must stop neither the mail nor the report: logPrefix
// returns early only when the mail is absent too.
TEST(LogWithoutFile, CopyAndErrorReportStillReceiveTheirParts) {
  Log log;
  log.now = testing_support::fixedLogTime;
  std::string copy;
  ErrorReportBuffer report;
  log.taps.logMail = &copy;
  log.taps.errorReport = &report;
  logMessage(log, LogClass::kError, "Test");
  logRaw(log, "nowhere");
  EXPECT_EQ(copy, "\r" + std::string(kPrefix) + "Test");
  EXPECT_EQ(report.text, "Test\r\n");
}

TEST_F(LogFile, ErrorReportCollectsEachErrorLineOnce) {
  ErrorReportBuffer report;
  log_.taps.errorReport = &report;
  logMessage(log_, LogClass::kError, "  Kann 'X.TXT' nicht erstellen.");
  logMessage(log_, LogClass::kError, "  Kann 'X.TXT' nicht erstellen.");
  // Trimming removes the line break, so this is the same line as the two before it. Untrimmed it
  // would end in LF alone, would not be found in front of the stored CR LF and would be collected
  // again.
  logMessage(log_, LogClass::kError, "  Kann 'X.TXT' nicht erstellen.\n");
  logMessage(log_, LogClass::kProgress, "progress");
  logMessage(log_, LogClass::kFileError, "file error");
  logMessage(log_, LogClass::kDetail, "detail");
  logMessage(log_, LogClass::kStatistics, "statistics");
  logMessage(log_, LogClass::kReplyMoved, "moved");
  logMessage(log_, LogClass::kError, "\t  Filterdatei P1.TXT existiert nicht  ");
  logMessage(log_, LogClass::kError, "Filterdatei P1.TXT");  // part of an earlier line
  logMessage(log_, LogClass::kError, "filterdatei p1.txt");  // other case: collected
  logMessage(log_, LogClass::kError, "   ");
  logMessage(log_, LogClass::kError, std::string(170, 'x'));  // cut to 160 first
  EXPECT_EQ(report.text,
            "Kann 'X.TXT' nicht erstellen.\r\n"
            "Filterdatei P1.TXT existiert nicht\r\n"
            "filterdatei p1.txt\r\n" +
                std::string(160, 'x') + "\r\n");
  // Only the report drops repetitions; the log file has to keep all three lines.
  std::string log = logText();
  std::size_t count = 0;
  for (std::size_t at = log.find("Kann 'X.TXT'"); at != std::string::npos;
       at = log.find("Kann 'X.TXT'", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u);
}

TEST(ErrorReportBuffer, TakesNoLineBeyond16381Characters) {
  struct Case {
    const char* name;
    std::size_t filled;
    std::string message;
    bool taken;
  };
  // The test is on the message as logged, before its blanks are removed.
  const Case cases[] = {
      {"fills up to 16381", 16371, "abcdefghij", true},
      {"one character too many", 16372, "abcdefghij", false},
      {"blanks count", 16371, " abcdefghi ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorReportBuffer report;
    // The filler goes straight into text, so collect meets a nearly full buffer. In the last case
    // 16371 and 11 make 16382, one too many, although the nine letters alone would have fitted.
    report.text = std::string(c.filled, '-');
    report.collect(c.message);
    std::string trimmed(c.message.substr(c.message.find_first_not_of(' ')));
    trimmed = trimmed.substr(0, trimmed.find_last_not_of(' ') + 1);
    EXPECT_EQ(report.text, std::string(c.filled, '-') + (c.taken ? trimmed + "\r\n" : ""));
    EXPECT_LE(report.text.size(), kErrorReportCapacity - 1);
  }
}

}  // namespace
}  // namespace sievix
