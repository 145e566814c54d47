// The action List: a row for the message in the message list of the packet.
#pragma once

#include "sievix/filter/actions.h"

namespace sievix {

// Adds the message's row (area, sender, subject) to the message list and counts it.
void listMessage(FilterMessage& message, ActionContext& context);

}  // namespace sievix
