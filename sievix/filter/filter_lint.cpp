/*
 * Examines a parsed filter file criterion by criterion, and separately its raw bytes, and collects
 * findings without changing the rules. A criterion is passed around as the index range of its
 * lines. The action check stays within that range, the kill check also compares it with the ranges
 * behind it, and lintTerm sends each search term to the check for its kind. The number and counter
 * checks repeat how the match engine reads an argument, so they are right only as long as both
 * read alike. The byte check needs no parsed rules, only the text reader.
 */
#include "sievix/filter/filter_lint.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "common/cp437.h"
#include "common/text.h"
#include "common/text_io.h"
#include "common/wildcard.h"
#include "platform/platform.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// The lines of one criterion: [begin, end) in FilterRules::lines.
struct CriterionLines {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A criterion ends where the next one starts, and the last one ends with the lines. With starts
// {0, 3} and 7 lines the ranges are [0, 3) and [3, 7). The index must be below criterionCount().
CriterionLines criterionLines(const FilterRules& rules, std::size_t criterion) {
  const std::size_t begin = rules.criterionStart[criterion];
  const std::size_t end = criterion + 1 < rules.criterionStart.size()
                              ? rules.criterionStart[criterion + 1]
                              : rules.lines.size();
  return {begin, end};
}

// The first line of the range supplies the name and line number for messages. The range must not
// be empty.
const FilterLine& criterionLine(const FilterRules& rules, const CriterionLines& lines) {
  return rules.lines[lines.begin];
}

// ---- Actions ---------------------------------------------------------------------------

bool hasAction(const FilterRules& rules, const CriterionLines& lines, ActionCode code) {
  for (std::size_t i = lines.begin; i < lines.end; ++i) {
    for (const ActionItem& action : rules.lines[i].actions) {
      if (action.code == code) return true;
    }
  }
  return false;
}

// Two flags keep two cases apart: no Aktion line at all gives advice, Aktion lines that are all
// empty give a warning. One action on one of the lines is enough to silence both, even if another
// Aktion line is empty.
void lintActions(const FilterRules& rules, const CriterionLines& lines,
                 std::vector<FilterFinding>& findings) {
  bool actionLine = false;
  bool action = false;
  for (std::size_t i = lines.begin; i < lines.end; ++i) {
    if (rules.lines[i].kind != LineKind::kAction) continue;
    actionLine = true;
    action = action || !rules.lines[i].actions.empty();
  }
  const FilterLine& criterion = criterionLine(rules, lines);
  if (!actionLine) {
    findings.push_back(
        {criterion.lineNumber,
         ftn::formatText("Kriterium '%s' (Zeile %i) hat keine Aktion: seine Treffer werden in "
                         "das Brett 'Sievix' kopiert",
                         criterion.text.c_str(), criterion.lineNumber),
         FindingWeight::kAdvice});
  } else if (!action) {
    findings.push_back(
        {criterion.lineNumber,
         ftn::formatText("Kriterium '%s' (Zeile %i) hat keine gültige Aktion: seine Treffer "
                         "bleiben, wie sie sind"_cp.c_str(),
                         criterion.text.c_str(), criterion.lineNumber),
         FindingWeight::kWarning});
  }
}

// The options a criterion's search lines see: those of the last Optionen line in front of
// its first search line.
std::uint8_t optionsOf(const FilterRules& rules, const CriterionLines& lines) {
  // This value stands when no Optionen line comes before the first search line. It lacks BREAK, so
  // such a criterion counts as one that goes on.
  std::uint8_t options = kCriterionNoCase;
  for (std::size_t i = lines.begin; i < lines.end; ++i) {
    const FilterLine& line = rules.lines[i];
    if (line.kind == LineKind::kSearch || line.kind == LineKind::kSearchContinued) break;
    // A later Optionen line replaces the earlier one as a whole; its bits are not added.
    if (line.kind == LineKind::kOptions) options = line.options;
  }
  return options;
}

// ---- Areas -----------------------------------------------------------------------------

// Whether an area line's plain items could name an area another line's items name too.
// '@' lists, negated items and ALLE could name anything.
bool itemsMayMeet(const FilterLine& a, const FilterLine& b) {
  for (const AreaItem& x : a.areas) {
    if (x.allAreas || x.negated || x.pattern.starts_with('@')) return true;
  }
  for (const AreaItem& y : b.areas) {
    if (y.allAreas || y.negated || y.pattern.starts_with('@')) return true;
  }
  // Either item may be the one with wildcards, so both directions are tried: '*.GER' and
  // 'FIDO.GER' meet in only one of them. Case does not matter.
  for (const AreaItem& x : a.areas) {
    for (const AreaItem& y : b.areas) {
      if (ftn::wildcardMatch(x.pattern, y.pattern, ftn::CaseMode::kIgnore) ||
          ftn::wildcardMatch(y.pattern, x.pattern, ftn::CaseMode::kIgnore)) {
        return true;
      }
    }
  }
  return false;
}

// Whether two criteria may apply to the same area; a criterion without area line applies
// to every area.
bool areasMayMeet(const FilterRules& rules, const CriterionLines& a, const CriterionLines& b) {
  // The area lines of a criterion count together, so one pair of lines that may meet settles the
  // answer. The two flags matter only when no pair does.
  bool aHasAreas = false;
  bool bHasAreas = false;
  for (std::size_t i = a.begin; i < a.end; ++i) {
    if (rules.lines[i].kind != LineKind::kArea) continue;
    aHasAreas = true;
    for (std::size_t j = b.begin; j < b.end; ++j) {
      if (rules.lines[j].kind != LineKind::kArea) continue;
      bHasAreas = true;
      if (itemsMayMeet(rules.lines[i], rules.lines[j])) return true;
    }
  }
  if (!aHasAreas) return true;
  for (std::size_t j = b.begin; j < b.end; ++j) {
    if (rules.lines[j].kind == LineKind::kArea) bHasAreas = true;
  }
  // At this point the first criterion has area lines and none met. The two can then share an area
  // only if the second has no area line and so applies everywhere.
  return !bHasAreas;
}

// A criterion that kills without BREAK: every later criterion still tests the message, so
// one that copies or moves it writes the copy all the same.
void lintKillWithoutBreak(const FilterRules& rules, std::size_t criterion,
                          std::vector<FilterFinding>& findings) {
  const CriterionLines lines = criterionLines(rules, criterion);
  // The cheap tests on the killing criterion come first; the later criteria are searched only if
  // it kills and does not break.
  if (!hasAction(rules, lines, ActionCode::kKill)) return;
  if ((optionsOf(rules, lines) & kCriterionBreak) != 0) return;
  for (std::size_t later = criterion + 1; later < rules.criterionCount(); ++later) {
    const CriterionLines other = criterionLines(rules, later);
    // Kopie and Move are the actions that leave a copy behind; later criteria with other actions
    // give no note.
    if (!hasAction(rules, other, ActionCode::kKopie) &&
        !hasAction(rules, other, ActionCode::kMove)) {
      continue;
    }
    if (!areasMayMeet(rules, lines, other)) continue;
    const FilterLine& killing = criterionLine(rules, lines);
    const FilterLine& copying = criterionLine(rules, other);
    findings.push_back(
        {killing.lineNumber,
         ftn::formatText("Kriterium '%s' (Zeile %i) löscht ohne 'Optionen = BREAK': das "
                         "spätere Kriterium '%s' (Zeile %i) kopiert oder verschiebt dieselben "
                         "Nachrichten trotzdem"_cp.c_str(),
                         killing.text.c_str(), killing.lineNumber, copying.text.c_str(),
                         copying.lineNumber),
         FindingWeight::kAdvice});
    return;  // one note per killing criterion
  }
}

// ---- Terms -----------------------------------------------------------------------------

struct NumberTerm {
  TermKind kind;
  // The keyword as messages print it. It is the part in front of the argument, so keyword and
  // argument together give back the term as written.
  const char* keyword;
  std::size_t digits;  // the digits the match engine reads at most
  bool sign;           // Size> reads a sign as well
};

constexpr std::size_t kAnyDigits = 18;  // more than any file means

// Term kinds missing from this table are not checked as numbers. 'Tage' stands without '>', so in
// 'Tage>30' the '>' belongs to the argument, no digit is found at its start, and the value is 0.
constexpr NumberTerm kNumberTerms[] = {
    {TermKind::kSize, "Size>", kAnyDigits, true},
    {TermKind::kQuote, "Quote>", 2, false},
    {TermKind::kDays, "Tage", 3, false},
};

// The number the match engine reads from a number term's argument, and whether the
// argument is that number as written (blanks in front allowed).
long readNumberTerm(const NumberTerm& number, std::string_view argument, bool& exact) {
  // For 'Size>5OOO' the text is '5OOO': one digit is counted, the scan stops at the letter, and
  // the value is 5, not exact. For 'Quote>150' three digits are counted but two are allowed, so
  // the value is 15, not exact either.
  std::string_view text = ftn::trimLeft(argument);
  std::size_t i = 0;
  if (number.sign && i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digitsStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  const std::size_t digits = i - digitsStart;
  // Exact needs at least one digit, no more than the engine reads, and nothing behind them.
  // Dropping the last test would let 'Size>5000,IsReply' pass.
  exact = digits > 0 && digits <= number.digits && i == text.size();
  if (number.sign) return ftn::readInteger(text);
  long value = 0;
  // Stops at the digit limit, as 'Tage2000' is to give 200. A missing number leaves 0.
  for (std::size_t d = 0; d < digits && d < number.digits; ++d) {
    value = value * 10 + (text[digitsStart + d] - '0');
  }
  return value;
}

// Reports a term only when the number read differs from what is written. A term of a kind outside
// the table runs through the loop and gives no finding.
void lintNumberTerm(const SearchTerm& term, int lineNumber, std::vector<FilterFinding>& findings) {
  for (const NumberTerm& number : kNumberTerms) {
    if (number.kind != term.kind) continue;
    bool exact = false;
    const long value = readNumberTerm(number, term.argument, exact);
    if (exact) return;
    std::string text =
        ftn::formatText("Suchbegriff '%s%s' in Zeile %i wird als '%s%li' gelesen", number.keyword,
                        term.argument.c_str(), lineNumber, number.keyword, value);
    // The digit limit is named only where it is a real one; for Size> it would explain nothing.
    if (number.digits != kAnyDigits) {
      text += ftn::formatText(" (%s liest höchstens %zu Ziffern)"_cp.c_str(), number.keyword,
                              number.digits);
    }
    findings.push_back({lineNumber, text, FindingWeight::kWarning});
    return;
  }
}

// A decimal number as "%d" reads it: white space, an optional sign, at least one digit.
bool scanNumber(std::string_view text, std::size_t& position, long& value) {
  // Works on a copy of the position, so a failed scan leaves the caller's position and value as
  // they were.
  std::size_t i = position;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // A digit must follow here, so a lone sign or an empty rest is no number rather than 0.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  value = ftn::readInteger(text.substr(start, i - start));
  position = i;
  return true;
}

// Whether the match engine reads the argument of an unquoted term as a counter:
// "Zaehl", a counter number 0-9, '=' and a limit of at least 1.
bool isCounterTerm(std::string_view argument) {
  // The prefix is skipped by length, not compared: the caller has already found it, in upper or
  // lower case.
  constexpr std::size_t kPrefixLength = 5;  // "Zaehl"
  if (argument.find('=') == std::string_view::npos) return false;
  std::size_t position = kPrefixLength;
  long number = 0;
  long limit = 0;
  // For 'Zaehl3=10' the first scan moves from 5 to 6, where the '=' stands, and the second starts
  // at 7 and reads 10. The order matters: the size test guards the character access, and the
  // position steps over '=' only once that is known to be there. 'Zaehl3=x' fails in the second
  // scan.
  if (!scanNumber(argument, position, number) || position >= argument.size() ||
      argument[position] != '=' || !scanNumber(argument, ++position, limit)) {
    return false;
  }
  return number >= 0 && number <= 9 && limit >= 1;
}

// The counter kind also holds unquoted text that is no keyword, such as a bare 'Werbung'. The
// prefix tells a mistyped counter from a text with forgotten quotes, so each gets its own message.
void lintCounterTerm(const SearchTerm& term, int lineNumber, std::vector<FilterFinding>& findings) {
  if (!ftn::startsWithNoCase(term.argument, "Zaehl")) {
    findings.push_back(
        {lineNumber,
         ftn::formatText("Suchbegriff '%s' in Zeile %i ist weder Schlüsselwort noch Zähler und "
                         "nie wahr (Anführungszeichen vergessen?)"_cp.c_str(),
                         term.argument.c_str(), lineNumber),
         FindingWeight::kError});
  } else if (!isCounterTerm(term.argument)) {
    findings.push_back(
        {lineNumber,
         ftn::formatText("Zähler '%s' in Zeile %i ist fehlerhaft und nie wahr (Zaehl0 bis "
                         "Zaehl9, '=' und eine Grenze ab 1: 'Zaehl3=10')"_cp.c_str(),
                         term.argument.c_str(), lineNumber),
         FindingWeight::kError});
  }
}

// Serves as a test too: null means that the kind is no nodelist term.
const char* nodelistKeyword(TermKind kind) {
  switch (kind) {
    case TermKind::kListed:
      return "Gelistet";
    case TermKind::kDown:
      return "Down";
    case TermKind::kHold:
      return "Hold";
    case TermKind::kPvt:
      return "Pvt";
    default:
      return nullptr;
  }
}

void lintTerm(const SearchTerm& term, int lineNumber, std::vector<FilterFinding>& findings) {
  if (term.kind == TermKind::kCounter) {
    lintCounterTerm(term, lineNumber, findings);
    return;
  }
  if (const char* keyword = nodelistKeyword(term.kind)) {
    // One of the two fields is enough, so 'ABS:Down' passes and a bare 'Gelistet' does not.
    if ((term.fields & (kFieldSender | kFieldRecipient)) == 0) {
      findings.push_back(
          {lineNumber,
           ftn::formatText("Suchbegriff '%s' in Zeile %i wirkt nur mit ABS: oder EMP: und ist "
                           "so nie wahr",
                           keyword, lineNumber),
           FindingWeight::kError});
    }
    return;
  }
  lintNumberTerm(term, lineNumber, findings);
}

// ---- Bytes -----------------------------------------------------------------------------

bool isTextByte(std::uint8_t byte) { return byte >= 0x20 ? byte != 0x7F : byte == '\t'; }

}  // namespace

std::vector<FilterFinding> lintFilterRules(const FilterRules& rules) {
  std::vector<FilterFinding> findings;
  for (std::size_t criterion = 0; criterion < rules.criterionCount(); ++criterion) {
    const CriterionLines lines = criterionLines(rules, criterion);
    lintActions(rules, lines, findings);
    lintKillWithoutBreak(rules, criterion, findings);
    for (std::size_t i = lines.begin; i < lines.end; ++i) {
      for (const SearchTerm& term : rules.lines[i].terms) {
        lintTerm(term, rules.lines[i].lineNumber, findings);
      }
    }
  }
  // Stable, so that findings for several terms on one line keep the order of the terms.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const FilterFinding& a, const FilterFinding& b) { return a.line < b.line; });
  return findings;
}

std::vector<FilterFinding> lintFilterBytes(std::string_view bytes) {
  std::vector<FilterFinding> findings;
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  platform::File file = platform::File::fromMemory(data);
  ftn::TextReader reader(file);
  std::string line;
  int lineNumber = 0;
  bool reported = false;
  while (reader.readLine(line, ftn::kMaxLineLength)) {
    lineNumber += 1;
    // Goes on reading after the first report, because the line count is needed for the end mark
    // below.
    if (reported) continue;
    // The line end is taken off first, since LF would otherwise count as a control character. The
    // last line may have none.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    for (char c : line) {
      const auto byte = static_cast<std::uint8_t>(c);
      if (isTextByte(byte)) continue;
      findings.push_back(
          {lineNumber,
           ftn::formatText("Zeile %i enthält das Steuerzeichen 0x%02X: die Datei ist keine "
                           "reine Textdatei"_cp.c_str(),
                           lineNumber, byte),
           FindingWeight::kWarning});
      reported = true;
      break;
    }
  }
  const std::size_t mark = bytes.find(static_cast<char>(ftn::kEndOfFileMark));
  // The search starts at the mark itself, which is in the skipped set. Further marks, blanks and
  // line ends behind it are therefore padding and give no warning.
  if (mark != std::string_view::npos &&
      bytes.find_first_not_of(" \t\r\n\x1A", mark) != std::string_view::npos) {
    const bool atLineStart = mark == 0 || bytes[mark - 1] == '\n';
    const int markLine = atLineStart ? lineNumber + 1 : lineNumber;
    findings.push_back({markLine,
                        ftn::formatText("Text hinter dem Dateiende-Zeichen 0x1A in Zeile %i wird "
                                        "nicht gelesen",
                                        markLine),
                        FindingWeight::kWarning});
  }
  return findings;
}

}  // namespace sievix
