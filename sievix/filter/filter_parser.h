// The filter file parser: a user's filter file compiled into FilterRules, with every
// warning logged (class '!', so that it also reaches the user's error report) with its
// line number and the file's path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/text_io.h"
#include "sievix/filter/filter_rules.h"
#include "sievix/runtime/log.h"

namespace sievix {

// What a filter file asks for beyond its criteria: the report mails of the packet. The
// driver opens them; the check mode of the remote commands opens none.
class ReportMailRequests {
 public:
  virtual ~ReportMailRequests() = default;
  // Send_Log: opens the packet's log mail with the threshold; false when it cannot be
  // created (the implementation has logged "Kann Nachricht (%s) nicht schreiben!").
  virtual bool openLogMail(int threshold) = 0;
  // Whether a statistics mail is open already (one per run, or the check mode).
  [[nodiscard]] virtual bool statisticsMailOpen() const = 0;
  // Send_Stat: opens the statistics mail with the threshold (logs its own failure).
  virtual void openStatisticsMail(int threshold) = 0;
};

struct ParseSettings {
  bool debugLines = false;  // DEBUG without SMALL_LOG: the "  Versende ..." lines
};

// Compiles the text of a filter file (its bytes as read from the disk). `path` names the
// file in warnings. Never fails: what cannot be compiled is logged and left out.
[[nodiscard]] FilterRules parseFilterText(std::string_view text, std::string_view path,
                                          const ParseSettings& settings, ReportMailRequests& mails,
                                          Log& log);

// Reads and compiles the filter file; nothing when it cannot be opened (or is no plain
// file: a directory, for instance).
[[nodiscard]] std::optional<FilterRules> parseFilterFile(const std::string& path,
                                                         const ParseSettings& settings,
                                                         ReportMailRequests& mails, Log& log);

// The check mode of the remote commands: the file's warnings are logged, no report mail
// is opened.
void checkFilterFile(const std::string& path, const ParseSettings& settings, Log& log);
// The same over the text of a filter file (its bytes as read); `path` names it in warnings.
void checkFilterText(std::string_view text, std::string_view path, const ParseSettings& settings,
                     Log& log);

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
