/*
 * Searches, compares, trims and converts byte strings. Two kinds of case folding stand side by
 * side: findTextNoCase goes through a table that also covers CP437 letters, while the comparisons
 * and the upper and lower conversions change ASCII letters only. The views given back by trimming
 * and by nextLine point into the caller's text and last no longer than it does. The trimming
 * overloads for std::string rest on the view versions and shorten the string in place.
 */
#include "common/text.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace ftn {

namespace {

// Starts as the identity, so a byte without an entry of its own folds to itself.
constexpr std::array<std::uint8_t, 256> makeCaseFoldTable() {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i);
  for (std::size_t c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 'a');
  table[0x60] = 0x27;  // ` -> '
  table[0x80] = 0x87;  // Ç -> ç
  table[0x8E] = 0x84;  // Ä -> ä
  table[0x8F] = 0x61;  // Å -> a
  table[0x90] = 0x82;  // É -> é
  table[0x99] = 0x94;  // Ö -> ö
  table[0x9A] = 0x81;  // Ü -> ü
  return table;
}

// The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
// index.
std::uint8_t folded(char c) { return kCaseFoldTable[static_cast<std::uint8_t>(c)]; }

bool isTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

const std::array<std::uint8_t, 256> kCaseFoldTable = makeCaseFoldTable();

namespace {

// For every folded value, the bytes that fold to it (a letter has two or three).
constexpr std::size_t kMaxFoldVariants = 4;
struct FoldVariants {
  std::array<char, kMaxFoldVariants> bytes{};
  std::size_t count = 0;
};

// Inverts the fold table. The entry of 'a' gets 0x41, 0x61 and 0x8F with count 3; the entry of
// 'A', to which nothing folds, stays at count 0.
constexpr std::array<FoldVariants, 256> makeFoldVariants(
    const std::array<std::uint8_t, 256>& fold) {
  std::array<FoldVariants, 256> variants{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    FoldVariants& entry = variants[fold[byte]];
    // A variant beyond kMaxFoldVariants would be dropped and never found by findTextNoCase. The
    // largest group now has three, so a new fold entry may need a larger limit.
    if (entry.count < kMaxFoldVariants) entry.bytes[entry.count++] = static_cast<char>(byte);
  }
  return variants;
}

// Calls the function again because kCaseFoldTable is const but not constexpr and cannot be used in
// a constant expression.
constexpr std::array<FoldVariants, 256> kFoldVariants = makeFoldVariants(makeCaseFoldTable());

}  // namespace

long findText(std::string_view text, std::string_view needle, std::size_t start) {
  if (needle.empty() || start >= text.size()) return -1;
  // One byte, as a line end is, is looked for with memchr.
  std::size_t found = needle.size() == 1 ? text.find(needle[0], start) : text.find(needle, start);
  return found == std::string_view::npos ? -1 : static_cast<long>(found);
}

// Jumps from one possible first byte to the next and compares the rest there. For "ab" in "AxaB"
// the variants 'A' and 'a' stand at 0 and 2; 0 fails on 'x', p becomes 1, 'A' is not found again,
// and 2 matches.
long findTextNoCase(std::string_view text, std::string_view needle, std::size_t start) {
  if (needle.empty() || needle.size() > text.size()) return -1;
  // The bytes that fold to the needle's first byte (a letter has two or three): candidates
  // are found with memchr, which looks at many bytes at a time.
  const FoldVariants& variants = kFoldVariants[folded(needle[0])];
  const std::size_t variantCount = variants.count;
  std::array<std::size_t, kMaxFoldVariants> next{};  // where each variant stands next, from p on
  for (std::size_t v = 0; v < variantCount; ++v) next[v] = text.find(variants.bytes[v], start);
  // The last index at which the needle still fits. The size check above keeps this subtraction
  // from wrapping, and the bound keeps candidate + k inside the text.
  const std::size_t last = text.size() - needle.size();
  std::size_t p = start;
  while (p <= last) {
    std::size_t candidate = std::string_view::npos;
    for (std::size_t v = 0; v < variantCount; ++v) {
      // Searched again only when p has passed the remembered place. A variant that is absent holds
      // npos, which is never below p, so it costs no further search.
      if (next[v] < p) next[v] = text.find(variants.bytes[v], p);
      if (next[v] < candidate) candidate = next[v];
    }
    if (candidate == std::string_view::npos || candidate > last) return -1;
    // The first byte is known to fold alike, so the comparison begins with the second.
    std::size_t k = 1;
    while (k < needle.size() && folded(text[candidate + k]) == folded(needle[k])) ++k;
    if (k == needle.size()) return static_cast<long>(candidate);
    p = candidate + 1;
  }
  return -1;
}

long nextLine(std::string_view text, std::size_t start, std::string_view& line) {
  long cr = findText(text, "\r", start);
  if (cr < 0) {
    line = {};
    return -1;
  }
  std::size_t length = static_cast<std::size_t>(cr) - start;
  // The CR is not consumed here, so the rest follows with the next call: 200 characters come as
  // 158 and then 42, while 159 still come whole.
  if (length > kMaxLineLength) {
    line = text.substr(start, kLinePieceLength);
    return static_cast<long>(start + kLinePieceLength);
  }
  line = text.substr(start, length);
  std::size_t next = static_cast<std::size_t>(cr) + 1;
  // The result may equal text.size() when the CR ends the text; the next call then finds no CR and
  // gives -1.
  if (next < text.size() && text[next] == '\n') ++next;
  return static_cast<long>(next);
}

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && startsWithNoCase(a, b);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (foldAscii(text[i]) != foldAscii(prefix[i])) return false;
  }
  return true;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view trimLeft(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(i);
}

std::string_view trimRight(std::string_view text) {
  while (!text.empty() && isTrailingSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The two sides differ: line ends go only at the right, so "\r\n x \r\n" becomes "\r\n x".
std::string_view trimBoth(std::string_view text) { return trimRight(trimLeft(text)); }

void trimLeft(std::string& text) {
  // The view version only measures: for "  ab" the sizes 4 and 2 give two bytes to erase.
  text.erase(0, text.size() - trimLeft(std::string_view(text)).size());
}

void trimRight(std::string& text) { text.resize(trimRight(std::string_view(text)).size()); }

void trimBoth(std::string& text) {
  trimLeft(text);
  trimRight(text);
}

void upperAscii(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

void lowerAscii(std::string& text) {
  for (char& c : text) c = foldAscii(c);
}

std::string decodeFixedText(std::span<const std::uint8_t> bytes, std::size_t offset,
                            std::size_t size) {
  std::string text;
  // The size is tested before the byte is read, so a full field without NUL ends at its border.
  for (std::size_t i = 0; i < size && bytes[offset + i] != 0; ++i) {
    text += static_cast<char>(bytes[offset + i]);
  }
  return text;
}

void encodeFixedText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t size,
                     std::string_view text) {
  text = cut(text, size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

void padField(char* field, std::size_t width, char fill) {
  std::size_t length = 0;
  while (length < width && field[length] != '\0') ++length;
  // Covers a field without NUL (length equals width) and one whose NUL is the last byte. With
  // width 8 and "abc" the NUL at 3 stays and 4 to 7 are filled.
  if (length + 1 >= width) return;
  for (std::size_t i = length + 1; i < width; ++i) field[i] = fill;
}

std::size_t fileNameStart(std::string_view path) {
  std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string directoryOf(std::string_view path) {
  return std::string(path.substr(0, fileNameStart(path)));
}

std::string withTrailingSeparator(std::string path) {
  if (path.empty() || !platform::isPathSeparator(path.back())) path += platform::kNativeSeparator;
  return path;
}

std::string formatText(const char* format, ...) {
  char small[256];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(small, sizeof small, format, arguments);
  va_end(arguments);
  if (length < 0) return {};
  // vsnprintf returns the full length even when it had to cut. 255 characters fit beside the NUL;
  // from 256 on the text is printed a second time.
  if (static_cast<std::size_t>(length) < sizeof small) {
    return std::string(small, static_cast<std::size_t>(length));
  }
  std::string result(static_cast<std::size_t>(length) + 1, '\0');
  // The first pass used up the argument list, so it has to be started afresh.
  va_start(arguments, format);
  std::vsnprintf(result.data(), result.size(), format, arguments);
  va_end(arguments);
  // Drops the NUL for which the extra byte was reserved.
  result.pop_back();
  return result;
}

long readInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // Tested before multiplying, because signed overflow is undefined. With a 32-bit long and
    // value 214748364, a digit 7 gives the limit 214748364 and passes; a digit 8 gives 214748363
    // and is clamped.
    if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace ftn
