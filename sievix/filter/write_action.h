// The Write action: new netmail about a message, written from a template.
#pragma once

#include <string_view>

#include "sievix/filter/actions.h"

namespace sievix {

// Writes the mail the argument describes; returns MatchResult bits as runAction does.
[[nodiscard]] unsigned runWriteAction(std::string_view argument, FilterMessage& message,
                                      MessageFacts& facts, ActionContext& context);

}  // namespace sievix
