// The message the filter works on, and the values worked out of it at most once per
// message, on first need, for every criterion and action that asks.
#pragma once

#include <optional>
#include <string>

#include "common/charset.h"
#include "formats/packed_message.h"
#include "formats/packet_header.h"

namespace sievix {

struct FilterMessage {
  ftn::PackedMessage& header;
  ftn::MessageBody& body;
  const ftn::PacketHeader& packet;  // the packet it came in
  // A netmail to the robot: its subject carries a password and is never written anywhere.
  bool toRobot = false;
};

// The fields as the search terms see them: in CP437. A message whose CHRS kludge names
// another set is converted field by field at the first need; any other message is seen as
// it stands, without a copy. The message itself is never changed by this.
struct SearchedFields {
  std::optional<ftn::Charset> charset;  // found at the first need
  std::optional<std::string> subject;
  std::optional<std::string> fromName;
  std::optional<std::string> toName;
  std::optional<std::string> text;
};

struct MessageFacts {
  std::optional<std::string> senderAddress;     // canonical, with point
  std::optional<std::string> recipientAddress;  // canonical, with point
  std::optional<std::string> senderKey;         // "from name@sender address"
  std::optional<std::string> recipientKey;      // "to name@recipient address"
  SearchedFields searched;                      // forgotten when the message may have changed
};

// Subject, names and text as the search terms see them (see SearchedFields).
[[nodiscard]] std::string_view searchedSubject(const FilterMessage& message, MessageFacts& facts);
[[nodiscard]] std::string_view searchedFromName(const FilterMessage& message, MessageFacts& facts);
[[nodiscard]] std::string_view searchedToName(const FilterMessage& message, MessageFacts& facts);
[[nodiscard]] std::string_view searchedText(const FilterMessage& message, MessageFacts& facts);

// originAddressOf with the packet's origin zone and the message's origin net and node as
// fallback, ".0" appended when it holds no '.'.
const std::string& senderAddress(const FilterMessage& message, MessageFacts& facts);
// destinationAddressOf likewise, with the destination values.
const std::string& recipientAddress(const FilterMessage& message, MessageFacts& facts);
// The from name (as the search terms see it) without trailing white space, '@', the sender
// address.
const std::string& senderKey(const FilterMessage& message, MessageFacts& facts);
const std::string& recipientKey(const FilterMessage& message, MessageFacts& facts);

// True for a netmail: the area name begins with "NetMail" (ASCII case ignored).
[[nodiscard]] bool isNetmail(const ftn::MessageBody& body);

}  // namespace sievix
