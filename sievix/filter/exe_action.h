// The EXE action: a permitted external program started on the message.
#pragma once

#include <string_view>

#include "sievix/filter/actions.h"

namespace sievix {

// Checks the command against EXE_FILTER, writes MSGTEXT.TXT and runs the command.
void runExeAction(std::string_view argument, FilterMessage& message, MessageFacts& facts,
                  ActionContext& context);

}  // namespace sievix
