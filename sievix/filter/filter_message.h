// The message the filter works on, and the values worked out of it at most once per
// message, on first need, for every criterion and action that asks.
#pragma once

#include <optional>
#include <string>

#include "common/charset.h"
#include "common/text.h"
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
// another set (body.charset, found when its kludges were split off) is converted field by
// field at the first need; any other message is seen as it stands, without a copy. The
// message itself is never changed by this.
struct SearchedFields {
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

// True when the search terms see the message as it stands: no CHRS kludge, or one that
// names CP437. Inline, as every term asks.
[[nodiscard]] inline bool searchedAsItStands(const FilterMessage& message) {
  return message.body.charset.value_or(ftn::Charset::kCp437) == ftn::Charset::kCp437;
}

// The field converted from the set to CP437, once (`converted` keeps it).
[[nodiscard]] std::string_view convertedField(std::string_view field, ftn::Charset charset,
                                              std::optional<std::string>& converted);

// A field as the search terms see it: as it stands, or converted once into `converted`.
[[nodiscard]] inline std::string_view searchedField(const FilterMessage& message,
                                                    std::string_view field,
                                                    std::optional<std::string>& converted) {
  return searchedAsItStands(message) ? field
                                     : convertedField(field, *message.body.charset, converted);
}

// Subject, names and text as the search terms see them (see SearchedFields).
[[nodiscard]] inline std::string_view searchedSubject(const FilterMessage& message,
                                                      MessageFacts& facts) {
  return searchedField(message, ftn::fieldText(message.header.subject), facts.searched.subject);
}
[[nodiscard]] inline std::string_view searchedFromName(const FilterMessage& message,
                                                       MessageFacts& facts) {
  return searchedField(message, ftn::fieldText(message.header.fromUserName),
                       facts.searched.fromName);
}
[[nodiscard]] inline std::string_view searchedToName(const FilterMessage& message,
                                                     MessageFacts& facts) {
  return searchedField(message, ftn::fieldText(message.header.toUserName), facts.searched.toName);
}
[[nodiscard]] inline std::string_view searchedText(const FilterMessage& message,
                                                   MessageFacts& facts) {
  return searchedField(message, message.body.text.view(), facts.searched.text);
}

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
