// File names that a filter file gives (area lists, Einmal lists, templates, recipient lists,
// replacement files). Users replace their filter files by netmail, so such a name is
// outside input: it may only reach files in the user's own directory or the home
// directory (confinedPath of the services decides).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sievix/services/confinement.h"

namespace sievix {

// The '!' line for a refused name, naming the filter file's line that gave it.
[[nodiscard]] std::string refusedNameMessage(std::string_view name, int lineNumber);

}  // namespace sievix
