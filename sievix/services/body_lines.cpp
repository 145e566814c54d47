#include "sievix/services/body_lines.h"

namespace sievix {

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
  if (next < text.size() && text[next] == '\n') ++next;
  return static_cast<long>(next);
}

}  // namespace sievix
