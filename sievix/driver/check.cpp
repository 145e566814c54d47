/*
 * Examines the configuration, the directories and files it names and the users' filter files, and
 * tells what is wrong with them on the console. One CheckState passes through all checks: each
 * appends its problems there and goes on, so that one call shows them together. The line numbers
 * of sievix.cfg are gathered first, because later checks look them up to say where a setting
 * stands. The users come before the nodelist index, whose severity depends on the terms found in
 * their filter files. At the end the problems are sorted, printed and turned into the exit value
 * 0, 1 or 2.
 */
#include "sievix/driver/check.h"

#include <algorithm>
#include <map>
#include <optional>

#include "common/address.h"
#include "common/console.h"
#include "common/cp437.h"
#include "common/error_text.h"
#include "common/nodelist_sources.h"
#include "common/text.h"
#include "common/text_io.h"
#include "platform/platform.h"
#include "sievix/driver/driver.h"
#include "sievix/driver/parse_findings.h"
#include "sievix/filter/filter_parser.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/confinement.h"
#include "sievix/runtime/log.h"
#include "sievix/runtime/user_table.h"
#include "sievix/services/external_programs.h"
#include "sievix/services/file_io.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// A single error makes the exit value 2; warnings alone make it 1.
enum class Severity { kWarning, kError };

struct Problem {
  Severity severity = Severity::kWarning;
  // Not always a path: problems outside a file carry a label such as "PKTDIR (Umgebung)", which is
  // printed and sorted like a file name.
  std::string file;
  int line = 0;  // 0: the file or setting as a whole
  std::string reason;
};

// A line of sievix.cfg, numbered as an editor numbers it (a line of more than 159
// characters counts as more, as it is read).
struct ConfigLine {
  int number = 0;
  std::string text;  // without its line end
};

// Filled step by step by runCheck: home directory and configuration first, then the lines and the
// policy, then the problems.
struct CheckState {
  std::string configPath;
  Configuration config;
  std::vector<ConfigLine> lines;
  std::map<std::string, int, std::less<>> settingLine;              // the line that counts
  // The number at position i belongs to entry i of the matching list in config, so both must be
  // filled from the same lines in the same order.
  std::map<std::string, std::vector<int>, std::less<>> entryLines;  // per list keyword
  // Kept in the order of reporting until printProblems, which takes the order of the files from
  // it.
  std::vector<Problem> problems;
  int filterFiles = 0;
  // Set while the filter files are checked and read by checkNodelistIndex afterwards; one term in
  // one file is enough.
  bool nodelistTermsUsed = false;
  ConfinementPolicy policy;  // what the names in users' filter files may reach
  Log silent;                // a log without file: what the checks that log would say goes nowhere
};

// Only collects; nothing is printed before printProblems. A line of 0 is left out of the printed
// place.
void report(CheckState& state, Severity severity, const std::string& file, int line,
            const std::string& reason) {
  state.problems.push_back({severity, file, line, reason});
}

void reportConfig(CheckState& state, Severity severity, int line, const std::string& reason) {
  report(state, severity, state.configPath, line, reason);
}

// ---- sievix.cfg ---------------------------------------------------------------------------

constexpr std::string_view kListKeywords[] = {"PKTDIR",     "NMDIR", "AKA",       "AKANAME",
                                              "EXE_FILTER", "USER",  "SHARED_DIR"};

// Takes off the whole run of line end characters, so "\r\n" goes as well as "\n". The result
// points into the text passed in and lives no longer than that.
std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Reads the file as plain text beside the parsed Configuration, since the checks need to know
// which line a value came from.
void readConfigLines(CheckState& state) {
  platform::File file = platform::File::open(state.configPath, platform::OpenMode::kRead);
  ftn::TextReader reader(file);
  std::string line;
  int number = 0;
  while (reader.readLine(line)) {
    // Counted before the line is stored, so numbers start at 1 and 0 stays free for "no line".
    number += 1;
    state.lines.push_back({number, std::string(withoutLineEnd(line))});
  }
}

// A line whose key selects no keyword, or a list keyword that is not written in full, is
// passed over by the reading: that is how a misspelt NMDIR costs a run.
void checkConfigLine(CheckState& state, const ConfigLine& line) {
  const ConfigLineKey key = configLineKey(line.text);
  // A line without '=' is passed over without a problem, whatever it says.
  if (!key.hasEquals) return;
  if (key.keyword.empty()) {
    std::string reason =
        ftn::formatText("Schlüsselwort '%s' unbekannt, die Zeile wird übergangen"_cp.c_str(),
                        std::string(key.key).c_str());
    const std::size_t equals = line.text.find('=');
    // With "ABC=1" the character before '=' is 'C', so the hint is added; with "ABC =1" it is a
    // blank and the hint is left out. The test for equals > 0 keeps a line that begins with '='
    // from reading before its start.
    if (equals > 0 && line.text[equals - 1] != ' ') {
      reason += " (ohne Leerzeichen vor '=' verliert es seinen letzten Buchstaben)";
    }
    reportConfig(state, Severity::kWarning, line.number, reason);
    return;
  }
  // For a keyword with one value, a later line overwrites the number of an earlier one, so
  // problems point to the last.
  if (!key.list) {
    state.settingLine[std::string(key.keyword)] = line.number;
    return;
  }
  // The first keyword that fits takes the line, so a line is counted once. Only lines that fit add
  // a number, since a number for a skipped line would shift all later entries of that list to the
  // wrong line.
  for (std::string_view keyword : kListKeywords) {
    if (ftn::keywordValue(line.text, keyword)) {
      state.entryLines[std::string(keyword)].push_back(line.number);
      return;
    }
  }
  // Reached when the key was recognised as a list keyword but none of the full spellings fits the
  // line.
  reportConfig(state, Severity::kWarning, line.number,
               ftn::formatText("'%s' wird als Liste %s nur ausgeschrieben und mit Leerzeichen "
                               "oder '=' dahinter gelesen, die Zeile wird übergangen"_cp.c_str(),
                               std::string(key.key).c_str(), std::string(key.keyword).c_str()));
}

// Gives 0 when the file never sets the keyword, and the problem is then shown for the file as a
// whole.
int settingLine(const CheckState& state, std::string_view keyword) {
  auto found = state.settingLine.find(keyword);
  return found == state.settingLine.end() ? 0 : found->second;
}

// The index is the position in the list of the Configuration, not a line. A keyword without lines
// or an index past the end gives 0 instead of reading outside the vector.
int entryLine(const CheckState& state, std::string_view keyword, std::size_t index) {
  auto found = state.entryLines.find(keyword);
  if (found == state.entryLines.end() || index >= found->second.size()) return 0;
  return found->second[index];
}

// An empty path means the setting was not given, which is no problem here; callers for which it is
// one test that themselves.
void checkDirectory(CheckState& state, int line, const char* setting, const std::string& path) {
  if (path.empty() || platform::directoryExists(path)) return;
  reportConfig(state, Severity::kError, line,
               ftn::formatText("%s-Verzeichnis %s existiert nicht", setting, path.c_str()));
}

// An address as the user table and the AKA list compare it: the text a packet's header
// gives ('2:246/500.1'), else it never matches.
bool isCanonicalAddress(std::string_view text) {
  // Two conditions: the scan must give 4, and writing the scanned address out again must give the
  // same text. The second refuses spellings that can be scanned but differ from the form used for
  // comparing.
  ftn::FtnAddress address;
  return ftn::scanAddress(text, address) == 4 && ftn::formatAddress(address) == text;
}

void checkAddresses(CheckState& state) {
  if (state.config.akas.empty()) {
    reportConfig(state, Severity::kWarning, 0,
                 "Keine AKA angegeben: kein PKT wird als an das System gerichtet erkannt");
  }
  // The index serves twice, for the address and for finding its AKA line.
  for (std::size_t i = 0; i < state.config.akas.size(); ++i) {
    const std::string& aka = state.config.akas[i];
    if (isCanonicalAddress(aka)) continue;
    reportConfig(state, Severity::kError, entryLine(state, "AKA", i),
                 ftn::formatText("AKA '%s' ist keine Adresse zone:net/node.point", aka.c_str()));
  }
  ftn::FtnAddress report;
  // Less strict than for an AKA: a scan result of 3 is enough and the spelling does not matter. An
  // empty setting is left alone.
  if (!state.config.reportAddress.empty() &&
      ftn::scanAddress(state.config.reportAddress, report) < 3) {
    reportConfig(
        state, Severity::kError, settingLine(state, "REPORT_ADR"),
        ftn::formatText("REPORT_ADR '%s' ist keine Adresse", state.config.reportAddress.c_str()));
  }
}

void checkLogFile(CheckState& state) {
  const std::string& path = state.config.logFilePath;
  // A value that begins with "Keins" in any letter case stands for no log, so there is no path to
  // test.
  if (ftn::startsWithNoCase(path, "Keins")) return;
  const int line = settingLine(state, "LOGFILE");
  if (platform::directoryExists(path)) {
    reportConfig(state, Severity::kError, line,
                 ftn::formatText("LOG-Datei %s ist ein Verzeichnis", path.c_str()));
    return;
  }
  // A log file that is not there yet is no problem as long as its directory exists. A bare file
  // name has no directory part and passes. The return keeps the check from reaching the opening
  // below, which is meant for existing files only.
  if (!platform::fileExists(path)) {
    const std::string directory = ftn::directoryOf(path);
    if (!directory.empty() && !platform::directoryExists(directory)) {
      reportConfig(
          state, Severity::kError, line,
          ftn::formatText("Verzeichnis %s der LOG-Datei existiert nicht", directory.c_str()));
    }
    return;
  }
  // An existing file is opened for appending and closed again: nothing is written.
  platform::File file = platform::File::open(path, platform::OpenMode::kAppend);
  if (!file.isOpen()) {
    reportConfig(state, Severity::kError, line,
                 ftn::formatText("LOG-Datei %s kann nicht geöffnet werden: %s"_cp.c_str(),
                                 path.c_str(), ftn::errorText(file.systemError()).c_str()));
  }
}

void checkDirectories(CheckState& state) {
  const Configuration& config = state.config;
  // When the environment variable is set, it takes the place of the PKTDIR lines, and these are
  // not tested. The problem is reported under a label of its own, since no line of sievix.cfg is
  // to blame.
  if (std::optional<std::string> single = platform::environmentValue("PKTDIR")) {
    if (!platform::directoryExists(*single)) {
      report(state, Severity::kError, "PKTDIR (Umgebung)", 0,
             ftn::formatText("PKT-Verzeichnis %s existiert nicht", single->c_str()));
    }
  } else {
    for (std::size_t i = 0; i < config.packetDirectories.size(); ++i) {
      checkDirectory(state, entryLine(state, "PKTDIR", i), "PKT",
                     ftn::withTrailingSeparator(config.packetDirectories[i]));
    }
  }
  for (std::size_t i = 0; i < config.netmailFolders.size(); ++i) {
    checkDirectory(state, entryLine(state, "NMDIR", i), "NMDIR",
                   config.netmailFolders[i].directory);
  }
  // Either of the two settings is enough. The lack of both has no line to point to, hence the 0.
  if (config.netmailFolders.empty() && config.fipsDirectory.empty()) {
    reportConfig(state, Severity::kError, 0,
                 "Weder NMDIR noch FIPSDIR angegeben: Sievix bricht mit Exit-Code 6 ab");
  }
  // FIPSDIR is tested for existence only when the FIPS mode is on.
  if (config.fipsMode) {
    checkDirectory(state, settingLine(state, "FIPSDIR"), "FIPSDIR", config.fipsDirectory);
  }
  checkDirectory(state, settingLine(state, "PKTINDIR"), "PKTINDIR", config.newPacketDirectory);
  for (std::size_t i = 0; i < config.sharedDirectories.size(); ++i) {
    checkDirectory(state, entryLine(state, "SHARED_DIR", i), "SHARED_DIR",
                   config.sharedDirectories[i]);
  }
  // The path matters only when statistics have a size and a file name. The file itself may be
  // missing; an error is a directory standing at its path, or a named parent directory that does
  // not exist. A name without a directory part passes the second test.
  if (config.statisticsSize > 0 && !config.binaryStatisticsPath.empty()) {
    const std::string& path = config.binaryStatisticsPath;
    const std::string directory = ftn::directoryOf(path);
    if (platform::directoryExists(path) ||
        (!directory.empty() && !platform::directoryExists(directory))) {
      reportConfig(state, Severity::kError, settingLine(state, "BINSTATS"),
                   ftn::formatText("BINSTATS-Datei %s kann nicht angelegt werden", path.c_str()));
    }
  }
}

void checkSettings(CheckState& state) {
  const Configuration& config = state.config;
  for (int line : config.linesWithNul) {
    reportConfig(state, Severity::kWarning, line, "NUL-Byte im Wert, der Wert endet davor");
  }
  // 16 itself passes; a value such as 8 is reported, with the value as it was written.
  if (config.maxSizeKb < 16) {
    reportConfig(
        state, Severity::kWarning, settingLine(state, "MAXSIZE"),
        ftn::formatText("MAXSIZE %i ist kleiner als 16 und wird als 16 gelesen", config.maxSizeKb));
  }
  // The name is appended directly, so a home directory that is not empty has to end with a
  // separator. The same holds for the path of sievix.cfg in runCheck.
  const std::string help = config.homeDirectory + "SIEVIX.HLP";
  if (!platform::fileExists(help)) {
    report(state, Severity::kWarning, help, 0,
           "Hilfedatei fehlt: %HILFE und abgewiesene Anforderungen bleiben ohne Hilfetext");
  }
}

// ---- The nodelist index -------------------------------------------------------------------

// The index is tested as a run tests it at its first nodelist term: there, whole, and
// compiled from the nodelists as they are now. Where a run would leave nodelist terms
// undecided, that is an error when the filter files use them and a warning otherwise; a
// system without nodelist terms and without an index is told nothing.
void checkNodelistIndex(CheckState& state) {
  const std::string& path = state.config.nodelistIndexPath;
  const int line = settingLine(state, "NL_INDEX");
  // Needs the result of checkUsers. Called earlier, it would find the flag still false, report an
  // old or damaged index as a warning only and pass over a missing one.
  const Severity severity = state.nodelistTermsUsed ? Severity::kError : Severity::kWarning;
  ftn::NodelistCache cache;
  const ftn::IndexStatus status = ftn::checkNodelistIndex(path, cache);
  switch (status.state) {
    case ftn::IndexState::kCurrent:
      return;
    case ftn::IndexState::kMissing:
      // Past this line terms are in use, so a missing index is always reported as an error.
      if (!state.nodelistTermsUsed) return;
      reportConfig(
          state, severity, line,
          ftn::formatText("Nodelisten-Index %s fehlt (mit knotix erstellen)", path.c_str()));
      return;
    case ftn::IndexState::kOutOfDate:
      reportConfig(state, severity, line,
                   ftn::formatText("Nodelisten-Index %s ist veraltet: %s (mit knotix neu "
                                   "erstellen)",
                                   path.c_str(), status.reason.c_str()));
      return;
    // These three states share the report below the switch; the reason in the status tells them
    // apart.
    case ftn::IndexState::kUnreadable:
    case ftn::IndexState::kDamaged:
    case ftn::IndexState::kNoMemory:
      break;
  }
  reportConfig(state, severity, line,
               ftn::formatText("Nodelisten-Index %s ist unbrauchbar: %s (mit knotix neu "
                               "erstellen)",
                               path.c_str(), status.reason.c_str()));
}

// ---- A user's filter file and what it names -----------------------------------------------

struct UserFiles {
  // Handed to the confinement check together with both paths for each name found in the filter
  // file; the filter path is also the file shown in the problems.
  std::string address;
  std::string filterPath;
  std::string directory;
};

// A file the filter file names at `line`: refused by the confinement policy, here as in the
// run (error), or missing (warning). `what` says what the file is for ("Brettliste"). An
// Einmal list is written (`mayBeMissing`), every other file read.
void checkNamedFile(CheckState& state, const UserFiles& user, int line, const char* what,
                    std::string_view name, bool mayBeMissing) {
  // The name is judged by the use the file will get: appending for a list that is written, reading
  // for all others.
  Resolution resolved =
      resolveUserFile(state.policy, {user.address, user.directory, user.filterPath}, name,
                      mayBeMissing ? FileUse::kAppend : FileUse::kRead);
  const std::string text(name);
  // A refused name ends here, so it gives one problem and is not looked up on the disk as well.
  if (!resolved.allowed()) {
    report(state, Severity::kError, user.filterPath, line,
           ftn::formatText("%s '%s' abgelehnt: %s", what, text.c_str(),
                           refusalReason(resolved.refusal).c_str()));
    return;
  }
  const std::optional<std::string> path = resolved.path;
  // For a list that may be missing, passing the policy is enough. For the others the resolved path
  // is tested, not the name as written, and the message shows both.
  if (mayBeMissing || platform::fileExists(*path)) return;
  report(state, Severity::kWarning, user.filterPath, line,
         ftn::formatText("%s '%s' (%s) existiert nicht", what, text.c_str(), path->c_str()));
}

void checkWriteAction(CheckState& state, const UserFiles& user, int line,
                      std::string_view argument) {
  // Up to six fields separated by ';', each trimmed: the template is the first, the
  // recipients the second ('@' and a list file), the netmail folder the sixth.
  std::vector<std::string_view> fields;
  argument = ftn::trimLeft(argument);
  // For "a.txt; @list;;;;C:\NM" the fields are "a.txt", "@list", three empty ones and "C:\NM".
  // Without a further semicolon the rest of the text becomes the last field; anything behind a
  // sixth field is ignored.
  while (fields.size() < 6) {
    const std::size_t semicolon = argument.find(';');
    fields.push_back(ftn::trimBoth(argument.substr(0, semicolon)));
    if (semicolon == std::string_view::npos) break;
    argument.remove_prefix(semicolon + 1);
  }
  // The loop stores at least one field even for an empty argument, so the first can be read
  // without asking for the size. The others need that test.
  if (!fields[0].empty()) checkNamedFile(state, user, line, "Vorlage", fields[0], false);
  // Recipients without a leading '@' stand in the action itself and name no file.
  if (fields.size() > 1 && fields[1].starts_with('@')) {
    checkNamedFile(state, user, line, "Empfängerliste"_cp.c_str(),
                   ftn::trimBoth(fields[1].substr(1)), false);
  }
  if (fields.size() > 5 && !fields[5].empty() &&
      !platform::directoryExists(ftn::withTrailingSeparator(std::string(fields[5])))) {
    report(state, Severity::kWarning, user.filterPath, line,
           ftn::formatText("NM-Folder %s der Write-Aktion existiert nicht",
                           std::string(fields[5]).c_str()));
  }
}

void checkExeAction(CheckState& state, const UserFiles& user, int line, std::string_view argument) {
  const Configuration& config = state.config;
  ExePermission permission{config.exeFilters, config.option(kOptionExeMode), config.exeDenyList};
  // The whole argument is judged, including what follows a semicolon. Log output of the test goes
  // to the silent log, so a refusal shows up only as the problem reported here. The checks below
  // still run after it.
  if (!isCommandPermitted(argument, permission, state.silent)) {
    report(state, Severity::kWarning, user.filterPath, line,
           ftn::formatText("EXE '%s' ist nach EXE_FILTER/EXE_MODE/EXE_DENY_LIST nicht erlaubt "
                           "und wird nie gestartet",
                           std::string(ftn::trimBoth(argument)).c_str()));
  }
  const std::size_t semicolon = argument.find(';');
  const std::string_view command = ftn::trimBoth(argument.substr(0, semicolon));
  // For "C:\T\X.EXE /Q; t.txt" the command is "C:\T\X.EXE /Q", the program "C:\T\X.EXE" and the
  // template "t.txt". The program ends at the first blank.
  const std::string program(command.substr(0, command.find(' ')));
  // Only a program written with a path is looked up; a bare name does not say where the file lies.
  if (program.find_first_of("\\/") != std::string::npos && !platform::fileExists(program)) {
    report(state, Severity::kWarning, user.filterPath, line,
           ftn::formatText("Programm %s der EXE-Aktion existiert nicht", program.c_str()));
  }
  if (semicolon != std::string_view::npos) {
    const std::string_view name = ftn::trimBoth(argument.substr(semicolon + 1));
    if (!name.empty()) checkNamedFile(state, user, line, "Vorlage", name, false);
  }
}

// Goes through the parsed rules for names of files, and on the way notes whether a nodelist term
// occurs. Each problem gets the number of the rule's line in the filter file.
void checkNamedFiles(CheckState& state, const UserFiles& user, const FilterRules& rules) {
  for (const FilterLine& line : rules.lines) {
    for (const AreaItem& area : line.areas) {
      // A pattern that begins with '@' names a list file; the '@' is cut off before the name is
      // resolved. Other patterns are no file names.
      if (!area.allAreas && area.pattern.starts_with('@')) {
        checkNamedFile(state, user, line.lineNumber, "Brettliste",
                       std::string_view(area.pattern).substr(1), false);
      }
    }
    if (line.kind == LineKind::kOnce) {
      // A missing Einmal list is made by the first hit.
      checkNamedFile(state, user, line.lineNumber, "Einmal-Liste", line.text, true);
    }
    for (const ActionItem& action : line.actions) {
      if (action.code == ActionCode::kWrite) {
        checkWriteAction(state, user, line.lineNumber, action.argument);
      } else if (action.code == ActionCode::kExe) {
        checkExeAction(state, user, line.lineNumber, action.argument);
      } else if (action.code == ActionCode::kReplaceCharacters) {
        // Only blanks at the end are removed here; leading ones stay part of the name.
        checkNamedFile(state, user, line.lineNumber, "Ersetzungsdatei",
                       ftn::trimRight(std::string_view(action.argument)), false);
      }
    }
    for (const SearchTerm& term : line.terms) {
      // A range test on the enumeration: it depends on the order of TermKind. A kind inserted
      // between kListed and kPvt counts as a nodelist term, one placed outside does not.
      if (term.kind >= TermKind::kListed && term.kind <= TermKind::kPvt) {
        state.nodelistTermsUsed = true;
      }
    }
  }
}

// Every weight other than kError becomes a warning.
Severity severityOf(const FilterFinding& finding) {
  return finding.weight == FindingWeight::kError ? Severity::kError : Severity::kWarning;
}

void checkFilterFile(CheckState& state, const UserFiles& user) {
  // Counted before the reading, so the summary includes files that could not be read.
  state.filterFiles += 1;
  std::vector<std::uint8_t> bytes;
  std::optional<FilterParse> parse;
  // The bytes are read apart from the parse because filterNotes below needs the raw text next to
  // the parsed rules.
  const FileRead read = readWholeFile(user.filterPath, bytes);
  if (read == FileRead::kOk) parse = parseFilterFile(user.filterPath);
  // Empty after a failed read as well as after a failed parse; both take the same way out.
  if (!parse) {
    // Opened once more only to obtain the system's error for the message. A directory is
    // recognised separately and named as such instead of by that error.
    platform::File file = platform::File::open(user.filterPath, platform::OpenMode::kRead);
    const std::string reason = platform::directoryExists(user.filterPath)
                                   ? std::string("ist ein Verzeichnis")
                                   : ftn::errorText(file.systemError());
    report(state, Severity::kError, user.filterPath, 0,
           ftn::formatText("Filterdatei kann nicht gelesen werden (%s): die Post des Users "
                           "bleibt ungefiltert",
                           reason.c_str()));
    return;
  }
  for (const FilterFinding& warning : parse->warnings) {
    report(state, severityOf(warning), user.filterPath, warning.line,
           std::string(withoutMark(warning.text)));
  }
  // A view on the bytes without a copy, so the vector must stay unchanged while the notes are
  // made.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (const FilterFinding& note : filterNotes(*parse, text)) {
    report(state, severityOf(note), user.filterPath, note.line,
           std::string(withoutMark(note.text)));
  }
  // Disabled criteria count as present here: a file in which all are disabled does not get this
  // warning.
  if (parse->rules.criterionCount() == 0 && parse->disabledCriteria == 0) {
    report(state, Severity::kWarning, user.filterPath, 0,
           "Filterdatei ohne Kriterium: die Post des Users bleibt ungefiltert");
  }
  checkNamedFiles(state, user, parse->rules);
}

// ---- USER lines -----------------------------------------------------------------------------

std::string withPoint(std::string address) {
  // The user may leave out the point: "2:246/500" becomes "2:246/500.0", while "2:246/500.1" stays
  // as it is.
  if (address.find('.') == std::string::npos) address += ".0";
  return address;
}

// Checks the fields of one USER line, while checkUserFiles follows what it names on the disk. Only
// a missing address ends the check; after any other problem the remaining fields are still looked
// at.
void checkUser(CheckState& state, const UserEntry& entry, int line,
               const std::vector<std::string>& seen) {
  if (entry.address.empty()) {
    reportConfig(state, Severity::kError, line, "USER-Zeile ohne Komma: kein User");
    return;
  }
  if (!isCanonicalAddress(entry.address)) {
    reportConfig(state, Severity::kError, line,
                 ftn::formatText("USER-Adresse '%s' ist keine Adresse zone:net/node.point",
                                 entry.address.c_str()));
  }
  // Holds the addresses of the lines checked before this one. When the command line names users,
  // lines that were not chosen are not among them.
  for (const std::string& address : seen) {
    if (!ftn::equalsNoCase(address, entry.address)) continue;
    reportConfig(
        state, Severity::kWarning, line,
        ftn::formatText("USER %s steht schon weiter oben: nur die erste Zeile zählt"_cp.c_str(),
                        entry.address.c_str()));
  }
  if (entry.password.empty()) {
    reportConfig(state, Severity::kWarning, line,
                 ftn::formatText("USER %s ohne Passwort: seine Anforderungen werden abgewiesen",
                                 entry.address.c_str()));
  }
  ftn::FtnAddress copyOrigin;
  // Optional field: empty is accepted, otherwise a scan result of at least 3 is needed. The
  // scanned address itself is not used.
  if (!entry.copyOriginAddress.empty() &&
      ftn::scanAddress(entry.copyOriginAddress, copyOrigin) < 3) {
    reportConfig(state, Severity::kError, line,
                 ftn::formatText("Kopie-Absenderadresse '%s' ist keine Adresse",
                                 entry.copyOriginAddress.c_str()));
  }
  if (entry.attributesSuspicious) {
    reportConfig(state, Severity::kWarning, line,
                 ftn::formatText("Eines oder mehrere der in '%s' angegebenen Flags ist "
                                 "ungültig."_cp.c_str(),
                                 entry.attributeNames.c_str()));
  }
}

void checkUserFiles(CheckState& state, const UserEntry& entry, int line) {
  if (entry.filter.empty()) {
    reportConfig(state, Severity::kError, line,
                 ftn::formatText("USER %s ohne Filterdatei", entry.address.c_str()));
    return;
  }
  UserFiles user;
  user.address = entry.address;
  // Fills both paths of the user, which the checks below and the confinement of named files depend
  // on.
  deriveUserFiles(entry.filter, state.config.homeDirectory, user.filterPath, user.directory);
  // The home directory is left out of this test. For any other directory its absence is only a
  // warning.
  if (user.directory != state.config.homeDirectory && !platform::directoryExists(user.directory)) {
    reportConfig(state, Severity::kWarning, line,
                 ftn::formatText("Benutzerverzeichnis %s existiert nicht (der erste Lauf legt es "
                                 "an)",
                                 user.directory.c_str()));
  }
  // Only a hint about the spelling: the check goes on with the paths derived above.
  if (namesDirectoryWithoutSeparator(entry.filter)) {
    reportConfig(
        state, Severity::kWarning, line,
        ftn::formatText("USER %s: %s ist ein Verzeichnis und gilt als "
                        "Benutzerverzeichnis %s (Trennzeichen am Ende vergessen?)",
                        entry.address.c_str(), entry.filter.c_str(), user.directory.c_str()));
  }
  checkFilterFile(state, user);
}

// The users whose address the command line names, or all; an address no USER line has is
// an error.
void checkUsers(CheckState& state, const std::vector<std::string>& wanted) {
  std::vector<std::string> seen;
  std::vector<bool> found(wanted.size(), false);
  for (std::size_t i = 0; i < state.config.userValues.size(); ++i) {
    const UserEntry entry = parseUserLine(state.config.userValues[i]);
    const int line = entryLine(state, "USER", i);
    // Without addresses on the command line every USER line is chosen.
    bool chosen = wanted.empty();
    for (std::size_t w = 0; w < wanted.size(); ++w) {
      // The loop does not stop at the first match, so an address given twice, or once with and
      // once without ".0", is marked as found in both places.
      if (ftn::equalsNoCase(withPoint(wanted[w]), entry.address)) chosen = found[w] = true;
    }
    if (!chosen) continue;
    checkUser(state, entry, line, seen);
    // Added only after checkUser, else each line would be reported as a repetition of itself.
    seen.push_back(entry.address);
    // A line without an address has been reported already and has no user whose files could be
    // checked.
    if (!entry.address.empty()) checkUserFiles(state, entry, line);
  }
  for (std::size_t w = 0; w < wanted.size(); ++w) {
    if (found[w]) continue;
    reportConfig(state, Severity::kError, 0,
                 ftn::formatText("Kein USER mit der Adresse %s", wanted[w].c_str()));
  }
}

// ---- Output -------------------------------------------------------------------------------

// The problems file by file (in the order the files were first named), each file's by line.
void printProblems(CheckState& state) {
  std::map<std::string, std::size_t, std::less<>> fileOrder;
  // A file already in the map keeps its number; a new one gets the current size. Problems in files
  // A, B, A, C therefore give A 0, B 1 and C 2.
  for (const Problem& problem : state.problems) fileOrder.emplace(problem.file, fileOrder.size());
  std::stable_sort(state.problems.begin(), state.problems.end(),
                   [&fileOrder](const Problem& a, const Problem& b) {
                     const std::size_t fileA = fileOrder.find(a.file)->second;
                     const std::size_t fileB = fileOrder.find(b.file)->second;
                     return fileA != fileB ? fileA < fileB : a.line < b.line;
                   });
  for (const Problem& problem : state.problems) {
    std::string place = problem.file;
    if (problem.line > 0) place += ftn::formatText(":%i", problem.line);
    ftn::printConsole(place +
                      (problem.severity == Severity::kError ? ": Fehler: " : ": Warnung: ") +
                      problem.reason + "\n");
  }
}

int summarise(const CheckState& state) {
  long errors = 0;
  for (const Problem& problem : state.problems) {
    if (problem.severity == Severity::kError) errors += 1;
  }
  // What is not an error is a warning: 5 problems with 2 errors leave 3 warnings, and the exit
  // value is 2.
  const long warnings = static_cast<long>(state.problems.size()) - errors;
  std::string line = ftn::formatText("Geprüft: %s und %i Filterdatei(en): "_cp.c_str(),
                                     state.configPath.c_str(), state.filterFiles);
  if (state.problems.empty()) {
    line += "keine Probleme";
  } else {
    line += ftn::formatText("%li Fehler, %li Warnung(en)", errors, warnings);
  }
  ftn::printConsole(line + "\n");
  if (errors > 0) return 2;
  return warnings > 0 ? 1 : 0;
}

}  // namespace

// The first element of the arguments is skipped and the rest are taken as user addresses, so the
// vector must hold at least one element.
int runCheck(const std::vector<std::string>& arguments, std::string_view programPath) {
  CheckState state;
  const HomeDirectory home = homeDirectoryOf(programPath);
  state.config.homeDirectory = home.path;
  state.configPath = home.path + "sievix.cfg";
  if (!home.warning.empty()) report(state, Severity::kError, "SIEVIX", 0, home.warning);
  int openError = 0;
  // Without the configuration there are no settings to check, so only what was collected up to
  // here is printed. The error reported above makes the exit value 2.
  if (!readConfigurationFile(state.config, &openError)) {
    report(state, Severity::kError, state.configPath, 0,
           "kann nicht geöffnet werden: "_cp.c_str() + ftn::errorText(openError));
    printProblems(state);
    return summarise(state);
  }
  readConfigLines(state);
  // Must be ready before checkUsers, which resolves the names in the filter files against it.
  state.policy = makeConfinementPolicy(state.config, state.config.packetDirectories);
  for (const ConfigLine& line : state.lines) checkConfigLine(state, line);
  checkAddresses(state);
  checkLogFile(state);
  checkDirectories(state);
  checkSettings(state);
  checkUsers(state, std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  checkNodelistIndex(state);
  printProblems(state);
  return summarise(state);
}

}  // namespace sievix
