/*
 * Splits USER values into entries and finds the users behind a packet or a request. Addresses are
 * compared as text, so both sides must have the same form, point included. For packets,
 * buildUserTable has to run first, and findPacketUsers then walks its entries; findUserBySender
 * needs no table and parses the raw values itself. Both lookups work out filter file and directory
 * through deriveUserFiles at the moment of the match, so the result depends on which directories
 * exist then.
 */
#include "sievix/runtime/user_table.h"

#include "common/cp437.h"
#include "common/error_text.h"
#include "common/text.h"
#include "formats/stored_message.h"
#include "platform/platform.h"
#include "sievix/runtime/log.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// The limits apply to the fields after their surrounding blanks are removed; what is longer is cut
// without a message.
constexpr std::size_t kMaxNameLength = 59;
constexpr std::size_t kMaxAddressLength = 29;
constexpr std::size_t kMaxPasswordLength = 8;
constexpr std::size_t kMaxFilterLength = 79;
constexpr std::size_t kMaxUserValueLength = ftn::kMaxLineLength;

// Brings a configured address into the form the header addresses are compared in: "2:246/500"
// becomes "2:246/500.0", while "2:246/500.1" stays. An empty field becomes ".0" and not an empty
// string, so an empty address in an entry means that the line had no comma at all.
std::string addressField(std::string_view text) {
  std::string address(ftn::trimBoth(text));
  if (address.find('.') == std::string::npos) address += ".0";
  return std::string(ftn::cut(address, kMaxAddressLength));
}

// The next comma-separated field from `position`; `position` moves behind its comma, or
// to npos when the field ran to the end.
std::string_view nextField(std::string_view value, std::size_t& position) {
  // A position equal to the length is allowed and gives an empty field, as for a value that ends
  // in a comma. A position of npos is not: substr would throw std::out_of_range, which is why
  // callers test it before asking for an optional field.
  std::size_t comma = value.find(',', position);
  std::string_view field = value.substr(
      position, comma == std::string_view::npos ? std::string_view::npos : comma - position);
  position = comma == std::string_view::npos ? std::string_view::npos : comma + 1;
  return ftn::trimBoth(field);
}

bool endsWithSeparator(std::string_view path) {
  return !path.empty() && platform::isPathSeparator(path.back());
}

// Creates the user's directory where the filter field names one that is not there yet.
// False (the cause in platform::lastSystemError) when it could not be made.
[[nodiscard]] bool createUserDirectory(std::string_view directory) {
  // A field without the separator may be a filter file, so nothing is created for it and that
  // counts as success.
  if (!endsWithSeparator(directory)) return true;
  std::string_view withoutSeparator = directory.substr(0, directory.size() - 1);
  // A field that is only a separator leaves nothing to create.
  if (withoutSeparator.empty() || platform::directoryExists(withoutSeparator)) return true;
  return platform::makeDirectory(withoutSeparator);
}

// Zones come from offsets 34 and 36 in every variant. Some programs leave those two words
// 0 in 2+ headers and fill only the zones at 46 and 48; their zone is taken there, since a
// zone of 0 could never match a user.
std::string headerAddressText(const ftn::PacketHeader& header, std::size_t zoneOffset,
                              const ftn::FtnAddress& address) {
  ftn::FtnAddress withZone = address;
  std::uint16_t zone = ftn::headerWord(header, zoneOffset);
  // A zone of 0 in the header word keeps the zone that the address already has.
  if (zone != 0) withZone.zone = zone;
  return ftn::formatAddress(withZone);
}

// Fills what sender and recipient have in common. Copy origin and attributes are set by
// findPacketUsers, for the recipient alone.
void takeUser(const UserEntry& entry, const std::string& homeDirectory, PacketUser& user) {
  user.address = entry.address;
  user.name = entry.name;
  user.password = entry.password;
  deriveUserFiles(entry.filter, homeDirectory, user.filterPath, user.directory);
}

}  // namespace

// A value needs two commas to be a full entry. Without any, the entry stays empty; with one, only
// the address is set and the name stays empty as well, since "Sysop" is filled in at the very end.
// "2:246/500,pw,P1.TXT" gives address "2:246/500.0", password "pw", filter "P1.TXT" and name
// "Sysop".
UserEntry parseUserLine(std::string_view value) {
  UserEntry entry;
  std::size_t comma = value.find(',');
  if (comma == std::string_view::npos) return entry;
  entry.address = addressField(value.substr(0, comma));
  std::size_t position = comma + 1;
  // The second comma guarantees that password and filter can both be read without testing position
  // in between.
  if (value.find(',', position) == std::string_view::npos) return entry;
  entry.password = ftn::cut(nextField(value, position), kMaxPasswordLength);
  entry.filter = ftn::cut(nextField(value, position), kMaxFilterLength);
  if (position != std::string_view::npos) {
    entry.name = ftn::cut(nextField(value, position), kMaxNameLength);
  }
  if (position != std::string_view::npos) {
    entry.copyOriginAddress = ftn::cut(nextField(value, position), kMaxAddressLength);
  }
  if (position != std::string_view::npos) {
    // The rest of the line is taken whole because the names may themselves be separated by commas,
    // as in "PRV, CRA, K/S".
    entry.attributeNames = ftn::trimBoth(value.substr(position));
    ftn::AttributeFlags flags = ftn::parseAttributeFlags(entry.attributeNames);
    entry.attributes = flags.word;
    entry.attributesSuspicious = flags.suspicious;
  }
  if (entry.name.empty()) entry.name = "Sysop";
  return entry;
}

bool namesDirectoryWithoutSeparator(std::string_view filterField) {
  return !filterField.empty() && !endsWithSeparator(filterField) &&
         platform::directoryExists(filterField);
}

void deriveUserFiles(std::string_view filterField, const std::string& homeDirectory,
                     std::string& filterPath, std::string& directory) {
  // This asks the disk and must come first: "users\p7" has no separator and would otherwise fall
  // through to the last branch as a filter file.
  if (namesDirectoryWithoutSeparator(filterField)) {
    directory = ftn::withTrailingSeparator(std::string(filterField));
    filterPath = directory + "FILTER.TXT";
  } else if (endsWithSeparator(filterField)) {
    directory = ftn::cut(filterField, kMaxFilterLength);
    filterPath = directory + "FILTER.TXT";
  } else {
    // An empty field ends here too, giving an empty filter path and the home directory.
    filterPath = filterField;
    directory = homeDirectory;
  }
}

// Neither unknown attribute names nor a directory that cannot be made keeps a user out of the
// table: both are logged and the entry is added all the same. Entries keep the order of the lines,
// which decides between two lines for one address.
void buildUserTable(UserTable& table, const std::vector<std::string>& userValues, Log& log) {
  table.entries.clear();
  for (const std::string& value : userValues) {
    UserEntry entry = parseUserLine(value);
    if (entry.attributesSuspicious) {
      logMessage(log, LogClass::kError,
                 ftn::formatText(
                     "  Eines oder mehrere der in '%s' angegebenen Flags ist ungültig."_cp.c_str(),
                     entry.attributeNames.c_str()));
    }
    if (!createUserDirectory(entry.filter)) {
      // Read before anything is logged, since writing the log makes system calls of its own that
      // could replace the error.
      const int error = platform::lastSystemError();
      logMessage(
          log, LogClass::kError,
          ftn::formatText("  Kann Verzeichnis %s nicht anlegen!"_cp.c_str(), entry.filter.c_str()));
      logMessage(log, LogClass::kError, ftn::causeLine(error));
    }
    // The entry is moved from here, so its fields can be used only above this line.
    table.entries.push_back(std::move(entry));
  }
  table.built = true;
}

std::string userTableOriginText(const ftn::PacketHeader& header) {
  return headerAddressText(header, ftn::kPktOrigZone, ftn::packetOriginAddress(header));
}

std::string userTableDestinationText(const ftn::PacketHeader& header) {
  return headerAddressText(header, ftn::kPktDestZone, ftn::packetDestinationAddress(header));
}

// A sender counts only when the packet goes to one of the akas, a recipient in any case. The akas
// are compared exactly, so they must be written as the header text is, for example "2:246/1.0"
// with its point.
PacketUsers findPacketUsers(const ftn::PacketHeader& header, const std::vector<std::string>& akas,
                            const UserTable& table, const std::string& homeDirectory) {
  PacketUsers users;
  const std::string origin = userTableOriginText(header);
  const std::string destination = userTableDestinationText(header);
  bool toUs = false;
  for (const std::string& aka : akas) toUs = toUs || aka == destination;

  bool senderTaken = false;
  bool recipientTaken = false;
  for (const UserEntry& entry : table.entries) {
    // Lines without a comma left such entries; they can match nobody.
    if (entry.address.empty()) continue;
    if (toUs && ftn::equalsNoCase(entry.address, origin)) users.match |= kSenderIsUser;
    if (ftn::equalsNoCase(entry.address, destination)) users.match |= kRecipientIsUser;
    // The bit in match stays set for all later entries, so the taken flag is what keeps a second
    // line for the same address from overwriting the first.
    if ((users.match & kSenderIsUser) != 0 && !senderTaken) {
      takeUser(entry, homeDirectory, users.sender);
      senderTaken = true;
    }
    if ((users.match & kRecipientIsUser) != 0 && !recipientTaken) {
      takeUser(entry, homeDirectory, users.recipient);
      ftn::scanAddress(entry.copyOriginAddress, users.recipient.copyOrigin);
      users.recipient.attributes = entry.attributes;
      recipientTaken = true;
    }
    // Stops when nothing more can be found: both users are known, or the recipient is and the
    // packet is not for the system, so no sender can match.
    if ((senderTaken && recipientTaken) || (recipientTaken && !toUs)) break;
  }
  return users;
}

// senderAddress must carry its point, because each configured address has ".0" added when it lacks
// one.
SenderUser findUserBySender(const std::vector<std::string>& userValues,
                            std::string_view senderAddress, const std::string& homeDirectory) {
  SenderUser user;
  for (const std::string& found : userValues) {
    std::string_view value = ftn::cut(found, kMaxUserValueLength);
    if (value.empty()) break;
    std::size_t comma = value.find(',');
    if (comma == std::string_view::npos) continue;
    if (!ftn::equalsNoCase(addressField(value.substr(0, comma)), senderAddress)) continue;
    std::size_t position = comma + 1;
    // A line with only one comma is passed over even though its address matches; a later line for
    // the same sender may still serve.
    if (value.find(',', position) == std::string_view::npos) continue;
    user.password = ftn::cut(nextField(value, position), kMaxPasswordLength);
    std::string filter(ftn::cut(nextField(value, position), kMaxFilterLength));
    deriveUserFiles(filter, homeDirectory, user.filterPath, user.directory);
    // What is written into a directory that could not be made fails with a log line of its
    // own; the robot's requests are served as far as they can be.
    static_cast<void>(createUserDirectory(filter));
    // A matching line with neither password nor filter does not settle the search. If no later
    // line matches, the result has the home directory but an empty password and filter path.
    if (!user.password.empty() || !user.filterPath.empty()) break;
  }
  return user;
}

}  // namespace sievix
