// sievix.cfg: the settings of a run. The file is read once at start-up, lists and USER
// lines included, and closed; afterwards the configuration does not change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_names.h"
#include "common/text_io.h"
#include "platform/platform.h"

namespace sievix {

struct Log;

enum ModeFlags : unsigned {
  kModeDebug = 1,
  kModeSmallLog = 2,
  kModeKillToSievix = 4,
  kModeQuiet = 16,
};

enum PacketOptions : unsigned {
  kOptionMarkPackets = 4,
  kOptionKillEmpty = 8,
  kOptionExeMode = 16,
  kOptionAddSeenby = 32,
  kOptionSicherheit = 64,
  kOptionMessyKludges = 128,
};

inline constexpr std::uint16_t kDefaultNetmailAttributes = 0x01A1;  // PRV ITR K/S LCL
inline constexpr std::size_t kMaxListEntryLength = 79;

struct NetmailFolder {
  std::string directory;  // ends with a separator
  int zone = 0;           // 0 when not given
};

// The configuration file, open for the whole run.
struct ConfigFile {
  platform::File file;
  std::unique_ptr<ftn::TextReader> reader;  // reads `file`; kept on the heap so it stays put
};

struct Configuration {
  std::string homeDirectory;       // empty (current directory) or ending with a separator
  std::string logFilePath;         // "Keins…" for none
  std::string newPacketDirectory;  // PKTINDIR, ends with a separator; empty when not
                                   // set: new packets go to the packet directory
                                   // (see newPacketDirectoryFor)
  std::string reportAddress;       // REPORT_ADR
  std::string nodelistIndexPath;   // NL_INDEX
  int userTexts = 0;               // USER_TXTS
  std::string fipsDirectory;       // FIPSDIR, ends with a separator when given
  bool fipsMode = false;
  int statisticsSize = 100;          // STATSIZE
  int maxMessages = 0;               // MAXMSGS
  int maxSizeKb = 256;               // MAXSIZE
  int remember = 0;                  // REMEMBER
  int oneStatistics = 0;             // Eine_Statistik
  std::string binaryStatisticsPath;  // BINSTATS
  std::string origin;                // ORIGIN
  unsigned modeFlags = kModeKillToSievix;
  unsigned packetOptions = kOptionMarkPackets | kOptionKillEmpty | kOptionAddSeenby;
  std::uint16_t newNetmailAttributes = kDefaultNetmailAttributes;
  ftn::MessageNameCase messageNameCase = ftn::MessageNameCase::kAsFolder;  // MSG_NAMEN

  // The list keywords, each in file order.
  std::vector<std::string> packetDirectories;  // PKTDIR, as written
  std::vector<std::string> akas;               // AKA, each with a point
  std::vector<std::string> akaNames;           // AKANAME
  std::vector<std::string> exeFilters;         // EXE_FILTER
  std::vector<NetmailFolder> netmailFolders;   // NMDIR
  std::vector<std::string> userValues;         // USER, expanded, not cut
  // SHARED_DIR: directories users may name besides their own (MoveFile targets, Write
  // folders, texts to read), each ending with a separator.
  std::vector<std::string> sharedDirectories;
  // EXE_DENY_LIST: with EXE_MODE off, EXE_FILTER names what users may not start and every
  // other program may be started; without it EXE_MODE off lets users start nothing.
  bool exeDenyList = false;

  platform::File binaryStatistics;

  // Lines of sievix.cfg (from 1) whose value holds a NUL byte; the value ends before it.
  std::vector<int> linesWithNul;
  // How sievix.cfg is written (UTF-8 is read as CP437).
  ftn::TextFileFacts fileText;

  [[nodiscard]] bool mode(unsigned flag) const { return (modeFlags & flag) != 0; }
  [[nodiscard]] bool option(unsigned flag) const { return (packetOptions & flag) != 0; }
  // Detail lines go to the log only in DEBUG mode without SMALL_LOG.
  [[nodiscard]] bool debugLines() const { return mode(kModeDebug) && !mode(kModeSmallLog); }
  // The longest message text: a text and its NUL fill at most the message buffer, which is
  // never below 16 KiB.
  [[nodiscard]] std::size_t maxTextSize() const {
    return static_cast<std::size_t>(maxSizeKb > 16 ? maxSizeKb : 16) * 1024 - 1;
  }
};

// Where new packets go (the packet of copies, echomail that actions write): PKTINDIR, or,
// without it, `packetDirectory` (ending with a separator): the directory of the packet
// being filtered, or the first packet directory of the run outside a packet. That is where
// the tosser looks, so what the filter makes is tossed with the packet it came from.
[[nodiscard]] std::string newPacketDirectoryFor(const Configuration& config,
                                                const std::string& packetDirectory);

// Results of loadConfiguration; the driver turns them into exit codes.
enum class LoadResult { kOk, kNoConfigFile, kNoLogFile };

// The longest home directory, without its separator.
inline constexpr std::size_t kMaxHomeLength = 68;

// The home directory that SIEVIX names (its first 68 characters, a separator appended);
// nothing when SIEVIX is not set.
[[nodiscard]] std::optional<std::string> homeFromEnvironment();

// Reads <home>sievix.cfg into `config` (config.homeDirectory must be set) with the
// defaults that depend on the home directory, and closes it. False when it cannot be
// opened (with `openError` the system's error is kept there); nothing is printed or
// logged.
[[nodiscard]] bool readConfigurationFile(Configuration& config, int* openError = nullptr);

// Reads <home>sievix.cfg into `config` (config.homeDirectory must be set) and closes it,
// then opens the log file and the binary statistics file. Prints the failure texts itself;
// once the log is open, logs a "!" line for every value that holds a NUL byte.
[[nodiscard]] LoadResult loadConfiguration(Configuration& config, Log& log);

// What the loading pass makes of a line of sievix.cfg (a comment line, or one without '=',
// has no key).
struct ConfigLineKey {
  bool hasEquals = false;    // neither a comment nor a line without '='
  std::string_view key;      // the key, as the line writes it (empty: none)
  std::string_view keyword;  // the keyword it selects, as the table spells it; empty: none
  bool list = false;         // a list keyword: its lines are read by readConfigList alone
};
[[nodiscard]] ConfigLineKey configLineKey(std::string_view line);

// Applies one line of the configuration file (the line as read, with its line end). A value
// ends before a NUL byte, as the program's C strings always ended there.
void applyConfigLine(Configuration& config, std::string_view line);

// Reads the settings and the lists of an open configuration file.
void readConfiguration(Configuration& config, ConfigFile& file);

// %NAME% references replaced by the environment's values ("%%" is one '%'); at most 159
// characters.
[[nodiscard]] std::string expandEnvironment(std::string_view text);

// The value of the next line holding `keyword` (from the start of the file with
// `fromStart`), expanded; nothing when no further line holds it.
[[nodiscard]] std::optional<std::string> readConfigValue(ConfigFile& file, std::string_view keyword,
                                                         bool fromStart);

// The values of all lines holding `keyword`, in file order, each cut to 79 characters;
// AKA entries without '.' get ".0".
[[nodiscard]] std::vector<std::string> readConfigList(ConfigFile& file, std::string_view keyword);

// The NMDIR entries: directory before the first ',' (separator appended), zone after it.
[[nodiscard]] std::vector<NetmailFolder> readNetmailFolders(ConfigFile& file);

}  // namespace sievix
