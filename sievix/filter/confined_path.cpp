#include "sievix/filter/confined_path.h"

#include "common/cp437.h"
#include "common/text.h"
#include "platform/platform.h"

using namespace ftn::literals;

namespace sievix {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool hasDriveLetter(std::string_view name) {
  return name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':';
}

// A component of two or more dots leads upwards ("..", and "..." on some DOS shells).
bool climbs(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !platform::isPathSeparator(name[end])) ++end;
    std::string_view component = name.substr(start, end - start);
    if (component.size() >= 2 && component.find_first_not_of('.') == std::string_view::npos) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

bool sameCharacter(char a, char b) {
  if (platform::isPathSeparator(a) && platform::isPathSeparator(b)) return true;
  return ftn::foldAscii(a) == ftn::foldAscii(b);
}

// True when the absolute `path` names something below `directory`.
bool liesBelow(std::string_view path, std::string_view directory) {
  if (directory.empty()) return false;
  while (!directory.empty() && platform::isPathSeparator(directory.back())) {
    directory.remove_suffix(1);
  }
  if (path.size() < directory.size() + 2) return false;
  for (std::size_t i = 0; i < directory.size(); ++i) {
    if (!sameCharacter(path[i], directory[i])) return false;
  }
  return platform::isPathSeparator(path[directory.size()]);
}

}  // namespace

std::optional<std::string> confinedPath(std::string_view name, std::string_view userDirectory,
                                        std::string_view homeDirectory) {
  if (hasDriveLetter(name) || climbs(name)) return std::nullopt;
  if (!name.empty() && platform::isPathSeparator(name[0])) {
    if (liesBelow(name, userDirectory) || liesBelow(name, homeDirectory)) return std::string(name);
    return std::nullopt;
  }
  if (userDirectory.empty()) return std::string(name);
  return ftn::ensureBackslash(std::string(userDirectory)) + std::string(name);
}

std::string refusedNameMessage(std::string_view name, int lineNumber) {
  std::string text(name);
  return ftn::formatText(
      "  ! Datei '%s' liegt außerhalb des Benutzerverzeichnisses (Zeile %i)"_cp.c_str(),
      text.c_str(), lineNumber);
}

}  // namespace sievix
