// The lines of a message text as the mail the system writes carries them on.
#pragma once

#include <cstddef>
#include <string>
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

// ---- Lines that belong to one message and must not pass on as such ---------------------

// A tear line: "---" alone or followed by a blank.
[[nodiscard]] bool isTearLine(std::string_view line);
// An origin line: it begins with " * Origin:", ASCII case ignored.
[[nodiscard]] bool isOriginLine(std::string_view line);
// A Via line: it begins with 0x01 "Via", ASCII case ignored.
[[nodiscard]] bool isViaLine(std::string_view line);
// A line of the message's way: a Via line, or one that begins with "SEEN-BY" or 0x01
// "PATH", ASCII case ignored.
[[nodiscard]] bool isRoutingLine(std::string_view line);
// The line as a passed-on message carries it: a tear or origin line gets '+' as its second
// character ("-+-", " + Origin:"), so that no tosser or reader takes it for one; any other
// line stays as it is.
[[nodiscard]] std::string defusedLine(std::string_view line);

// ---- The last origin line --------------------------------------------------------------

// Index of the last occurrence of the needle, byte for byte; -1 when there is none (and
// for an empty needle).
[[nodiscard]] long findLastText(std::string_view text, std::string_view needle);

// The characters an origin line begins with behind its line start.
inline constexpr std::string_view kOriginLineStart = " * Origin:";

// Where the message's origin line begins: the index of the CR of the last "\r * Origin:",
// or, when there is none, of the LF of the last "\n * Origin:" (letter case as written).
// -1 without an origin line; the text's first line never counts as one.
[[nodiscard]] long findLastOriginLine(std::string_view text);

}  // namespace sievix
