// The action Zeichen_Ersetzen: the rules of a replacement file (search text = replacement)
// applied to the text, the names and the subject of the message.
#pragma once

#include <string_view>

#include "sievix/filter/actions.h"

namespace sievix {

// Reads the replacement file the argument names (through the confinement policy) and
// replaces, rule by rule, every occurrence in the four fields; a replacement that would make
// a field too long is left out (logged), lines that are no rules are logged.
void replaceCharacters(std::string_view argument, int lineNumber, FilterMessage& message,
                       ActionContext& context);

}  // namespace sievix
