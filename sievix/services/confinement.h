// Files named by outside input (filter files users send by netmail, the names in them):
// they are read only inside the user's directory or the system's home directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievix {

// The path under which a file that outside input names is read, or nothing when the name
// points elsewhere. A name without a leading separator lies in the user directory
// (subdirectories allowed); an absolute name is taken as written when it lies inside the
// user directory or the home directory (compared without regard to ASCII letter case, '\'
// and '/' alike). Refused: an empty name, a component of two or more dots anywhere, a name
// with a drive letter, an absolute name outside both directories.
[[nodiscard]] std::optional<std::string> confinedPath(std::string_view name,
                                                      const std::string& userDirectory,
                                                      const std::string& homeDirectory);

// The components of a path, split at every '\' and '/', empty ones included: "a//b/" gives
// "a", "", "b" and "", an empty path one empty component. They point into `path`.
[[nodiscard]] std::vector<std::string_view> pathComponents(std::string_view path);

// The '!' log line for a name that confinedPath refused.
[[nodiscard]] std::string confinementRefusal(std::string_view name);

// The '!' line for a name in a filter file that confinedPath refused, naming the filter
// file's line that gave it.
[[nodiscard]] std::string refusedNameMessage(std::string_view name, int lineNumber);

}  // namespace sievix
