/*
 * Turns the lines of a filter file into decoded rule lines, grouped by criterion, and gathers
 * findings on the way. compile() reads a line, compileLine() splits it into keyword and value, and
 * a criterion line passes the order check, is compiled to a compact string and goes through
 * decodeLine() into the rules; file-wide settings go straight into the result. One ParseState
 * travels through all of it, and line order matters, since search fields, order checks and
 * rejections depend on earlier lines. A rejected part at first only marks its criterion; marked
 * criteria are taken out once the whole file is read.
 */
#include "sievix/filter/filter_parser.h"

#include <climits>
#include <cstdint>
#include <span>

#include "common/cp437.h"
#include "common/text.h"
#include "common/text_io.h"
#include "platform/platform.h"
#include "sievix/filter/action_names.h"
#include "sievix/filter/compiled_line.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// ---- Tables ------------------------------------------------------------------------------

using Keyword = FilterKeyword;

struct KeywordName {
  std::string_view name;  // the keyword only has to begin with it
  Keyword keyword;
};

// The first fitting entry wins in both directions: keywordOf() searches by name,
// filterKeywordName() by keyword. "Brett" must stay ahead of "Area", or kArea would be spelt
// "Area" when a keyword is turned back into text.
constexpr KeywordName kKeywords[] = {
    {"Kriterium", Keyword::kCriterion}, {"Brett", Keyword::kArea},
    {"Area", Keyword::kArea},           {"Aktion", Keyword::kAction},
    {"Optionen", Keyword::kOptions},    {"Suche_nach", Keyword::kSearch},
    {"Einmal", Keyword::kOnce},         {"Send_Log", Keyword::kSendLog},
    {"Send_Stat", Keyword::kSendStat},  {"Kopie_markieren", Keyword::kCopyMarking},
};

// compileOptions() sets the bits of `set` first and clears those of `clear` afterwards, so a bit
// named in both would end up off.
struct OptionName {
  std::string_view name;
  std::uint8_t set;
  std::uint8_t clear;
};

constexpr OptionName kOptionNames[] = {
    {"NOCASE", kCriterionNoCase, 0}, {"CASE", 0, kCriterionNoCase},
    {"BREAK", kCriterionBreak, 0},   {"INFO", kCriterionInfo, 0},
    {"AREA", kCriterionAreaLine, 0}, {"KLUDGE", kCriterionAreaKludge, 0},
};

// The comparison is case-sensitive and relies on parseFieldList() raising the list to upper case
// first: "Betreff" becomes "BETREFF", which begins with "BET".
struct FieldName {
  std::string_view name;  // upper case; a field name only has to begin with it
  std::uint16_t bit;
};

constexpr FieldName kFieldNames[] = {
    {"BET", kFieldSubject},   {"TXT", kFieldText},      {"ABS", kFieldSender},
    {"EMP", kFieldRecipient}, {"KLUDGE", kFieldKludge}, {"ATTR", kFieldAttribute},
    {"TEAR", kFieldTear},     {"ORIGIN", kFieldOrigin}, {"VIA", kFieldVia},
};

// The name is cut off the front of the term and the rest is its argument: "Size>5000" gives kSize
// with "5000".
struct TermKeyword {
  std::string_view name;
  TermKind kind;
};

constexpr TermKeyword kTermKeywords[] = {
    {"Size>", TermKind::kSize},      {"Quote>", TermKind::kQuote}, {"IsReply", TermKind::kIsReply},
    {"ALLE", TermKind::kAll},        {"Tage", TermKind::kDays},    {"ISUUE", TermKind::kUuencoded},
    {"Gelistet", TermKind::kListed}, {"Down", TermKind::kDown},    {"Hold", TermKind::kHold},
    {"Pvt", TermKind::kPvt},
};

// ---- Parse state -------------------------------------------------------------------------

// The kind of the previous keyword line; file-wide settings and rejected lines count as
// none.
constexpr int kNoKind = 0;

// The state of one pass over one file. `disabled` and the criterionStart of the rules grow
// together, so an index into one fits the other. `path` is a view and has to outlive the pass.
// `previousKind` is an int so that it can hold kNoKind beside the LineKind values.
struct ParseState {
  std::string_view path;
  FilterParse result;
  int lineNumber = 0;
  int previousKind = kNoKind;
  bool seenCriterion = false;
  bool criterionHadArea = false;
  std::uint16_t currentFields = kFieldSubject;  // carried over within a criterion
  bool lineRejected = false;                    // the line, or an item of it, was rejected
  std::vector<bool> disabled;                   // per criterion, in file order
};

FilterRules& rulesOf(ParseState& state) { return state.result.rules; }

// Leaves lineRejected alone, so a warning by itself does not disable the criterion.
void warn(ParseState& state, const std::string& message) {
  state.result.warnings.push_back({state.lineNumber, message, FindingWeight::kWarning});
}

// A warning about a line or item that is left out: the criterion it belongs to is disabled
// once the line is done.
void reject(ParseState& state, const std::string& message) {
  state.result.warnings.push_back({state.lineNumber, message, FindingWeight::kError});
  state.lineRejected = true;
}

// Notes go to a list of their own, apart from the warnings, and do not disable the criterion
// either.
void note(ParseState& state, const std::string& message) {
  state.result.notes.push_back({state.lineNumber, message, FindingWeight::kWarning});
}

// A string_view need not end in a zero byte, so the format calls get c_str() of this copy.
std::string pathText(const ParseState& state) { return std::string(state.path); }

// Calls `take` for each item of a comma list, trimmed; an empty item ends the list. What an
// empty item cuts off is noted ('Aktion = Nix, , Kill' never kills).
template <typename Take>
void forEachItem(std::string_view value, ParseState& state, Take take) {
  while (true) {
    std::size_t comma = value.find(',');
    // Without a comma substr(0, npos) takes all that is left, so the last item needs no separate
    // case. `take` is never called with an empty item, which lets the callers use front()
    // unchecked.
    std::string_view item = ftn::trimBoth(value.substr(0, comma));
    if (item.empty()) {
      std::string_view rest =
          comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
      // Further commas and white space are no loss worth noting: "Kill, ," ends silently, "Nix, ,
      // Kill" gives a note that names "Kill".
      if (rest.find_first_not_of(" \t\r\n,") != std::string_view::npos) {
        note(state, ftn::formatText("  Leeres Element in Zeile %i beendet die Liste: '%s' wird "
                                    "nicht gelesen",
                                    state.lineNumber, std::string(ftn::trimBoth(rest)).c_str()));
      }
      return;
    }
    take(item);
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

// Removes the double quotes around a text; a lone '"' is the opening and the closing one.
std::string_view unquoted(std::string_view text) {
  // A lone quote is too short for the test below, which needs two characters, and would otherwise
  // stay in the text.
  if (text == "\"") return {};
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

int threshold(std::string_view value) {
  long number = ftn::readInteger(value);
  // The lower bound is -INT_MAX, not INT_MIN, because thresholdLine() negates the value and
  // -INT_MIN does not fit into an int.
  if (number > INT_MAX) return INT_MAX;
  if (number < -INT_MAX) return -INT_MAX;
  return static_cast<int>(number);
}

// ---- Lines -------------------------------------------------------------------------------

std::string compileArea(std::string_view value, ParseState& state) {
  std::string content;
  forEachItem(value, state, [&content](std::string_view item) {
    // Replaces whatever the list has gathered so far, while items behind it are still appended.
    // The test comes before '!' and quotes are removed, so "!ALLE" and a quoted "ALLE" are treated
    // as ordinary names.
    if (ftn::startsWithNoCase(item, "ALLE")) {
      content = kAllAreasMarker;
      return;
    }
    // Each name is stored behind one byte telling whether it is negated, with kItemSeparator
    // between the items. '!' has to come off before the quotes, as it stands outside them: !"X" is
    // stored as kNegatedByte and X.
    char negation = kPlainByte;
    if (item.front() == '!') {
      negation = kNegatedByte;
      item = ftn::trimLeft(item.substr(1));
    }
    item = unquoted(item);
    if (!content.empty()) appendBounded(content, std::string_view(&kItemSeparator, 1));
    appendBounded(content, std::string_view(&negation, 1));
    appendBounded(content, item);
  });
  return content;
}

std::string compileAction(std::string_view value, ParseState& state) {
  std::string content;
  forEachItem(value, state, [&content, &state](std::string_view item) {
    // The first name the item begins with decides, so where one action name begins with another,
    // their order in kActionNames matters.
    for (const ActionName& action : kActionNames) {
      if (!ftn::startsWithNoCase(item, action.name)) continue;
      // The argument starts at a fixed offset of the action. An item may end before it, and
      // substr() throws for a start beyond the end; std::min makes the argument empty instead.
      std::string_view argument =
          ftn::trimLeft(item.substr(std::min(action.argumentStart, item.size())));
      if (!content.empty()) appendBounded(content, std::string_view(&kActionSeparator, 1));
      const char code = static_cast<char>(action.code);
      appendBounded(content, std::string_view(&code, 1));
      appendBounded(content, argument);
      return;
    }
    // Reached when no action name fitted, as a hit returns from the lambda. The other items of the
    // list are still compiled, so that one pass reports all unknown ones.
    std::string text(item);
    reject(state, ftn::formatText("  ! Unbekannte Aktion '%s' in Zeile %i ignoriert", text.c_str(),
                                  state.lineNumber));
  });
  return content;
}

std::string compileOptions(std::string_view value, ParseState& state) {
  // Case is ignored unless CASE says otherwise. The items work from left to right on this value:
  // "CASE, BREAK" first clears kCriterionNoCase and then leaves just kCriterionBreak set, while
  // "CASE, NOCASE" ends where it began.
  std::uint8_t options = kCriterionNoCase;
  forEachItem(value, state, [&options, &state](std::string_view item) {
    for (const OptionName& option : kOptionNames) {
      if (!ftn::startsWithNoCase(item, option.name)) continue;
      options = static_cast<std::uint8_t>((options | option.set) & ~option.clear);
      return;
    }
    std::string text(item);
    reject(state, ftn::formatText("  ! Unbekannte Option '%s' in Zeile %i ignoriert", text.c_str(),
                                  state.lineNumber));
  });
  // A lone "CASE" leaves no bit set and yields an empty content, not a string holding one zero
  // byte.
  return options == 0 ? std::string() : std::string(1, static_cast<char>(options));
}

// ---- Search terms ------------------------------------------------------------------------

// The length of the first term of `s`, a closing comma included, and whether it is quoted.
// Commas separate terms only where the rest holds a double quote; a quote that is never
// closed is closed at the end of `s` (`closedAtEnd`).
std::size_t firstTermLength(std::string& s, bool& quoted, bool& closedAtEnd) {
  // Example: in "a,b",Hold the quote is at 0 and the first comma at 2, before the closing quote at
  // 4, so it belongs to the text. The search goes on at 3 and finds the comma at 5, behind the
  // quote: the length is 6 and Hold is left for the next call.
  const std::size_t quote = s.find('"');
  std::size_t from = 0;
  closedAtEnd = false;
  while (true) {
    const std::size_t comma = s.find(',', from);
    // No further comma, or one at the very front: all of `s` is one term.
    if (comma == std::string::npos || comma == 0) {
      quoted = quote != std::string::npos;
      // The quote is added to the caller's string itself, so the length returned includes it and
      // the caller's substr() and erase() fit.
      if (quoted && s.find('"', quote + 1) == std::string::npos) {
        s += '"';
        closedAtEnd = true;
      }
      return s.size();
    }
    // The first quote belongs to a later term, so this one ends here unquoted: Hold, "x" gives 5.
    if (quote != std::string::npos && comma < quote) {
      quoted = false;
      return comma + 1;
    }
    // No quote anywhere in the rest, so this comma is part of the term. The loop runs on until the
    // commas are used up.
    if (quote == std::string::npos) {
      from = comma + 1;
      continue;
    }
    quoted = true;
    const std::size_t closing = s.find('"', quote + 1);
    if (closing == std::string::npos) {
      s += '"';
      closedAtEnd = true;
      return s.size();
    }
    // Only the first quoted part counts: the term ends at the first comma behind its closing
    // quote.
    if (comma > closing) return comma + 1;
    from = comma + 1;
  }
}

std::uint16_t parseFieldList(std::string_view list, ParseState& state) {
  std::string names(list);
  ftn::upperAscii(names);
  // Names joined by '+' are combined: "BET+TXT" gives kFieldSubject | kFieldText. An empty name,
  // as in "BET+", fits no entry and is rejected like an unknown one. If none is known the result
  // is 0, but the rejections then disable the criterion.
  std::uint16_t fields = 0;
  std::string_view rest = names;
  while (true) {
    const std::size_t plus = rest.find('+');
    std::string_view name = ftn::trimBoth(rest.substr(0, plus));
    bool known = false;
    for (const FieldName& field : kFieldNames) {
      if (!ftn::startsWith(name, field.name)) continue;
      fields = static_cast<std::uint16_t>(fields | field.bit);
      known = true;
      break;
    }
    if (!known) {
      std::string text(name);
      reject(state, ftn::formatText("  ! Unbekanntes Suchfeld: '%s' in Zeile %i ignoriert",
                                    text.c_str(), state.lineNumber));
    }
    if (plus == std::string_view::npos) return fields;
    rest.remove_prefix(plus + 1);
  }
}

// Takes one '!' and the blanks behind it off the view, which the caller sees shortened.
bool takeNegation(std::string_view& term) {
  if (term.empty() || term.front() != '!') return false;
  term = ftn::trimLeft(term.substr(1));
  return true;
}

// One term, its trailing comma already gone: field prefix, negation, quotes, keyword. A
// '!' may stand before the field prefix ('!ABS:"x"') as well as behind it. False when the
// term no longer fits into the content.
bool compileTerm(std::string_view term, bool quoted, ParseState& state, std::string& content) {
  bool negated = takeNegation(term);
  const std::size_t colon = term.find(':');
  // A colon counts as the end of a field prefix only ahead of the first quote. In ABS:"2:5/6" the
  // colon at 3 comes before the quote at 4; in "Re: x" the quote comes first and the colon is
  // text. Without a quote find() gives npos, which is greater than any position, so a colon in an
  // unquoted term ends a prefix too.
  if (colon != std::string_view::npos && term.find('"') > colon) {
    // Kept in the state, as later terms without a prefix search the same fields, on continued
    // lines as well, until the next prefix or the next Kriterium line.
    state.currentFields = parseFieldList(term.substr(0, colon), state);
    term = ftn::trimLeft(term.substr(colon + 1));
  }
  // The call must stand left of ||, or a '!' already found would skip it and leave the second one
  // in the term. Two signs do not cancel each other: !ABS:!"x" is negated.
  negated = takeNegation(term) || negated;
  term = unquoted(term);
  // Keywords are looked for in unquoted terms alone, so "Hold" in quotes searches for that text.
  // An unquoted term that begins with no keyword stays kCounter and keeps its whole text.
  TermKind kind = quoted ? TermKind::kText : TermKind::kCounter;
  if (!quoted) {
    for (const TermKeyword& keyword : kTermKeywords) {
      if (!ftn::startsWithNoCase(term, keyword.name)) continue;
      kind = keyword.kind;
      term.remove_prefix(keyword.name.size());
      break;
    }
  }
  // A content that has not grown is the sign that the term did not fit.
  const std::size_t before = content.size();
  appendSearchTerm(content, state.currentFields, negated, kind, term);
  return content.size() != before;
}

std::string compileSearch(std::string_view value, ParseState& state) {
  // A copy, because firstTermLength() may append a quote and the loop eats the string from the
  // front. A non-empty string gives a length of at least 1, so the loop comes to an end.
  std::string s(value);
  std::string content;
  if (s.empty()) {
    // A line without any term would hold for every message; it holds for none instead.
    warn(state, ftn::formatText("  ! Suche_nach ohne Suchbegriff in Zeile %i ignoriert",
                                state.lineNumber));
  }
  while (!s.empty()) {
    bool quoted = false;
    bool closedAtEnd = false;
    const std::size_t length = firstTermLength(s, quoted, closedAtEnd);
    std::string term = s.substr(0, length);
    if (closedAtEnd) {
      // The last character of the term is the quote that was added, so it is left out of the
      // message.
      note(state, ftn::formatText("  Anführungszeichen in Zeile %i nicht geschlossen: der "
                                  "Suchbegriff %s reicht bis zum Zeilenende"_cp.c_str(),
                                  state.lineNumber, term.substr(0, term.size() - 1).c_str()));
    }
    s.erase(0, length);
    ftn::trimLeft(s);
    std::string_view text = term;
    // `text` looks into `term`, not into `s`, and so survives the erase above. The white space
    // before the comma goes too, or a closing quote would not be the last character and unquoted()
    // would leave both quotes in place.
    if (!text.empty() && text.back() == ',') text = ftn::trimRight(text.substr(0, text.size() - 1));
    const bool appended = compileTerm(text, quoted, state, content);
    // A separator follows only a term that was stored, and only when more text is waiting.
    if (appended && !s.empty()) appendBounded(content, std::string_view(&kItemSeparator, 1));
  }
  return content;
}

// ---- File-wide settings ------------------------------------------------------------------

void reportThreshold(ReportSetting setting, std::string_view value, ParseState& state) {
  // Belongs to no criterion, wherever it stands. The line number is kept because the setting holds
  // from that line on.
  state.result.thresholds.push_back({state.lineNumber, setting, threshold(value)});
}

// The value is added to the two marking bits; what would carry beyond them is dropped, so
// that a filter file can never reach the other packet options.
void copyMarking(std::string_view value, ParseState& state) {
  // Unsigned arithmetic wraps, so a negative or very large number is well defined before the mask
  // is applied. The value is added, not or-ed: several such lines in a file add up.
  const auto added = static_cast<unsigned long>(ftn::readInteger(value));
  rulesOf(state).copyMarking = static_cast<unsigned>((rulesOf(state).copyMarking + added) &
                                                     (kCopyMarkSubject | kCopyMarkMsgid));
}

// ---- Keyword lines -----------------------------------------------------------------------

Keyword keywordOf(std::string_view keyword) {
  // The keyword may be longer than the name, so "Aktionen" counts as "Aktion".
  for (const KeywordName& name : kKeywords) {
    if (ftn::startsWithNoCase(keyword, name.name)) return name.keyword;
  }
  return Keyword::kUnknown;
}

LineKind lineKindOf(Keyword keyword, std::string_view value) {
  switch (keyword) {
    case Keyword::kCriterion:
      return LineKind::kCriterion;
    case Keyword::kArea:
      return LineKind::kArea;
    case Keyword::kAction:
      return LineKind::kAction;
    case Keyword::kOptions:
      return LineKind::kOptions;
    case Keyword::kOnce:
      return LineKind::kOnce;
    default:
      // compileLine() deals with the file-wide and unknown keywords before it gets here, so what
      // remains is kSearch. A '&' at the start of the value makes the line a continuation.
      return ftn::startsWith(value, "&") ? LineKind::kSearchContinued : LineKind::kSearch;
  }
}

bool isSearchKind(int kind) {
  return kind == static_cast<int>(LineKind::kSearch) ||
         kind == static_cast<int>(LineKind::kSearchContinued);
}

// The order checks of a criterion line; false when it is rejected.
bool checkOrder(LineKind kind, ParseState& state) {
  // A Kriterium line may follow anything, so it skips the checks, the one for lines behind a
  // search included.
  if (kind == LineKind::kCriterion) return true;
  if (!state.seenCriterion) {
    // Two findings for one line, but no criterion gets disabled: none exists yet, and
    // disableCriterionOfLine() stops at the empty list.
    reject(state, "  Kriterium= muß die erste Angabe in einem Kriterium sein."_cp.c_str());
    reject(state, ftn::formatText("  Zeile %i in %s wird ignoriert.", state.lineNumber,
                                  pathText(state).c_str()));
    return false;
  }
  if (kind == LineKind::kArea) {
    // Compares with the directly preceding keyword line. Comments and lines without '=' leave
    // previousKind as it was and may stand between Area lines; a Send_Log line resets it and
    // brings the warning.
    if (state.criterionHadArea && state.previousKind != static_cast<int>(LineKind::kArea)) {
      warn(state, ftn::formatText(
                      "WARNUNG: AREA = Zeilen müssen zusammen stehen! (Zeile %i in %s)"_cp.c_str(),
                      state.lineNumber, pathText(state).c_str()));
    }
    state.criterionHadArea = true;
  }
  // A warning only: the misplaced line is still compiled and kept.
  if (kind != LineKind::kSearch && kind != LineKind::kSearchContinued &&
      isSearchKind(state.previousKind)) {
    warn(
        state,
        ftn::formatText(
            "WARNUNG: SUCHE_NACH muß als letztes im Kriterium angegeben werden! (Zeile %i in %s)"_cp
                .c_str(),
            state.lineNumber, pathText(state).c_str()));
  }
  return true;
}

std::string compileContent(LineKind kind, std::string_view value, ParseState& state) {
  switch (kind) {
    case LineKind::kCriterion: {
      std::string content;
      // The name is later quoted in the message about a disabled criterion, so an empty one gets a
      // substitute.
      appendBounded(content, value.empty() ? std::string_view("unbenanntes Kriterium") : value);
      return content;
    }
    case LineKind::kArea:
      return compileArea(value, state);
    case LineKind::kAction:
      return compileAction(value, state);
    case LineKind::kOptions:
      return compileOptions(value, state);
    case LineKind::kOnce: {
      std::string content;
      appendBounded(content, value);
      return content;
    }
    case LineKind::kSearch:
      return compileSearch(value, state);
    case LineKind::kSearchContinued:
      // lineKindOf() chose this kind because the value begins with '&', so there is a character to
      // drop.
      return compileSearch(ftn::trimLeft(value.substr(1)), state);
  }
  return {};
}

void compileCriterionLine(Keyword keyword, std::string_view value, ParseState& state) {
  const LineKind kind = lineKindOf(keyword, value);
  if (!checkOrder(kind, state)) {
    state.previousKind = kNoKind;
    return;
  }
  if (kind == LineKind::kCriterion) {
    // The index of the line pushed further down, so this must come before that push. The fields
    // have to be reset before the new criterion's first search line is compiled.
    rulesOf(state).criterionStart.push_back(rulesOf(state).lines.size());
    state.disabled.push_back(false);
    state.currentFields = kFieldSubject;
    state.criterionHadArea = false;
    state.seenCriterion = true;
  }
  const std::string content = compileContent(kind, value, state);
  // A line with rejected items is stored all the same, with the items that remained; its criterion
  // is taken out as a whole at the end.
  rulesOf(state).lines.push_back(decodeLine(kind, content, state.lineNumber));
  state.previousKind = static_cast<int>(kind);
}

// The keyword runs from the first non-blank character up to the '=', without the one
// character before it (the file is written 'Aktion = Kill'), trailing white space removed.
std::string_view keywordOfLine(std::string_view line, std::size_t equals) {
  std::size_t start = line.find_first_not_of(' ');
  // Guards the subtraction below, which would wrap for a '=' at the front or right behind the
  // first character. For "Aktion = Kill" start is 0 and equals 7, so 6 characters are taken:
  // "Aktion".
  if (start == std::string_view::npos || start + 1 >= equals) return {};
  return ftn::trimRight(line.substr(start, equals - 1 - start));
}

void compileLine(std::string_view line, ParseState& state) {
  line = line.substr(0, line.find('\0'));  // a line is a C string: it ends at a zero byte
  const Keyword keyword = filterLineKeyword(line);
  // Past this point the line is sure to hold a '=', as filterLineKeyword() gives kNone without
  // one. The position can therefore be used unchecked, and equals + 1 is at most the length of the
  // line.
  if (keyword == Keyword::kNone) return;
  const std::size_t equals = line.find('=');
  const std::string_view keywordText = keywordOfLine(line, equals);
  const std::string_view value = ftn::trimBoth(line.substr(equals + 1));
  switch (keyword) {
    case Keyword::kUnknown: {
      std::string text(keywordText);
      reject(state, ftn::formatText("Unbekanntes Schlüsselwort '%s' in Zeile %i von %s"_cp.c_str(),
                                    text.c_str(), state.lineNumber, pathText(state).c_str()));
      // The line counts as none for the order checks, but it has been rejected, so the criterion
      // around it is disabled.
      state.previousKind = kNoKind;
      return;
    }
    case Keyword::kSendLog:
      reportThreshold(ReportSetting::kSendLog, value, state);
      state.previousKind = kNoKind;
      return;
    case Keyword::kSendStat:
      reportThreshold(ReportSetting::kSendStat, value, state);
      state.previousKind = kNoKind;
      return;
    case Keyword::kCopyMarking:
      copyMarking(value, state);
      state.previousKind = kNoKind;
      return;
    default:
      compileCriterionLine(keyword, value, state);
  }
}

// After a line with a rejected part: the criterion it belongs to is disabled, once.
void disableCriterionOfLine(ParseState& state) {
  // Nothing to do when nothing was rejected, when no criterion has begun, or when an earlier line
  // has already disabled this one and the warning is out.
  if (!state.lineRejected || state.disabled.empty() || state.disabled.back()) return;
  state.disabled.back() = true;
  const FilterRules& rules = rulesOf(state);
  // The Kriterium line itself is always stored, so its name and number can be read back from the
  // rules here.
  const FilterLine& criterion = rules.lines[rules.criterionStart.back()];
  warn(state, ftn::formatText("Kriterium '%s' (Zeile %i in %s) wird wegen des Fehlers in "
                              "Zeile %i nicht ausgeführt."_cp.c_str(),
                              criterion.text.c_str(), criterion.lineNumber, pathText(state).c_str(),
                              state.lineNumber));
  // warn() has just appended the finding, so back() is that one. Its weight is raised because the
  // file does not run as written.
  state.result.warnings.back().weight = FindingWeight::kError;
}

// The rules without the disabled criteria.
void dropDisabledCriteria(ParseState& state) {
  FilterRules& rules = rulesOf(state);
  FilterRules kept;
  // `kept` replaces the rules at the end, so a value that belongs to the whole file has to be
  // carried over by hand or it is lost.
  kept.copyMarking = rules.copyMarking;
  for (std::size_t criterion = 0; criterion < rules.criterionStart.size(); ++criterion) {
    if (state.disabled[criterion]) {
      state.result.disabledCriteria += 1;
      continue;
    }
    const std::size_t end = criterion + 1 < rules.criterionStart.size()
                                ? rules.criterionStart[criterion + 1]
                                : rules.lines.size();
    kept.criterionStart.push_back(kept.lines.size());
    for (std::size_t line = rules.criterionStart[criterion]; line < end; ++line) {
      kept.lines.push_back(std::move(rules.lines[line]));
    }
  }
  rules = std::move(kept);
}

FilterParse compile(ftn::TextReader& reader, std::string_view path) {
  ParseState state;
  state.path = path;
  std::string line;
  while (readFilterLine(reader, line)) {
    state.lineNumber += 1;
    // Must be cleared for each line, or one rejection would also disable every criterion that
    // follows.
    state.lineRejected = false;
    compileLine(line, state);
    disableCriterionOfLine(state);
  }
  // Not before the last line is read, since any line of a criterion can still disable it.
  dropDisabledCriteria(state);
  state.result.path = path;
  state.result.textFacts = reader.facts();
  // A member of a local variable is not moved on return by itself; without std::move the whole
  // result would be copied.
  return std::move(state.result);
}

}  // namespace

// Parser and editors of filter files read through this one function, so they split long lines at
// the same places.
bool readFilterLine(ftn::TextReader& reader, std::string& line) {
  return reader.readLine(line, ftn::kMaxLineLength);
}

FilterKeyword filterLineKeyword(std::string_view line) {
  // Cuts at the zero byte as compileLine() does, so a caller with a raw line gets the parser's
  // answer.
  line = line.substr(0, line.find('\0'));
  // Only a ';' in the first column makes a comment. With a blank before it, " ;Aktion = Kill" has
  // the keyword ";Aktion" and is kUnknown.
  if (!line.empty() && line.front() == ';') return FilterKeyword::kNone;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return FilterKeyword::kNone;
  return keywordOf(keywordOfLine(line, equals));
}

// The view points to a string literal of the table and stays valid for the whole run.
std::string_view filterKeywordName(FilterKeyword keyword) {
  for (const KeywordName& name : kKeywords) {
    if (name.keyword == keyword) return name.name;
  }
  return {};
}

FilterParse parseFilterText(std::string_view text, std::string_view path) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  // Goes through a File so that text from memory takes the same reader and decoding as a file on
  // disk.
  platform::File file = platform::File::fromMemory(bytes);
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  return compile(reader, path);
}

std::optional<FilterParse> parseFilterFile(const std::string& path) {
  if (!platform::fileExists(path)) return std::nullopt;
  platform::File file = platform::File::open(path, platform::OpenMode::kRead);
  // Failing to open is told apart from an empty file, which gives a result without criteria.
  if (!file.isOpen()) return std::nullopt;
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  return compile(reader, path);
}

std::string thresholdLine(ReportSetting setting, int threshold) {
  const char* what = setting == ReportSetting::kSendLog ? "LOGFile" : "Statistik";
  // The sign picks what is counted: 5 gives "ab 5 MSG(s)", -5 gives "ab 5 gefilterten MSG(s)", and
  // 0 falls to the second form as well.
  if (threshold >= 1) return ftn::formatText("  Versende %s ab %i MSG(s) im PKT", what, threshold);
  return ftn::formatText("  Versende %s ab %i gefilterten MSG(s) im PKT", what, -threshold);
}

}  // namespace sievix
