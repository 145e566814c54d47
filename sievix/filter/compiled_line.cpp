/*
 * Turns the parts of a filter line into a bounded content string, and such a string back into a
 * FilterLine. The append functions stop at kMaxContentLength, and decodeLine cuts its input to the
 * same length before it picks a decoder by line kind. The list decoders share forEachPiece and
 * push their items onto the line they are given.
 */
#include "sievix/filter/compiled_line.h"

#include "common/text.h"

namespace sievix {

namespace {

char fieldByte(unsigned value) {
  value &= 0xFF;
  // Field set 0x0100 has the low byte 0, so its two bytes become 0x80 0x01.
  return static_cast<char>(value == 0 ? kZeroFieldByte : value);
}

unsigned fieldValue(char byte) {
  // Where char is signed, 0x80 would be negative and never equal kZeroFieldByte without this cast.
  const auto value = static_cast<std::uint8_t>(byte);
  return value == kZeroFieldByte ? 0U : value;
}

// Calls `take` for every piece of the content between separators.
template <typename Take>
void forEachPiece(std::string_view content, char separator, Take take) {
  while (!content.empty()) {
    std::size_t end = content.find(separator);
    take(content.substr(0, end));
    // Leaving here matters: npos + 1 wraps to 0, so the prefix removal would take nothing and the
    // loop would not end.
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
}

void decodeAreas(std::string_view content, FilterLine& line) {
  forEachPiece(content, kItemSeparator, [&line](std::string_view piece) {
    if (piece.empty()) return;
    AreaItem item;
    // Tested first, since the marker would otherwise read as a plain item with the pattern 0x01.
    if (ftn::startsWith(piece, kAllAreasMarker)) {
      item.allAreas = true;
    } else {
      item.negated = piece[0] == kNegatedByte;
      item.pattern = piece.substr(1);
    }
    line.areas.push_back(std::move(item));
  });
}

void decodeActions(std::string_view content, FilterLine& line) {
  forEachPiece(content, kActionSeparator, [&line](std::string_view piece) {
    piece = ftn::trimBoth(piece);
    if (piece.empty()) return;
    ActionItem item;
    item.code = static_cast<ActionCode>(static_cast<std::uint8_t>(piece[0]));
    item.argument = piece.substr(1);
    // decodeLine must have set the line number by now.
    item.lineNumber = line.lineNumber;
    line.actions.push_back(std::move(item));
  });
}

void decodeTerms(std::string_view content, FilterLine& line) {
  forEachPiece(content, kItemSeparator, [&line](std::string_view piece) {
    if (piece.size() < kTermHeaderSize) return;
    SearchTerm term;
    term.fields = static_cast<std::uint16_t>(fieldValue(piece[0]) | (fieldValue(piece[1]) << 8));
    term.negated = piece[2] == kNegatedByte;
    term.kind = static_cast<TermKind>(static_cast<std::uint8_t>(piece[3]));
    term.argument = piece.substr(kTermHeaderSize);
    line.terms.push_back(std::move(term));
  });
}

}  // namespace

void appendBounded(std::string& content, std::string_view bytes) {
  // Without this check the unsigned subtraction below would wrap for a content beyond the limit.
  if (content.size() >= kMaxContentLength) return;
  content.append(ftn::cut(bytes, kMaxContentLength - content.size()));
}

void appendSearchTerm(std::string& content, std::uint16_t fields, bool negated, TermKind kind,
                      std::string_view argument) {
  // A content of 155 bytes still takes the four leading bytes but no argument; one of 156 takes
  // nothing.
  if (content.size() + kTermHeaderSize > kMaxContentLength) return;
  content += fieldByte(fields);
  content += fieldByte(fields >> 8U);
  content += negated ? kNegatedByte : kPlainByte;
  content += static_cast<char>(kind);
  appendBounded(content, argument);
}

FilterLine decodeLine(LineKind kind, std::string_view content, int lineNumber) {
  FilterLine line;
  line.kind = kind;
  line.lineNumber = lineNumber;
  content = ftn::cut(content, kMaxContentLength);
  switch (kind) {
    case LineKind::kCriterion:
    case LineKind::kOnce:
      line.text = content;
      break;
    case LineKind::kArea:
      decodeAreas(content, line);
      break;
    case LineKind::kAction:
      decodeActions(content, line);
      break;
    case LineKind::kOptions:
      line.options = content.empty() ? 0 : static_cast<std::uint8_t>(content[0]);
      break;
    case LineKind::kSearch:
    case LineKind::kSearchContinued:
      decodeTerms(content, line);
      break;
  }
  return line;
}

}  // namespace sievix
