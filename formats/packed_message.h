// The packed message: the 34-byte binary header that heads each message in a packet and
// its three strings, as the record PackedMessage. The body that follows them is in
// message_body.h, the reader in packet_reader.h, the one encoder in
// packed_message_writer.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Nearly every user of a message's header also works on its body.
#include "formats/message_body.h"

namespace ftn {

// The 34-byte binary header of a packed message.
inline constexpr std::size_t kMsgType = 0;
inline constexpr std::size_t kMsgOrigNode = 2;
inline constexpr std::size_t kMsgDestNode = 4;
inline constexpr std::size_t kMsgOrigNet = 6;
inline constexpr std::size_t kMsgDestNet = 8;
inline constexpr std::size_t kMsgAttribute = 10;
inline constexpr std::size_t kMsgCost = 12;
inline constexpr std::size_t kMsgDateTime = 14;
inline constexpr std::size_t kMsgDateTimeSize = 20;
inline constexpr std::size_t kPackedHeaderSize = 34;
static_assert(kMsgDateTime + kMsgDateTimeSize == kPackedHeaderSize);

inline constexpr std::uint16_t kPackedMessageType = 2;  // written; not looked at when read

struct PackedMessage {
  int origNode = 0;
  int destNode = 0;
  int origNet = 0;
  int destNet = 0;
  int attribute = 0;
  int cost = 0;
  std::array<char, kMsgDateTimeSize> dateTime{};  // as read
  std::array<char, 36> toUserName{};              // at most 35 characters
  std::array<char, 36> fromUserName{};            // at most 35 characters
  std::array<char, 72> subject{};                 // at most 71 characters
};

// The six numbers and the date of the 34 header bytes (the type word is not looked at).
void decodePackedMessageHeader(std::span<const std::uint8_t, kPackedHeaderSize> bytes,
                               PackedMessage& message);

// The 34 header bytes of the message, with type 2.
[[nodiscard]] std::array<std::uint8_t, kPackedHeaderSize> encodePackedMessageHeader(
    const PackedMessage& message);

}  // namespace ftn
