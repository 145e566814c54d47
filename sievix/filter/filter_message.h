// The message the filter works on, and the values worked out of it at most once per
// message, on first need, for every criterion and action that asks.
#pragma once

#include <optional>
#include <string>

#include "formats/packed_message.h"
#include "formats/packet_header.h"

namespace sievix {

struct FilterMessage {
  ftn::PackedMessage& header;
  ftn::MessageBody& body;
  const ftn::PacketHeader& packet;  // the packet it came in
};

struct MessageFacts {
  std::optional<std::string> senderAddress;     // canonical, with point
  std::optional<std::string> recipientAddress;  // canonical, with point
  std::optional<std::string> senderKey;         // "from name@sender address"
  std::optional<std::string> recipientKey;      // "to name@recipient address"
};

// originAddressOf with the packet's origin zone and the message's origin net and node as
// fallback, ".0" appended when it holds no '.'.
const std::string& senderAddress(const FilterMessage& message, MessageFacts& facts);
// destinationAddressOf likewise, with the destination values.
const std::string& recipientAddress(const FilterMessage& message, MessageFacts& facts);
// The from name without trailing white space, '@', the sender address.
const std::string& senderKey(const FilterMessage& message, MessageFacts& facts);
const std::string& recipientKey(const FilterMessage& message, MessageFacts& facts);

// True for a netmail: the area name begins with "NetMail" (ASCII case ignored).
[[nodiscard]] bool isNetmail(const ftn::MessageBody& body);

}  // namespace sievix
