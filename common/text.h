// Text helpers shared by both programs. Texts are CP437 bytes; positions are 0-based byte
// indexes. Nothing here allocates memory that a caller must free, nothing logs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/ftn_vocabulary.h"

namespace ftn {

// Maps every byte to the form in which findTextNoCase compares it: ASCII letters to lower
// case, the upper-case umlauts (and Ç, É) to their lower-case forms, Å to a plain 'a' and
// the backtick to an apostrophe.
extern const std::array<std::uint8_t, 256> kCaseFoldTable;

// First occurrence of `needle` at or after `start`, byte for byte; -1 when there is none.
// An empty needle is never found. A start beyond the text finds nothing.
[[nodiscard]] long findText(std::string_view text, std::string_view needle, std::size_t start = 0);
// As findText, both sides mapped through kCaseFoldTable.
[[nodiscard]] long findTextNoCase(std::string_view text, std::string_view needle,
                                  std::size_t start = 0);

// The piece a line longer than kMaxLineLength (the longest nextLine delivers whole) is cut
// into.
inline constexpr std::size_t kLinePieceLength = kMaxLineLength - 1;

// The line that begins at `start`, without its CR. Returns the index where the next line
// begins (behind the CR and an LF directly after it), or -1 when no CR follows `start`:
// then `line` is empty, so a last line without CR is never delivered. A line of more than
// 159 characters comes in pieces: the first 158 characters, and the result start + 158.
long nextLine(std::string_view text, std::size_t start, std::string_view& line);

// ASCII-only comparisons, as used for keywords and fixed prefixes ("AREA:", "NetMail").
[[nodiscard]] char foldAscii(char c);
[[nodiscard]] bool equalsNoCase(std::string_view a, std::string_view b);
[[nodiscard]] bool startsWithNoCase(std::string_view text, std::string_view prefix);
[[nodiscard]] bool startsWith(std::string_view text, std::string_view prefix);

// Removes leading blanks and tabs.
[[nodiscard]] std::string_view trimLeft(std::string_view text);
// Removes trailing blank, tab, CR, LF, vertical tab and form feed.
[[nodiscard]] std::string_view trimRight(std::string_view text);
[[nodiscard]] std::string_view trimBoth(std::string_view text);
void trimLeft(std::string& text);
void trimRight(std::string& text);
void trimBoth(std::string& text);

// Turns a-z into A-Z; every other byte (umlauts included) stays.
void upperAscii(std::string& text);
// Turns A-Z into a-z (foldAscii), for comparing names whatever their letter case.
void lowerAscii(std::string& text);

// The first `limit` characters of the text (all of it when shorter).
[[nodiscard]] inline std::string_view cut(std::string_view text, std::size_t limit) {
  return text.substr(0, limit);
}

// Copies the text into a fixed field, cut to N - 1 characters and NUL-terminated; the rest
// of the field is zero.
template <std::size_t N>
void setField(std::array<char, N>& field, std::string_view text) {
  field.fill('\0');
  text = cut(text, N - 1);
  for (std::size_t i = 0; i < text.size(); ++i) field[i] = text[i];
}

// The string held in a fixed field: up to its first NUL, or the whole field.
template <std::size_t N>
[[nodiscard]] std::string_view fieldText(const std::array<char, N>& field) {
  std::string_view text(field.data(), N);
  return text.substr(0, text.find('\0'));
}

// The text of the NUL-padded field of `size` bytes at `offset` in a record: up to its first
// NUL, or all `size` bytes when it has none. The caller guarantees that the field lies
// within the bytes.
[[nodiscard]] std::string decodeFixedText(std::span<const std::uint8_t> bytes, std::size_t offset,
                                          std::size_t size);

// Writes `text` into the field of `size` bytes at `offset` in a record, zero bytes behind it.
// A text of `size` bytes or more fills the field without NUL (cut to `size`): a layout whose
// fields end with a NUL has its caller cut the text to size - 1. The caller guarantees that
// the field lies within the bytes.
void encodeFixedText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t size,
                     std::string_view text);

// If the string in the field is shorter than width - 1 characters, every byte behind its
// terminating NUL up to `width` becomes `fill`; a longer string is left alone.
void padField(char* field, std::size_t width, char fill);

// Where the file name of a path begins: behind its last '\' or '/', or 0.
[[nodiscard]] std::size_t fileNameStart(std::string_view path);
// The directory part of a path, with its separator: everything before the file name ("" for
// a bare name).
[[nodiscard]] std::string directoryOf(std::string_view path);

// Appends the native directory separator unless the path already ends with '\' or '/'.
[[nodiscard]] std::string withTrailingSeparator(std::string path);

// printf into a std::string. The format is the system's own (a CP437 constant), never
// outside text: outside text goes in as a "%s" argument.
[[nodiscard]] std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A decimal integer as atoi reads it: leading white space, an optional sign, digits up to
// the first other character; no digits give 0. Out-of-range values are clamped to long.
[[nodiscard]] long readInteger(std::string_view text);

}  // namespace ftn
