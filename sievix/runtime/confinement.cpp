/*
 * Turns a file or directory name given by a user into a path he may use, or into the reason for
 * refusing it. makeConfinementPolicy first brings the configured places into comparable form. The
 * resolve functions reject malformed names, anchor the others at the user's directory, then test
 * where the path lies and last whose it is. Two forms of a path travel together: the comparable
 * one for every comparison, the unfolded one for opening files and for the result. Ownership of
 * stored texts is no part of the policy; it is read from disk at the check.
 */
#include "sievix/runtime/confinement.h"

#include <algorithm>
#include <cstdint>

#include "common/cp437.h"
#include "common/nodelist_sources.h"
#include "common/text.h"
#include "formats/text_store_index.h"
#include "platform/platform.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/log.h"
#include "sievix/runtime/user_table.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// Files of the system's own that lie in the home directory.
constexpr std::string_view kHomeFiles[] = {
    "sievix.cfg",   "SIEVIX.HLP",   "SIEVIX.LCK",   "MSGTEXT.TXT",  "SVXREMEM.USR",
    "SVXREMEM.DAT", "SVXREMEM.US$", "SVXREMEM.DA$", "SVXREMEM.LCK",
};

// Names that are the system's wherever they stand (ASCII case ignored).
constexpr std::string_view kSystemNames[] = {
    "SVXTXT.DAT", "SVXTXT.TMP",  "SVXTXT.NEW", "SIEVIX.LCK", "sievix.cfg",   "SIEVIX.HLP",
    "SIEVIX.IMP", "MSGTEXT.TXT", "knotix.dat", "knotix.lst", "SVXREMEM.USR", "SVXREMEM.DAT",
};

// Extensions of files that hold mail or are on their way to do so (ASCII case ignored):
// packets, stored messages, file-echo tickets, the journals and packets of copies of a
// commit.
constexpr std::string_view kMailExtensions[] = {"PKT", "MSG", "TIC", "JNL", "CPY"};

// The first two letters of the extensions of mail bundles (one per weekday, a digit or
// letter behind).
constexpr std::string_view kBundleDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

std::string folded(std::string_view text) {
  std::string result(text);
  ftn::lowerAscii(result);
  return result;
}

// The path made absolute, with '/' between its components, "." left out, ".." taken back
// and ASCII letters folded.
std::string comparable(std::string_view path) {
  // The components below are views into this string, so it has to outlive them.
  std::string absolute = platform::absolutePath(path);
  std::vector<std::string_view> parts;
  for (std::string_view component : pathComponents(absolute)) {
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // At the root there is nothing to take back, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(component);
  }
  std::string result;
  for (std::string_view part : parts) {
    // The separator goes before each component, which leaves none at the end: "/Home/./Users/P1/"
    // becomes "/home/users/p1". inside and parentOf depend on that shape.
    result += '/';
    result += part;
  }
  ftn::lowerAscii(result);
  return result.empty() ? "/" : result;
}

// Strictly below: a directory is not inside itself. Both arguments must be in comparable form,
// since the test is a plain prefix match. The character behind the prefix has to be '/', or
// "/home/users/p1x/a.txt" would pass as lying in "/home/users/p1".
bool inside(std::string_view path, std::string_view directory) {
  // The root already ends in '/', so the general test would look for a second one in "/etc" and
  // fail. Everything but the root itself lies in it.
  if (directory == "/") return path.size() > 1;
  return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == '/';
}

bool insideOrAt(std::string_view path, std::string_view directory) {
  return path == directory || inside(path, directory);
}

// Expects comparable form. "/home/in/a.pkt" gives "/home/in"; "/a" gives "/" rather than an empty
// string, so that the result can match a root directory in the policy.
std::string parentOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string_view::npos ? std::string("/")
                                                       : std::string(path.substr(0, slash));
}

bool hasDrivePrefix(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  char first = ftn::foldAscii(name[0]);
  return first >= 'a' && first <= 'z';
}

// Has to run before comparable, which silently resolves ".." and would hide that the name tried to
// climb. A single "." is accepted, as are dots within a name such as "a..b".
bool malformed(std::string_view name) {
  if (name.empty()) return true;
  for (char c : name) {
    // Without the cast, characters from 0x80 up would be negative where char is signed, and names
    // with umlauts would count as control characters.
    if (static_cast<std::uint8_t>(c) < 0x20) return true;
  }
  // "d:name" is relative to a drive's current directory; a drive letter is taken only where
  // the system knows drives and the path goes on from the drive's root.
  if (hasDrivePrefix(name) && !platform::isAbsolutePath(name)) return true;
  for (std::string_view component : pathComponents(name)) {
    // Catches components made of two or more dots and nothing else, so "..." is refused along with
    // "..".
    if (component.size() >= 2 && component.find_first_not_of('.') == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// An empty directory stands for the current one, so the name stays relative; adding a separator
// would move it to the root.
std::string joined(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  return ftn::withTrailingSeparator(directory) + std::string(name);
}

// The path a name from `user` stands for, as the program opens it.
std::string pathOf(const UserScope& user, std::string_view name) {
  return platform::isAbsolutePath(name) ? std::string(name) : joined(user.directory, name);
}

// The addresses are compared as text, so both sides must spell an address the same way, point
// included.
bool sameOwner(std::string_view a, std::string_view b) { return ftn::equalsNoCase(a, b); }

// The most specific user directory that holds the path, or nothing.
const OwnedPlace* holdingUserDirectory(const ConfinementPolicy& policy, std::string_view path) {
  const OwnedPlace* found = nullptr;
  for (const OwnedPlace& place : policy.userDirectories) {
    // User directories can be nested, so the longest match decides. With "/home/users/p1" and
    // "/home/users/p1/p2" in the policy, "/home/users/p1/p2/a.txt" belongs to the owner of p2
    // although both hold it. The returned pointer refers into the policy and lives only as long as
    // its list is unchanged.
    if (insideOrAt(path, place.path) &&
        (found == nullptr || place.path.size() > found->path.size())) {
      found = &place;
    }
  }
  return found;
}

// Whether a stored text of the directory's text store (a record naming the file) belongs to
// someone else.
bool storedTextOfAnother(std::string_view path, const UserScope& user) {
  std::size_t nameStart = ftn::fileNameStart(path);
  // Built from the path as it will be opened, since the folded form could miss the directory on a
  // file system that tells letter case apart.
  std::string index = std::string(path.substr(0, nameStart)) + std::string(ftn::kTextIndexName);
  platform::File file = platform::File::open(index, platform::OpenMode::kRead);
  if (!file.isOpen()) return false;
  std::int64_t size = file.size();
  if (size <= 0) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // Cuts the buffer to what was really read, so a short read does not hand trailing zeros to the
  // decoder.
  bytes.resize(file.read(bytes.data(), bytes.size()));
  std::string_view name = path.substr(nameStart);
  // Records hold the owner in the store's own form, so the address is converted before it is
  // compared.
  std::string owner = ftn::textOwnerOf(user.address);
  for (const ftn::TextStoreRecord& record : ftn::decodeTextStore(bytes)) {
    // One record of another owner is enough, even if the user has a record with the same name.
    // Names without a record belong to nobody here.
    if (ftn::equalsNoCase(ftn::fieldText(record.name), name) &&
        !sameOwner(ftn::fieldText(record.owner), owner)) {
      return true;
    }
  }
  return false;
}

// The checks every file name passes, wherever it lies: whose it is and what it is.
Refusal fileRefusal(const ConfinementPolicy& policy, const UserScope& user, std::string_view path,
                    const std::string& comparablePath, FileUse use) {
  // Being in someone else's directory outranks the later reasons, so a SVXTXT.DAT there is
  // reported as another user's and not as a system file. No holder means the path lies in no
  // user's own directory, as with files directly in the home.
  const OwnedPlace* holder = holdingUserDirectory(policy, comparablePath);
  if (holder != nullptr && !sameOwner(holder->owner, user.address)) return Refusal::kOtherUser;
  for (const OwnedPlace& filter : policy.filterFiles) {
    // The name with ".tmp" behind it is guarded like the filter file itself. The suffix is lower
    // case because comparable has folded the path.
    if (comparablePath == filter.path || comparablePath == filter.path + ".tmp") {
      if (!sameOwner(filter.owner, user.address)) return Refusal::kOtherUser;
      // The owner may read his filter file but not append to it or create it; the ".tmp" name is
      // closed to him for every use.
      if (use != FileUse::kRead || comparablePath != filter.path) return Refusal::kFilterFile;
    }
  }
  for (const std::string& file : policy.systemFiles) {
    if (comparablePath == file) return Refusal::kSystemFile;
  }
  // The entries above are full paths; from here the bare name decides, so a MSGTEXT.TXT in the
  // user's own directory is refused too.
  std::string_view name = path.substr(ftn::fileNameStart(path));
  for (std::string_view system : kSystemNames) {
    if (ftn::equalsNoCase(name, system)) return Refusal::kSystemFile;
  }
  if (ftn::startsWithNoCase(name, "MSGTEXT.TXT.")) return Refusal::kSystemFile;
  // Mail directories are matched against the direct parent of the file.
  std::string parent = parentOf(comparablePath);
  for (const std::string& directory : policy.mailDirectories) {
    if (parent == directory) return Refusal::kMailDirectory;
  }
  // Comes last because it opens and decodes a file, while the checks before it only compare
  // strings.
  if (storedTextOfAnother(path, user)) return Refusal::kOtherUser;
  return Refusal::kNone;
}

bool inShared(const ConfinementPolicy& policy, std::string_view comparablePath) {
  return std::any_of(
      policy.sharedDirectories.begin(), policy.sharedDirectories.end(),
      [&](const std::string& directory) { return inside(comparablePath, directory); });
}

// The "." turns an empty directory into the current one and vanishes again in comparable.
std::string ownDirectory(const UserScope& user) { return comparable(joined(user.directory, ".")); }

void addUser(ConfinementPolicy& policy, const UserEntry& entry, const std::string& home) {
  // Without an address there is no owner to compare with, and without a filter there is no place
  // to derive.
  if (entry.address.empty() || entry.filter.empty()) return;
  std::string filterPath;
  std::string directory;
  deriveUserFiles(entry.filter, home, filterPath, directory);
  policy.filterFiles.push_back({comparable(filterPath), entry.address});
  // A user who lives in the home gets no entry for it. Otherwise holdingUserDirectory would name
  // him owner of the whole home and lock out the others who live there.
  if (directory != home) {
    policy.userDirectories.push_back({comparable(joined(directory, ".")), entry.address});
  }
}

void addDirectory(std::vector<std::string>& list, const std::string& directory) {
  // An unset directory must be skipped: joined with "." it would become the current directory,
  // which would then count as a mail or shared directory.
  if (!directory.empty()) list.push_back(comparable(joined(directory, ".")));
}

}  // namespace

// The result is a snapshot: later changes to the configuration do not reach it. Relative paths are
// made absolute here and again for each name, so the current directory must stay the same in
// between.
ConfinementPolicy makeConfinementPolicy(const Configuration& config,
                                        const std::vector<std::string>& packetDirectories) {
  ConfinementPolicy policy;
  const std::string& home = config.homeDirectory;
  policy.homeDirectory = comparable(joined(home, "."));
  for (std::string_view name : kHomeFiles)
    policy.systemFiles.push_back(comparable(joined(home, name)));
  for (const std::string* path :
       {&config.logFilePath, &config.binaryStatisticsPath, &config.nodelistIndexPath}) {
    if (!path->empty()) policy.systemFiles.push_back(comparable(*path));
  }
  // The nodelist's source list is named after the index and is guarded with it.
  if (!config.nodelistIndexPath.empty()) {
    policy.systemFiles.push_back(comparable(ftn::sourceListPath(config.nodelistIndexPath)));
  }
  // Packet directories come from the caller and from the configuration; a duplicate does no harm,
  // since the lists are only searched for a match.
  for (const std::string& directory : packetDirectories)
    addDirectory(policy.mailDirectories, directory);
  for (const std::string& directory : config.packetDirectories) {
    addDirectory(policy.mailDirectories, directory);
  }
  for (const NetmailFolder& folder : config.netmailFolders) {
    addDirectory(policy.mailDirectories, folder.directory);
  }
  if (config.fipsMode) addDirectory(policy.mailDirectories, config.fipsDirectory);
  addDirectory(policy.mailDirectories, config.newPacketDirectory);
  for (const std::string& directory : config.sharedDirectories) {
    addDirectory(policy.sharedDirectories, directory);
  }
  for (const std::string& value : config.userValues) addUser(policy, parseUserLine(value), home);
  return policy;
}

Resolution resolveUserFile(const ConfinementPolicy& policy, const UserScope& user,
                           std::string_view name, FileUse use) {
  // Nothing below may see a name that has not passed this.
  if (malformed(name)) return {{}, Refusal::kMalformed};
  std::string path = pathOf(user, name);
  std::string comparablePath = comparable(path);
  bool own = inside(comparablePath, ownDirectory(user));
  // Appending is confined to the user's own directory, so a shared one does not count for it.
  bool shared = use != FileUse::kAppend && inShared(policy, comparablePath);
  if (!own && !shared) return {{}, Refusal::kOutside};
  // Runs for own and shared places alike, since either may contain files of the system or of
  // others.
  if (Refusal refusal = fileRefusal(policy, user, path, comparablePath, use);
      refusal != Refusal::kNone) {
    return {{}, refusal};
  }
  // Hands back the name in the user's spelling, not the folded form used for comparing.
  return {path, Refusal::kNone};
}

Resolution resolveUserDirectory(const ConfinementPolicy& policy, const UserScope& user,
                                std::string_view name, DirectoryUse /*use*/) {
  if (malformed(name)) return {{}, Refusal::kMalformed};
  std::string path = ftn::withTrailingSeparator(pathOf(user, name));
  // The added "." keeps a path that ends in a separator naming the directory itself.
  std::string comparablePath = comparable(joined(path, "."));
  // A shared directory only widens where the user may go: what is another user's or the
  // mail's stays refused in it too, should the sysop share a directory that holds them.
  const bool shared = inShared(policy, comparablePath) ||
                      std::find(policy.sharedDirectories.begin(), policy.sharedDirectories.end(),
                                comparablePath) != policy.sharedDirectories.end();
  // Unlike a file, a directory may be the user's own directory itself, hence insideOrAt.
  if (!shared && !insideOrAt(comparablePath, ownDirectory(user))) return {{}, Refusal::kOutside};
  // Needed even below the user's own directory, because another user's may be nested in it.
  const OwnedPlace* holder = holdingUserDirectory(policy, comparablePath);
  if (holder != nullptr && !sameOwner(holder->owner, user.address))
    return {{}, Refusal::kOtherUser};
  for (const std::string& directory : policy.mailDirectories) {
    if (comparablePath == directory) return {{}, Refusal::kMailDirectory};
  }
  return {path, Refusal::kNone};
}

// Looks at the name alone, without policy or path. Exact names come first, then temporary mail
// files, then the last extension.
bool isSystemFileName(std::string_view fileName, std::string_view packetExtension) {
  for (std::string_view system : kSystemNames) {
    if (ftn::equalsNoCase(fileName, system)) return true;
  }
  if (ftn::startsWithNoCase(fileName, "MSGTEXT.TXT.")) return true;
  std::string name = folded(fileName);
  // "svx" and ".tmp" make seven characters, so a longer name has something between them;
  // "SVX123_4.TMP" matches.
  if (name.size() > 7 && name.compare(0, 3, "svx") == 0 && name.find('_') != std::string::npos &&
      name.compare(name.size() - 4, 4, ".tmp") == 0) {
    return true;  // a temporary mail file
  }
  // Only the last extension counts: "0001ABCD.PKp.jnl" is judged as "jnl".
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = name.substr(dot + 1);
  std::string packet = folded(packetExtension);
  for (std::string_view mail : kMailExtensions) {
    if (extension == folded(mail)) return true;
  }
  // "pkt" is tested whatever extension is configured. With "OUT" the names refused are *.OUT,
  // *.OUP, *.OU_, *.PKT, *.PKP and *.PK_.
  for (const std::string& packets : {packet, std::string("pkt")}) {
    // An empty configured extension would otherwise match every name that ends in a dot.
    if (packets.empty() || extension.size() != packets.size()) continue;
    if (extension == packets) return true;
    // The temporary copy of a packet: its last character replaced by 'p' or '_'.
    std::string stem = packets.substr(0, packets.size() - 1);
    if (extension == stem + "p" || extension == stem + "_") return true;
  }
  if (extension.size() == 3) {
    std::string_view first = std::string_view(extension).substr(0, 2);
    char last = extension[2];
    bool numbered = (last >= '0' && last <= '9') || (last >= 'a' && last <= 'z');
    // Set-aside packets: *.BAD, *.SEC and their numbered forms.
    if (extension == "bad" || extension == "sec") return true;
    // Only digits count here, so "ba3" is taken and "bat" is not.
    if ((first == "ba" || first == "se") && last >= '0' && last <= '9') return true;
    for (std::string_view day : kBundleDays) {
      // Bundles accept a letter as well: "mo0" and "fra" both match.
      if (first == folded(day) && numbered) return true;
    }
  }
  return false;
}

std::optional<std::string> userFile(const NameSource& source, std::string_view name, FileUse use,
                                    Log& log) {
  Resolution resolved = resolveUserFile(source.policy, source.user, name, use);
  if (resolved.allowed()) return std::move(resolved.path);
  // A refusal is always logged before nothing is returned, so callers need not report it again.
  logMessage(log, LogClass::kError, refusalLine(name, resolved.refusal, source.lineNumber));
  return std::nullopt;
}

std::string refusalReason(Refusal refusal) {
  switch (refusal) {
    case Refusal::kNone:
      return {};
    case Refusal::kMalformed:
      return "kein zulässiger Dateiname"_cp.c_str();
    case Refusal::kOutside:
      return "liegt außerhalb des Benutzerverzeichnisses"_cp.c_str();
    case Refusal::kSystemFile:
      return "Datei des Systems"_cp.c_str();
    case Refusal::kOtherUser:
      return "gehört einem anderen Benutzer"_cp.c_str();
    case Refusal::kMailDirectory:
      return "liegt in einem Verzeichnis für Post"_cp.c_str();
    case Refusal::kFilterFile:
      return "die Filterdatei ändert nur der Robot"_cp.c_str();
  }
  return {};
}

std::string refusalLine(std::string_view name, Refusal refusal, int lineNumber) {
  // "%s" needs a terminated string, which a string_view does not promise.
  std::string text(name);
  std::string reason = refusalReason(refusal);
  if (lineNumber > 0) {
    return ftn::formatText("  ! Datei '%s' abgelehnt (Zeile %i): %s", text.c_str(), lineNumber,
                           reason.c_str());
  }
  return ftn::formatText("  ! Datei '%s' abgelehnt: %s", text.c_str(), reason.c_str());
}

std::vector<std::string_view> pathComponents(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // The "<=" yields the empty component behind a final separator and the single one of an empty
  // path. For "a//b/" start takes the values 0, 2, 3 and 5; at 5, the length, the last component
  // is empty, and 6 ends the loop.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !platform::isPathSeparator(path[end])) ++end;
    components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

}  // namespace sievix
