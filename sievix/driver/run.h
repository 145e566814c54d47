// The state of one run of the filter and of the packet being processed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/msgid.h"
#include "formats/packet_header.h"
#include "formats/packet_reader.h"
#include "sievix/driver/exit_codes.h"
#include "sievix/driver/packet_failures.h"
#include "sievix/driver/packet_writer.h"
#include "sievix/filter/actions.h"
#include "sievix/filter/filter_rules.h"
#include "sievix/filter/match_engine.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/log.h"
#include "sievix/runtime/user_table.h"
#include "sievix/runtime/version.h"
#include "sievix/services/mail_writer.h"
#include "sievix/services/remember.h"
#include "sievix/services/reports.h"
#include "sievix/services/statistics.h"

namespace sievix {

struct RunTotals {
  long packets = 0;  // packets taken up
  long messages = 0;
  long kilobytes = 0;
  long filtered = 0;
  std::int64_t excludedTime = 0;  // hundredths of a second left out of the processing time
};

// Everything the driver owns for the whole run.
struct Run {
  std::vector<std::string> arguments;  // the command line without the program name
  Configuration config;
  Log log;
  Console console;
  std::string packetExtension = "PKT";
  std::vector<std::string> packetDirectories;  // each ending with a separator
  ftn::ProcessingMark mark{};
  UserTable users;
  ftn::PacketReader reader;
  ftn::MsgidSerialState msgid;
  MailContext mail;
  Outbox outbox;  // what the packet or request being worked on produces, until its commit
  long requestMailsBefore = 0;   // mails not written before the request being served
  bool requestsBlocked = false;  // a request's commit is unfinished: no request is served // new
                                 // mail; its new-packet counter also numbers packets of copies
  platform::File homeLock;       // held while the run works on the home and the packet directories
  PacketFailures failures;       // packets that ended earlier runs (kept in the lock file)
  FilterEnvironment filter;      // the settings the filter rules use
  EngineState engine;            // counters, Einmal list, nodelist index
  StatisticsTable statistics;
  ReportMails reports;  // the packet's report mails, and the run's statistics mail
  RememberDatabase remember;
  RememberTable senderRemember;         // the packet's sender user's remembered operations
  RememberTable recipientRemember;      // the packet's recipient user's
  bool binaryStatisticsFailed = false;  // a failed BINSTATS write is logged once
  RunTotals totals;
  std::int64_t startTime = 0;  // hundredths of a second
  int exitCode = 0;
};

// Counters of one packet.
struct PacketOutcome {
  long messagesRead = 0;
  long messagesFiltered = 0;
  long messagesReadable = 0;  // read completely (a damaged packet's last one may not be)
};

// Everything that belongs to the packet being rewritten.
struct PacketContext {
  explicit PacketContext(Run& run) : writer(run.log, run.console) {}

  std::string directory;  // the packet directory, for split parts
  std::string inputPath;
  ftn::PacketHeader header;
  PacketUsers users;
  FilterRules rules;                 // the recipient user's compiled filter file
  bool filterMissing = false;        // the recipient user's filter file cannot be read
  std::size_t criteriaDisabled = 0;  // criteria of the filter file left out for its errors
  RecipientUser recipient;
  ReportAddresses reportAddresses;
  platform::File input;  // held exclusively until the packet is finished
  PacketWriter writer;   // the filtered copy; also the copy target of the actions
  PacketOutcome outcome;
  ErrorReportBuffer errorReport;
  std::string setAsideAs;  // the name a damaged packet is to take
};

// A detail line: logged only in DEBUG mode without SMALL_LOG.
void logDetail(Run& run, std::string_view message);

// Prints the text and logs it with the class.
void printAndLog(Run& run, LogClass logClass, const std::string& text);

// Something the run should have done was left undone: the exit code becomes
// kExitNotDone unless an earlier failure set another one.
void noteNotDone(Run& run);

// Logs why the packet reader failed.
void logReaderFailure(Run& run);

// The fatal end of a run when an output file cannot be created or written: logs its line,
// "Program dying bravely." (the caller sets kExitOutputFailed).
void logFatalEnd(Run& run);

}  // namespace sievix
