// The filter file parser: a user's filter file compiled into FilterRules. The parser
// writes nothing: it returns the rules together with what it found on the way, each with
// its line number, and the caller decides where that goes (the packet's log and error
// report, a dry run's screen, the sysop's check).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_io.h"
#include "sievix/filter/filter_rules.h"

namespace sievix {

// How much a finding in a filter file weighs.
enum class FindingWeight {
  kAdvice,   // a rule that may well be meant as written, but often is not (no Aktion line)
  kWarning,  // the file runs as written there, but hardly as meant (a number cut short)
  kError,    // the file does not run as written there: a line or item was rejected, a
             // criterion disabled for it, or a term can never be read
};

// Something found in a filter file: a warning of the parser with the text the log shows
// for it (class '!'), or a note on a rule that will surprise.
struct FilterFinding {
  int line = 0;  // the physical line of the file it arose at, from 1
  std::string text;
  FindingWeight weight = FindingWeight::kWarning;
};

enum class ReportSetting {
  kSendLog,   // Send_Log: the packet's log mail
  kSendStat,  // Send_Stat: the packet's statistics mail
};

// A Send_Log or Send_Stat line: the report mail it asks for, from this line on.
struct ReportThreshold {
  int line = 0;
  ReportSetting setting = ReportSetting::kSendLog;
  int threshold = 0;  // the value read as an integer (no number: 0)
};

struct FilterParse {
  std::string path;
  ftn::TextFileFacts textFacts;  // how the file was read: UTF-8, lines CP437 has no form for
  FilterRules rules;             // the criteria that run; a disabled criterion is not among them
  std::vector<FilterFinding> warnings;      // in file order
  std::vector<ReportThreshold> thresholds;  // in file order
  // What compiles as written but is hardly meant so (a double quote that the end of its
  // line closes); no real run reports these, the dry run and the check do.
  std::vector<FilterFinding> notes;
  std::size_t disabledCriteria = 0;  // criteria left out for a rejected line or item
};

// Compiles the text of a filter file (its bytes as read from the disk). `path` names the
// file in the warnings. Never fails: what cannot be compiled is reported and left out.
//
// A criterion one of whose lines or items is rejected (an unknown keyword, action, option
// or search field between its Kriterium line and the next one) is disabled as a whole: it
// does nothing at all, rather than run without the rejected part (a criterion whose
// "Aktion" line is misspelt would otherwise copy every hit into the area "Sievix"). A
// warning naming the file, the criterion's line and its name follows the rejected line's.
// Lines before the first Kriterium belong to no criterion; they are dropped as before.
[[nodiscard]] FilterParse parseFilterText(std::string_view text, std::string_view path);

// Reads and compiles the filter file; nothing when it cannot be opened (or is no plain
// file: a directory, for instance).
[[nodiscard]] std::optional<FilterParse> parseFilterFile(const std::string& path);

// The detail line of a threshold ("  Versende LOGFile ab 5 MSG(s) im PKT"), which the log
// gets in DEBUG mode when the mail is opened.
[[nodiscard]] std::string thresholdLine(ReportSetting setting, int threshold);

// ---- Lines as the parser reads them, for those who edit filter files (the robot) --------

// The keywords of a filter file, by the name each line only has to begin with (ASCII case
// ignored): Kriterium, Brett or Area, Aktion, Optionen, Suche_nach, Einmal, Send_Log,
// Send_Stat, Kopie_markieren.
enum class FilterKeyword {
  kNone,  // no keyword line: a comment (';' first) or a line without '='
  kCriterion,
  kArea,
  kAction,
  kOptions,
  kSearch,
  kOnce,
  kSendLog,
  kSendStat,
  kCopyMarking,
  kUnknown,  // a keyword line whose keyword the parser does not know
};

// The next line of a filter file as the parser takes it: at most 159 characters with its
// LF (CR LF read as LF), a longer line in pieces, the file ending at a byte 0x1A. False at
// the end of the file.
bool readFilterLine(ftn::TextReader& reader, std::string& line);

// The keyword of a line (as readFilterLine gives it) as the parser decides it.
[[nodiscard]] FilterKeyword filterLineKeyword(std::string_view line);

// The name of a keyword as a filter file spells it ("Kriterium", "Send_Log"); for kArea
// "Brett". Empty for kNone and kUnknown.
[[nodiscard]] std::string_view filterKeywordName(FilterKeyword keyword);

}  // namespace sievix
