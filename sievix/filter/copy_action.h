// The actions Kopie and Move: the message, marked as the criterion's options ask, goes as
// a packed message into another area of the packet's copy or of the packet of copies.
#pragma once

#include <string_view>

#include "sievix/filter/actions.h"

namespace sievix {

enum class CopyKind { kKopie, kMove };

// Writes the copy into the area of the argument (SIEVIX when it is empty). Returns
// kMatchLeavesPacket for a Move whose copy was written, else 0: a copy that cannot be
// written completely leaves the message where it is, and nothing is counted or remembered.
[[nodiscard]] unsigned copyMessage(std::string_view argument, const CriterionHit& hit,
                                   FilterMessage& message, MessageFacts& facts,
                                   ActionContext& context, CopyKind kind);

}  // namespace sievix
