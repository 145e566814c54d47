// The working values of matching one message: the message, the values worked out of it on
// first need, and the run-wide state the terms use. Shared by the walk and the terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sievix/filter/actions.h"
#include "sievix/filter/filter_message.h"
#include "sievix/filter/filter_rules.h"
#include "sievix/filter/match_engine.h"

namespace sievix {

// Where the text of a tear or origin line stands in the message text.
struct TextSpan {
  bool looked = false;  // looked for since the text last changed
  bool found = false;
  std::size_t start = 0;
  std::size_t length = 0;
};

struct MessageScan {
  FilterMessage& message;
  MessageFacts& facts;
  EngineState& state;
  ActionContext& context;
  // Worked out of the text (as the search terms see it) at their first use; the actions of
  // a hit may change the message, so they are worked out anew after every hit.
  TextSpan tearLine;
  TextSpan originLine;
  std::optional<int> quoteRatio;
  std::optional<bool> uuencoded;
  std::optional<long> ageDays;

  void textMayHaveChanged() {
    // The set stays (body.charset): it tells how the bytes came, whatever an action did to
    // the kludges.
    facts.searched.subject.reset();
    facts.searched.fromName.reset();
    facts.searched.toName.reset();
    facts.searched.text.reset();
    tearLine = {};
    originLine = {};
    quoteRatio.reset();
    uuencoded.reset();
    ageDays.reset();
  }
};

}  // namespace sievix
