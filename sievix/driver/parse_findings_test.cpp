/*
 * Checks the order in which logParseFindings writes its log lines and asks for report mails, and
 * which lines filterNotes points at. RecordedMails merges both streams into one list: before it
 * records a mail request, it pulls in the log lines written up to then. After the call under test,
 * one more catchUp is needed to collect the lines behind the last request.
 */
#include "sievix/driver/parse_findings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp437.h"
#include "sievix/filter/filter_test_support.h"

using namespace ftn::literals;

namespace sievix {
namespace {

// Report mails as the driver opens them: every request is written down behind the log
// lines logged before it, so that the order of mails and log lines shows.
class RecordedMails : public ReportMailOpener {
 public:
  bool openLogMail(int threshold) override {
    // Must run before the push_back, or the warnings logged earlier would land behind this request
    // in `events`.
    catchUp();
    events.push_back("log mail " + std::to_string(threshold));
    return logMailOpens;
  }
  [[nodiscard]] bool statisticsMailOpen() const override { return statisticsOpen; }
  void openStatisticsMail(int threshold) override {
    catchUp();
    events.push_back("statistics mail " + std::to_string(threshold));
  }
  void catchUp() {
    // The log is fetched whole at each call, and seen_ counts the lines already taken, so a second
    // call without new lines adds nothing.
    std::vector<std::string> lines = log.lines();
    for (; seen_ < lines.size(); ++seen_) events.push_back(lines[seen_]);
  }

  filter_testing::CapturedLog log;
  std::vector<std::string> events;
  bool logMailOpens = true;
  bool statisticsOpen = false;

 private:
  std::size_t seen_ = 0;
};

const std::string kFile =
    "Kriterium = A\r\nAktion = Foo\r\nSend_Log = 5\r\nSend_Stat = -2\r\nFoo = 1\r\n";

TEST(LogParseFindings, WarningsAndReportMailsInFileOrder) {
  struct Case {
    const char* name;
    bool debugLines;
    bool logMailOpens;
    bool statisticsOpen;
    std::vector<std::string> expected;  // log lines and mail requests, in order
  };
  // The first '!' is the log class and the second belongs to the text, which starts with two
  // blanks of its own.
  const std::string unknownAction = "!   ! Unbekannte Aktion 'Foo' in Zeile 2 ignoriert";
  const std::string disabled =
      "! Kriterium 'A' (Zeile 1 in FILTER.TXT) wird wegen des Fehlers in Zeile 2 nicht "
      "ausgeführt."_cp.c_str();
  const std::string unknownKeyword =
      "! Unbekanntes Schlüsselwort 'Foo' in Zeile 5 von FILTER.TXT"_cp.c_str();
  const Case cases[] = {
      {"detail lines in DEBUG mode",
       true,
       true,
       false,
       {unknownAction, disabled, "log mail 5", "D   Versende LOGFile ab 5 MSG(s) im PKT",
        "D   Versende Statistik ab 2 gefilterten MSG(s) im PKT", "statistics mail -2",
        unknownKeyword}},
      {"no detail lines otherwise",
       false,
       true,
       false,
       {unknownAction, disabled, "log mail 5", "statistics mail -2", unknownKeyword}},
      {"a log mail that cannot be opened has no detail line",
       true,
       false,
       false,
       {unknownAction, disabled, "log mail 5",
        "D   Versende Statistik ab 2 gefilterten MSG(s) im PKT", "statistics mail -2",
        unknownKeyword}},
      {"a statistics mail open already",
       true,
       true,
       true,
       {unknownAction, disabled, "log mail 5", "D   Versende LOGFile ab 5 MSG(s) im PKT",
        unknownKeyword}},
  };
  const FilterParse parse = parseFilterText(kFile, "FILTER.TXT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so events, log and seen_ start empty while the parse is shared.
    RecordedMails mails;
    mails.logMailOpens = c.logMailOpens;
    mails.statisticsOpen = c.statisticsOpen;
    logParseFindings(parse, c.debugLines, mails, mails.log.log);
    mails.catchUp();
    EXPECT_EQ(mails.events, c.expected);
  }
}

TEST(FilterNotes, NotesInFileOrderWithoutMarks) {
  const std::string text =
      "Kriterium = A\r\nSuche_nach = Size>5OOO\r\nSuche_nach = \"x\r\nSuche_nach = \"y\0\"\r\n";
  const FilterParse parse = parseFilterText(std::string_view(text.data(), text.size()), "F");
  std::vector<int> lines;
  for (const FilterFinding& note : filterNotes(parse, text)) lines.push_back(note.line);
  // No action (line 1), the number (2), the quote (3), the zero byte (4).
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(withoutMark("  ! Unbekannte Aktion"), "Unbekannte Aktion");
  EXPECT_EQ(withoutMark("! User x"), "User x");
  // Only marks at the beginning are cut off; a '!' at the end stays.
  EXPECT_EQ(withoutMark("WARNUNG: x!"), "WARNUNG: x!");
}

}  // namespace
}  // namespace sievix
