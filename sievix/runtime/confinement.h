// What a user may name: the one policy for every file and directory name that comes from
// outside, from a user's filter file, his stored texts or his requests to the robot.
//
// The sysop and sievix.cfg are trusted; a user is not. A name a user gives resolves only to
// what belongs to him: files in his own directory (subdirectories included) and, where the
// sysop lists them with SHARED_DIR, files in shared directories. Never to the system's own
// files (sievix.cfg, the log, BINSTATS, the REMEMBER files, the lock, MSGTEXT.TXT, the help
// file, the nodelist index, text stores, journals and temporary files), never to another
// user's directory, filter file or stored texts, never into a packet, netmail, import or
// new-packet directory. A user whose USER line names a filter file in the home directory has
// the home directory as his own; the same rules keep him off everything in it that is
// another's or the system's (files in a shared home directory that are neither stay shared by
// the users of the home).
//
// Paths are compared as the file system sees them here: made absolute, '\' and '/' alike,
// "." left out and ASCII letters folded (names are matched without regard to case).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievix {

struct Configuration;
struct Log;

enum class FileUse {
  kRead,    // templates, Write texts, recipient lists, replacement files, area lists
  kAppend,  // Einmal lists: his own directory only
  kCreate,  // a new file: a stored text, a file moved by MoveFile
};

enum class DirectoryUse {
  kMoveTarget,     // MoveFile: where an attached file goes
  kMessageFolder,  // Write: the folder of new stored messages
};

enum class Refusal {
  kNone,
  kMalformed,      // empty, a drive without separator, a ".." component, a control character
  kOutside,        // outside the user's directory (and the shared directories)
  kSystemFile,     // one of the system's own files
  kOtherUser,      // another user's directory, filter file or stored text
  kMailDirectory,  // in a packet, netmail, import or new-packet directory
  kFilterFile,     // the user's own filter file, which only the robot rewrites
};

// The user on whose behalf a name is resolved.
struct UserScope {
  std::string address;     // as his USER line gives it, with a point ("2:246/500.1")
  std::string directory;   // his own directory, or the home directory ("" = current)
  std::string filterPath;  // his filter file
};

// A place that belongs to a user.
struct OwnedPlace {
  std::string path;  // comparable form
  std::string owner;
};

// The policy of a run, made once from sievix.cfg and its USER lines.
struct ConfinementPolicy {
  std::string homeDirectory;                   // comparable form
  std::vector<OwnedPlace> userDirectories;     // the users' own directories (not the home)
  std::vector<OwnedPlace> filterFiles;         // every user's filter file
  std::vector<std::string> systemFiles;        // the system's own files, comparable form
  std::vector<std::string> mailDirectories;    // packet, netmail, import, new-packet
  std::vector<std::string> sharedDirectories;  // SHARED_DIR
};

// The policy for the configuration: its files, directories and USER lines, and the packet
// directories of the run.
[[nodiscard]] ConfinementPolicy makeConfinementPolicy(
    const Configuration& config, const std::vector<std::string>& packetDirectories);

struct Resolution {
  std::string path;  // where the name lies, as the program opens it; empty when refused
  Refusal refusal = Refusal::kNone;
  [[nodiscard]] bool allowed() const { return refusal == Refusal::kNone; }
};

// A file name from the user: a name without a leading separator lies in his directory; an
// absolute name must lie there too (or, for reading and creating, in a shared directory).
[[nodiscard]] Resolution resolveUserFile(const ConfinementPolicy& policy, const UserScope& user,
                                         std::string_view name, FileUse use);

// A directory name from the user: his own directory or one below it (not another user's),
// or a shared directory or one below it. The path ends with a separator.
[[nodiscard]] Resolution resolveUserDirectory(const ConfinementPolicy& policy,
                                              const UserScope& user, std::string_view name,
                                              DirectoryUse use);

// Whether a bare file name is one the system writes or reads as a packet and that no user
// may name: packets (`packetExtension`, *.PKT, temporary copies ending in 'p' or '_'),
// journals, set-aside packets (*.BAD, *.SEC and their numbered forms), stored messages,
// temporary mail files, the text store's files.
[[nodiscard]] bool isSystemFileName(std::string_view fileName, std::string_view packetExtension);

// Who names a file and where: the policy, the user, and the line of his filter file that
// holds the name (0 when a request names it).
struct NameSource {
  const ConfinementPolicy& policy;
  const UserScope& user;
  int lineNumber = 0;
};

// resolveUserFile, with the refusal logged as a '!' line (which also reaches the user's
// error report); nothing when refused.
[[nodiscard]] std::optional<std::string> userFile(const NameSource& source, std::string_view name,
                                                  FileUse use, Log& log);

// The reason of a refusal, as it stands in the '!' line.
[[nodiscard]] std::string refusalReason(Refusal refusal);

// The '!' line of a refused name: "  ! Datei '<name>' abgelehnt (Zeile <n>): <reason>", the
// line of the filter file that named it; without "(Zeile <n>)" when `lineNumber` is 0.
[[nodiscard]] std::string refusalLine(std::string_view name, Refusal refusal, int lineNumber);

// The components of a path, split at every '\' and '/', empty ones included: "a//b/" gives
// "a", "", "b" and "", an empty path one empty component. They point into `path`.
[[nodiscard]] std::vector<std::string_view> pathComponents(std::string_view path);

}  // namespace sievix
