// File names that a filter file gives (area lists, Einmal lists, templates, recipient lists,
// replacement files). Users replace their filter files by netmail, so such a name is
// outside input: it may only reach files in the user's own directory or the home
// directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sievix {

// Where the file named `name` lies: a relative name in `userDirectory`, an absolute name
// as written when it lies inside `userDirectory` or `homeDirectory` (directories compared
// ASCII case ignored, '\' and '/' alike). Nothing for a name that could leave both: a
// component of two or more dots, a drive letter ("C:") or an absolute path elsewhere. Only
// the spelling is judged; the file need not exist (nor be a plain file).
[[nodiscard]] std::optional<std::string> confinedPath(std::string_view name,
                                                      std::string_view userDirectory,
                                                      std::string_view homeDirectory);

// The '!' line for a refused name, naming the filter file's line that gave it.
[[nodiscard]] std::string refusedNameMessage(std::string_view name, int lineNumber);

}  // namespace sievix
