/*
 * Connects the work on one packet with the run's report mails, statistics and remembered
 * operations. compileRecipientFilter must come before filterMessage, since it fills the rules,
 * recipient and report addresses used there. It also hangs log taps into the packet and the report
 * mails; sendErrorReport and finishPacketMails take them off again, or dropPacketMails when the
 * packet's mails are discarded. A statistics mail for the whole run outlives the packets until
 * finishRunReports or dropRunReports.
 */
#include "sievix/driver/packet_reports.h"

#include "common/address.h"
#include "common/cp437.h"
#include "common/text.h"
#include "formats/packet_header.h"
#include "platform/platform.h"
#include "sievix/driver/packet.h"
#include "sievix/driver/parse_findings.h"
#include "sievix/driver/run.h"
#include "sievix/filter/filter_parser.h"
#include "sievix/filter/match_engine.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// The report mails a filter file asks for, opened for the packet being processed.
class PacketReportRequests : public ReportMailOpener {
 public:
  // Only references are kept, so run and packet must outlive the object; compileRecipientFilter
  // uses it as a local during parsing.
  PacketReportRequests(Run& run, const PacketContext& packet) : run_(run), packet_(packet) {}

  bool openLogMail(int threshold) override {
    // The qualified name is needed: without it the member of the same name would hide the free
    // function.
    if (!sievix::openLogMail(run_.mail, run_.reports, packet_.reportAddresses, threshold)) {
      return false;
    }
    // The pointer reaches into the mail held by reports.logMail, so it must not be used once that
    // mail is reset. finishPacketMails and dropPacketMails clear it.
    run_.log.taps.logMail = &run_.reports.logMail->mail.bytes;
    return true;
  }
  [[nodiscard]] bool statisticsMailOpen() const override {
    return run_.reports.statisticsMail.has_value();
  }
  void openStatisticsMail(int threshold) override {
    sievix::openStatisticsMail(run_.mail, run_.reports, packet_.reportAddresses, threshold);
  }

 private:
  Run& run_;
  const PacketContext& packet_;
};

bool recipientIsUser(const PacketContext& packet) {
  return (packet.users.match & kRecipientIsUser) != 0;
}

RecipientUser recipientOf(const PacketUser& user) {
  RecipientUser recipient;
  recipient.address = user.address;
  recipient.name = user.name;
  recipient.password = user.password;
  recipient.directory = user.directory;
  recipient.filterPath = user.filterPath;
  recipient.copyOrigin = user.copyOrigin;
  recipient.attributeMask = user.attributes;
  return recipient;
}

// The addresses come from the packet's header, so report mails carry the same origin and
// destination as the packet itself.
ReportAddresses reportAddressesOf(const Run& run, const PacketContext& packet) {
  ReportAddresses addresses;
  addresses.origin = ftn::formatAddress(ftn::packetOriginAddress(packet.header));
  addresses.destination = ftn::formatAddress(ftn::packetDestinationAddress(packet.header));
  addresses.userName = packet.users.recipient.name;
  addresses.attributes = run.config.newNetmailAttributes;
  return addresses;
}

// With one statistics mail for the whole run, the first packet of a user opens it.
void openRunStatistics(Run& run, const PacketContext& packet) {
  // The setting is both switch and threshold: 0 turns the run's mail off, another value is handed
  // on as the threshold.
  if (run.config.oneStatistics == 0 || run.reports.statisticsMail) return;
  // The run's mail belongs to no packet: it is published at the end of the run.
  Outbox* outbox = run.mail.outbox;
  // The outbox is taken away for this one call only and put back after it, or the packet's later
  // mails would bypass it too.
  run.mail.outbox = nullptr;
  openStatisticsMail(run.mail, run.reports, packet.reportAddresses, run.config.oneStatistics);
  run.mail.outbox = outbox;
  // Set only if the mail was really opened. dropPacketMails relies on this flag to leave the run's
  // mail standing when a single packet is dropped.
  run.reports.statisticsPerRun = run.reports.statisticsMail.has_value();
}

}  // namespace

void loadRememberedOperations(Run& run, PacketContext& packet) {
  if (run.remember.capacity <= 0) return;
  if ((packet.users.match & kSenderIsUser) != 0) {
    loadUserRemember(run.remember, run.senderRemember, packet.users.sender.address, run.log);
  }
  // The capacity is asked again because the sender's load was handed run.remember; the recipient's
  // table is loaded only if the capacity is still positive then.
  if (recipientIsUser(packet) && run.remember.capacity > 0) {
    loadUserRemember(run.remember, run.recipientRemember, packet.users.recipient.address, run.log);
  }
}

void compileRecipientFilter(Run& run, PacketContext& packet) {
  // Set before the filter is parsed, so that the tap is in place while the findings are logged. It
  // points into the packet, which must stay where it is until sendErrorReport or dropPacketMails
  // removes it.
  run.log.taps.errorReport = &packet.errorReport;
  packet.recipient = recipientOf(packet.users.recipient);
  // Must be filled before the next steps: the run's statistics mail and the mails the filter asks
  // for both take their addresses from here.
  packet.reportAddresses = reportAddressesOf(run, packet);
  // Opened ahead of parsing, so that statisticsMailOpen already answers true when the filter asks
  // for a statistics mail of its own.
  openRunStatistics(run, packet);
  std::optional<FilterParse> parse = parseFilterFile(packet.users.recipient.filterPath);
  if (!parse) {
    packet.filterMissing = true;
    return;
  }
  PacketReportRequests requests(run, packet);
  // The findings need the parse result whole, so they are logged before the rules are moved out of
  // it.
  logParseFindings(*parse, run.config.debugLines(), requests, run.log);
  packet.rules = std::move(parse->rules);
  packet.criteriaDisabled = parse->disabledCriteria;
}

StatisticsEntry* countMessage(Run& run, const PacketContext& packet, std::string_view area,
                              std::size_t size) {
  // A null result means that the message is not counted: the recipient is no user, neither a
  // statistics mail nor the binary file wants numbers, or the table gave no entry for the area.
  if (!recipientIsUser(packet)) return nullptr;
  if (!run.reports.statisticsMail && !run.config.binaryStatistics.isOpen()) return nullptr;
  StatisticsEntry* entry = statisticsEntryFor(run.statistics, area);
  if (entry != nullptr) {
    entry->messages += 1;
    entry->bytes += static_cast<std::int64_t>(size);
  }
  return entry;
}

unsigned filterMessage(Run& run, PacketContext& packet, ftn::PackedMessage& message,
                       ftn::MessageBody& body, StatisticsEntry* statistics) {
  if (!recipientIsUser(packet) || packet.rules.lines.empty()) return 0;
  // The subject of a request to the robot carries a password: the log never shows it. Only
  // a log that names messages (not SMALL_LOG alone) needs to know.
  const bool namesMessages = run.filter.debug || !run.filter.smallLog;
  // With SMALL_LOG and no debug the first operand is already false, so neither the body nor the
  // name is looked at.
  const bool toRobot = namesMessages && isNetmail(body) &&
                       isRobotName(ftn::fieldText(message.toUserName), run.config.akaNames);
  FilterMessage filtered{message, body, packet.header, toRobot};
  // Null tells the actions that remembering is off; otherwise they work on the table that
  // finishPacketMails stores afterwards.
  RememberTable* remember = run.remember.capacity > 0 ? &run.recipientRemember : nullptr;
  // The values are matched by position, so their order must follow the declaration of
  // ActionContext.
  ActionContext context{run.log,       run.filter, packet.recipient, packet.rules.copyMarking,
                        packet.writer, run.mail,   run.reports,      packet.reportAddresses,
                        statistics,    remember,   run.msgid};
  return matchMessage(packet.rules, filtered, run.engine, context);
}

void sendErrorReport(Run& run, PacketContext& packet) {
  // Taken off before anything else, so that lines logged while the report is mailed cannot grow
  // the text being sent, and also when there is nothing to send.
  run.log.taps.errorReport = nullptr;
  if (!recipientIsUser(packet) || packet.errorReport.text.empty()) return;
  std::string recipientAddress =
      run.config.reportAddress.empty()
          ? ftn::formatAddress(ftn::packetDestinationAddress(packet.header))
          : run.config.reportAddress;
  ReportAddresses addresses;
  // Without a configured aka the report names the same address as origin and destination.
  addresses.origin = run.config.akas.empty() ? recipientAddress : run.config.akas.front();
  addresses.destination = recipientAddress;
  addresses.userName = packet.users.recipient.name;
  addresses.attributes = run.config.newNetmailAttributes;
  mailErrorReport(run.mail, addresses, packet.errorReport.text);
  // With the text gone, a second call sends nothing.
  packet.errorReport.text.clear();
}

void finishPacketStatistics(Run& run, const PacketContext& packet, std::int64_t inputSize) {
  const PacketOutcome& outcome = packet.outcome;
  PacketCounts counts;
  counts.recipientIsUser = recipientIsUser(packet);
  counts.messages = outcome.messagesRead;
  counts.filtered = outcome.messagesFiltered;
  counts.size = inputSize;
  // The packet's statistics and the binary record both read the table, so it may be cleared only
  // after them.
  endPacketStatistics(run.mail, run.reports, run.statistics, counts);
  if (run.config.binaryStatistics.isOpen()) {
    std::string record =
        binaryStatisticsRecord(run.statistics, ftn::packetOriginAddress(packet.header),
                               ftn::packetDestinationAddress(packet.header),
                               platform::secondsSinceEpoch(), outcome.messagesRead, inputSize);
    // One write of the whole record, so that a record never stands in the file in part; while
    // a packet is worked on, it is appended with the packet's commit.
    bool written =
        run.outbox.active()
            ? run.outbox.append(run.config.binaryStatisticsPath, record).ok()
            : run.config.binaryStatistics.write(record) && run.config.binaryStatistics.flush();
    // The error is logged once per run; later packets still try to write their records.
    if (!written && !run.binaryStatisticsFailed) {
      run.binaryStatisticsFailed = true;
      logMessage(run.log, LogClass::kError,
                 ftn::formatText("  Kann '%s' nicht schreiben."_cp.c_str(),
                                 run.config.binaryStatisticsPath.c_str()));
    }
  }
  // With one statistics mail per run the table is kept, so that the counts add up over the packets
  // until finishRunReports.
  if (run.config.statisticsSize > 0 && run.config.oneStatistics == 0) {
    clearStatisticsTable(run.statistics);
  }
}

void finishPacketMails(Run& run, const PacketContext& packet) {
  const PacketOutcome& outcome = packet.outcome;
  endLogMail(run.mail, run.reports, outcome.messagesRead, outcome.messagesFiltered);
  run.log.taps.logMail = nullptr;
  endMessageList(run.mail, run.reports);
  if (run.remember.capacity > 0 && recipientIsUser(packet)) {
    storeUserRemember(run.remember, run.recipientRemember, run.log);
  }
}

void dropPacketMails(Run& run) {
  // All taps go first, because one of them may point into the log mail that is reset below.
  run.log.taps = PacketLogTaps{};
  if (run.reports.logMail) discardMail(run.mail, run.reports.logMail->mail);
  run.reports.logMail.reset();
  if (run.reports.messageList) discardMail(run.mail, *run.reports.messageList);
  run.reports.messageList.reset();
  if (run.reports.statisticsMail && !run.reports.statisticsPerRun) {
    discardMail(run.mail, run.reports.statisticsMail->mail);
    run.reports.statisticsMail.reset();
  }
}

void dropRunReports(Run& run) {
  dropPacketMails(run);
  // After dropPacketMails only the run's own statistics mail can still be open.
  if (run.reports.statisticsMail) discardMail(run.mail, run.reports.statisticsMail->mail);
  run.reports.statisticsMail.reset();
}

void finishRunReports(Run& run) {
  endRunStatistics(run.mail, run.reports, run.statistics, run.totals.messages, run.totals.filtered,
                   run.totals.kilobytes);
}

}  // namespace sievix
