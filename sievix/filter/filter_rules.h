// A compiled filter file: its criteria as lines in file order, each decoded from the
// compact form the file's syntax compiles to (kind byte and at most 159 content bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sievix {

enum class LineKind : std::uint8_t {
  kCriterion = 1,        // Kriterium
  kArea = 2,             // Brett / Area
  kAction = 3,           // Aktion
  kOptions = 5,          // Optionen
  kSearch = 6,           // Suche_nach
  kSearchContinued = 7,  // Suche_nach = &...: continues the chain of the line before
  kOnce = 8,             // Einmal
};

enum class ActionCode : std::uint8_t {
  kKill = 1,
  kKopie = 2,
  kMove = 3,
  kList = 4,
  kWrite = 5,
  kDelRe = 6,
  kDelKludge = 7,
  kNix = 8,
  kChange = 33,
  kAddKludge = 34,
  kExe = 35,
  kAddSeenby = 36,
  kDelSeenby = 37,
  kReplaceCharacters = 38,  // Zeichen_Ersetzen
  kAddPath = 39,
  kDelPath = 40,
  kKillPath = 41,
  kKillSeenby = 42,
};

enum CriterionOptions : std::uint8_t {
  kCriterionNoCase = 0x01,      // set by default; CASE clears it
  kCriterionBreak = 0x04,       // no later criterion is tested after a hit
  kCriterionAreaLine = 0x08,    // copies get an "AREA:" first text line (option AREA)
  kCriterionInfo = 0x10,        // copies get the information box
  kCriterionAreaKludge = 0x20,  // copies get an "\x01AREA:" kludge (option KLUDGE)
};

enum SearchField : std::uint16_t {
  kFieldSubject = 0x001,    // BET
  kFieldText = 0x002,       // TXT
  kFieldSender = 0x004,     // ABS
  kFieldRecipient = 0x008,  // EMP
  kFieldKludge = 0x010,     // KLUDGE
  kFieldAttribute = 0x020,  // ATTR
  kFieldTear = 0x040,       // TEAR
  kFieldOrigin = 0x100,     // ORIGIN
  kFieldVia = 0x200,        // VIA
};

enum class TermKind : std::uint8_t {
  kText = 1,     // a quoted search text
  kCounter = 2,  // any other unquoted text: "Zaehl<n>=<limit>", or an error when evaluated
  kSize = 11,    // Size>
  kQuote = 12,   // Quote>
  kIsReply = 13,
  kAll = 14,        // ALLE
  kDays = 15,       // Tage
  kUuencoded = 16,  // ISUUE
  kListed = 17,     // Gelistet
  kDown = 18,
  kHold = 19,
  kPvt = 20,
};

struct AreaItem {
  bool allAreas = false;  // the ALLE marker: passes
  bool negated = false;
  std::string pattern;  // a wildcard pattern, or "@" and a list file name
};

struct ActionItem {
  ActionCode code = ActionCode::kNix;
  std::string argument;  // behind the keyword, leading blanks and tabs removed
  int lineNumber = 0;    // the filter file's line that holds it
};

struct SearchTerm {
  std::uint16_t fields = 0;  // SearchField bits
  bool negated = false;
  TermKind kind = TermKind::kText;
  std::string argument;
};

struct FilterLine {
  LineKind kind = LineKind::kCriterion;
  int lineNumber = 0;  // physical line of the file, from 1
  std::string text;    // the criterion's name (kCriterion) or the Einmal file (kOnce)
  std::uint8_t options = kCriterionNoCase;  // kOptions
  std::vector<AreaItem> areas;              // kArea, in order
  std::vector<ActionItem> actions;          // kAction, in order
  std::vector<SearchTerm> terms;            // kSearch, kSearchContinued, in order
};

// The two copy-marking bits set by Kopie_markieren.
enum CopyMarking : unsigned {
  kCopyMarkSubject = 0x01,  // copies get the subject prefix "K:"
  kCopyMarkMsgid = 0x02,    // copies get a new MSGID serial
};

struct FilterRules {
  std::vector<FilterLine> lines;
  std::vector<std::size_t> criterionStart;  // index in `lines` of each Kriterium line
  unsigned copyMarking = 0;                 // CopyMarking bits

  [[nodiscard]] std::size_t criterionCount() const { return criterionStart.size(); }
};

}  // namespace sievix
