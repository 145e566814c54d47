// The match engine: a message tested against the criteria of a user's filter file, and
// the actions of every criterion that hits it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/nodelist_index.h"
#include "platform/platform.h"
#include "sievix/filter/actions.h"
#include "sievix/filter/filter_message.h"
#include "sievix/filter/filter_rules.h"
#include "sievix/filter/once_list.h"

namespace sievix {

// The ten counters of "Zaehl" terms, shared by all users and criteria of the run.
struct TermCounters {
  std::array<unsigned long, 10> counts{};
};

// An area list file that an '@' item names, read at its first use in the run.
struct AreaList {
  std::string userDirectory;  // the directory the name was taken in
  std::string name;           // as the item gives it, behind the '@'
  std::string path;           // where it lies; empty when the name is refused
  Refusal refusal = Refusal::kNone;
  bool readable = false;
  std::vector<std::string> words;  // the first word of every line
};

// What the engine keeps for the whole run.
struct EngineState {
  TermCounters counters;
  OnceList once;
  // The nodelist index, checked and loaded at the first nodelist term of the run. While
  // `nodelistProblem` holds the '!' line that says why it cannot be used (missing,
  // unreadable, damaged, out of date), nodelist terms are not decided: the search lines
  // they stand in are false, negated or not.
  ftn::NodelistCache nodelist;
  bool nodelistChecked = false;
  std::string nodelistProblem;
  std::vector<AreaList> areaLists;
};

// What a dry run is told about a message instead of running the actions.
class MatchObserver {
 public:
  virtual ~MatchObserver() = default;
  // `fileLine`: the line of the filter file that completed the hitting chain.
  virtual void criterionHit(const CriterionHit& hit, int fileLine) = 0;
  virtual void actionWouldRun(const ActionItem& action) = 0;
};

struct MatchOptions {
  // A dry run: no action runs, no Einmal list is written (nor created); the observer hears
  // of every hit and of the actions that would run, and the result tells whether the
  // message would leave the packet (Kill, Move). Counters count as in a real run.
  MatchObserver* dryRun = nullptr;
};

// Tests the message against the criteria in file order and runs the actions of every hit.
// Returns MatchResult bits.
[[nodiscard]] unsigned matchMessage(const FilterRules& rules, FilterMessage& message,
                                    EngineState& state, ActionContext& context,
                                    const MatchOptions& options = {});

}  // namespace sievix
