#include "sievix/driver/dry_run.h"

#include <map>
#include <memory>
#include <optional>

#include "common/console.h"
#include "common/cp437.h"
#include "common/text.h"
#include "formats/packed_message.h"
#include "formats/packet_header.h"
#include "platform/platform.h"
#include "sievix/driver/packet.h"
#include "sievix/filter/filter_parser.h"
#include "sievix/filter/match_engine.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/log.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// The words of the actions as a filter file writes them.
std::string_view actionWord(ActionCode code) {
  switch (code) {
    case ActionCode::kKill:
      return "Kill";
    case ActionCode::kKopie:
      return "Kopie";
    case ActionCode::kMove:
      return "Move";
    case ActionCode::kList:
      return "List";
    case ActionCode::kWrite:
      return "Write";
    case ActionCode::kDelRe:
      return "Del_Re";
    case ActionCode::kDelKludge:
      return "Del_Kludge";
    case ActionCode::kNix:
      return "Nix";
    case ActionCode::kChange:
      return "Change";
    case ActionCode::kAddKludge:
      return "ADD_KLUDGE";
    case ActionCode::kExe:
      return "EXE";
    case ActionCode::kAddSeenby:
      return "ADD_SEENBY";
    case ActionCode::kDelSeenby:
      return "DEL_SEENBY";
    case ActionCode::kReplaceCharacters:
      return "Zeichen_Ersetzen";
    case ActionCode::kAddPath:
      return "ADD_PATH";
    case ActionCode::kDelPath:
      return "DEL_PATH";
    case ActionCode::kKillPath:
      return "KILL_PATH";
    case ActionCode::kKillSeenby:
      return "KILL_SEENBY";
  }
  return "?";
}

void print(std::string_view text) { ftn::printConsole(text); }

// The report mails a filter file asks for are only named: a dry run opens none.
class NamedReportMails : public ReportMailRequests {
 public:
  bool openLogMail(int threshold) override {
    logThreshold = threshold;
    return true;
  }
  [[nodiscard]] bool statisticsMailOpen() const override { return statisticsThreshold.has_value(); }
  void openStatisticsMail(int threshold) override { statisticsThreshold = threshold; }

  std::optional<int> logThreshold;
  std::optional<int> statisticsThreshold;
};

// Copies are never written in a dry run.
class NoCopies : public CopyTarget {
 public:
  bool writeCopy(std::string_view /*packedMessage*/) override { return false; }
};

// Lines the log would get, printed as the class and the message.
void printLoggedLines(std::string& logged, std::string_view indent) {
  std::size_t start = 0;
  while (start < logged.size()) {
    std::size_t next = logged.find("\r\n", start + 2);
    std::string_view entry = std::string_view(logged).substr(
        start, next == std::string::npos ? std::string::npos : next - start);
    // "\r\n<class> DD Mon hh:mm:ss SX  message"
    std::size_t text = entry.find(" SX  ");
    if (entry.size() > 2 && text != std::string_view::npos) {
      print(std::string(indent) + std::string(1, entry[2]) + " " +
            std::string(entry.substr(text + 5)) + "\n");
    }
    if (next == std::string::npos) break;
    start = next;
  }
  logged.clear();
}

struct Summary {
  long packets = 0;
  long messages = 0;
  long filtered = 0;
  long leaving = 0;
  std::map<std::string, long> hits;  // by criterion name
};

class DryRunObserver : public MatchObserver {
 public:
  void criterionHit(const CriterionHit& hit, int fileLine) override {
    flush();
    line_ = ftn::formatText(
        "      Kriterium '%.*s' (Zeile %i, Suche_nach %i):", static_cast<int>(hit.name.size()),
        hit.name.data(), fileLine, hit.searchLine);
    names.emplace_back(hit.name);
  }
  void actionWouldRun(const ActionItem& action) override {
    line_ += ' ';
    line_ += actionWord(action.code);
    if (!action.argument.empty()) line_ += " " + action.argument;
    line_ += ',';
  }
  void flush() {
    if (line_.empty()) return;
    if (line_.back() == ',') line_.pop_back();
    print(line_ + "\n");
    line_.clear();
  }

  std::vector<std::string> names;

 private:
  std::string line_;
};

struct DryRun {
  Log log;
  std::string logged;  // what the log would get, shown and cleared after each step
  Configuration config;
  FilterEnvironment environment;
  RecipientUser user;
  NamedReportMails requests;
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

void setUp(DryRun& run, const std::string& filterPath) {
  readHomeConfiguration(run);
  run.log.taps.logMail = &run.logged;
  run.log.filesReadAsUtf8 = &run.filesReadAsUtf8;
  std::string directory = filterPath.substr(0, ftn::fileNameStart(filterPath));
  run.environment.homeDirectory =
      run.config.homeDirectory.empty() ? directory : run.config.homeDirectory;
  run.environment.origin = run.config.origin;
  run.environment.nodelistIndexPath = run.config.nodelistIndexPath.empty()
                                          ? run.environment.homeDirectory + "knotix.dat"
                                          : run.config.nodelistIndexPath;
  run.environment.maxTextSize = run.config.maxTextSize();
  run.user.directory = directory;
  run.user.name = "Sysop";
  run.mail = makeMailContext(run.config, run.log, run.console, run.msgid);
  run.reader.maxSizeKb =
      static_cast<std::size_t>(run.config.maxSizeKb > 0 ? run.config.maxSizeKb : 0);
}

// Compiles the filter file and shows its warnings; the number of warnings, or nothing
// when the file cannot be read.
std::optional<long> compileFilter(DryRun& run, const std::string& path) {
  ParseSettings settings;
  std::optional<FilterRules> rules = parseFilterFile(path, settings, run.requests, run.log);
  if (!rules) {
    print(ftn::formatText("Filterdatei %s kann nicht gelesen werden.\n", path.c_str()));
    return std::nullopt;
  }
  run.rules = std::move(*rules);
  long warnings = 0;
  for (std::size_t at = run.logged.find("\r\n! "); at != std::string::npos;
       at = run.logged.find("\r\n! ", at + 1)) {
    ++warnings;
  }
  print(ftn::formatText("Filterdatei %s: %li Kriterien, %li Warnungen\n", path.c_str(),
                        static_cast<long>(run.rules.criterionCount()), warnings));
  printLoggedLines(run.logged, "  ");
  if (run.requests.logThreshold) {
    print(ftn::formatText("  Send_Log = %i\n", *run.requests.logThreshold));
  }
  if (run.requests.statisticsThreshold) {
    print(ftn::formatText("  Send_Stat = %i\n", *run.requests.statisticsThreshold));
  }
  return warnings;
}

void showMessage(DryRun& run, const ftn::PacketHeader& header, ftn::PackedMessage& message,
                 ftn::MessageBody& body) {
  run.summary.messages += 1;
  // The subject of a request to the robot carries the user's password.
  std::string toName(ftn::fieldText(message.toUserName));
  std::string subject(ftn::fieldText(message.subject));
  if (isNetmail(body) && isRobotName(toName, run.config.akaNames)) subject = "***";
  print(ftn::formatText("  %4li %-20s %s -> %s: %s\n", run.summary.messages, body.areaName.c_str(),
                        std::string(ftn::fieldText(message.fromUserName)).c_str(), toName.c_str(),
                        subject.c_str()));
  FilterMessage filterMessage{message, body, header};
  ActionContext context{run.log,    run.environment, run.user,    run.rules.copyMarking,
                        run.copies, run.mail,        run.reports, run.addresses,
                        nullptr,    nullptr,         run.msgid};
  DryRunObserver observer;
  MatchOptions options;
  options.dryRun = &observer;
  unsigned result = matchMessage(run.rules, filterMessage, run.engine, context, options);
  observer.flush();
  printLoggedLines(run.logged, "      ");
  for (const std::string& name : observer.names) run.summary.hits[name] += 1;
  if ((result & kMatchFiltered) != 0) run.summary.filtered += 1;
  if ((result & kMatchLeavesPacket) != 0) run.summary.leaving += 1;
}

void showPacket(DryRun& run, const std::string& path) {
  run.summary.packets += 1;
  platform::File file = platform::File::open(path, platform::OpenMode::kRead);
  ftn::PacketHeader header;
  if (!file.isOpen() || ftn::readPacketHeader(file, header) != ftn::HeaderRead::kRead) {
    print(ftn::formatText("\n%s: kein lesbares PKT\n", path.c_str()));
    return;
  }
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
    if (read != ftn::MessageRead::kRead ||
        ftn::readMessageBody(run.reader, file, body, messy, ended, length) !=
            ftn::BodyRead::kRead) {
      print("  (PKT beschädigt: die folgenden Nachrichten sind nicht lesbar)\n"_cp.view());
      break;
    }
    showMessage(run, header, message, body);
    if (ended) break;
  }
  static_cast<void>(ftn::resetPacketReader(run.reader, file));
}

void showSummary(const DryRun& run) {
  const Summary& summary = run.summary;
  print(ftn::formatText(
      "\nZusammenfassung: %li PKT(s), %li MSG(s), %li gefiltert, %li würden das PKT verlassen\n"_cp
          .c_str(),
      summary.packets, summary.messages, summary.filtered, summary.leaving));
  for (const auto& [name, count] : summary.hits) {
    print(ftn::formatText("  %5li x %s\n", count, name.c_str()));
  }
  if (!run.filesReadAsUtf8.empty()) {
    std::string names;
    for (const std::string& name : run.filesReadAsUtf8) names += (names.empty() ? "" : ", ") + name;
    print("Als UTF-8 gelesen: " + names + "\n");
  }
}

}  // namespace

int runDryRun(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) {
    print("Aufruf: sievix --test FILTERDATEI [PKT...]\n");
    return 1;
  }
  DryRun run;
  setUp(run, arguments[1]);
  std::optional<long> warnings = compileFilter(run, arguments[1]);
  if (!warnings) return 1;
  for (std::size_t i = 2; i < arguments.size(); ++i) showPacket(run, arguments[i]);
  showSummary(run);
  platform::flushStandardOutput();
  return *warnings == 0 ? 0 : 1;
}

}  // namespace sievix
