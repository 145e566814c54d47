#include "common/wildcard.h"

#include "common/text.h"

namespace ftn {

namespace {

bool sameCharacter(char a, char b, CaseMode mode) {
  return mode == CaseMode::kIgnore ? ftn::foldAscii(a) == ftn::foldAscii(b) : a == b;
}

long findRun(std::string_view text, std::string_view run, std::size_t from, CaseMode mode) {
  if (from > text.size()) return -1;
  return mode == CaseMode::kIgnore ? ftn::findTextNoCase(text, run, from)
                                   : ftn::findText(text, run, from);
}

// The literal run that starts at `start`: up to the next '*' or '?' or the pattern's end.
// A run that starts with the literal '*' of a "**" pair keeps that '*'.
std::size_t runEnd(std::string_view pattern, std::size_t start) {
  std::size_t end = pattern.find_first_of("*?", start + 1);
  return end == std::string_view::npos ? pattern.size() : end;
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view text, CaseMode mode) {
  std::size_t pos = 0;
  bool pending = false;
  std::size_t p = 0;
  while (p < pattern.size()) {
    char c = pattern[p];
    bool literalStar = false;
    if (c == '*') {
      char next = p + 1 < pattern.size() ? pattern[p + 1] : '\0';
      if (next == '*') {
        literalStar = true;
        ++p;  // the second '*' of the pair is the character
      } else {
        if (next != '?') pending = true;
        ++p;
        continue;
      }
    }
    if (pending) {
      std::size_t end = runEnd(pattern, p);
      std::string_view run = pattern.substr(p, end - p);
      long found = findRun(text, run, pos, mode);
      if (found < 0) return false;
      pos = static_cast<std::size_t>(found) + run.size();
      pending = false;
      p = end;
      continue;
    }
    if (c == '?' && !literalStar) {
      if (pos >= text.size()) return false;
      ++pos;
    } else {
      if (pos >= text.size() || !sameCharacter(text[pos], pattern[p], mode)) return false;
      ++pos;
    }
    ++p;
  }
  return pending || pos == text.size();
}

}  // namespace ftn
