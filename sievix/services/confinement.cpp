/*
 * Decides from the text of a name whether and under which path a file may be read. confinedPath
 * first turns away drive letters and climbing components, then joins a relative name to one
 * directory or compares an absolute one with both. The comparison runs on normalised copies, while
 * the path handed back keeps the name's own writing. pathComponents does the splitting for both
 * the climbing test and the normalising.
 */
#include "sievix/services/confinement.h"

#include "common/cp437.h"
#include "common/text.h"
#include "platform/platform.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// Matters without a separator too: "d:x.txt" would otherwise count as a relative name and be
// joined to the directory.
bool hasDriveLetter(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  char first = ftn::foldAscii(name[0]);
  return first >= 'a' && first <= 'z';
}

// A component of two or more dots leads upwards ("..", and "..." on some DOS shells).
bool climbsUp(std::string_view name) {
  for (std::string_view component : pathComponents(name)) {
    if (component.size() >= 2 && component.find_first_not_of('.') == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The path with '/' as its only separator, repeated separators and "." components dropped
// and ASCII letters folded, for comparing where it lies.
std::string comparable(std::string_view path) {
  std::string result;
  if (!path.empty() && platform::isPathSeparator(path[0])) result = "/";
  for (std::string_view component : pathComponents(path)) {
    if (!component.empty() && component != ".") {
      if (!result.empty() && result.back() != '/') result += '/';
      for (char c : component) result += ftn::foldAscii(c);
    }
  }
  return result;
}

bool liesInside(std::string_view path, const std::string& directory) {
  std::string base = comparable(directory);
  // An empty directory would become "/" below and take in every absolute path.
  if (base.empty()) return false;
  // The closing '/' keeps "/fido/sievixalt/x.txt" from matching "/fido/sievix".
  if (base.back() != '/') base += '/';
  std::string candidate = comparable(path);
  // Strictly longer, so that the directory itself does not count as lying inside.
  return candidate.size() > base.size() && candidate.compare(0, base.size(), base) == 0;
}

}  // namespace

std::optional<std::string> confinedPath(std::string_view name, const std::string& userDirectory,
                                        const std::string& homeDirectory) {
  // This has to come before the prefix test: comparable keeps "..", so
  // "/fido/users/hans/../otto/x.txt" would pass as lying inside "/fido/users/hans/".
  if (name.empty() || hasDriveLetter(name) || climbsUp(name)) return std::nullopt;
  if (platform::isPathSeparator(name[0])) {
    if (liesInside(name, userDirectory) || liesInside(name, homeDirectory)) {
      return std::string(name);
    }
    return std::nullopt;
  }
  const std::string& directory = userDirectory.empty() ? homeDirectory : userDirectory;
  if (directory.empty()) return std::string(name);
  return ftn::ensureBackslash(directory) + std::string(name);
}

std::vector<std::string_view> pathComponents(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // With <= a closing separator still yields its empty last component: for "a/" start reaches 2,
  // the size, and substr(2, 0) is valid.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !platform::isPathSeparator(path[end])) ++end;
    components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string confinementRefusal(std::string_view name) {
  return ftn::formatText(
      "  ! '%s' liegt nicht im Benutzer- oder Sievix-Verzeichnis und wird nicht gelesen!"_cp
          .c_str(),
      std::string(name).c_str());
}

std::string refusedNameMessage(std::string_view name, int lineNumber) {
  std::string text(name);
  return ftn::formatText(
      "  ! Datei '%s' liegt außerhalb des Benutzerverzeichnisses (Zeile %i)"_cp.c_str(),
      text.c_str(), lineNumber);
}

}  // namespace sievix
