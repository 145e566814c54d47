// The lines of a message text as the mail the system writes carries them on.
#pragma once

#include <string_view>

namespace sievix {

// The line that begins at `start`, whole however long it is, without its CR. Returns the
// index where the next line begins (behind the CR and an LF directly after it). A last
// line without CR is delivered too (the result is then the text's size); at the end of the
// text `line` is empty and the result -1.
//
// Unlike nextLine, a long line is never cut into 158-character pieces: the text a mail or
// a program gets keeps the line whole, and a piece that happens to begin with '%', 0x01 or
// "SEEN-BY" is never taken for a line of its own.
long nextWholeLine(std::string_view text, std::size_t start, std::string_view& line);

}  // namespace sievix
