/*
 * Writes CP437 text as UTF-8 by looking up each high byte in kCp437High, and holds the function
 * that compile-time conversion must not reach.
 */
#include "common/cp437.h"

#include <cstdlib>

namespace ftn {

namespace cp437_detail {
void glyphOutsideCp437OrBrokenUtf8() { std::abort(); }
}  // namespace cp437_detail

std::string cp437ToUtf8(std::string_view cp437) {
  std::string utf8;
  utf8.reserve(cp437.size() + cp437.size() / 4);
  for (char c : cp437) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
      continue;
    }
    char32_t codePoint = kCp437High[byte - 0x80];
    // The table's highest code point is U+25A0, so two or three bytes suffice.
    if (codePoint < 0x800) {
      utf8 += static_cast<char>(0xC0 | (codePoint >> 6));
    } else {
      utf8 += static_cast<char>(0xE0 | (codePoint >> 12));
      utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return utf8;
}

}  // namespace ftn
