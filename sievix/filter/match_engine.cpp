#include "sievix/filter/match_engine.h"

#include <array>
#include <optional>
#include <string>

#include "common/cp437.h"
#include "common/text.h"
#include "common/text_io.h"
#include "common/wildcard.h"
#include "sievix/filter/message_scan.h"
#include "sievix/filter/once_list.h"
#include "sievix/filter/search_terms.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// A criterion keeps at most this many Aktion lines; a later one takes the last place.
constexpr std::size_t kMaxActionLines = 31;

// The working values of the criterion being walked.
struct CriterionWalk {
  std::string_view name;
  std::uint8_t options = kCriterionNoCase;
  bool areaPassed = false;
  const FilterLine* once = nullptr;
  std::array<const FilterLine*, kMaxActionLines> actions;  // the first actionCount are set
  std::size_t actionCount = 0;
  int searchNumber = 0;  // search lines met so far, continuation lines included

  // A new criterion; the action slots are left as they are, as only the counted ones
  // are read (a criterion line is met for every criterion of every message).
  void start(std::string_view criterionName) {
    name = criterionName;
    options = kCriterionNoCase;
    areaPassed = false;
    once = nullptr;
    actionCount = 0;
    searchNumber = 0;
  }
};

void logDetail(const ActionContext& context, const std::string& message) {
  logMessage(context.log, LogClass::kDetail, message);
}

void logError(const ActionContext& context, const std::string& message) {
  logMessage(context.log, LogClass::kError, message);
}

// ---- Area lists --------------------------------------------------------------------------

void readAreaList(AreaList& list, Log& log) {
  if (!platform::fileExists(list.path)) return;
  platform::File file = platform::File::open(list.path, platform::OpenMode::kRead);
  if (!file.isOpen()) return;
  list.readable = true;
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  noteTextFile(log, list.path, reader.facts());
  std::string line;
  while (reader.readLine(line, ftn::kMaxLineLength)) {
    std::string_view rest = ftn::trimLeft(std::string_view(line));
    std::string_view word = rest.substr(0, rest.find_first_of(" \r\n"));
    if (!word.empty()) list.words.emplace_back(word);
  }
}

// The list the name stands for in the user's directory, read at its first use in the run.
const AreaList& areaList(std::string_view name, MessageScan& scan) {
  const std::string& directory = scan.context.user.directory;
  for (const AreaList& list : scan.state.areaLists) {
    if (list.name == name && list.userDirectory == directory) return list;
  }
  AreaList list;
  list.userDirectory = directory;
  list.name = name;
  Resolution resolved = resolveUserFile(scan.context.environment.confinement,
                                        userScopeOf(scan.context.user), name, FileUse::kRead);
  list.refusal = resolved.refusal;
  if (resolved.allowed()) {
    list.path = std::move(resolved.path);
    readAreaList(list, scan.context.log);
  }
  scan.state.areaLists.push_back(std::move(list));
  return scan.state.areaLists.back();
}

// An '@' item: without negation it passes when a word of the list matches the area, with
// negation when none does. A list that cannot be read leaves the test as it was.
void listItemTest(const AreaItem& item, const FilterLine& line, MessageScan& scan, bool& passed) {
  const std::string_view name = std::string_view(item.pattern).substr(1);
  const AreaList& list = areaList(name, scan);
  if (list.path.empty()) {
    logError(scan.context, refusalLine(name, list.refusal, line.lineNumber));
    return;
  }
  if (!list.readable) {
    logError(scan.context,
             ftn::formatText("Fehler: Kann Datei %s nicht öffnen"_cp.c_str(), list.path.c_str()));
    return;
  }
  bool found = false;
  for (const std::string& word : list.words) {
    if (ftn::wildcardMatch(word, scan.message.body.areaName, ftn::CaseMode::kIgnore)) {
      found = true;
      break;
    }
  }
  passed = found != item.negated;
}

// The items of one area line; plain items must all pass, ALLE passes, '@' lists are read.
bool areaLinePasses(const FilterLine& line, MessageScan& scan) {
  bool passed = false;
  for (const AreaItem& item : line.areas) {
    if (item.allAreas) {
      passed = true;
    } else if (ftn::startsWith(item.pattern, "@")) {
      listItemTest(item, line, scan, passed);
    } else {
      passed = ftn::wildcardMatch(item.pattern, scan.message.body.areaName,
                                  ftn::CaseMode::kIgnore) != item.negated;
      if (!passed) break;
    }
  }
  return passed;
}

// ---- Hits --------------------------------------------------------------------------------

void logMessageDetails(MessageScan& scan) {
  const ActionContext& context = scan.context;
  const ftn::PackedMessage& header = scan.message.header;
  const ftn::MessageBody& body = scan.message.body;
  const MessageFacts& facts = scan.facts;
  std::string subject = shownSubject(scan.message);
  std::string from(facts.senderKey ? *facts.senderKey
                                   : std::string(ftn::fieldText(header.fromUserName)));
  std::string to(facts.recipientKey ? *facts.recipientKey
                                    : std::string(ftn::fieldText(header.toUserName)));
  std::string date(ftn::fieldText(header.dateTime));
  logDetail(context, "");
  logDetail(context, ftn::formatText("  *  Bet.: %s", subject.c_str()));
  logDetail(context, ftn::formatText("  *   von: %s an: %s", from.c_str(), to.c_str()));
  logDetail(context, ftn::formatText("  * Datum: %s", date.c_str()));
  logDetail(context, ftn::formatText("  *  Area: %s (%lu Bytes)", body.areaName.c_str(),
                                     static_cast<unsigned long>(body.text.size())));
  if (!body.msgid.empty()) logDetail(context, ftn::formatText("  * MSGID:%s", body.msgid.c_str()));
  if (!body.reply.empty()) logDetail(context, ftn::formatText("  * REPLY:%s", body.reply.c_str()));
}

void logHit(const CriterionHit& hit, MessageScan& scan) {
  const FilterEnvironment& environment = scan.context.environment;
  if (!environment.debug) return;
  if (environment.smallLog) logMessageDetails(scan);
  std::string name(hit.name);
  logDetail(scan.context, ftn::formatText("  = Nachricht gefiltert nach Kriterium '%s' (Zeile %i)",
                                          name.c_str(), hit.searchLine));
}

const ActionItem& defaultAction() {
  static const ActionItem kCopyToSievix{ActionCode::kKopie, "Sievix"};
  return kCopyToSievix;
}

// Runs (or, in a dry run, announces) the actions of the criterion; returns MatchResult bits.
unsigned runActions(const CriterionWalk& criterion, const CriterionHit& hit, MessageScan& scan,
                    const MatchOptions& options) {
  unsigned result = 0;
  auto run = [&](const ActionItem& action) {
    if (options.dryRun != nullptr) {
      options.dryRun->actionWouldRun(action);
      if (action.code == ActionCode::kKill || action.code == ActionCode::kMove) {
        result |= kMatchLeavesPacket;
      }
    } else {
      result |= runAction(action, hit, scan.message, scan.facts, scan.context);
    }
  };
  if (criterion.actionCount == 0) run(defaultAction());
  for (std::size_t i = 0; i < criterion.actionCount; ++i) {
    for (const ActionItem& action : criterion.actions[i]->actions) run(action);
  }
  scan.textMayHaveChanged();
  return result;
}

// The message as the log line of a hit names it: area, names and subject as the search
// terms saw them, the subject of a request to the robot (its password) as "***".
std::string messageIdentity(MessageScan& scan) {
  std::string subject(scan.message.toRobot ? "***" : searchedSubject(scan.message, scan.facts));
  std::string from(searchedFromName(scan.message, scan.facts));
  std::string to(searchedToName(scan.message, scan.facts));
  return ftn::formatText("%s, %s -> %s: %s", scan.message.body.areaName.c_str(), from.c_str(),
                         to.c_str(), subject.c_str());
}

// One line per hit, at the default log level (not with SMALL_LOG): the criterion, the line
// of the filter file that completed the hitting chain, what the actions did and the message.
void logHitOutcome(const CriterionHit& hit, int fileLine, const HitOutcome& outcome,
                   const std::string& identity, MessageScan& scan) {
  std::string name(hit.name);
  logMessage(scan.context.log, LogClass::kProgress,
             ftn::formatText("  Kriterium '%s' (Zeile %i): %s -- %s", name.c_str(), fileLine,
                             outcome.words.empty() ? "nichts getan" : outcome.words.c_str(),
                             identity.c_str()));
}

// True when the criterion's Einmal list knows the sender already, so no action runs.
bool ranOnceBefore(const CriterionWalk& criterion, MessageScan& scan, const MatchOptions& options) {
  if (criterion.once == nullptr || criterion.once->text.empty()) return false;
  const std::string& key = senderKey(scan.message, scan.facts);
  if (onceListCheck(scan.state.once, key, *criterion.once, scan.context,
                    options.dryRun != nullptr) == OnceAnswer::kRun) {
    return false;
  }
  if (scan.context.environment.debug) {
    logDetail(scan.context,
              "  Kriterium wurde für diesen User bereits ausgeführt (EINMAL)."_cp.c_str());
  }
  return true;
}

// A hit whose line is written: the actions tell what they did.
unsigned hitWithLogLine(const CriterionWalk& criterion, const FilterLine& line,
                        const CriterionHit& hit, MessageScan& scan, const MatchOptions& options) {
  const std::string identity = messageIdentity(scan);
  HitOutcome outcome;
  unsigned result = kMatchFiltered;
  if (ranOnceBefore(criterion, scan, options)) {
    outcome.add({"nichts getan (EINMAL)"});
  } else {
    HitOutcome* asked = scan.context.outcome;
    scan.context.outcome = &outcome;
    result |= runActions(criterion, hit, scan, options);
    scan.context.outcome = asked;
  }
  logHitOutcome(hit, line.lineNumber, outcome, identity, scan);
  return result;
}

unsigned criterionHits(const CriterionWalk& criterion, const FilterLine& line, MessageScan& scan,
                       const MatchOptions& options) {
  const CriterionHit hit{criterion.name, criterion.options, criterion.searchNumber};
  logHit(hit, scan);
  if (options.dryRun != nullptr) options.dryRun->criterionHit(hit, line.lineNumber);
  // A dry run shows its hits itself; SMALL_LOG keeps the log to the totals.
  if (options.dryRun == nullptr && !scan.context.environment.smallLog) {
    return hitWithLogLine(criterion, line, hit, scan, options);
  }
  if (ranOnceBefore(criterion, scan, options)) return kMatchFiltered;
  return kMatchFiltered | runActions(criterion, hit, scan, options);
}

// ---- The walk ----------------------------------------------------------------------------

// The index of the next Kriterium line behind `index`, or the end.
std::size_t nextCriterion(const std::vector<FilterLine>& lines, std::size_t index) {
  ++index;
  while (index < lines.size() && lines[index].kind != LineKind::kCriterion) ++index;
  return index;
}

bool kindAt(const std::vector<FilterLine>& lines, std::size_t index, LineKind kind) {
  return index < lines.size() && lines[index].kind == kind;
}

// A chain that failed: on to the next plain search line of the criterion. The
// continuation lines passed over still count in the numbers of the search lines.
std::size_t skipChain(const std::vector<FilterLine>& lines, std::size_t index,
                      CriterionWalk& criterion) {
  ++index;
  while (index < lines.size() && lines[index].kind != LineKind::kSearch &&
         lines[index].kind != LineKind::kCriterion) {
    if (lines[index].kind == LineKind::kSearchContinued) criterion.searchNumber += 1;
    ++index;
  }
  return index;
}

void collectAction(const FilterLine& line, CriterionWalk& criterion) {
  if (criterion.actionCount < kMaxActionLines) {
    criterion.actions[criterion.actionCount++] = &line;
  } else {
    criterion.actions[kMaxActionLines - 1] = &line;
  }
}

}  // namespace

unsigned matchMessage(const FilterRules& rules, FilterMessage& message, EngineState& state,
                      ActionContext& context, const MatchOptions& options) {
  MessageFacts facts;
  MessageScan scan{message, facts, state, context, {}, {}, {}, {}, {}};
  const std::vector<FilterLine>& lines = rules.lines;
  CriterionWalk criterion;
  unsigned result = 0;
  std::size_t i = 0;
  while (i < lines.size()) {
    const FilterLine& line = lines[i];
    switch (line.kind) {
      case LineKind::kCriterion:
        criterion.start(line.text);
        ++i;
        break;
      case LineKind::kArea:
        if (!criterion.areaPassed) criterion.areaPassed = areaLinePasses(line, scan);
        i = criterion.areaPassed || kindAt(lines, i + 1, LineKind::kArea) ? i + 1
                                                                          : nextCriterion(lines, i);
        break;
      case LineKind::kAction:
        collectAction(line, criterion);
        ++i;
        break;
      case LineKind::kOptions:
        criterion.options = line.options;
        ++i;
        break;
      case LineKind::kOnce:
        criterion.once = &line;
        ++i;
        break;
      case LineKind::kSearch:
      case LineKind::kSearchContinued: {
        criterion.searchNumber += 1;
        const bool holds = searchLineHolds(line, criterion.options, scan);
        if (kindAt(lines, i + 1, LineKind::kSearchContinued)) {
          i = holds ? i + 1 : skipChain(lines, i, criterion);
        } else if (holds) {
          result |= criterionHits(criterion, line, scan, options);
          if ((criterion.options & kCriterionBreak) != 0) return result;
          i = nextCriterion(lines, i);
        } else {
          ++i;
        }
        break;
      }
      default:
        ++i;
    }
  }
  return result;
}

}  // namespace sievix
