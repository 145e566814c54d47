// What the parse of a filter file found, written where a run writes it: every warning is
// logged (class '!', so that it also reaches the error report the log feeds), and at each
// Send_Log and Send_Stat line its report mail is opened, both in the order of the file's
// lines, so that a log mail holds the lines that followed its Send_Log line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sievix/filter/filter_parser.h"
#include "sievix/runtime/log.h"

namespace sievix {

// The report mails of the packet a filter file is compiled for.
class ReportMailOpener {
 public:
  virtual ~ReportMailOpener() = default;
  // Send_Log: opens the log mail with the threshold (a second one replaces the first);
  // false when it cannot be created (the mail writer has logged why).
  virtual bool openLogMail(int threshold) = 0;
  // Whether a statistics mail is open already (one per run, or the check mode).
  [[nodiscard]] virtual bool statisticsMailOpen() const = 0;
  // Send_Stat: opens the statistics mail with the threshold (logs its own failure).
  virtual void openStatisticsMail(int threshold) = 0;
};

// The check mode of the robot: a Send_Log line counts as opened, a Send_Stat line has no
// effect, and nothing is created.
class NoReportMails : public ReportMailOpener {
 public:
  bool openLogMail(int /*threshold*/) override { return true; }
  [[nodiscard]] bool statisticsMailOpen() const override { return true; }
  void openStatisticsMail(int /*threshold*/) override {}
};

// Logs the warnings and opens the report mails in file order. With `debugLines` (DEBUG
// without SMALL_LOG) each mail opened gets its detail line ("  Versende ...").
void logParseFindings(const FilterParse& parse, bool debugLines, ReportMailOpener& mails, Log& log);

// What the dry run and the check point out beyond the parser's warnings, in file order:
// the parser's notes, the rules that will surprise (lintFilterRules) and what the file's
// bytes hold that no text file does (lintFilterBytes).
[[nodiscard]] std::vector<FilterFinding> filterNotes(const FilterParse& parse,
                                                     std::string_view bytes);

// A log text as a screen line shows it behind its own mark: without the blanks and the
// '!' that some texts begin with ("  ! Unbekannte Aktion ..." -> "Unbekannte Aktion ...").
[[nodiscard]] std::string_view withoutMark(std::string_view text);

}  // namespace sievix
