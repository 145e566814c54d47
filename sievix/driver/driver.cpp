#include "sievix/driver/driver.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

#include "common/console.h"
#include "common/cp437.h"
#include "common/error_text.h"
#include "common/text.h"
#include "platform/platform.h"
#include "sievix/driver/check.h"
#include "sievix/driver/command_line.h"
#include "sievix/driver/dry_run.h"
#include "sievix/driver/exit_codes.h"
#include "sievix/driver/netmail_scan.h"
#include "sievix/driver/packet.h"
#include "sievix/driver/packet_commit.h"
#include "sievix/driver/packet_failures.h"
#include "sievix/driver/packet_reports.h"
#include "sievix/driver/request_commit.h"
#include "sievix/driver/run.h"
#include "sievix/services/binstats_reader.h"
#include "sievix/services/external_programs.h"
#include "sievix/services/mail_writer.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::size_t kMaxExtensionLength = 3;
constexpr std::size_t kScreenWidth = 79;

// Runs that share a home directory take turns: each holds this file's lock while it works
// on the home and the packet directories. A run that finds it held waits this long at most.
constexpr std::string_view kHomeLockName = "SIEVIX.LCK";
constexpr int kHomeLockWaitSeconds = 600;
constexpr int kHomeLockPollMilliseconds = 100;
// A packet that ended this many runs is set aside.
constexpr int kFailuresBeforeSetAside = 2;
// Kept from the start and given back when memory runs out, so that the end can be told.
constexpr std::size_t kMemoryReserve = 1 << 20;

// The run whose end is told when memory runs out (there is one per process).
Run* runOfProcess = nullptr;
char* memoryReserve = nullptr;

// Memory ran out: the run ends here, in order and with a line that says so, never with an
// abort. A packet being filtered is noted as the one that ended the run.
[[noreturn]] void outOfMemory() {
  delete[] memoryReserve;
  memoryReserve = nullptr;
  std::set_new_handler(nullptr);
  platform::writeCrashNote();
  if (runOfProcess != nullptr) {
    Run& run = *runOfProcess;
    run.exitCode = kExitNoMemory;
    std::string text = "Zu wenig Speicher! Programmabbruch.";
    run.console.print("\n" + text + "\n");
    logMessage(run.log, LogClass::kError, text);
    if (run.log.file.isOpen()) {
      logPrefix(run.log, LogClass::kProgress);
      logRaw(run.log, ftn::formatText("Sievix beendet. (%i)\n", run.exitCode));
      static_cast<void>(run.log.file.flush());
    }
  }
  platform::flushStandardOutput();
  std::_Exit(kExitNoMemory);
}

std::string rule(std::size_t width) {
  std::string line;
  for (std::size_t i = 0; i < width; ++i) line += "─"_cp.view();
  return line;
}

// A banner line: the logo at its left end, the text flush right on 79 columns.
std::string bannerLine(std::string_view logo, std::string_view text) {
  std::size_t used = logo.size() + text.size();
  std::string line(logo);
  line.append(used < kScreenWidth ? kScreenWidth - used : 0, ' ');
  line.append(text);
  return line;
}

void printBanner(const Run& run) {
  std::string banner;
  banner += "\n" + bannerLine(" ▄▀▀▀ ▀▄ ▄▀"_cp.view(), rule(26));
  banner += "\n" + bannerLine("  ▀▀▄  ▄▀▄ "_cp.view(), "PKT 2, 2.2 & 2+ Mailfilter");
  banner += "\n" + bannerLine(" ▀▀▀  ▀   ▀"_cp.view(), kProgramVersion);
  banner += "\n" + bannerLine("   DOS, OS/2, Win32, Linux", "");
  banner += "\n" + rule(kScreenWidth);
  run.console.progress(banner);
}

// A '!' line of start-up, on the console too (in QUIET mode as well).
void warnAtStartUp(Run& run, const std::string& text) {
  run.console.print("\n" + text);
  logMessage(run.log, LogClass::kError, text);
}

// The directories the configuration names that must exist: each missing one gets its line.
void checkConfiguredDirectories(Run& run) {
  const Configuration& config = run.config;
  for (const NetmailFolder& folder : config.netmailFolders) {
    if (!platform::directoryExists(folder.directory)) {
      warnAtStartUp(
          run, ftn::formatText("NMDIR-Verzeichnis %s existiert nicht!", folder.directory.c_str()));
    }
  }
  if (config.fipsMode && !platform::directoryExists(config.fipsDirectory)) {
    warnAtStartUp(run, ftn::formatText("FIPSDIR-Verzeichnis %s existiert nicht!",
                                       config.fipsDirectory.c_str()));
  }
  if (!config.newPacketDirectory.empty() && !platform::directoryExists(config.newPacketDirectory)) {
    warnAtStartUp(run, ftn::formatText("PKTINDIR-Verzeichnis %s existiert nicht!",
                                       config.newPacketDirectory.c_str()));
  }
  for (const std::string& value : config.userValues) {
    const UserEntry user = parseUserLine(value);
    if (!namesDirectoryWithoutSeparator(user.filter)) continue;
    warnAtStartUp(run, ftn::formatText("USER %s: %s ist ein Verzeichnis und gilt als "
                                       "Benutzerverzeichnis %s",
                                       user.address.c_str(), user.filter.c_str(),
                                       ftn::withTrailingSeparator(user.filter).c_str()));
  }
}

void choosePacketDirectories(Run& run) {
  for (const std::string& argument : run.arguments) {
    if (std::optional<std::string> directory = directoryArgument(argument, run.packetExtension)) {
      run.packetDirectories.push_back(*directory);
    }
  }
  if (run.packetDirectories.empty()) {
    if (std::optional<std::string> single = platform::environmentValue("PKTDIR")) {
      run.packetDirectories.push_back(*single);
    } else {
      run.packetDirectories = run.config.packetDirectories;
    }
  }
  if (run.packetDirectories.empty()) run.packetDirectories.push_back(".");
  for (std::string& directory : run.packetDirectories)
    directory = ftn::withTrailingSeparator(directory);
}

void logExeSettings(Run& run) {
  bool permitList = run.config.option(kOptionExeMode);
  for (const std::string& program : run.config.exeFilters) {
    logDetail(run, ftn::formatText(permitList ? "- Startbares Programm: '%s'"
                                              : "- Nicht startbares Programm: '%s'",
                                   program.c_str()));
  }
  if (run.config.exeFilters.empty()) {
    logDetail(run, permitList ? "- Keine externen Programme können gestartet werden."_cp.view()
                              : "- Alle externen Programme können gestartet werden."_cp.view());
  }
}

void logSettings(Run& run) {
  const Configuration& config = run.config;
  logDetail(run, ftn::formatText("- Heimatverzeichnis: %s", config.homeDirectory.c_str()));
  for (const NetmailFolder& folder : config.netmailFolders) {
    logDetail(run, ftn::formatText("- MSG-Verzeichnis: %s, Zone: %i", folder.directory.c_str(),
                                   folder.zone));
  }
  for (const std::string& directory : run.packetDirectories) {
    logDetail(run, ftn::formatText("- PKT-Verzeichnis: %s", directory.c_str()));
  }
  logDetail(run, ftn::formatText("- Suche nach Extension: %s", run.packetExtension.c_str()));
  if (config.newPacketDirectory.empty()) {
    logDetail(run, "- Verzeichnis für neue PKTs: das des bearbeiteten PKTs"_cp.view());
  } else {
    logDetail(run, ftn::formatText("- Verzeichnis für neue PKTs: %s"_cp.c_str(),
                                   config.newPacketDirectory.c_str()));
  }
  // The current directory is the system's own, so it is shown in the system's spelling.
  logDetail(run,
            ftn::formatText("- aktuelles Verzeichnis: %s", platform::currentDirectory().c_str()));
  if (config.fipsMode) {
    logDetail(run, ftn::formatText("%s Modus aktiviert (%s-Verzeichnis: '%s')", "F.I.P.S.",
                                   "Import", config.fipsDirectory.c_str()));
  }
  if (config.userTexts > 0) {
    logDetail(run, ftn::formatText("- Max. Textdateien pro User: %i", config.userTexts));
  }
  if (config.option(kOptionMarkPackets)) logDetail(run, "- Bearbeitete PKTs werden markiert");
  if (config.option(kOptionKillEmpty)) logDetail(run, "- Leere PKTs werden gelöscht"_cp.view());
  if (config.mode(kModeKillToSievix)) logDetail(run, "- Lösche MSGs an Sievix"_cp.view());
  if (config.mode(kModeQuiet)) logDetail(run, "- Bildschirmausgaben werden unterdrückt."_cp.view());
  if (config.option(kOptionSicherheit)) {
    logDetail(run, "- Benenne PKTs von unbekannten Systemen in .SEC um.");
  }
  if (config.option(kOptionMessyKludges)) {
    logDetail(run, "- Erweiterte Erkennung von Kludges aktiviert.");
  }
  logExeSettings(run);
}

bool startsWithArgument(const Run& run, std::string_view prefix) {
  return run.arguments.size() >= 2 && ftn::startsWith(run.arguments[0], prefix);
}

// How long a run waits for the home lock: kHomeLockWaitSeconds, or for tests the seconds
// that SIEVIX_LOCK_TEST_SECONDS names.
int homeLockWaitSeconds() {
  std::optional<std::string> value = platform::environmentValue("SIEVIX_LOCK_TEST_SECONDS");
  return value ? static_cast<int>(ftn::readInteger(*value)) : kHomeLockWaitSeconds;
}

// Takes the home lock, waiting for a run that holds it. False (with the exit code set)
// when it cannot be had.
bool takeHomeLock(Run& run) {
  std::string path = run.config.homeDirectory + std::string(kHomeLockName);
  run.homeLock = platform::File::open(path, platform::OpenMode::kUpdate);
  if (!run.homeLock.isOpen()) {
    std::string text =
        ftn::formatText("Kann Sperrdatei %s nicht anlegen (%s)! Programmabbruch.", path.c_str(),
                        ftn::errorText(run.homeLock.systemError()).c_str());
    run.console.print("\n" + text);
    logMessage(run.log, LogClass::kError, text);
    run.exitCode = kExitHomeLocked;
    return false;
  }
  if (run.homeLock.tryLockExclusive()) return true;
  const int seconds = homeLockWaitSeconds();
  std::string waiting = ftn::formatText(
      "Warte auf das Ende eines anderen Sievix-Laufs (höchstens %i s)..."_cp.c_str(), seconds);
  run.console.progress("\n" + waiting);
  logMessage(run.log, LogClass::kProgress, waiting);
  platform::flushStandardOutput();
  const std::int64_t deadline = platform::clockHundredths() + std::int64_t{seconds} * 100;
  while (platform::clockHundredths() < deadline) {
    platform::sleepMilliseconds(kHomeLockPollMilliseconds);
    if (run.homeLock.tryLockExclusive()) return true;
  }
  std::string text =
      ftn::formatText("Anderer Sievix-Lauf nach %i s nicht beendet (%s gesperrt). Programmabbruch.",
                      seconds, path.c_str());
  run.console.print("\n" + text);
  logMessage(run.log, LogClass::kError, text);
  run.homeLock.close();
  run.exitCode = kExitHomeLocked;
  return false;
}

// Once the home lock is held: what a stopped run of the home left of its mail is removed.
bool enterHome(Run& run) {
  if (!takeHomeLock(run)) return false;
  run.failures = readPacketFailures(run.homeLock);
  // What stopped runs left half done is finished first, in every directory, before anything
  // of this run is done: a request's commit, and the packets' commits (whose outputs may
  // change the files other packets are filtered with). Only then are the temporary files
  // of stopped runs that no journal names removed.
  run.requestsBlocked = !recoverRequest(run);
  for (const std::string& directory : run.packetDirectories) {
    recoverDirectory(commitPlacesOf(run, directory), run.log);
  }
  removeStaleMailFiles(run.mail, run.packetDirectories);
  removeStaleMessageText(run.config.homeDirectory);
  if (run.config.remember > 0) {
    run.remember.homeDirectory = run.config.homeDirectory;
    run.remember.outbox = &run.outbox;
    // Once for each of the two tables, as a changed REMEMBER setting is told for each.
    openRememberDatabase(run.remember, run.config.remember, run.log);
    openRememberDatabase(run.remember, run.config.remember, run.log);
  }
  return true;
}

// A packet that ended two runs is set aside as *.BAD, while no other program holds it.
// True when it was (or is gone): it is not taken up.
bool setAsideAfterFailures(Run& run, const std::string& path) {
  int count = failureCount(run.failures, path);
  if (count < kFailuresBeforeSetAside) return false;
  if (!platform::fileExists(path)) {
    forgetPacketFailure(run.failures, path, run.homeLock);
    return true;
  }
  platform::File held = platform::File::open(path, platform::OpenMode::kReadExclusive);
  if (!held.isOpen()) return false;
  std::string name = setAside(path, "BAD");
  held.close();
  if (name.empty()) return false;
  std::string text =
      ftn::formatText("  PKT %s hat %i Sievix-Läufe abbrechen lassen, umbenannt in %s"_cp.c_str(),
                      path.c_str(), count, name.c_str());
  run.console.print("\n" + text);
  logMessage(run.log, LogClass::kError, text);
  forgetPacketFailure(run.failures, path, run.homeLock);
  return true;
}

// A packet named on the command line in other letter case than its file is the file: it is
// taken (and its copy written) under the file's own name, the directory as it was typed.
std::string realPacketName(const std::string& argument) {
  if (!platform::fileExists(argument)) return argument;
  const std::string resolved = platform::resolveExistingPath(argument);
  return ftn::directoryOf(argument) + resolved.substr(ftn::fileNameStart(resolved));
}

// The packet run over the directories, or over the packets named on the command line.
// False when a fatal error ended it.
bool runPackets(Run& run) {
  std::size_t cursor = 0;
  bool packetNamed = false;
  bool first = true;
  const bool anyPacketNamed =
      std::any_of(run.arguments.begin(), run.arguments.end(), [&run](const std::string& argument) {
        return isPacketArgument(argument, run.packetExtension);
      });
  for (const std::string& directory : run.packetDirectories) {
    if (!anyPacketNamed && !platform::directoryExists(directory)) {
      warnAtStartUp(run, ftn::formatText("PKT-Verzeichnis %s existiert nicht!", directory.c_str()));
    }
    recoverDirectory(commitPlacesOf(run, directory), run.log);
    std::string mask = "*." + run.packetExtension;
    std::vector<std::string> names = platform::listFiles(directory, mask);
    deferFailedPackets(run.failures, directory, names);
    logDetail(run, ftn::formatText("Scan: %s... (%i PKTs)", (directory + mask).c_str(),
                                   static_cast<int>(names.size())));
    if (first) {
      run.totals.excludedTime = platform::clockHundredths() - run.startTime;
      first = false;
    }
    std::size_t next = 0;
    while (true) {
      std::string path;
      while (path.empty() && cursor < run.arguments.size()) {
        const std::string& argument = run.arguments[cursor++];
        if (isPacketArgument(argument, run.packetExtension)) {
          path = realPacketName(argument);
          packetNamed = true;
        }
      }
      if (path.empty()) {
        if (packetNamed || next >= names.size()) break;
        path = directory + names[next++];
      }
      if (setAsideAfterFailures(run, path)) continue;
      armPacketFailure(run.failures, path, run.homeLock);
      PacketResult result = processPacket(run, directory, path);
      // Each packet's lines reach the log file before the next packet is taken up, so that
      // a run that is stopped leaves its story behind.
      run.log.file.flush();
      if (result == PacketResult::kFatal) {
        run.exitCode = kExitOutputFailed;
        return false;
      }
      forgetPacketFailure(run.failures, path, run.homeLock);
    }
    if (packetNamed) break;
  }
  return true;
}

void logTotals(Run& run) {
  if (!run.log.file.isOpen()) return;
  const RunTotals& totals = run.totals;
  std::int64_t elapsed = platform::clockHundredths() - run.startTime - totals.excludedTime;
  double seconds = static_cast<double>(elapsed < 0 ? 0 : elapsed) / 100.0;
  if (totals.messages != 0 || !run.config.mode(kModeSmallLog)) {
    logPrefix(run.log, LogClass::kStatistics);
    logRaw(run.log, ftn::formatText("Bearbeitet: %li PKTs, %li MSGs (%li kB)", totals.packets,
                                    totals.messages, totals.kilobytes));
    if (totals.filtered != 0) {
      logPrefix(run.log, LogClass::kStatistics);
      logRaw(run.log, ftn::formatText(" Gefiltert: %li MSGs (%1.2f %%)", totals.filtered,
                                      100.0 * static_cast<double>(totals.filtered) /
                                          static_cast<double>(totals.messages)));
    }
    logPrefix(run.log, LogClass::kStatistics);
    // A run faster than the clock's tick has no time to tell, nor rates to reckon.
    if (elapsed <= 0) {
      logRaw(run.log, "Bearbeitungszeit: <0.01 sec");
    } else {
      logRaw(run.log, ftn::formatText("Bearbeitungszeit: %1.2f sec", seconds));
    }
    if (totals.messages != 0 && elapsed > 0) {
      logRaw(run.log,
             ftn::formatText(" (%1.2f MSGs/s", static_cast<double>(totals.messages) / seconds));
      logRaw(run.log,
             ftn::formatText(", %1.2f kB/s)", static_cast<double>(totals.kilobytes) / seconds));
    }
  }
}

void logEnd(Run& run) {
  if (!run.log.file.isOpen()) return;
  logPrefix(run.log, LogClass::kProgress);
  logRaw(run.log, ftn::formatText("Sievix beendet. (%i)\n", run.exitCode));
  run.log.file.close();
}

// The settings of the configuration that the filter rules use.
FilterEnvironment filterEnvironmentOf(const Run& run) {
  const Configuration& config = run.config;
  FilterEnvironment environment;
  environment.homeDirectory = config.homeDirectory;
  environment.origin = config.origin;
  environment.nodelistIndexPath = config.nodelistIndexPath;
  environment.addSeenby = config.option(kOptionAddSeenby);
  environment.exeMode = config.option(kOptionExeMode);
  environment.debug = config.mode(kModeDebug);
  environment.smallLog = config.mode(kModeSmallLog);
  environment.maxTextSize = config.maxTextSize();
  environment.packetDirectories = run.packetDirectories;
  environment.packetExtension = run.packetExtension;
  environment.exeFilters = config.exeFilters;
  environment.exeDenyList = config.exeDenyList;
  environment.confinement = makeConfinementPolicy(config, run.packetDirectories);
  return environment;
}

// Start-up: home directory, configuration, banner, lists. False when the run ends here.
bool startUp(Run& run, std::string_view programPath) {
  const HomeDirectory home = homeDirectoryOf(programPath);
  if (!home.warning.empty()) run.console.print("\n" + home.warning);
  run.config.homeDirectory = home.path;
  switch (loadConfiguration(run.config, run.log)) {
    case LoadResult::kNoConfigFile:
      run.exitCode = kExitNoConfigFile;
      return false;
    case LoadResult::kNoLogFile:
      run.exitCode = kExitNoLogFile;
      return false;
    case LoadResult::kOk:
      break;
  }
  run.console.quiet = run.config.mode(kModeQuiet);
  run.reader.maxSizeKb =
      static_cast<std::size_t>(run.config.maxSizeKb > 0 ? run.config.maxSizeKb : 0);
  printBanner(run);
  if (run.log.file.isOpen()) {
    logPrefix(run.log, LogClass::kProgress);
    logRaw(run.log, std::string(kProgramVersion) + ": Programmstart");
  }
  if (!home.warning.empty()) logMessage(run.log, LogClass::kError, home.warning);
  choosePacketDirectories(run);
  if (run.config.akas.empty()) {
    logMessage(run.log, LogClass::kError, "WARNUNG: Keine AKA in SIEVIX.CFG angegeben!");
  }
  run.mark = ftn::processingMark(run.config.akas);
  run.mail =
      makeMailContext(run.config, run.packetDirectories.front(), run.log, run.console, run.msgid);
  run.filter = filterEnvironmentOf(run);
  run.statistics = makeStatisticsTable(run.config.statisticsSize);
  if (run.config.debugLines()) logSettings(run);
  if (run.config.netmailFolders.empty() && run.config.fipsDirectory.empty()) {
    warnAtStartUp(run, std::string("Es wurde kein NMDIR und kein FIPSDIR in SIEVIX.CFG "
                                   "angegeben! Programmabbruch."));
    run.exitCode = kExitNoMailOutput;
    return false;
  }
  checkConfiguredDirectories(run);
  if (run.config.remember > 0) {
    logDetail(run, ftn::formatText("- Speichere die letzten %i Filtervorgänge"_cp.c_str(),
                                   run.config.remember));
  }
  return true;
}

// The program of "-1" or "-2": its result, or -1 when it could not be started, which the
// console is told as well as the log.
int runProgramOfCommandLine(Run& run) {
  const int result = runCommandLineProgram(run.arguments, run.log);
  if (result < 0) {
    run.console.print(ftn::formatText(
        "\nProgramm %s konnte nicht gestartet werden (nicht gefunden?)", run.arguments[1].c_str()));
  }
  return result;
}

void finishRun(Run& run) {
  finishRunReports(run);
  if (run.mail.mailsNotWritten > 0) noteNotDone(run);
  // The run's lines, its totals included, are in the log before the home is given up, so
  // that they stand together: the program started after the run may be another run of the
  // same home, whose lines (and those of any run that takes the home meanwhile) then come
  // between "Starte" and the end line of this run.
  logTotals(run);
  if (startsWithArgument(run, "-2")) {
    run.log.file.flush();
    run.homeLock.close();
    run.exitCode = runProgramOfCommandLine(run);
  }
  logEnd(run);
  run.config.binaryStatistics.close();
  ftn::releasePacketReader(run.reader);
  run.console.progress("\n" + rule(kScreenWidth));
}

}  // namespace

void logDetail(Run& run, std::string_view message) {
  if (run.config.debugLines()) logMessage(run.log, LogClass::kDetail, message);
}

void printAndLog(Run& run, LogClass logClass, const std::string& text) {
  run.console.print(text);
  logMessage(run.log, logClass, text);
}

void noteNotDone(Run& run) {
  if (run.exitCode == kExitOk) run.exitCode = kExitNotDone;
}

void logFatalEnd(Run& run) { logMessage(run.log, LogClass::kError, "Program dying bravely.\n"); }

namespace {

// While it lives, memory that runs out ends the run through outOfMemory.
struct MemoryGuard {
  explicit MemoryGuard(Run& run) {
    runOfProcess = &run;
    memoryReserve = new char[kMemoryReserve];
    std::set_new_handler(outOfMemory);
  }
  ~MemoryGuard() {
    std::set_new_handler(nullptr);
    delete[] memoryReserve;
    memoryReserve = nullptr;
    runOfProcess = nullptr;
  }
  MemoryGuard(const MemoryGuard&) = delete;
  MemoryGuard& operator=(const MemoryGuard&) = delete;
};

// The packet run or the scan, from start-up to the log's last line.
int runFilter(Run& run, RunMode mode, std::string_view programPath) {
  if (startUp(run, programPath)) {
    if (mode == RunMode::kScan) {
      if (enterHome(run)) run.exitCode = scanNetmailFolders(run);
      logEnd(run);
    } else {
      // The program started before the run may be another run of the same home, so the
      // home lock is taken after it.
      if (startsWithArgument(run, "-1")) run.exitCode = runProgramOfCommandLine(run);
      if (!enterHome(run)) {
        logEnd(run);
      } else if (runPackets(run)) {
        finishRun(run);
      } else {
        dropRunReports(run);
        logEnd(run);
      }
    }
  } else {
    logEnd(run);
  }
  return run.exitCode;
}

// What the command line asks for; returns the exit code.
int runMode(Run& run, std::string_view programPath) {
  const CommandLine line = readCommandLine(run.arguments, run.packetExtension);
  // The tools for users and sysops read files and touch nothing: no log, no lock.
  switch (line.mode) {
    case RunMode::kHelp:
      run.console.print(usageText());
      return kExitOk;
    case RunMode::kVersion:
      run.console.print(std::string(kProgramVersion) + "\n");
      return kExitOk;
    case RunMode::kUsageError:
      run.console.print(line.error + "\n\n" + usageText());
      return kExitUsage;
    case RunMode::kStatistics:
      return exitCodeOf(runStatisticsReader(run.arguments));
    case RunMode::kDryRun:
      return exitCodeOf(runDryRun(run.arguments));
    case RunMode::kCheck:
      return runCheck(run.arguments, programPath);
    case RunMode::kPackets:
    case RunMode::kScan:
      break;
  }
  return runFilter(run, line.mode, programPath);
}

}  // namespace

HomeDirectory homeDirectoryOf(std::string_view programPath) {
  HomeDirectory home;
  if (std::optional<std::string> raw = platform::environmentValue("SIEVIX")) {
    home.path = homeFromEnvironment().value_or(std::string());
    std::string_view given = *raw;
    while (!given.empty() && platform::isPathSeparator(given.back())) given.remove_suffix(1);
    if (given.size() > kMaxHomeLength) {
      home.warning = ftn::formatText(
          "SIEVIX ist länger als %zu Zeichen und wird gekürzt: Heimatverzeichnis ist %s"_cp.c_str(),
          kMaxHomeLength, home.path.c_str());
    }
    return home;
  }
  std::size_t nameStart = ftn::fileNameStart(programPath);
  if (nameStart > 1) home.path = std::string(programPath.substr(0, nameStart));
  return home;
}

int runSievix(std::vector<std::string> commandLine) {
  Run run;
  MemoryGuard memory(run);
  run.startTime = platform::clockHundredths();
  const std::string programPath = commandLine.empty() ? std::string() : commandLine.front();
  if (!commandLine.empty()) {
    run.arguments.assign(std::make_move_iterator(commandLine.begin() + 1),
                         std::make_move_iterator(commandLine.end()));
  }
  if (std::optional<std::string> extension = platform::environmentValue("PKTEXT")) {
    run.packetExtension = ftn::cut(*extension, kMaxExtensionLength);
  }
  const int exitCode = runMode(run, programPath);
  ftn::endConsoleLine();
  platform::flushStandardOutput();
  return exitCode;
}

}  // namespace sievix
