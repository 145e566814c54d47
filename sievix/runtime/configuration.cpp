/*
 * Turns sievix.cfg into a Configuration and opens the files it names. loadConfiguration has
 * readConfigurationFile set the default paths and read the file, then opens the log and reports
 * what was noted on the way. readConfiguration passes over the file several times: once for NUL
 * bytes, once for the single values through applyConfigLine, and again for the list keywords
 * through readConfigValue. These passes share one reader and its position, so each has to start
 * from the beginning. Values are cut at a NUL and have their environment variables expanded on
 * both routes.
 */
#include "sievix/runtime/configuration.h"

#include <cstdlib>

#include "common/console.h"
#include "common/cp437.h"
#include "common/error_text.h"
#include "common/text.h"
#include "sievix/runtime/log.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::size_t kMaxPathLength = ftn::kMaxLineLength;  // a path fills a line at most
constexpr std::size_t kMaxDirectoryLength = 78;              // plus the separator
constexpr std::size_t kMaxReportAddressLength = 22;
constexpr std::size_t kMaxOriginLength = 79;
constexpr std::size_t kMaxExpandedLength = ftn::kMaxLineLength;  // as a line read

// Each keyword needs a row in kKeywords and a place in isListKeyword, applyValue or applySwitch;
// one without such a place would be ignored silently by the default branch of applySwitch.
enum class Keyword {
  kLogFile,
  kPktInDir,
  kReportAdr,
  kNlIndex,
  kPktDir,
  kNmDir,
  kAka,
  kAkaName,
  kExeFilter,
  kUserTxts,
  kUser,
  kFipsDir,
  kStatSize,
  kMaxMsgs,
  kMaxSize,
  kRemember,
  kEineStatistik,
  kBinStats,
  kOrigin,
  kDebug,
  kSmallLog,
  kQuiet,
  kKillToSievix,
  kKillFromSievix,
  kMarkPkts,
  kKillEmpty,
  kExeMode,
  kAddSeenby,
  kSicherheit,
  kMessyKludges,
  kSharedDir,
  kExeDenyList,
  kMsgNamen,
};

struct KeywordEntry {
  std::string_view name;
  Keyword keyword;
};

// In the order in which a key is matched against them.
constexpr KeywordEntry kKeywords[] = {
    {"LOGFILE", Keyword::kLogFile},
    {"PKTINDIR", Keyword::kPktInDir},
    {"REPORT_ADR", Keyword::kReportAdr},
    {"NL_INDEX", Keyword::kNlIndex},
    {"PKTDIR", Keyword::kPktDir},
    {"NMDIR", Keyword::kNmDir},
    {"AKA", Keyword::kAka},
    {"AKANAME", Keyword::kAkaName},
    {"EXE_FILTER", Keyword::kExeFilter},
    {"USER_TXTS", Keyword::kUserTxts},
    {"USER", Keyword::kUser},
    {"FIPSDIR", Keyword::kFipsDir},
    {"STATSIZE", Keyword::kStatSize},
    {"MAXMSGS", Keyword::kMaxMsgs},
    {"MAXSIZE", Keyword::kMaxSize},
    {"REMEMBER", Keyword::kRemember},
    {"Eine_Statistik", Keyword::kEineStatistik},
    {"BINSTATS", Keyword::kBinStats},
    {"ORIGIN", Keyword::kOrigin},
    {"DEBUG", Keyword::kDebug},
    {"SMALL_LOG", Keyword::kSmallLog},
    {"QUIET", Keyword::kQuiet},
    {"KILL_TO_SIEVIX", Keyword::kKillToSievix},
    {"KILL_FROM_SIEVIX", Keyword::kKillFromSievix},
    {"MARK_PKTS", Keyword::kMarkPkts},
    {"KILLEMPTY", Keyword::kKillEmpty},
    {"EXE_MODE", Keyword::kExeMode},
    {"ADD_SEENBY", Keyword::kAddSeenby},
    {"SICHERHEIT", Keyword::kSicherheit},
    {"MESSYKLUDGES", Keyword::kMessyKludges},
    // Keywords added later stand behind the old ones, so that every abbreviated key selects
    // what it always selected.
    {"SHARED_DIR", Keyword::kSharedDir},
    {"EXE_DENY_LIST", Keyword::kExeDenyList},
    {"MSG_NAMEN", Keyword::kMsgNamen},
};

// The first keyword of which the key is a prefix (ASCII case ignored). USER_TXTS is
// compared over its nine letters whatever the key's length, so that "USER" never selects it.
const KeywordEntry* findKeyword(std::string_view key) {
  // An empty key is a prefix of every name and would select LOGFILE, the first row.
  if (key.empty()) return nullptr;
  // The first match wins, so the order of the table settles short keys: "PKT" selects PKTINDIR,
  // "PKTD" selects PKTDIR, and "AKA" selects AKA although AKANAME begins the same way.
  for (const KeywordEntry& entry : kKeywords) {
    if (entry.keyword == Keyword::kUserTxts) {
      // The arguments are the other way round here: the key must begin with the whole name.
      // "USER_T" therefore selects nothing, being too short for this row and too long for USER.
      if (ftn::startsWithNoCase(key, entry.name)) return &entry;
    } else if (key.size() <= entry.name.size() && ftn::startsWithNoCase(entry.name, key)) {
      return &entry;
    }
  }
  return nullptr;
}

// Keywords that may stand on several lines. applyConfigLine skips them, so a keyword added here
// must also be read by name in readConfiguration.
bool isListKeyword(Keyword keyword) {
  switch (keyword) {
    case Keyword::kPktDir:
    case Keyword::kNmDir:
    case Keyword::kAka:
    case Keyword::kAkaName:
    case Keyword::kExeFilter:
    case Keyword::kUser:
    case Keyword::kSharedDir:
      return true;
    default:
      return false;
  }
}

// Limits a long to the range of int instead of letting the cast change the value: where long has
// 64 bits, 3000000000 becomes 2147483647. The lower bound is -2147483647, so the result can always
// be negated.
int toInt(long value) {
  if (value > 0x7FFFFFFFL) return 0x7FFFFFFF;
  if (value < -0x7FFFFFFFL) return -0x7FFFFFFF;
  return static_cast<int>(value);
}

// "ON" counts as a beginning in any case, and of the numbers only 1 does; "OFF" and "2" are off.
bool switchedOn(std::string_view value) {
  return ftn::startsWithNoCase(value, "ON") || ftn::readInteger(value) == 1;
}

// Clears as well as sets, so with a repeated keyword the last line decides.
void setBit(unsigned& flags, unsigned bit, bool on) {
  if (on) {
    flags |= bit;
  } else {
    flags &= ~bit;
  }
}

std::string directoryValue(std::string_view value) {
  // Cut before the separator is added, so a long value still ends in one; the result may reach 79
  // characters. Callers deal with an empty value first.
  return ftn::withTrailingSeparator(std::string(ftn::cut(value, kMaxDirectoryLength)));
}

// MSG_NAMEN: "klein" (2.msg) or "GROSS" (2.MSG), any case; anything else: as the folder.
ftn::MessageNameCase messageNameCaseOf(std::string_view value) {
  if (ftn::startsWithNoCase(value, "klein")) return ftn::MessageNameCase::kLower;
  if (ftn::startsWithNoCase(value, "gross")) return ftn::MessageNameCase::kUpper;
  return ftn::MessageNameCase::kAsFolder;
}

// Takes what applyValue has no case for; a keyword unknown here as well changes nothing.
void applySwitch(Configuration& config, Keyword keyword, std::string_view value) {
  bool on = switchedOn(value);
  switch (keyword) {
    case Keyword::kDebug:
      // ON adds one bit, but any other value is read as a number that replaces all mode flags,
      // including those set by earlier lines. The order of DEBUG and the other mode keywords in
      // the file therefore matters.
      if (ftn::startsWithNoCase(value, "ON")) {
        config.modeFlags |= kModeDebug;
      } else {
        config.modeFlags = static_cast<unsigned>(ftn::readInteger(value));
      }
      break;
    case Keyword::kSmallLog:
      // Only switching on has an effect; an OFF leaves the bit as earlier lines made it.
      if (on) config.modeFlags |= kModeSmallLog;
      break;
    case Keyword::kQuiet:
      if (on) config.modeFlags |= kModeQuiet;
      break;
    case Keyword::kKillToSievix:
      setBit(config.modeFlags, kModeKillToSievix, on);
      break;
    case Keyword::kKillFromSievix: {
      // setBit works on an unsigned, while the attributes are kept in 16 bits, hence the copy and
      // the cast back.
      unsigned attributes = config.newNetmailAttributes;
      setBit(attributes, 0x0080, on);
      config.newNetmailAttributes = static_cast<std::uint16_t>(attributes);
      break;
    }
    case Keyword::kMarkPkts:
      setBit(config.packetOptions, kOptionMarkPackets, on);
      break;
    case Keyword::kKillEmpty:
      setBit(config.packetOptions, kOptionKillEmpty, on);
      break;
    case Keyword::kExeMode:
      setBit(config.packetOptions, kOptionExeMode, on);
      break;
    case Keyword::kAddSeenby:
      setBit(config.packetOptions, kOptionAddSeenby, on);
      break;
    case Keyword::kSicherheit:
      setBit(config.packetOptions, kOptionSicherheit, on);
      break;
    case Keyword::kMessyKludges:
      setBit(config.packetOptions, kOptionMessyKludges, on);
      break;
    case Keyword::kExeDenyList:
      config.exeDenyList = on;
      break;
    default:
      break;
  }
}

void applyValue(Configuration& config, Keyword keyword, std::string_view value) {
  // Read for every keyword but used only by the numeric ones; for a path or a text the number is
  // simply ignored.
  int number = toInt(ftn::readInteger(value));
  switch (keyword) {
    case Keyword::kLogFile:
      config.logFilePath = ftn::cut(value, kMaxPathLength);
      break;
    case Keyword::kPktInDir:
      // An empty value keeps the default rather than naming the root directory.
      config.newPacketDirectory = value.empty() ? std::string() : directoryValue(value);
      break;
    case Keyword::kReportAdr:
      config.reportAddress = ftn::cut(value, kMaxReportAddressLength);
      break;
    case Keyword::kNlIndex:
      config.nodelistIndexPath = ftn::cut(value, kMaxPathLength);
      break;
    case Keyword::kUserTxts:
      config.userTexts = number;
      break;
    case Keyword::kFipsDir:
      // An empty value switches FIPS mode off rather than naming the root directory.
      config.fipsMode = !value.empty();
      config.fipsDirectory = value.empty() ? std::string() : directoryValue(value);
      break;
    case Keyword::kStatSize:
      config.statisticsSize = number;
      break;
    case Keyword::kMaxMsgs:
      config.maxMessages = number;
      break;
    case Keyword::kMaxSize:
      config.maxSizeKb = number;
      break;
    case Keyword::kRemember:
      config.remember = number;
      break;
    case Keyword::kEineStatistik:
      config.oneStatistics = number;
      break;
    case Keyword::kBinStats:
      config.binaryStatisticsPath = ftn::cut(value, kMaxPathLength);
      break;
    case Keyword::kOrigin:
      config.origin = ftn::cut(value, kMaxOriginLength);
      break;
    case Keyword::kMsgNamen:
      config.messageNameCase = messageNameCaseOf(value);
      break;
    default:
      applySwitch(config, keyword, value);
      break;
  }
}

// Takes off any run of CR and LF, so a line passed with its ending does not carry it into a path.
std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Without a NUL, find returns npos and substr keeps the whole value.
std::string_view beforeNul(std::string_view value) { return value.substr(0, value.find('\0')); }

// Notes the lines whose value holds a NUL byte (comment lines do not count).
void findNulBytes(Configuration& config, ConfigFile& file) {
  // Emptied first, so reading the configuration again does not list lines twice.
  config.linesWithNul.clear();
  file.reader->rewind();
  std::string line;
  int number = 0;
  while (file.reader->readLine(line)) {
    // Comment lines are counted before they are skipped, so that the number in the log is the
    // line's number in the file.
    number += 1;
    if (line[0] == ';') continue;
    std::size_t equals = line.find('=');
    // The search starts at the '=', so a NUL within the key is not noted.
    if (equals != std::string::npos && line.find('\0', equals) != std::string::npos) {
      config.linesWithNul.push_back(number);
    }
  }
}

// Opens the log file unless LOGFILE is "Keins"; the system's error when it cannot be
// opened, else 0.
int openLogFile(Configuration& config, Log& log) {
  // Compared as a beginning, so any LOGFILE value that starts with these letters means no log
  // file. This counts as success, and log.file is not opened.
  if (ftn::startsWithNoCase(config.logFilePath, "Keins")) return 0;
  log.file = platform::File::open(config.logFilePath, platform::OpenMode::kAppend);
  if (log.file.isOpen()) return 0;
  // An error number of 0 would read as no error: a failure is never without one.
  return log.file.systemError() != 0 ? log.file.systemError() : -1;
}

void openBinaryStatistics(Configuration& config, Log& log) {
  // Both a positive STATSIZE and a BINSTATS path are needed; otherwise no file is opened.
  if (config.statisticsSize <= 0 || config.binaryStatisticsPath.empty()) return;
  config.binaryStatistics =
      platform::File::open(config.binaryStatisticsPath, platform::OpenMode::kAppend);
  // A failure is only logged and the program goes on without this file, so the log must have been
  // opened before.
  if (!config.binaryStatistics.isOpen()) {
    logMessage(log, LogClass::kError,
               ftn::formatText("  Kann '%s' nicht erstellen."_cp.c_str(),
                               config.binaryStatisticsPath.c_str()));
  }
}

// The key of a "KEY = value" line, where its '=' stands (npos: none) and the keyword it
// selects (null: none).
struct LineKey {
  std::size_t equals = std::string_view::npos;
  std::string_view key;
  const KeywordEntry* entry = nullptr;
};

// The key is a view into the line passed in, which must outlive the result. The position of the
// '=' is kept even when no key is found, which lets configLineKey tell the two cases apart.
LineKey lineKeyOf(std::string_view line) {
  LineKey result;
  result.equals = line.find('=');
  if (result.equals == std::string_view::npos) return result;
  std::size_t keyStart = line.find_first_not_of(' ');
  // The key ends before the character in front of the '=' (the blank of "KEY = value").
  if (keyStart == std::string_view::npos || keyStart + 1 >= result.equals) return result;
  // In "AKA = x" the '=' is at 4, so 3 characters are taken: "AKA". In "AKA=x" only "AK" is left,
  // which findKeyword still completes to AKA. The test above keeps the length from falling below
  // zero when the '=' comes first.
  result.key = ftn::trimRight(line.substr(keyStart, result.equals - 1 - keyStart));
  result.entry = findKeyword(result.key);
  return result;
}

}  // namespace

// Tells how a line would be understood without applying it; a comment line gives an empty result
// even if it holds a '='.
ConfigLineKey configLineKey(std::string_view line) {
  ConfigLineKey result;
  if (!line.empty() && line[0] == ';') return result;
  const LineKey key = lineKeyOf(line);
  result.hasEquals = key.equals != std::string_view::npos;
  result.key = key.key;
  if (key.entry != nullptr) {
    result.keyword = key.entry->name;
    result.list = isListKeyword(key.entry->keyword);
  }
  return result;
}

// Lines without a known key are passed over silently. Comments need no test of their own here,
// since no keyword begins with ';'.
void applyConfigLine(Configuration& config, std::string_view line) {
  const LineKey key = lineKeyOf(line);
  // List keywords are read later, line by line (readConfigList).
  if (key.entry == nullptr || isListKeyword(key.entry->keyword)) return;
  // For "MAXMSGS = 50" with its line end this leaves " 50", and the loop below takes off the
  // blank.
  std::string_view value = beforeNul(withoutLineEnd(line.substr(key.equals + 1)));
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  // Expanded only after trimming, so blanks at the front of a variable's value are kept.
  applyValue(config, key.entry->keyword, expandEnvironment(value));
}

void readConfiguration(Configuration& config, ConfigFile& file) {
  // Done in a pass of its own over the raw lines, because the later passes drop everything from
  // the NUL on.
  findNulBytes(config, file);
  std::string line;
  // The search for NUL bytes has left the reader at the end of the file.
  file.reader->rewind();
  while (ftn::readConfigLine(*file.reader, line)) applyConfigLine(config, line);
  // The lists are replaced as a whole, while a single value whose keyword is not in the file keeps
  // what the caller put there.
  config.packetDirectories = readConfigList(file, "PKTDIR");
  config.akas = readConfigList(file, "AKA");
  config.akaNames = readConfigList(file, "AKANAME");
  config.exeFilters = readConfigList(file, "EXE_FILTER");
  config.netmailFolders = readNetmailFolders(file);
  // Filled by appending, so it must be emptied first; the same holds for the USER values below.
  config.sharedDirectories.clear();
  for (const std::string& directory : readConfigList(file, "SHARED_DIR")) {
    config.sharedDirectories.push_back(ftn::withTrailingSeparator(directory));
  }
  config.userValues.clear();
  bool fromStart = true;
  // Read one by one instead of through readConfigList, so USER values are not cut to the length of
  // a list entry.
  while (std::optional<std::string> value = readConfigValue(file, "USER", fromStart)) {
    // Only the first call starts at the top; later calls go on behind the line found last, and
    // without this the first value would come back forever.
    fromStart = false;
    config.userValues.push_back(std::move(*value));
  }
}

// An empty PKTINDIR takes effect here: new packets then go into the packet directory given by the
// caller.
std::string newPacketDirectoryFor(const Configuration& config, const std::string& packetDirectory) {
  return config.newPacketDirectory.empty() ? packetDirectory : config.newPacketDirectory;
}

std::optional<std::string> homeFromEnvironment() {
  std::optional<std::string> value = platform::environmentValue("SIEVIX");
  if (!value) return std::nullopt;
  // The length limit applies before the separator is added, so the result may be one character
  // longer.
  return ftn::withTrailingSeparator(std::string(ftn::cut(*value, kMaxHomeLength)));
}

bool readConfigurationFile(Configuration& config, int* openError) {
  ConfigFile file;
  // The name is appended directly, so the home directory must already end in a separator.
  file.file = platform::File::open(config.homeDirectory + "sievix.cfg", platform::OpenMode::kRead);
  if (!file.file.isOpen()) {
    // The caller may pass null when the reason does not interest him. Up to here the configuration
    // has not been changed.
    if (openError != nullptr) *openError = file.file.systemError();
    return false;
  }
  file.reader = std::make_unique<ftn::TextReader>(file.file, ftn::TextDecoding::kCp437OrUtf8);
  config.fileText = file.reader->facts();
  // Defaults, set before the file is read so that LOGFILE and NL_INDEX can replace them.
  config.logFilePath = config.homeDirectory + "sievix.log";
  config.nodelistIndexPath = config.homeDirectory + "knotix.dat";
  readConfiguration(config, file);
  return true;
}

// The log's path comes from the configuration itself, so failures up to the opening of the log can
// only go to the console. Later ones go into the log and do not change the result.
LoadResult loadConfiguration(Configuration& config, Log& log) {
  const std::string path = config.homeDirectory + "sievix.cfg";
  int openError = 0;
  if (!readConfigurationFile(config, &openError)) {
    ftn::printConsole(
        ftn::formatText("\nÖffnen der Konfigurationsdatei %s fehlgeschlagen. (%s)"_cp.c_str(),
                        path.c_str(), config.homeDirectory.c_str()));
    ftn::printConsole("\nGrund: " + ftn::errorText(openError));
    return LoadResult::kNoConfigFile;
  }

  if (int logError = openLogFile(config, log); logError != 0) {
    ftn::printConsole(ftn::formatText("\nFehler beim Öffnen der LOG-Datei %s: %s"_cp.c_str(),
                                      config.logFilePath.c_str(),
                                      ftn::errorText(logError).c_str()));
    return LoadResult::kNoLogFile;
  }
  // Noted while reading and reported only now, because there was no log to write to before.
  for (int number : config.linesWithNul) {
    logMessage(log, LogClass::kError,
               ftn::formatText("%s, Zeile %i: NUL-Byte im Wert, der Wert endet davor.",
                               path.c_str(), number));
  }
  noteTextFile(log, path, config.fileText);
  openBinaryStatistics(config, log);
  return LoadResult::kOk;
}

// Replaces %NAME% by the variable's value in one pass; the inserted text is not searched again, so
// a '%' in it stays as it is. An unset variable leaves nothing behind.
std::string expandEnvironment(std::string_view text) {
  std::string result;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t percent = text.find('%', position);
    if (percent == std::string_view::npos) {
      result.append(text.substr(position));
      break;
    }
    result.append(text.substr(position, percent - position));
    // Tested before a closing '%' is looked for, as "%%" would otherwise be a variable with an
    // empty name. "50%%" becomes "50%".
    if (percent + 1 < text.size() && text[percent + 1] == '%') {
      result += '%';
      position = percent + 2;
      continue;
    }
    std::size_t close = text.find('%', percent + 1);
    // Without a closing '%' the rest of the text is the name, and the loop ends after it.
    std::size_t nameEnd = close == std::string_view::npos ? text.size() : close;
    std::string_view name = text.substr(percent + 1, nameEnd - percent - 1);
    if (std::optional<std::string> value = platform::environmentValue(name)) result.append(*value);
    position = close == std::string_view::npos ? text.size() : close + 1;
  }
  // The limit applies to the finished text, so a long variable can push out what follows it.
  if (result.size() > kMaxExpandedLength) result.resize(kMaxExpandedLength);
  return result;
}

std::optional<std::string> readConfigValue(ConfigFile& file, std::string_view keyword,
                                           bool fromStart) {
  std::optional<std::string> value = ftn::readConfigValue(*file.reader, keyword, fromStart);
  if (!value) return std::nullopt;
  // The same cut and expansion as in applyConfigLine, in the same order, so a variable's value
  // cannot be shortened by the search for the NUL.
  return expandEnvironment(beforeNul(*value));
}

std::vector<std::string> readConfigList(ConfigFile& file, std::string_view keyword) {
  std::vector<std::string> list;
  bool fromStart = true;
  while (std::optional<std::string> value = readConfigValue(file, keyword, fromStart)) {
    fromStart = false;
    std::string entry(ftn::cut(*value, kMaxListEntryLength));
    // An AKA without a point gets point 0: "1:2/3" becomes "1:2/3.0". This comes after the cut, so
    // the entry may be two characters longer than the limit.
    if (ftn::equalsNoCase(keyword, "AKA") && entry.find('.') == std::string::npos) entry += ".0";
    list.push_back(std::move(entry));
  }
  return list;
}

// Each value is a directory with an optional zone after the first comma: "MAIL,2" gives the
// directory MAIL with its separator and zone 2. Without a comma the whole value is the directory
// and the zone keeps its default.
std::vector<NetmailFolder> readNetmailFolders(ConfigFile& file) {
  std::vector<NetmailFolder> folders;
  for (const std::string& value : readConfigList(file, "NMDIR")) {
    NetmailFolder folder;
    std::size_t comma = value.find(',');
    folder.directory = ftn::withTrailingSeparator(value.substr(0, comma));
    if (comma != std::string::npos) {
      // The zone is read as C reads "%i": decimal, 0x hexadecimal or 0 octal.
      folder.zone = toInt(std::strtol(value.c_str() + comma + 1, nullptr, 0));
    }
    folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace sievix
