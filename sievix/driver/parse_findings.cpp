/*
 * Turns the result of parsing a filter file into log lines, report mails and a sorted list of
 * notes. Warnings and report thresholds are worked off together in line order, while the notes are
 * only collected and returned.
 */
#include "sievix/driver/parse_findings.h"

#include <algorithm>

#include "common/text.h"
#include "sievix/filter/filter_lint.h"

namespace sievix {

namespace {

void applyThreshold(const ReportThreshold& threshold, bool debugLines, ReportMailOpener& mails,
                    Log& log) {
  const std::string detail = thresholdLine(threshold.setting, threshold.threshold);
  if (threshold.setting == ReportSetting::kSendLog) {
    if (mails.openLogMail(threshold.threshold) && debugLines) {
      logMessage(log, LogClass::kDetail, detail);
    }
    return;
  }
  // One statistics mail is enough: if it is already open, the threshold is passed over without
  // even its detail line.
  if (mails.statisticsMailOpen()) return;
  if (debugLines) logMessage(log, LogClass::kDetail, detail);
  mails.openStatisticsMail(threshold.threshold);
}

}  // namespace

void logParseFindings(const FilterParse& parse, bool debugLines, ReportMailOpener& mails,
                      Log& log) {
  noteTextFile(log, parse.path, parse.textFacts);
  auto warning = parse.warnings.begin();
  auto threshold = parse.thresholds.begin();
  // Merges two lists that must each be ascending by line; on a tie the warning goes first.
  // Warnings at 3 and 7 with thresholds at 3 and 5 give warning 3, threshold 3, threshold 5,
  // warning 7.
  while (warning != parse.warnings.end() || threshold != parse.thresholds.end()) {
    if (threshold == parse.thresholds.end() ||
        (warning != parse.warnings.end() && warning->line <= threshold->line)) {
      logMessage(log, LogClass::kError, warning->text);
      ++warning;
    } else {
      applyThreshold(*threshold, debugLines, mails, log);
      ++threshold;
    }
  }
}

std::vector<FilterFinding> filterNotes(const FilterParse& parse, std::string_view bytes) {
  std::vector<FilterFinding> notes = parse.notes;
  for (std::vector<FilterFinding> more : {lintFilterRules(parse.rules), lintFilterBytes(bytes)}) {
    notes.insert(notes.end(), more.begin(), more.end());
  }
  // The stable sort keeps notes of the same line in the order parser, rules, bytes.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const FilterFinding& a, const FilterFinding& b) { return a.line < b.line; });
  return notes;
}

// Removes one mark at most: " ! abc" gives "abc", but "!!abc" gives "!abc". The result points into
// the caller's text.
std::string_view withoutMark(std::string_view text) {
  text = ftn::trimLeft(text);
  if (text.starts_with('!')) text = ftn::trimLeft(text.substr(1));
  return text;
}

}  // namespace sievix
