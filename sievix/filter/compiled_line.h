// The compact form a filter line compiles to, and its decoding into a FilterLine.
//
// A compiled line is a kind byte and a content of at most 159 bytes that never holds a
// zero byte:
//   Kriterium, Einmal  the value
//   area line          items of a negation byte (1 plain, 2 negated) and the text,
//                      separated by 0xFF; the ALLE marker 0x01 0x01 stands for itself
//   Aktion             items of an ActionCode byte and the argument, separated by ','
//   Optionen           one CriterionOptions byte (none for 0)
//   Suche_nach         terms of four bytes (field set low, high, negation, TermKind) and the
//                      argument, separated by 0xFF; a field-set byte 0 is written 0x80
// Whatever does not fit into the 159 bytes is cut, so the limits of a line are those of
// this form, and its decoding reproduces them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ftn_vocabulary.h"
#include "sievix/filter/filter_rules.h"

namespace sievix {

inline constexpr std::size_t kMaxContentLength = ftn::kMaxLineLength;  // as a line of text
inline constexpr char kItemSeparator = '\xFF';  // area items and search terms
inline constexpr char kActionSeparator = ',';   // action items
inline constexpr std::string_view kAllAreasMarker = "\x01\x01";
inline constexpr char kPlainByte = '\x01';
inline constexpr char kNegatedByte = '\x02';
inline constexpr std::uint8_t kZeroFieldByte = 0x80;  // a field-set byte of value 0
inline constexpr std::size_t kTermHeaderSize = 4;     // field set (2), negation, kind

// Appends as much of `bytes` as fits into the content's 159 bytes.
void appendBounded(std::string& content, std::string_view bytes);

// Appends a search term: nothing when its four leading bytes no longer fit, else those and
// as much of the argument as fits.
void appendSearchTerm(std::string& content, std::uint16_t fields, bool negated, TermKind kind,
                      std::string_view argument);

// The line as the match engine and the actions use it. Pieces that cannot stand for an
// item (an empty area or action item, a term shorter than its four leading bytes) are
// left out.
[[nodiscard]] FilterLine decodeLine(LineKind kind, std::string_view content, int lineNumber);

}  // namespace sievix
