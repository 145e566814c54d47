/*
 * Walks a message text line by line, recognises the lines that belong to one message only, and
 * searches text from the back. A reader calls nextWholeLine with 0 and then with each result until
 * it gets -1. The line tests take a single line without its CR, and defusedLine builds on two of
 * them.
 */
#include "sievix/services/body_lines.h"

#include "common/text.h"

namespace sievix {

namespace {

constexpr std::string_view kOriginAfterCr = "\r * Origin:";
constexpr std::string_view kOriginAfterLf = "\n * Origin:";

}  // namespace

long nextWholeLine(std::string_view text, std::size_t start, std::string_view& line) {
  if (start >= text.size()) {
    line = {};
    return -1;
  }
  std::size_t cr = text.find('\r', start);
  if (cr == std::string_view::npos) {
    line = text.substr(start);
    return static_cast<long>(text.size());
  }
  line = text.substr(start, cr - start);
  std::size_t next = cr + 1;
  // One LF at most is skipped: in "a\r\nb" the CR is at 1 and the next line begins at 3.
  if (next < text.size() && text[next] == '\n') ++next;
  return static_cast<long>(next);
}

bool isTearLine(std::string_view line) { return line == "---" || ftn::startsWith(line, "--- "); }

bool isOriginLine(std::string_view line) { return ftn::startsWithNoCase(line, kOriginLineStart); }

bool isViaLine(std::string_view line) { return ftn::startsWithNoCase(line, "\x01Via"); }

bool isRoutingLine(std::string_view line) {
  return isViaLine(line) || ftn::startsWithNoCase(line, "SEEN-BY") ||
         ftn::startsWithNoCase(line,
                               "\x01"
                               "PATH");
}

std::string defusedLine(std::string_view line) {
  std::string shown(line);
  // Both kinds of line hold at least three characters, so index 1 exists.
  if (isTearLine(line) || isOriginLine(line)) shown[1] = '+';
  return shown;
}

long findLastText(std::string_view text, std::string_view needle) {
  if (needle.empty() || needle.size() > text.size()) return -1;
  // Candidates are the places of the needle's first byte, found from the back:
  // string_view::rfind would compare the whole needle at every position.
  std::size_t at = text.size() - needle.size();
  while (true) {
    at = text.rfind(needle.front(), at);
    if (at == std::string_view::npos) return -1;
    if (text.compare(at, needle.size(), needle) == 0) return static_cast<long>(at);
    // The index is unsigned: a step back from 0 would wrap round to a huge value.
    if (at == 0) return -1;
    --at;
  }
}

long findLastOriginLine(std::string_view text) {
  long at = findLastText(text, kOriginAfterCr);
  // A CR match wins even over a later LF match. "\r\n * Origin:" is found by the LF search alone,
  // as its CR does not stand directly before the blank.
  return at >= 0 ? at : findLastText(text, kOriginAfterLf);
}

}  // namespace sievix
