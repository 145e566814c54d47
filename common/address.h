// FTN addresses and the ways a message's sender and recipient address are worked out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ftn {

// A 4D address zone:net/node.point; zone 0 means the zone is not known.
struct FtnAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
};

// The canonical text "zone:net/node.point", point always present ('2:246/500.0').
[[nodiscard]] std::string formatAddress(const FtnAddress& address);

// Reads "zone:net/node.point" as sscanf("%hi:%hi/%hi.%hi") does: each number after
// optional white space and sign, stored modulo 65536; reading stops at the first part that
// does not fit. Returns how many numbers were read (0-4); the fields not read keep their
// values in `address`.
int scanAddress(std::string_view text, FtnAddress& address);

// The value of an INTL kludge, the text behind "\x01INTL ": "zone:net/node zone:net/node"
// of the destination, then the origin; points are not part of it.
[[nodiscard]] std::string intlKludgeValue(const FtnAddress& to, const FtnAddress& from);

// Appends ".0" when the text holds no '.' at all.
[[nodiscard]] std::string canonicalAddress(std::string_view text);

// The tests for the netmail area name (kNetmailArea). They differ on purpose; each keeps the
// behaviour its callers have always had.
// The name begins with "NetMail", ASCII case ignored: filters and address resolution take
// what tossers and sysops write ("NETMAIL.246", "netmail") as netmail.
[[nodiscard]] bool isNetmailArea(std::string_view areaName);
// The name begins with "NetMail", case counts: requests to the robot and a configured
// user's netmail, whose area name the system itself put there when it read the message.
[[nodiscard]] bool isNetmailAreaWithCase(std::string_view areaName);
// The name is "NetMail" exactly: a message is written without an AREA line only for the
// name its body was given for netmail, so that any other name survives a rewrite.
[[nodiscard]] bool isExactlyNetmailArea(std::string_view areaName);
// The name holds "NetMail" anywhere, case folded as findTextNoCase folds it: a copy that
// goes to such an area is netmail and gets no echomail ending.
[[nodiscard]] bool mentionsNetmailArea(std::string_view areaName);

// The sender address of a message. `text` is the body without its kludge lines, `kludges`
// the CR-terminated kludge lines, `msgid` the text behind "\x01MSGID:". Echomail takes the
// address in the last parentheses of the text when it has an origin line (as written),
// otherwise zone:net/node.0 of the fallback numbers; netmail reads INTL, FMPT and the
// MSGID zone.
[[nodiscard]] std::string originAddressOf(std::string_view text, std::string_view kludges,
                                          std::string_view areaName, std::string_view msgid,
                                          int fallbackZone, int fallbackNet, int fallbackNode);

// The recipient address: zone:net/node.0 of the fallback numbers for echomail; for
// netmail INTL, TOPT and the MSGID zone.
[[nodiscard]] std::string destinationAddressOf(std::string_view text, std::string_view kludges,
                                               std::string_view areaName, std::string_view msgid,
                                               int fallbackZone, int fallbackNet, int fallbackNode);

}  // namespace ftn
