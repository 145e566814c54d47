/*
 * Converts between the 34 header bytes of a packed message and the numbers and date of
 * PackedMessage, using the same offsets in both directions. The three strings behind the header
 * are not touched here.
 */
#include "formats/packed_message.h"

#include "common/bytes.h"

namespace ftn {

void decodePackedMessageHeader(std::span<const std::uint8_t, kPackedHeaderSize> bytes,
                               PackedMessage& message) {
  message.origNode = getU16(bytes, kMsgOrigNode);
  message.destNode = getU16(bytes, kMsgDestNode);
  message.origNet = getU16(bytes, kMsgOrigNet);
  message.destNet = getU16(bytes, kMsgDestNet);
  message.attribute = getU16(bytes, kMsgAttribute);
  message.cost = getU16(bytes, kMsgCost);
  // The date is copied as 20 raw bytes, with no check of its form or for a closing NUL, so
  // encoding gives back the same bytes.
  for (std::size_t i = 0; i < kMsgDateTimeSize; ++i) {
    message.dateTime[i] = static_cast<char>(bytes[kMsgDateTime + i]);
  }
}

std::array<std::uint8_t, kPackedHeaderSize> encodePackedMessageHeader(
    const PackedMessage& message) {
  // The seven words fill bytes 0 to 13 and the date bytes 14 to 33, so no byte keeps its initial
  // zero by omission.
  std::array<std::uint8_t, kPackedHeaderSize> bytes{};
  putU16(bytes, kMsgType, kPackedMessageType);
  putU16(bytes, kMsgOrigNode, static_cast<std::uint32_t>(message.origNode));
  putU16(bytes, kMsgDestNode, static_cast<std::uint32_t>(message.destNode));
  putU16(bytes, kMsgOrigNet, static_cast<std::uint32_t>(message.origNet));
  putU16(bytes, kMsgDestNet, static_cast<std::uint32_t>(message.destNet));
  putU16(bytes, kMsgAttribute, static_cast<std::uint32_t>(message.attribute));
  putU16(bytes, kMsgCost, static_cast<std::uint32_t>(message.cost));
  for (std::size_t i = 0; i < kMsgDateTimeSize; ++i) {
    bytes[kMsgDateTime + i] = static_cast<std::uint8_t>(message.dateTime[i]);
  }
  return bytes;
}

}  // namespace ftn
