// The action EXE: a program the sysop permits, started for a matched message.
#pragma once

#include <string_view>

#include "sievix/filter/actions.h"

namespace sievix {

// Runs the command text of the argument ("program parameters[;template]") when EXE_MODE
// and EXE_FILTER permit it: MSGTEXT.TXT in the home directory first gets the filled
// template (from the user directory) or the message text, then the program is started
// directly, without a command interpreter, and waited for. Its result is only logged; the
// message stays as it is. True when the program was started.
[[nodiscard]] bool runExeAction(std::string_view argument, int lineNumber, FilterMessage& message,
                                MessageFacts& facts, ActionContext& context);

}  // namespace sievix
