/*
 * Converts stored message headers between their 190-byte form and the struct, and turns a list of
 * attribute names into the attribute word. Reading and writing a file both go through the decode
 * and encode functions, so the layout is handled in one place for each direction. Each field is
 * placed by its own offset and decoding checks the length for each field separately, so a short
 * input costs only the fields it does not fully hold.
 */
#include "formats/stored_message.h"

#include "common/bytes.h"
#include "common/text.h"

namespace ftn {

namespace {

inline constexpr std::size_t kSmNameSize = 36;
inline constexpr std::size_t kSmSubjectSize = 72;
inline constexpr std::size_t kSmDateTimeSize = 20;
// The four text fields must follow each other without a gap. A changed offset or size stops the
// build here, before it can shift fields in files.
static_assert(kSmToUserName == kSmFromUserName + kSmNameSize);
static_assert(kSmSubject == kSmToUserName + kSmNameSize);
static_assert(kSmDateTime == kSmSubject + kSmSubjectSize);
static_assert(kSmTimesRead == kSmDateTime + kSmDateTimeSize);

struct AttributeName {
  std::string_view name;
  std::uint16_t bit;
};

// In the order in which the names are looked for; ORG is a known name without a bit.
constexpr AttributeName kAttributeNames[] = {
    {"PRV", kAttrPrivate},
    {"CRA", kAttrCrash},
    {"RCD", kAttrReceived},
    {"SNT", kAttrSent},
    {"FA", kAttrFileAttached},
    {"ITR", kAttrInTransit},
    {"ORP", kAttrOrphan},
    {"K/S", kAttrKillSent},
    {"LCL", kAttrLocal},
    {"HLD", kAttrHold},
    {"007", kAttrUnused},
    {"FRQ", kAttrFileRequest},
    {"RRQ", kAttrReturnReceipt},
    {"IRR", kAttrIsReceipt},
    {"AR", kAttrAuditRequest},
    {"FUR", kAttrFileUpdate},
    {"ORG", 0},
};

// A field only partly present in a short file counts as not read: empty, or 0.
template <std::size_t N>
void decodeString(std::span<const std::uint8_t> bytes, std::size_t offset,
                  std::array<char, N>& field) {
  // The subject at offset 72 needs bytes up to 144. With 143 bytes it is left empty, not filled
  // with the 71 bytes that are there.
  setField(field, bytes.size() < offset + N ? std::string() : decodeFixedText(bytes, offset, N));
}

// Both bytes must be there: a file of 165 bytes holds only half of the word at 164, so timesRead
// becomes 0.
std::uint16_t decodeNumber(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return bytes.size() < offset + 2 ? 0 : getU16(bytes, offset);
}

// The string of the field, zero bytes behind it.
template <std::size_t N>
void encodeString(std::span<std::uint8_t> bytes, std::size_t offset,
                  const std::array<char, N>& field) {
  encodeFixedText(bytes, offset, N, fieldText(field));
}

}  // namespace

StoredMessageHeader decodeStoredMessageHeader(std::span<const std::uint8_t> bytes) {
  StoredMessageHeader header;
  decodeString(bytes, kSmFromUserName, header.fromUserName);
  decodeString(bytes, kSmToUserName, header.toUserName);
  decodeString(bytes, kSmSubject, header.subject);
  decodeString(bytes, kSmDateTime, header.dateTime);
  header.timesRead = decodeNumber(bytes, kSmTimesRead);
  header.destNode = decodeNumber(bytes, kSmDestNode);
  header.origNode = decodeNumber(bytes, kSmOrigNode);
  header.cost = decodeNumber(bytes, kSmCost);
  header.origNet = decodeNumber(bytes, kSmOrigNet);
  header.destNet = decodeNumber(bytes, kSmDestNet);
  header.destZone = decodeNumber(bytes, kSmDestZone);
  header.origZone = decodeNumber(bytes, kSmOrigZone);
  header.destPoint = decodeNumber(bytes, kSmDestPoint);
  header.origPoint = decodeNumber(bytes, kSmOrigPoint);
  header.replyTo = decodeNumber(bytes, kSmReplyTo);
  header.attribute = decodeNumber(bytes, kSmAttribute);
  header.nextReply = decodeNumber(bytes, kSmNextReply);
  return header;
}

std::array<std::uint8_t, kStoredHeaderSize> encodeStoredMessageHeader(
    const StoredMessageHeader& header) {
  // Starts as zeros, so bytes that no field writes to have a fixed value.
  std::array<std::uint8_t, kStoredHeaderSize> bytes{};
  encodeString(bytes, kSmFromUserName, header.fromUserName);
  encodeString(bytes, kSmToUserName, header.toUserName);
  encodeString(bytes, kSmSubject, header.subject);
  // The date goes out as it is held, all 20 bytes.
  for (std::size_t i = 0; i < kSmDateTimeSize; ++i) {
    bytes[kSmDateTime + i] = static_cast<std::uint8_t>(header.dateTime[i]);
  }
  putU16(bytes, kSmTimesRead, header.timesRead);
  putU16(bytes, kSmDestNode, header.destNode);
  putU16(bytes, kSmOrigNode, header.origNode);
  putU16(bytes, kSmCost, header.cost);
  putU16(bytes, kSmOrigNet, header.origNet);
  putU16(bytes, kSmDestNet, header.destNet);
  putU16(bytes, kSmDestZone, header.destZone);
  putU16(bytes, kSmOrigZone, header.origZone);
  putU16(bytes, kSmDestPoint, header.destPoint);
  putU16(bytes, kSmOrigPoint, header.origPoint);
  putU16(bytes, kSmReplyTo, header.replyTo);
  putU16(bytes, kSmAttribute, header.attribute);
  putU16(bytes, kSmNextReply, header.nextReply);
  return bytes;
}

void readStoredMessageHeader(platform::File& file, StoredMessageHeader& header) {
  std::array<std::uint8_t, kStoredHeaderSize> bytes{};
  std::size_t got = file.read(bytes.data(), bytes.size());
  // Only the bytes really read are passed on. The whole array would look like a complete header,
  // and a string cut off by the end of the file would be kept in part instead of left empty.
  header = decodeStoredMessageHeader(std::span<const std::uint8_t>(bytes.data(), got));
}

WriteResult writeStoredMessageHeader(const StoredMessageHeader& header, platform::File& file) {
  std::array<std::uint8_t, kStoredHeaderSize> bytes = encodeStoredMessageHeader(header);
  return file.write(bytes.data(), bytes.size()) ? WriteResult::kWritten : WriteResult::kFailed;
}

AttributeFlags parseAttributeFlags(std::string_view text) {
  AttributeFlags flags;
  // Counts names, not occurrences. "PRV K/S LCL" has 11 characters, so (11 + 1) / 4 = 3 names are
  // expected and 3 are found. "PRV XYZ" expects 2 and finds 1, which is suspicious, and so is "PRV
  // PRV". An empty text expects 0 and is not.
  std::size_t recognised = 0;
  for (const AttributeName& attribute : kAttributeNames) {
    // The name may stand anywhere, even across other letters: "FAR" contains both FA and AR and
    // sets both bits.
    if (findText(text, attribute.name) < 0) continue;
    flags.word = static_cast<std::uint16_t>(flags.word | attribute.bit);
    // Also reached for ORG, whose bit is 0: the word stays the same, but the name counts, so "ORG"
    // alone is not suspicious.
    ++recognised;
  }
  // Roughly one name per four characters: a three-letter name and a separator.
  flags.suspicious = recognised < (text.size() + 1) / 4;
  return flags;
}

}  // namespace ftn
