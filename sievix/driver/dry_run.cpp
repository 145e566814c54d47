/*
 * Tries a filter file against packets without filtering them: it compiles the rules, runs each
 * message of the named packets through the matcher and prints the hits, the actions that would run
 * and a summary. One DryRun object carries the configuration, rules, engine state and counters
 * through the whole run. It has to be set up first, then given the compiled rules, then the
 * packets in turn. For each message an observer passed to the matcher collects criteria and
 * actions, while lines meant for the log land in a string that is printed and emptied afterwards.
 * The counters decide both the closing lines and the returned result.
 */
#include "sievix/driver/dry_run.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "common/console.h"
#include "common/cp437.h"
#include "common/text.h"
#include "formats/packet_header.h"
#include "formats/packet_reader.h"
#include "platform/platform.h"
#include "sievix/driver/packet.h"
#include "sievix/driver/parse_findings.h"
#include "sievix/filter/action_names.h"
#include "sievix/filter/filter_parser.h"
#include "sievix/filter/match_engine.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/confinement.h"
#include "sievix/runtime/log.h"
#include "sievix/runtime/user_table.h"
#include "sievix/services/file_io.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// The words of the actions as a filter file writes them.
void print(std::string_view text) { ftn::printConsole(text); }

// Copies are never written in a dry run.
class NoCopies : public CopyTarget {
 public:
  // False tells the caller that no copy exists.
  bool writeCopy(std::string_view /*packedMessage*/) override { return false; }
};

// Lines the log would get, printed as the class and the message; returns how many of
// them tell of a problem (class '!' or '?').
long printLoggedLines(std::string& logged, std::string_view indent) {
  // Entries begin with "\r\n" rather than end with it, so an entry runs up to the next "\r\n" or
  // to the end of the string.
  long problems = 0;
  std::size_t start = 0;
  while (start < logged.size()) {
    // The search starts two characters on, past the entry's own "\r\n"; from start itself it would
    // find that one again and the loop would not advance.
    std::size_t next = logged.find("\r\n", start + 2);
    std::string_view entry = std::string_view(logged).substr(
        start, next == std::string::npos ? std::string::npos : next - start);
    // "\r\n<class> DD Mon hh:mm:ss SX  message"
    std::size_t text = entry.find(" SX  ");
    // In "\r\n! 05 Mar 10:00:00 SX  text" the class is at index 2, " SX  " at 19, and the message
    // starts at 24, five characters further. An entry without that marker is neither printed nor
    // counted.
    if (entry.size() > 2 && text != std::string_view::npos) {
      const char logClass = entry[2];
      if (logClass == '!' || logClass == '?') problems += 1;
      print(std::string(indent) + std::string(1, logClass) + " " +
            std::string(withoutMark(entry.substr(text + 5))) + "\n");
    }
    if (next == std::string::npos) break;
    start = next;
  }
  // Emptied here so that the next message does not print and count the same lines again.
  logged.clear();
  return problems;
}

// Totals over all packets of the run. A message can count as filtered and as leaving at once, so
// these two need not add up to the number of messages.
struct Summary {
  long packets = 0;
  long messages = 0;
  long filtered = 0;
  long leaving = 0;
  std::map<std::string, long> hits;  // by criterion name
  long filterProblems = 0;           // warnings and notes on the filter file
  long packetProblems = 0;           // packets missing, unreadable or damaged
  long matchProblems = 0;            // '!' and '?' lines while the messages were matched
};

// Builds one output line per criterion hit: the hit opens the line, the actions reported after it
// are appended, and the next hit or a final flush prints it. Whoever runs the matcher must call
// flush afterwards, or the last criterion's line is lost.
class DryRunObserver : public MatchObserver {
 public:
  void criterionHit(const CriterionHit& hit, int fileLine) override {
    flush();
    // The name is printed with an explicit length, so it need not end in a null character.
    line_ = ftn::formatText(
        "      Kriterium '%.*s' (Zeile %i, Suche_nach %i):", static_cast<int>(hit.name.size()),
        hit.name.data(), fileLine, hit.searchLine);
    // One entry per hit, so a criterion that hits twice in a message is counted twice in the
    // summary.
    names.emplace_back(hit.name);
  }
  void actionWouldRun(const ActionItem& action) override {
    line_ += ' ';
    line_ += actionName(action.code);
    if (!action.argument.empty()) line_ += " " + action.argument;
    // Each action leaves a comma behind, and flush drops the last one: actions A and B with
    // argument x give ": A, B x". A criterion without actions keeps its colon.
    line_ += ',';
  }
  void flush() {
    // With nothing pending this prints nothing, so the first hit and a message without hits
    // produce no blank line.
    if (line_.empty()) return;
    if (line_.back() == ',') line_.pop_back();
    print(line_ + "\n");
    line_.clear();
  }

  std::vector<std::string> names;

 private:
  std::string line_;
};

// The log keeps pointers to logged and filesReadAsUtf8 in this same object, so it must stay where
// it is once setUp has run; a copy or a move would leave the log writing to the old object.
struct DryRun {
  Log log;
  std::string logged;  // what the log would get, shown and cleared after each step
  Configuration config;
  FilterEnvironment environment;
  RecipientUser user;
  FilterRules rules;
  EngineState engine;
  NoCopies copies;
  ftn::MsgidSerialState msgid;
  Console console;
  MailContext mail;
  ReportMails reports;
  ReportAddresses addresses;
  ftn::PacketReader reader;
  Summary summary;
  std::vector<std::string> filesReadAsUtf8;
};

// A home that SIEVIX names lends its settings (a missing sievix.cfg leaves the defaults).
void readHomeConfiguration(DryRun& run) {
  std::optional<std::string> home = homeFromEnvironment();
  if (!home) return;
  run.config.homeDirectory = *home;
  static_cast<void>(readConfigurationFile(run.config));
  if (run.config.fileText.readAsUtf8()) run.filesReadAsUtf8.push_back(*home + "sievix.cfg");
}

// Fills the run from the configuration, which therefore has to be read first. Without a home
// directory the filter file's own directory takes its place, and without a matching configured
// user the name stays "Sysop".
void setUp(DryRun& run, const std::string& filterPath) {
  readHomeConfiguration(run);
  run.log.taps.logMail = &run.logged;
  run.log.filesReadAsUtf8 = &run.filesReadAsUtf8;
  std::string directory = ftn::directoryOf(filterPath);
  run.environment.homeDirectory =
      run.config.homeDirectory.empty() ? directory : run.config.homeDirectory;
  run.environment.origin = run.config.origin;
  run.environment.nodelistIndexPath = run.config.nodelistIndexPath.empty()
                                          ? run.environment.homeDirectory + "knotix.dat"
                                          : run.config.nodelistIndexPath;
  run.environment.maxTextSize = run.config.maxTextSize();
  run.environment.exeFilters = run.config.exeFilters;
  run.environment.exeMode = run.config.option(kOptionExeMode);
  run.environment.exeDenyList = run.config.exeDenyList;
  run.environment.confinement = makeConfinementPolicy(run.config, run.config.packetDirectories);
  run.user.directory = directory;
  run.user.filterPath = filterPath;
  run.user.name = "Sysop";
  // The filter file of a configured user is tried with his directory and address, so that
  // the names in it resolve as in a real run.
  for (const std::string& value : run.config.userValues) {
    UserEntry entry = parseUserLine(value);
    std::string userFilter;
    std::string userDirectory;
    deriveUserFiles(entry.filter, run.config.homeDirectory, userFilter, userDirectory);
    // Absolute paths are compared, so a relative path on the command line still finds the user
    // configured with the full one. Users without a filter are skipped, and the first match wins.
    if (!entry.filter.empty() &&
        platform::absolutePath(userFilter) == platform::absolutePath(filterPath)) {
      run.user.address = entry.address;
      run.user.directory = userDirectory;
      run.user.name = entry.name;
      break;
    }
  }
  // The dry run writes no mail; new packets would lie in the current directory.
  run.mail = makeMailContext(run.config, ".", run.log, run.console, run.msgid);
  // A negative limit becomes 0; cast directly to the unsigned type, -1 would turn into the largest
  // possible size.
  run.reader.maxSizeKb =
      static_cast<std::size_t>(run.config.maxSizeKb > 0 ? run.config.maxSizeKb : 0);
}

// Shows the thresholds that take effect, which differ by setting: Send_Log 5 and 9 with Send_Stat
// 3 and 7 print 9 and 3.
void printThresholds(const FilterParse& parse) {
  std::optional<int> logThreshold;
  std::optional<int> statisticsThreshold;
  for (const ReportThreshold& threshold : parse.thresholds) {
    if (threshold.setting == ReportSetting::kSendLog) {
      logThreshold = threshold.threshold;  // a later Send_Log replaces the mail
    } else if (!statisticsThreshold) {
      statisticsThreshold = threshold.threshold;  // once open, a Send_Stat has no effect
    }
  }
  if (logThreshold) print(ftn::formatText("  Send_Log = %i\n", *logThreshold));
  if (statisticsThreshold) print(ftn::formatText("  Send_Stat = %i\n", *statisticsThreshold));
}

void printFinding(const FilterFinding& finding) {
  const char* mark = finding.weight == FindingWeight::kAdvice ? "  Hinweis: " : "  ! ";
  print(mark + std::string(withoutMark(finding.text)) + "\n");
}

// Prints the warnings and the notes in file order; returns how many of them count as
// problems (all but advice).
long printFindings(const FilterParse& parse, const std::vector<FilterFinding>& notes) {
  long problems = 0;
  auto warning = parse.warnings.begin();
  auto note = notes.begin();
  while (warning != parse.warnings.end() || note != notes.end()) {
    // The end of the notes is tested first, so neither iterator is read past its end. On equal
    // lines the warning goes first.
    const bool takeWarning =
        note == notes.end() || (warning != parse.warnings.end() && warning->line <= note->line);
    const FilterFinding& finding = takeWarning ? *warning++ : *note++;
    printFinding(finding);
    if (finding.weight != FindingWeight::kAdvice) problems += 1;
  }
  return problems;
}

// Compiles the filter file and shows its warnings and notes; false when the file cannot be
// read.
bool compileFilter(DryRun& run, const std::string& path) {
  // The file is read twice, once parsed into rules and once as raw bytes, because the notes are
  // drawn from both. Failure of either reading ends the dry run.
  std::optional<FilterParse> parse = parseFilterFile(path);
  std::vector<std::uint8_t> bytes;
  if (!parse || readWholeFile(path, bytes) != FileRead::kOk) {
    print(ftn::formatText("Filterdatei %s kann nicht gelesen werden.\n", path.c_str()));
    return false;
  }
  const std::vector<FilterFinding> notes = filterNotes(
      *parse, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  const auto advice =
      static_cast<long>(std::count_if(notes.begin(), notes.end(), [](const FilterFinding& note) {
        return note.weight == FindingWeight::kAdvice;
      }));
  // Notes that are not advice count as warnings in the heading: 2 warnings and 3 notes, one of
  // them advice, give 4 warnings and 1 hint.
  const long warnings = static_cast<long>(parse->warnings.size() + notes.size()) - advice;
  std::string head = ftn::formatText("Filterdatei %s: %li Kriterien", path.c_str(),
                                     static_cast<long>(parse->rules.criterionCount()));
  if (parse->disabledCriteria > 0) {
    head += ftn::formatText(" (%zu abgeschaltet)", parse->disabledCriteria);
  }
  head += ftn::formatText(", %li Warnungen", warnings);
  if (advice > 0) head += ftn::formatText(", %li Hinweise", advice);
  print(head + "\n");
  // This assigns the counter, so the increment for unmappable characters has to come after it.
  run.summary.filterProblems = printFindings(*parse, notes);
  if (parse->textFacts.readAsUtf8()) run.filesReadAsUtf8.push_back(path);
  const std::string unmappable = unmappableCharactersMessage(path, parse->textFacts);
  if (!unmappable.empty()) {
    print("  ! " + unmappable + "\n");
    run.summary.filterProblems += 1;
  }
  printThresholds(*parse);
  // Moved last, since the heading above still needs the criterion count from the parse result.
  run.rules = std::move(parse->rules);
  return true;
}

void showMessage(DryRun& run, const ftn::PacketHeader& header, ftn::PackedMessage& message,
                 ftn::MessageBody& body) {
  // Counted before printing, so message numbers start at 1 and run on across packets.
  run.summary.messages += 1;
  // The subject of a request to the robot carries the user's password.
  std::string toName(ftn::fieldText(message.toUserName));
  std::string subject =
      shownSubject(ftn::fieldText(message.subject), body.areaName, toName, run.config.akaNames);
  print(ftn::formatText("  %4li %-20s %s -> %s: %s\n", run.summary.messages, body.areaName.c_str(),
                        std::string(ftn::fieldText(message.fromUserName)).c_str(), toName.c_str(),
                        subject.c_str()));
  FilterMessage filterMessage{message, body, header,
                              isRobotRequest(body.areaName, toName, run.config.akaNames)};
  ActionContext context{run.log,    run.environment, run.user,    run.rules.copyMarking,
                        run.copies, run.mail,        run.reports, run.addresses,
                        nullptr,    nullptr,         run.msgid};
  DryRunObserver observer;
  MatchOptions options;
  options.dryRun = &observer;
  // The engine state belongs to the run, not to the message, so what it records, such as a
  // nodelist problem, is still there for the summary.
  unsigned result = matchMessage(run.rules, filterMessage, run.engine, context, options);
  // Prints the last criterion's line before the log lines of the message follow.
  observer.flush();
  run.summary.matchProblems += printLoggedLines(run.logged, "      ");
  for (const std::string& name : observer.names) run.summary.hits[name] += 1;
  if ((result & kMatchFiltered) != 0) run.summary.filtered += 1;
  if ((result & kMatchLeavesPacket) != 0) run.summary.leaving += 1;
}

// Reads a packet message by message and shows each. A file that cannot be opened or has no
// readable header counts as a problem but not as a packet; one damaged further on counts as both.
void showPacket(DryRun& run, const std::string& path) {
  platform::File file = platform::File::open(path, platform::OpenMode::kRead);
  ftn::PacketHeader header;
  if (!file.isOpen() || ftn::readPacketHeader(file, header) != ftn::HeaderRead::kRead) {
    // Not a packet that was looked at: a problem of the command line or of the file.
    print(ftn::formatText("\n%s: kein lesbares PKT\n", path.c_str()));
    run.summary.packetProblems += 1;
    return;
  }
  run.summary.packets += 1;
  ftn::FtnAddress from = ftn::packetOriginAddress(header);
  ftn::FtnAddress to = ftn::packetDestinationAddress(header);
  print(ftn::formatText("\n%s: von %s an %s\n", path.c_str(), ftn::formatAddress(from).c_str(),
                        ftn::formatAddress(to).c_str()));
  bool messy = run.config.option(kOptionMessyKludges);
  while (true) {
    ftn::PackedMessage message;
    ftn::MessageRead read = ftn::readPackedMessage(run.reader, file, message);
    if (read == ftn::MessageRead::kEnd) break;
    bool ended = false;
    std::size_t length = 0;
    ftn::MessageBody body;
    // The body follows its message header in the file, so it is read only when the header was.
    // After a failure in either, the start of the next message is unknown and the rest of the
    // packet is given up; messages already shown stay counted.
    if (read != ftn::MessageRead::kRead ||
        ftn::readMessageBody(run.reader, file, body, messy, ended, length) !=
            ftn::BodyRead::kRead) {
      print("  (PKT beschädigt: die folgenden Nachrichten sind nicht lesbar)\n"_cp.view());
      run.summary.packetProblems += 1;
      break;
    }
    showMessage(run, header, message, body);
    // The body reader can report the packet's end along with a good message, so this test comes
    // after the message has been shown.
    if (ended) break;
  }
  // The reader is shared by all packets, so it is reset before the next file is opened.
  static_cast<void>(ftn::resetPacketReader(run.reader, file));
}

// A nodelist problem is not part of this sum; runDryRun tests it separately.
long problemCount(const Summary& summary) {
  return summary.filterProblems + summary.packetProblems + summary.matchProblems;
}

void showSummary(const DryRun& run) {
  const Summary& summary = run.summary;
  print(ftn::formatText(
      "\nZusammenfassung: %li PKT(s), %li MSG(s), %li gefiltert, %li würden das PKT verlassen\n"_cp
          .c_str(),
      summary.packets, summary.messages, summary.filtered, summary.leaving));
  // The map yields the criteria in order of their names, not of their hits.
  for (const auto& [name, count] : summary.hits) {
    print(ftn::formatText("  %5li x %s\n", count, name.c_str()));
  }
  if (problemCount(summary) > 0) {
    print(
        ftn::formatText("Probleme: %li in der Filterdatei, %li beim Lesen der PKTs, %li beim "
                        "Filtern\n",
                        summary.filterProblems, summary.packetProblems, summary.matchProblems));
  }
  // Shown where a message first met it, and once more here, where it is counted.
  if (!run.engine.nodelistProblem.empty()) {
    print(ftn::formatText("Nodelisten-Begriffe nicht ausgewertet: %s\n",
                          std::string(ftn::trimBoth(run.engine.nodelistProblem)).c_str()));
  }
  if (!run.filesReadAsUtf8.empty()) {
    std::string names;
    for (const std::string& name : run.filesReadAsUtf8) names += (names.empty() ? "" : ", ") + name;
    print("Als UTF-8 gelesen: " + names + "\n");
  }
}

}  // namespace

// Takes the filter file from arguments[1] and packets from index 2 on. With no packets it still
// checks the filter and prints a summary of zeros. The result is clean only when no problem was
// counted and no nodelist problem was recorded; the number of messages filtered plays no part.
DryRunEnd runDryRun(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) {
    print("Aufruf: sievix --test FILTERDATEI [PKT...]\n");
    return DryRunEnd::kProblems;
  }
  DryRun run;
  setUp(run, arguments[1]);
  // An unreadable filter file ends the run before any packet is opened and without a summary.
  if (!compileFilter(run, arguments[1])) return DryRunEnd::kProblems;
  for (std::size_t i = 2; i < arguments.size(); ++i) showPacket(run, arguments[i]);
  showSummary(run);
  platform::flushStandardOutput();
  return problemCount(run.summary) == 0 && run.engine.nodelistProblem.empty()
             ? DryRunEnd::kClean
             : DryRunEnd::kProblems;
}

}  // namespace sievix
