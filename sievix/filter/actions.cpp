#include "sievix/filter/actions.h"

namespace sievix {

unsigned runAction(const ActionItem& action, const CriterionHit& /*hit*/, FilterMessage& message,
                   MessageFacts& /*facts*/, ActionContext& context) {
  switch (action.code) {
    case ActionCode::kKill:
      countAction(context.statistics, CountedAction::kKill, message.body.text.size());
      return kMatchLeavesPacket;
    case ActionCode::kNix:
      return 0;
    default:
      return 0;
  }
}

}  // namespace sievix
