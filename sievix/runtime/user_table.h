// The users of the system: one USER line each in sievix.cfg, and the two lookups made
// with them (which users a packet concerns; which user sent a request).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "formats/packet_header.h"
#include "sievix/runtime/configuration.h"

namespace sievix {

struct Log;

inline constexpr std::uint16_t kNoAttributes = 0xFFFF;

// One USER line: address, password, filter file or directory[, name[, copy origin
// address[, attribute names]]].
struct UserEntry {
  std::string name;                          // field 4, or "Sysop"; at most 59 characters
  std::string address;                       // field 1 with ".0" appended when it has no '.'
  std::string password;                      // field 2, its first 8 characters
  std::string filter;                        // field 3: a filter file, or a directory ending in '\'
  std::string copyOriginAddress;             // field 5, at most 29 characters
  std::string attributeNames;                // field 6 as written
  std::uint16_t attributes = kNoAttributes;  // field 6 converted; 0xFFFF when missing
  bool attributesSuspicious = false;         // field 6 holds names that are no attributes
};

struct UserTable {
  std::vector<UserEntry> entries;
  bool built = false;
};

enum UserMatch : unsigned {
  kSenderIsUser = 1,     // from a user, to one of the system's addresses
  kRecipientIsUser = 2,  // to a user
};

// The values taken from the user a packet concerns.
struct PacketUser {
  std::string address;
  std::string name;
  std::string password;
  std::string filterPath;
  std::string directory;       // the user's own directory, or the home directory
  ftn::FtnAddress copyOrigin;  // all 0 when not configured
  std::uint16_t attributes = kNoAttributes;
};

struct PacketUsers {
  unsigned match = 0;  // UserMatch bits
  PacketUser sender;
  PacketUser recipient;
};

// Splits the value of a USER line into its fields.
[[nodiscard]] UserEntry parseUserLine(std::string_view value);

// Whether a filter field lacks the trailing separator of a directory field but names an
// existing directory ("users\p7"): such a field is taken as that directory, since no
// filter file could ever be read under its name.
[[nodiscard]] bool namesDirectoryWithoutSeparator(std::string_view filterField);

// The filter file and the user directory of a filter field: a directory field names the
// user's own directory holding FILTER.TXT (so does a field that names an existing
// directory without the separator); a file field leaves the user in the home directory.
void deriveUserFiles(std::string_view filterField, const std::string& homeDirectory,
                     std::string& filterPath, std::string& directory);

// Builds the table from the USER values in file order, creates missing user directories
// and logs attribute lists that hold unknown names.
void buildUserTable(UserTable& table, const std::vector<std::string>& userValues, Log& log);

// The header's addresses as the user table compares them: zones from offsets 34 and 36
// in every variant, net, node and point as the variant places them.
[[nodiscard]] std::string userTableOriginText(const ftn::PacketHeader& header);
[[nodiscard]] std::string userTableDestinationText(const ftn::PacketHeader& header);

// Which configured users the packet concerns; the first matching entry of each kind wins.
[[nodiscard]] PacketUsers findPacketUsers(const ftn::PacketHeader& header,
                                          const std::vector<std::string>& akas,
                                          const UserTable& table, const std::string& homeDirectory);

struct SenderUser {
  std::string password;  // empty when the sender is no user
  std::string filterPath;
  std::string directory;
};

// The user whose USER line carries the sender address. The USER values are searched in
// file order; an empty value ends the search.
[[nodiscard]] SenderUser findUserBySender(const std::vector<std::string>& userValues,
                                          std::string_view senderAddress,
                                          const std::string& homeDirectory);

}  // namespace sievix
