/*
 * Decodes UTF-8, LATIN-1, CP850 and CP866 to CP437 and works out which set a text file or a
 * message is in. A text file goes from detectTextEncoding into decodeUtf8, and the encoding found
 * is kept so that encodeTextFile can write the same form again. A message goes from its kludges to
 * a Charset, by which toCp437 picks the UTF-8 decoder or a lookup in a 128-entry table. The tables
 * are built at compile time, so the functions share no changing state.
 */
#include "common/charset.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/cp437.h"
#include "common/ftn_vocabulary.h"
#include "common/text.h"

namespace ftn {

namespace {

// ---- Tables made from the CP437 table ------------------------------------------------------

struct ReverseEntry {
  char32_t codePoint;
  std::uint8_t byte;
};

// The bytes 0x80-0xFF of CP437 ordered by their code points, for the way back.
consteval std::array<ReverseEntry, 128> reverseCp437() {
  std::array<ReverseEntry, 128> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = {kCp437High[i], static_cast<std::uint8_t>(0x80 + i)};
  }
  // cp437ByteOf searches this table by halving, so it must ascend by code point. Byte order would
  // not do: 0x80 is U+00C7, but 0xFF is U+00A0.
  std::sort(table.begin(), table.end(),
            [](const ReverseEntry& a, const ReverseEntry& b) { return a.codePoint < b.codePoint; });
  return table;
}

constexpr std::array<ReverseEntry, 128> kCp437ByCodePoint = reverseCp437();

// A code point without a CP437 form gives '?' here instead of stopping the build, because the
// other sets do hold such characters: U+00FC gives 0x81, U+00F8 gives '?'.
consteval char cp437ByteAtCompileTime(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<char>(codePoint);
  for (std::size_t i = 0; i < 128; ++i) {
    if (kCp437High[i] == codePoint) return static_cast<char>(0x80 + i);
  }
  return kNoCp437Form;
}

// Unicode code points of the bytes 0x80-0xFF of CP850 and CP866.
constexpr char32_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr char32_t kCp866High[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

// The CP437 bytes of the bytes 0x80-0xFF of a single-byte set.
using HighTranslation = std::array<char, 128>;

// Goes from byte to code point to CP437 byte. CP850's 0xBD is U+00A2, which CP437 has at 0x9B, so
// entry 0x3D holds 0x9B.
consteval HighTranslation translationFrom(const char32_t (&high)[128]) {
  HighTranslation table{};
  for (std::size_t i = 0; i < 128; ++i) table[i] = cp437ByteAtCompileTime(high[i]);
  return table;
}

// Needs no list of code points, since a LATIN-1 byte has the same number as its code point. The
// controls 0x80-0x9F are not in CP437 and become '?'.
consteval HighTranslation latin1Translation() {
  HighTranslation table{};
  for (std::size_t i = 0; i < 128; ++i) table[i] = cp437ByteAtCompileTime(char32_t(0x80 + i));
  return table;
}

constexpr HighTranslation kFromLatin1 = latin1Translation();
constexpr HighTranslation kFromCp850 = translationFrom(kCp850High);
constexpr HighTranslation kFromCp866 = translationFrom(kCp866High);

std::string translated(std::string_view text, const HighTranslation& table) {
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, 0x81 would be -127: the test below would fail and the index would be
    // negative. The cast must come first.
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80) c = table[byte - 0x80];
  }
  return out;
}

// ---- UTF-8 ---------------------------------------------------------------------------------

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The decoder's one loop; the line count serves the text files.
void decodeUtf8(std::string_view utf8, std::string& out, std::size_t& replaced,
                std::vector<int>* unmappableLines) {
  // Each character, of one to four bytes, adds a single byte to the output, so the input's size is
  // room enough.
  out.reserve(out.size() + utf8.size());
  int line = 1;
  std::size_t position = 0;
  while (position < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[position]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      if (lead == '\n') ++line;
      ++position;
      continue;
    }
    const Utf8Character character = readUtf8Character(utf8, position);
    // A malformed character carries code point 0, which cp437ByteOf would accept as a NUL. Asking
    // wellFormed first makes it count as replaced.
    std::optional<char> byte =
        character.wellFormed ? cp437ByteOf(character.codePoint) : std::nullopt;
    if (!byte) {
      ++replaced;
      // The line number only grows, so comparing with the last entry is enough to list a line
      // once.
      if (unmappableLines != nullptr &&
          (unmappableLines->empty() || unmappableLines->back() != line)) {
        unmappableLines->push_back(line);
      }
    }
    out += byte.value_or(kNoCp437Form);
    // The length is at least 1, so the loop moves on even over malformed input. A cut-off E2 94 is
    // read as two malformed bytes and gives two '?'.
    position += character.length;
  }
}

// Every character well-formed, and at least one of more than one byte.
bool holdsWellFormedMultiByteUtf8(std::string_view bytes) {
  bool multiByte = false;
  std::size_t position = 0;
  while (position < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[position]) < 0x80) {
      ++position;
      continue;
    }
    const Utf8Character character = readUtf8Character(bytes, position);
    // One malformed byte decides against UTF-8, however many good characters came before it.
    if (!character.wellFormed) return false;
    multiByte = true;
    position += character.length;
  }
  return multiByte;
}

// ---- Kludges ---------------------------------------------------------------------------------

// Kludge names and set names are compared with ASCII letters folded. Every kludge line that
// is read is asked, so the comparison stays here, inline, against names in upper case.
constexpr char upperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Only the text is folded. A prefix holding a lower-case letter would match nothing.
inline bool beginsNoCase(std::string_view text, std::string_view upperPrefix) {
  if (text.size() < upperPrefix.size()) return false;
  for (std::size_t i = 0; i < upperPrefix.size(); ++i) {
    if (upperLetter(text[i]) != upperPrefix[i]) return false;
  }
  return true;
}

// The identifier behind a CHRS or CHARSET kludge name at `at` (the byte 0x01), or nothing.
// Most kludge lines are passed over at their first letter.
std::optional<std::string_view> charsetIdentifierAt(std::string_view kludges, std::size_t at) {
  std::string_view rest = kludges.substr(at + 1);
  if (rest.empty() || upperLetter(rest.front()) != 'C') return std::nullopt;
  // The colon is part of the comparison, so a longer name that merely starts with CHRS is not
  // taken. The numbers 5 and 8 below are the lengths of these two names with their colon.
  if (beginsNoCase(rest, "CHRS:")) {
    rest.remove_prefix(5);
  } else if (beginsNoCase(rest, "CHARSET:")) {
    rest.remove_prefix(8);
  } else {
    return std::nullopt;
  }
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  // The identifier ends at the first blank, tab, CR or LF, which leaves the level out: 'CHRS:
  // UTF-8 4' gives 'UTF-8'. With nothing behind the colon the result is an empty view, not
  // nullopt, so the kludge still counts as found. The view points into the caller's text.
  std::size_t end = 0;
  while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != '\r' &&
         rest[end] != '\n') {
    ++end;
  }
  return rest.substr(0, end);
}

struct NamedCharset {
  std::string_view identifier;
  Charset charset;
};

// In upper case; the names of CP437 first: most messages that have the kludge name it.
constexpr NamedCharset kCharsetNames[] = {
    {"IBMPC", Charset::kCp437},      {"CP437", Charset::kCp437},
    {"IBM437", Charset::kCp437},     {"UTF-8", Charset::kUtf8},
    {"UTF8", Charset::kUtf8},        {"LATIN-1", Charset::kLatin1},
    {"LATIN1", Charset::kLatin1},    {"ISO-8859-1", Charset::kLatin1},
    {"ISO8859-1", Charset::kLatin1}, {"ISO_8859-1", Charset::kLatin1},
    {"CP850", Charset::kCp850},      {"IBM850", Charset::kCp850},
    {"CP866", Charset::kCp866},      {"IBM866", Charset::kCp866},
};

}  // namespace

Utf8Character readUtf8Character(std::string_view text, std::size_t position) {
  const auto lead = static_cast<std::uint8_t>(text[position]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t smallest = 0;  // below it the form is overlong
  // C0 and C1 could begin only overlong forms, and F5 and above only code points beyond U+10FFFF,
  // so the ranges leave them out. They and stray continuation bytes end in the last branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    smallest = 0x10000;
  } else {
    return {};
  }
  // Checked before the loop so that it does not read past the end. The position lies within the
  // text, so the subtraction cannot wrap.
  if (text.size() - position < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[position + i]);
    if (!isContinuation(next)) return {};
    // Each continuation byte adds six bits. C3 BC starts as 0x03, and (0x03 << 6) | 0x3C is 0xFC,
    // the letter U+00FC.
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 AF comes to 0x2F, below 0x800; ED A0 80
  // comes to the surrogate 0xD800; F4 90 80 80 comes to 0x110000.
  if (codePoint < smallest || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return {};
  }
  return {codePoint, length, true};
}

std::optional<char> cp437ByteOf(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<char>(codePoint);
  const auto* found = std::lower_bound(
      kCp437ByCodePoint.begin(), kCp437ByCodePoint.end(), codePoint,
      [](const ReverseEntry& entry, char32_t wanted) { return entry.codePoint < wanted; });
  // The search gives the first entry not below the code point, which may be a different one: for
  // U+20AC it stops at U+2219. Without the comparison the euro sign would get that entry's byte.
  if (found == kCp437ByCodePoint.end() || found->codePoint != codePoint) return std::nullopt;
  return static_cast<char>(found->byte);
}

std::string utf8ToCp437(std::string_view utf8, std::size_t* replaced) {
  std::string out;
  std::size_t count = 0;
  decodeUtf8(utf8, out, count, nullptr);
  // The caller's number is overwritten, not added to.
  if (replaced != nullptr) *replaced = count;
  return out;
}

DetectedEncoding detectTextEncoding(std::string_view bytes) {
  // The mark is asked first because it settles the matter even when malformed bytes follow it.
  if (startsWith(bytes, kUtf8ByteOrderMark)) return {TextEncoding::kUtf8, true};
  if (holdsWellFormedMultiByteUtf8(bytes)) return {TextEncoding::kUtf8, false};
  return {};
}

DecodedText decodeTextFile(std::string_view bytes) {
  DecodedText decoded;
  decoded.encoding = detectTextEncoding(bytes);
  if (decoded.encoding.encoding == TextEncoding::kCp437) {
    decoded.text = bytes;
    return decoded;
  }
  if (decoded.encoding.byteOrderMark) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  std::size_t replaced = 0;
  decodeUtf8(bytes, decoded.text, replaced, &decoded.unmappableLines);
  return decoded;
}

std::string encodeTextFile(std::string_view cp437, const DetectedEncoding& encoding) {
  if (encoding.encoding == TextEncoding::kCp437) return std::string(cp437);
  // The mark is put in as its UTF-8 bytes, ahead of the conversion, because CP437 has no byte that
  // cp437ToUtf8 could turn into it.
  std::string out(encoding.byteOrderMark ? kUtf8ByteOrderMark : std::string_view());
  out += cp437ToUtf8(cp437);
  return out;
}

Charset charsetNamed(std::string_view identifier) {
  for (const NamedCharset& named : kCharsetNames) {
    // Equal size together with an equal beginning makes a comparison of the whole name, so
    // 'CP8501' is not taken for 'CP850'. Unknown and empty identifiers fall through to kCp437.
    if (identifier.size() == named.identifier.size() &&
        beginsNoCase(identifier, named.identifier)) {
      return named.charset;
    }
  }
  return Charset::kCp437;
}

std::optional<Charset> charsetOfKludgeLine(std::string_view line) {
  // The spelling that nearly every message with the kludge uses is tried first, as one
  // comparison: every kludge line read that begins with "C" comes here.
  constexpr std::string_view kUsual =
      "\x01"
      "CHRS: IBMPC";
  // The byte behind the name must end it, or a longer identifier starting with IBMPC would be
  // accepted here. Other endings, such as a tab, take the general way below and reach the same
  // answer.
  if (line.starts_with(kUsual) &&
      (line.size() == kUsual.size() || line[kUsual.size()] == ' ' || line[kUsual.size()] == '\r')) {
    return Charset::kCp437;
  }
  // The test for an empty line must stand first, since front() may not be called on an empty view.
  if (line.empty() || line.front() != kKludgeStart) return std::nullopt;
  std::optional<std::string_view> identifier = charsetIdentifierAt(line, 0);
  if (!identifier) return std::nullopt;
  return charsetNamed(*identifier);
}

Charset charsetOfKludges(std::string_view kludges) {
  for (std::size_t at = kludges.find(kKludgeStart); at != std::string_view::npos;
       at = kludges.find(kKludgeStart, at + 1)) {
    // The name must follow the 0x01 directly, so 'CHRS:' inside another kludge's value is passed
    // over. The first such kludge ends the search even if its set is unknown; a later one is not
    // consulted.
    if (std::optional<std::string_view> identifier = charsetIdentifierAt(kludges, at)) {
      return charsetNamed(*identifier);
    }
  }
  return Charset::kCp437;
}

std::string toCp437(Charset charset, std::string_view text) {
  switch (charset) {
    case Charset::kUtf8:
      return utf8ToCp437(text);
    case Charset::kLatin1:
      return translated(text, kFromLatin1);
    case Charset::kCp850:
      return translated(text, kFromCp850);
    case Charset::kCp866:
      return translated(text, kFromCp866);
    case Charset::kCp437:
      break;
  }
  return std::string(text);
}

}  // namespace ftn
