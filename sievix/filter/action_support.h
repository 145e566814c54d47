// What the action families share: their error lines and the values they read as C strings.
#pragma once

#include <string>
#include <string_view>

#include "sievix/filter/actions.h"

namespace sievix {

// An error line of an action ("!": it also reaches the user's error report).
void logActionError(ActionContext& context, std::string_view message);

// A value as "%s" reads it: up to its first NUL. Nothing behind a NUL may reach a message,
// where the NUL would end it early.
[[nodiscard]] inline std::string_view untilNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

[[nodiscard]] inline std::string cString(std::string_view text) {
  return std::string(untilNul(text));
}

}  // namespace sievix
