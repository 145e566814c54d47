// The actions on a message's SEEN-BY and PATH lines (ADD_SEENBY, DEL_SEENBY, KILL_SEENBY,
// ADD_PATH, DEL_PATH, KILL_PATH): the edits of seenby_path.h, run on the message and
// logged.
#pragma once

#include <string_view>

#include "sievix/filter/actions.h"

namespace sievix {

// Runs the edit of the code on the message's text; what cannot be done is logged.
void editDistribution(ActionCode code, std::string_view argument, FilterMessage& message,
                      ActionContext& context);

}  // namespace sievix
