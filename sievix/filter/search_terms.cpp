// Nothing here copies the message text or allocates for a term that holds or fails quietly;
// texts that a term must extend (a key pattern, an upper-cased argument) are built in a
// buffer on the stack.
#include "sievix/filter/search_terms.h"

#include <array>
#include <string>
#include <string_view>

#include "common/cp437.h"
#include "common/dates.h"
#include "common/nodelist_index.h"
#include "common/nodelist_sources.h"
#include "common/text.h"
#include "common/wildcard.h"
#include "formats/stored_message.h"
#include "sievix/filter/match_engine.h"
#include "sievix/services/body_lines.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// A term's argument extended or changed for one test. Compiled arguments have at most 159
// characters and fit the buffer; a longer one (rules built by other means) is copied.
class ArgumentBuffer {
 public:
  std::string_view assemble(std::string_view text, std::string_view suffix) {
    char* data = buffer_.data();
    if (text.size() + suffix.size() > buffer_.size()) {
      spill_.resize(text.size() + suffix.size());
      data = spill_.data();
    }
    text.copy(data, text.size());
    suffix.copy(data + text.size(), suffix.size());
    last_ = data;
    return {data, text.size() + suffix.size()};
  }
  std::string_view upper(std::string_view text) {
    std::string_view copy = assemble(text, {});
    for (std::size_t i = 0; i < copy.size(); ++i) {
      if (last_[i] >= 'a' && last_[i] <= 'z') last_[i] = static_cast<char>(last_[i] - 'a' + 'A');
    }
    return copy;
  }

 private:
  std::array<char, 192> buffer_{};
  std::string spill_;
  char* last_ = nullptr;
};

void logError(MessageScan& scan, const std::string& message) {
  logMessage(scan.context.log, LogClass::kError, message);
}

ftn::CaseMode caseMode(std::uint8_t options) {
  return (options & kCriterionNoCase) != 0 ? ftn::CaseMode::kIgnore : ftn::CaseMode::kExact;
}

// The number of at most `maxDigits` digits behind optional blanks and tabs; 0 without one.
long leadingNumber(std::string_view text, std::size_t maxDigits) {
  text = ftn::trimLeft(text);
  long value = 0;
  for (std::size_t i = 0; i < text.size() && i < maxDigits; ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// ---- Tear and origin line ----------------------------------------------------------------

constexpr std::string_view kTearAfterCr = "\r---";
constexpr std::string_view kTearAfterLf = "\n---";

// The text of the tear or origin line whose mark (its line start and `markLength` more
// characters) stands at `at`, a blank behind the mark not counted; not found when `at` is
// negative.
TextSpan lineTextAt(std::string_view text, long at, std::size_t markLength, bool tear) {
  TextSpan span;
  span.looked = true;
  if (at < 0) return span;
  std::size_t start = static_cast<std::size_t>(at) + 1 + markLength;
  if (start < text.size() && text[start] == ' ') ++start;
  // A tear line ends at the next CR, or at the next LF when no CR follows; an origin line
  // at whichever of the two comes first.
  std::size_t end = tear ? text.find('\r', start) : text.find_first_of("\r\n", start);
  if (tear && end == std::string_view::npos) end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  span.found = true;
  span.start = start;
  span.length = end - start;
  return span;
}

const TextSpan& tearLine(MessageScan& scan) {
  if (!scan.tearLine.looked) {
    std::string_view text = searchedText(scan.message, scan.facts);
    long at = findLastText(text, kTearAfterCr);
    if (at < 0) at = findLastText(text, kTearAfterLf);
    scan.tearLine = lineTextAt(text, at, kTearAfterCr.size() - 1, true);
  }
  return scan.tearLine;
}

const TextSpan& originLine(MessageScan& scan) {
  if (!scan.originLine.looked) {
    std::string_view text = searchedText(scan.message, scan.facts);
    scan.originLine = lineTextAt(text, findLastOriginLine(text), kOriginLineStart.size(), false);
  }
  return scan.originLine;
}

bool spanMatches(std::string_view pattern, const TextSpan& span, MessageScan& scan,
                 ftn::CaseMode mode) {
  if (!span.found) return false;
  return ftn::wildcardMatch(
      pattern, searchedText(scan.message, scan.facts).substr(span.start, span.length), mode);
}

// ---- Field terms -------------------------------------------------------------------------

// 'Hans Muster' matches every address of that name, '*@2:246/500' every name at
// 2:246/500.0; a text without '*' at its end, '@' and blank is an address without point.
bool keyMatches(std::string_view pattern, std::string_view key, ftn::CaseMode mode) {
  if (!pattern.empty() && pattern.back() == '*') return ftn::wildcardMatch(pattern, key, mode);
  const std::size_t at = pattern.find('@');
  std::string_view suffix;
  if (at == std::string_view::npos && pattern.find(' ') != std::string_view::npos) {
    suffix = "@*";
  } else if (pattern.find('.', at == std::string_view::npos ? 0 : at) == std::string_view::npos) {
    suffix = ".0";
  }
  if (suffix.empty()) return ftn::wildcardMatch(pattern, key, mode);
  ArgumentBuffer buffer;
  return ftn::wildcardMatch(buffer.assemble(pattern, suffix), key, mode);
}

bool attributesMatch(std::string_view argument, MessageScan& scan) {
  ArgumentBuffer buffer;
  ftn::AttributeFlags flags = readAttributeNames(buffer.upper(argument), scan.context.log);
  const auto attribute = static_cast<unsigned>(scan.message.header.attribute);
  return (attribute & flags.word) == flags.word;
}

bool viaMatches(std::string_view pattern, MessageScan& scan, ftn::CaseMode mode) {
  std::string_view text = searchedText(scan.message, scan.facts);
  long at = ftn::findTextNoCase(text, "\x01Via");
  if (at < 0) return false;
  return ftn::wildcardMatch(pattern, text.substr(static_cast<std::size_t>(at)), mode);
}

bool fieldMatches(std::uint16_t field, std::string_view pattern, MessageScan& scan,
                  ftn::CaseMode mode) {
  const FilterMessage& message = scan.message;
  switch (field) {
    case kFieldSubject:
      return ftn::wildcardMatch(pattern, searchedSubject(message, scan.facts), mode);
    case kFieldText:
      return ftn::wildcardMatch(pattern, searchedText(message, scan.facts), mode);
    case kFieldSender:
      return keyMatches(pattern, senderKey(message, scan.facts), mode);
    case kFieldRecipient:
      return keyMatches(pattern, recipientKey(message, scan.facts), mode);
    case kFieldKludge:
      return ftn::wildcardMatch(pattern, message.body.kludges, mode);
    case kFieldAttribute:
      return attributesMatch(pattern, scan);
    case kFieldTear:
      return spanMatches(pattern, tearLine(scan), scan, mode);
    case kFieldOrigin:
      return spanMatches(pattern, originLine(scan), scan, mode);
    case kFieldVia:
      return viaMatches(pattern, scan, mode);
    default:
      return false;
  }
}

constexpr std::uint16_t kFieldOrder[] = {
    kFieldSubject,   kFieldText, kFieldSender, kFieldRecipient, kFieldKludge,
    kFieldAttribute, kFieldTear, kFieldOrigin, kFieldVia,
};

bool textTermHolds(const SearchTerm& term, std::uint8_t options, MessageScan& scan) {
  for (std::uint16_t field : kFieldOrder) {
    if ((term.fields & field) != 0 && fieldMatches(field, term.argument, scan, caseMode(options))) {
      return true;
    }
  }
  return false;
}

// ---- Nodelist terms ----------------------------------------------------------------------

// A term's value. A nodelist term that cannot be decided has none, negated or not: the
// search line it stands in is false, so that '!ABS:Gelistet' does not hit every message
// while the index is missing, damaged or out of date.
enum class TermValue { kFalse, kTrue, kUndecided };

TermValue valueOf(bool holds) { return holds ? TermValue::kTrue : TermValue::kFalse; }

struct NodelistKeyword {
  const char* name;
  int requiredFlag;  // NodeFlags bit, 0 for Gelistet
};

NodelistKeyword nodelistKeyword(TermKind kind) {
  switch (kind) {
    case TermKind::kDown:
      return {"Down", ftn::kNodeDown};
    case TermKind::kHold:
      return {"Hold", ftn::kNodeHold};
    case TermKind::kPvt:
      return {"Pvt", ftn::kNodePvt};
    default:
      return {"Gelistet", 0};
  }
}

// The '!' line that says why the index at `path` decides no nodelist term.
std::string indexProblemLine(const ftn::IndexStatus& status, const std::string& path) {
  switch (status.state) {
    case ftn::IndexState::kCurrent:
      break;
    case ftn::IndexState::kMissing:
      return ftn::formatText("  Nodelisten-Index '%s' nicht gefunden.", path.c_str());
    case ftn::IndexState::kNoMemory:
      return ftn::formatText("Zu wenig Speicher, um %s einzulesen!", path.c_str());
    case ftn::IndexState::kUnreadable:
    case ftn::IndexState::kDamaged:
      return ftn::formatText("  Nodelisten-Index '%s' unbrauchbar: %s.", path.c_str(),
                             status.reason.c_str());
    case ftn::IndexState::kOutOfDate:
      return ftn::formatText("  Nodelisten-Index '%s' veraltet: %s.", path.c_str(),
                             status.reason.c_str());
  }
  return {};
}

// From now on in this run no nodelist term is decided; the log says why, once.
void giveUpIndex(MessageScan& scan, const ftn::IndexStatus& status) {
  scan.state.nodelistProblem = indexProblemLine(status, scan.context.environment.nodelistIndexPath);
  scan.state.nodelist = ftn::NodelistCache{};
  logError(scan, scan.state.nodelistProblem);
}

// True while nodelist terms can be decided. The index is checked once per run, at the
// first nodelist term: present, whole, and current against the nodelists it was compiled
// from. The log gets the line that says why it cannot be used once per run; the error
// report of every packet that meets a nodelist term afterwards gets it too (once each).
bool indexUsable(MessageScan& scan) {
  EngineState& state = scan.state;
  if (!state.nodelistChecked) {
    state.nodelistChecked = true;
    const ftn::IndexStatus status =
        ftn::checkNodelistIndex(scan.context.environment.nodelistIndexPath, state.nodelist);
    if (status.state != ftn::IndexState::kCurrent) giveUpIndex(scan, status);
  } else if (!state.nodelistProblem.empty() && scan.context.log.taps.errorReport != nullptr) {
    scan.context.log.taps.errorReport->collect(state.nodelistProblem);
  }
  return state.nodelistProblem.empty();
}

ftn::NodeLookup lookUp(const std::string& address, const NodelistKeyword& keyword,
                       MessageScan& scan) {
  int flags = 0;
  ftn::NodeLookup result =
      ftn::findNode(scan.state.nodelist, ftn::readIndexAddress(address), flags);
  if (result == ftn::NodeLookup::kListed && keyword.requiredFlag != 0 &&
      (flags & keyword.requiredFlag) == 0) {
    result = ftn::NodeLookup::kNotListed;
  }
  return result;
}

TermValue nodelistTermValue(const SearchTerm& term, MessageScan& scan) {
  const NodelistKeyword keyword = nodelistKeyword(term.kind);
  if ((term.fields & (kFieldSender | kFieldRecipient)) == 0) {
    logError(scan, ftn::formatText(
                       "  Filterbegriff %s kann nur für %s und %s verwendet werden."_cp.c_str(),
                       keyword.name, "ABS", "EMP"));
    return TermValue::kUndecided;
  }
  if (!indexUsable(scan)) return TermValue::kUndecided;
  ftn::NodeLookup result = ftn::NodeLookup::kNotListed;
  if ((term.fields & kFieldSender) != 0) {
    result = lookUp(senderAddress(scan.message, scan.facts), keyword, scan);
  }
  if (result == ftn::NodeLookup::kNotListed && (term.fields & kFieldRecipient) != 0) {
    result = lookUp(recipientAddress(scan.message, scan.facts), keyword, scan);
  }
  if (result == ftn::NodeLookup::kListed || result == ftn::NodeLookup::kNotListed) {
    return valueOf(result == ftn::NodeLookup::kListed);
  }
  // The tables of the zone or net in question do not hold together.
  giveUpIndex(scan, {ftn::IndexState::kDamaged, std::string("beschädigt"_cp.view())});
  return TermValue::kUndecided;
}

// ---- Counter terms -----------------------------------------------------------------------

// A decimal number as "%d" reads it: white space, an optional sign, at least one digit.
bool scanNumber(std::string_view text, std::size_t& position, long& value) {
  std::size_t i = position;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  std::size_t sign = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  value = ftn::readInteger(text.substr(sign, i - sign));
  position = i;
  return true;
}

constexpr std::size_t kCounterPrefixLength = 5;  // "ZAEHL"
constexpr long kCounterCount = 10;

bool counterTermHolds(const SearchTerm& term, MessageScan& scan) {
  if (!ftn::startsWithNoCase(term.argument, "Zaehl")) {
    logError(scan,
             ftn::formatText(
                 "  ! Unbekannter Filterbegriff '%s' (Anführungszeichen vergessen?)"_cp.c_str(),
                 term.argument.c_str()));
    return false;
  }
  ArgumentBuffer buffer;
  std::string_view text = buffer.upper(term.argument);
  std::size_t position = kCounterPrefixLength;
  long number = 0;
  long limit = 0;
  const bool read = text.find('=') != std::string_view::npos &&
                    scanNumber(text, position, number) && position < text.size() &&
                    text[position] == '=' && scanNumber(text, ++position, limit);
  if (!read || number < 0 || number >= kCounterCount || limit < 1) {
    std::string upper(text);
    logError(scan, ftn::formatText("  Syntax-Fehler: '%s'", upper.c_str()));
    return false;
  }
  unsigned long& count = scan.state.counters.counts[static_cast<std::size_t>(number)];
  count += 1;
  if (scan.context.environment.debugLines()) {
    logMessage(scan.context.log, LogClass::kDetail,
               ftn::formatText("  Zähler %li auf %lu erhöht, Limit bei %li"_cp.c_str(), number,
                               count, limit));
  }
  return count >= static_cast<unsigned long>(limit);
}

// ---- Terms -------------------------------------------------------------------------------

TermValue termValue(const SearchTerm& term, std::uint8_t options, MessageScan& scan) {
  const FilterMessage& message = scan.message;
  switch (term.kind) {
    case TermKind::kText:
      return valueOf(textTermHolds(term, options, scan));
    case TermKind::kCounter:
      return valueOf(counterTermHolds(term, scan));
    case TermKind::kSize:
      return valueOf(ftn::readInteger(term.argument) < static_cast<long>(message.body.text.size()));
    case TermKind::kQuote:
      if (!scan.quoteRatio) scan.quoteRatio = quoteRatio(message.body.text.view());
      return valueOf(leadingNumber(term.argument, 2) < *scan.quoteRatio);
    case TermKind::kIsReply:
      return valueOf(!message.body.reply.empty());
    case TermKind::kAll:
      return TermValue::kTrue;
    case TermKind::kDays:
      if (!scan.ageDays) {
        scan.ageDays = ftn::messageAgeDays(ftn::fieldText(message.header.dateTime),
                                           platform::secondsSinceEpoch());
      }
      return valueOf(leadingNumber(term.argument, 3) < *scan.ageDays);
    case TermKind::kUuencoded:
      if (!scan.uuencoded) scan.uuencoded = looksUuencoded(message.body.text.view());
      return valueOf(*scan.uuencoded);
    case TermKind::kListed:
    case TermKind::kDown:
    case TermKind::kHold:
    case TermKind::kPvt:
      return nodelistTermValue(term, scan);
  }
  return TermValue::kFalse;  // a kind byte no keyword gives
}

}  // namespace

bool searchLineHolds(const FilterLine& line, std::uint8_t options, MessageScan& scan) {
  if (line.terms.empty()) return false;
  for (const SearchTerm& term : line.terms) {
    const TermValue value = termValue(term, options, scan);
    if (value == TermValue::kUndecided || (value == TermValue::kTrue) == term.negated) {
      return false;
    }
  }
  return true;
}

// ---- Text tests --------------------------------------------------------------------------

int quoteRatio(std::string_view text) {
  std::size_t quoted = 0;
  std::size_t plain = 0;
  std::string_view line;
  long next = ftn::nextLine(text, 0, line);
  while (next >= 0) {
    if (line.empty() || line.front() != ftn::kKludgeStart) {
      const bool isQuote = line.substr(0, 5).find('>') != std::string_view::npos;
      (isQuote ? quoted : plain) += line.size();
    }
    next = ftn::nextLine(text, static_cast<std::size_t>(next), line);
  }
  if (quoted + plain == 0) return 0;
  return static_cast<int>(quoted * 100 / (quoted + plain));
}

bool looksUuencoded(std::string_view text) {
  constexpr std::size_t kShortestLine = 10;
  constexpr int kLinesNeeded = 4;
  std::size_t previous = 0;
  int counted = 0;
  std::string_view line;
  long next = ftn::nextLine(text, 0, line);
  while (next >= 0) {
    if (line.size() == previous && line.size() > kShortestLine &&
        line.find_first_of(" \t") == std::string_view::npos && ++counted == kLinesNeeded) {
      return true;
    }
    previous = line.size();
    next = ftn::nextLine(text, static_cast<std::size_t>(next), line);
  }
  return false;
}

}  // namespace sievix
