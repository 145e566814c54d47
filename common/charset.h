// Texts that come in another character set than the system's CP437: text files that today's
// editors write in UTF-8, and messages whose CHRS kludge names UTF-8, LATIN-1, CP850 or
// CP866. Both are seen as CP437; a character that CP437 has no form for becomes '?'.
//
// The decoder (utf8ToCp437) and the encoder (cp437ToUtf8, in cp437.h) are one pair over the
// table of cp437.h, and the single-byte sets are translated by tables made from it at
// compile time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ftn {

// What stands for a character that CP437 cannot show.
inline constexpr char kNoCp437Form = '?';

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// ---- UTF-8 ---------------------------------------------------------------------------------

// One character of a UTF-8 text. A byte that begins no well-formed sequence (a stray
// continuation byte, an overlong form, a surrogate, a code point above U+10FFFF, a sequence
// cut short) is malformed and one byte long, so that reading goes on behind it.
struct Utf8Character {
  char32_t codePoint = 0;
  std::size_t length = 1;
  bool wellFormed = false;
};

// The character that begins at `position` (which lies within the text).
[[nodiscard]] Utf8Character readUtf8Character(std::string_view text, std::size_t position);

// The CP437 byte of a code point; nothing when CP437 has no form for it.
[[nodiscard]] std::optional<char> cp437ByteOf(char32_t codePoint);

// The decoder: UTF-8 text as CP437, every character without a CP437 form (and every
// malformed byte) as '?'. `replaced`, when given, gets the number of those.
[[nodiscard]] std::string utf8ToCp437(std::string_view utf8, std::size_t* replaced = nullptr);

// ---- Text files ----------------------------------------------------------------------------

enum class TextEncoding { kCp437, kUtf8 };

struct DetectedEncoding {
  TextEncoding encoding = TextEncoding::kCp437;
  bool byteOrderMark = false;  // UTF-8 that begins with U+FEFF
};

// How a text file is written: UTF-8 when it begins with a byte-order mark, or when it is
// well-formed UTF-8 throughout and holds at least one character of more than one byte;
// CP437 otherwise (plain ASCII, which reads the same either way, included).
[[nodiscard]] DetectedEncoding detectTextEncoding(std::string_view bytes);

// A text file's bytes as CP437: UTF-8 without its byte-order mark and converted, CP437 as it
// stands.
struct DecodedText {
  std::string text;
  DetectedEncoding encoding;
  // The lines (from 1, as an editor counts them: by their LF) that held characters without
  // a CP437 form, each once, in order.
  std::vector<int> unmappableLines;
};
[[nodiscard]] DecodedText decodeTextFile(std::string_view bytes);

// CP437 text written in the given encoding: for UTF-8 converted by the encoder, behind a
// byte-order mark when the file had one. decodeTextFile of the result gives the text back.
[[nodiscard]] std::string encodeTextFile(std::string_view cp437, const DetectedEncoding& encoding);

// ---- Character sets of messages --------------------------------------------------------------

enum class Charset {
  kCp437,  // no CHRS kludge, CP437 / IBMPC, or a set not known here: the bytes as they are
  kUtf8,
  kLatin1,  // ISO-8859-1
  kCp850,
  kCp866,
};

// The set a character-set identifier names ('UTF-8', 'LATIN-1', 'ISO-8859-1', 'CP850',
// 'CP866', 'IBMPC', ...; ASCII case ignored).
[[nodiscard]] Charset charsetNamed(std::string_view identifier);

// The set a kludge line (beginning with the byte 0x01) names when it is a CHRS or CHARSET
// kludge, as '\x01CHRS: UTF-8 4' or '\x01CHARSET: LATIN-1'; nothing for other lines.
[[nodiscard]] std::optional<Charset> charsetOfKludgeLine(std::string_view line);

// The set that the first CHRS (or CHARSET) kludge among the kludge lines names; kCp437
// when there is none.
[[nodiscard]] Charset charsetOfKludges(std::string_view kludges);

// Text of the set as CP437, every character without a CP437 form as '?'. Bytes below 0x80
// stay as they are in every set, so lines and their ends stand where they stood.
[[nodiscard]] std::string toCp437(Charset charset, std::string_view text);

}  // namespace ftn
