/*
 * Opens, fills and ends the mails that report on a packet or a run. An open function composes a
 * mail from one shared request and parks it in ReportMails, where a filled optional means that
 * mail is open. Text then collects in the mail until an end function passes it to finishMail with
 * its threshold and counts, or discards it, and empties the optional. The log can hold a pointer
 * into the open log mail's bytes, so that pointer must be cleared before the mail is destroyed.
 * The error report is composed and finished in one call and leaves ReportMails alone.
 */
#include "sievix/services/reports.h"

#include "common/cp437.h"
#include "common/text.h"
#include "sievix/runtime/version.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::string_view kLogMailSubject = "Sievix LOG-File";
constexpr std::string_view kStatisticsSubject = "Sievix Statistik";
constexpr std::string_view kMessageListSubject = "Sievix Nachrichtenliste";
constexpr std::string_view kErrorReportSubject = "Fehlerbericht";
// These widths repeat the numbers in the formats of addMessageListRow, and each border run is two
// longer for the blanks beside the text (20 + 2 = 22). Change all three places together.
constexpr std::size_t kListAreaWidth = 20;
constexpr std::size_t kListSenderWidth = 25;
constexpr std::size_t kListSubjectWidth = 23;

constexpr auto kListHead =
    "┌──────────────────────┬───────────────────────────┬─────────────────────────┐\r\n"
    "│ Area                 │ Von                       │ Betreff                 │\r\n"_cp;
constexpr auto kListSeparator =
    "├──────────────────────┼───────────────────────────┼─────────────────────────┤\r\n"_cp;
constexpr auto kListBottom =
    "└──────────────────────┴───────────────────────────┴─────────────────────────┘\r\n"_cp;

MailRequest reportRequest(const MailContext& context, const ReportAddresses& addresses,
                          std::string_view subject) {
  MailRequest request;
  request.fromName = kProgramVersion;
  request.fromAddress = addresses.origin;
  request.toName = addresses.userName;
  request.toAddress = addresses.destination;
  request.subject = subject;
  request.mode = context.reportMode();
  request.attributes = addresses.attributes;
  return request;
}

// Opens a report mail; on failure logs the line its openers share.
bool openReport(MailContext& context, const ReportAddresses& addresses, std::string_view subject,
                Mail& mail) {
  if (composeMail(context, reportRequest(context, addresses, subject), mail)) return true;
  if (context.log != nullptr) {
    // The path is read after composing failed, so this line depends on composeMail setting it
    // before it tries to create the file.
    logMessage(*context.log, LogClass::kError,
               ftn::formatText("Kann Nachricht (%s) nicht schreiben!", mail.path.c_str()));
  }
  return false;
}

// A format such as %-20s pads short text but does not shorten long text, so the cut keeps the
// borders aligned. The copy also supplies the terminating null that a string_view need not have.
std::string cell(std::string_view text, std::size_t width) {
  return std::string(ftn::cut(text, width));
}

// The log no longer writes into the mail.
void detachFromLog(MailContext& context, const Mail& mail) {
  // Comparing addresses leaves a tap that points at some other text untouched.
  if (context.log != nullptr && context.log->taps.logMail == &mail.bytes) {
    context.log->taps.logMail = nullptr;
  }
}

// Drops a report mail that is still open, so that a new one of its kind can take its place;
// the log no longer writes into it.
void forget(MailContext& context, std::optional<ReportMail>& report) {
  if (!report) return;
  detachFromLog(context, report->mail);
  discardMail(context, report->mail);
  report.reset();
}

}  // namespace

// An earlier log mail is dropped first, so after a failure none is open. The mail moves into
// `reports` at the end, so the tap can only be pointed at its bytes after this returns.
bool openLogMail(MailContext& mail, ReportMails& reports, const ReportAddresses& addresses,
                 int threshold) {
  forget(mail, reports.logMail);
  ReportMail report;
  report.threshold = threshold;
  if (!openReport(mail, addresses, kLogMailSubject, report.mail)) return false;
  reports.logMail = std::move(report);
  return true;
}

void openStatisticsMail(MailContext& mail, ReportMails& reports, const ReportAddresses& addresses,
                        int threshold) {
  forget(mail, reports.statisticsMail);
  ReportMail report;
  report.threshold = threshold;
  if (openReport(mail, addresses, kStatisticsSubject, report.mail)) {
    reports.statisticsMail = std::move(report);
  }
}

void addMessageListRow(MailContext& mail, ReportMails& reports, const ReportAddresses& addresses,
                       std::string_view area, std::string_view fromName, std::string_view subject) {
  // The head is written only on opening, so a list exists only once it has a row to show.
  if (!reports.messageList) {
    Mail list;
    if (!openReport(mail, addresses, kMessageListSubject, list)) return;
    list.write(kListHead.view());
    reports.messageList = std::move(list);
  }
  Mail& list = *reports.messageList;
  // The separator goes above the row: the first one closes the head, and the bottom border closes
  // the last row.
  list.write(kListSeparator.view());
  list.write(ftn::formatText("│ %-20s "_cp.c_str(), cell(area, kListAreaWidth).c_str()));
  list.write(ftn::formatText("│ %-25s "_cp.c_str(), cell(fromName, kListSenderWidth).c_str()));
  list.write(ftn::formatText("│ %-23s │\r\n"_cp.c_str(), cell(subject, kListSubjectWidth).c_str()));
}

void endLogMail(MailContext& mail, ReportMails& reports, long messages, long filtered) {
  if (!reports.logMail) return;
  ReportMail& report = *reports.logMail;
  // Detached first, so that nothing logged while the mail is being finished can still change its
  // text.
  detachFromLog(mail, report.mail);
  finishMail(mail, report.mail, report.threshold, messages, filtered);
  reports.logMail.reset();
}

void endMessageList(MailContext& mail, ReportMails& reports) {
  if (!reports.messageList) return;
  reports.messageList->write(kListBottom.view());
  finishMail(mail, *reports.messageList, 0, 0, 0);
  reports.messageList.reset();
}

void endPacketStatistics(MailContext& mail, ReportMails& reports, const StatisticsTable& table,
                         const PacketCounts& packet) {
  if (!reports.statisticsMail || reports.statisticsPerRun) return;
  ReportMail& report = *reports.statisticsMail;
  // The threshold's sign picks the count: 5 needs five messages, while -1 needs one filtered
  // message, however many were read.
  bool reached = thresholdReached(report.threshold, packet.messages, packet.filtered);
  if (packet.recipientIsUser && packet.messages > 0 && reached) {
    report.mail.write(statisticsTableText(table, mail.debug, packet.messages, packet.size));
    finishMail(mail, report.mail, report.threshold, packet.messages, packet.filtered);
  } else if (!reached) {
    finishMail(mail, report.mail, report.threshold, packet.messages, packet.filtered);
  } else {
    // A mail without its table tells the user nothing.
    discardMail(mail, report.mail);
  }
  reports.statisticsMail.reset();
}

void endRunStatistics(MailContext& mail, ReportMails& reports, StatisticsTable& table,
                      long messages, long filtered, long kilobytes) {
  if (!reports.statisticsMail || !reports.statisticsPerRun) return;
  ReportMail& report = *reports.statisticsMail;
  if (messages != 0) {
    // The table is rendered before it is cleared, and it is cleared even if the threshold then
    // rejects the mail. The cast widens before multiplying, as long may have only 32 bits: 3
    // kilobytes become 3072 bytes.
    report.mail.write(statisticsTableText(table, mail.debug, messages,
                                          static_cast<std::int64_t>(kilobytes) * 1024));
    clearStatisticsTable(table);
    finishMail(mail, report.mail, report.threshold, messages, filtered);
  } else {
    discardMail(mail, report.mail);
  }
  reports.statisticsMail.reset();
}

std::string tearLine() { return "\r\n--- " + std::string(kProgramVersion); }

std::string helpFooter() { return "\r\n\r\nHilfe zu Sievix: Befehl '%HILFE'." + tearLine(); }

void mailErrorReport(MailContext& mail, const ReportAddresses& addresses, std::string_view text) {
  Mail report;
  // composeMail is called directly because openReport would log a second line on failure.
  if (!composeMail(mail, reportRequest(mail, addresses, kErrorReportSubject), report)) return;
  report.write(text);
  report.write(helpFooter());
  finishMail(mail, report, 0, 0, 0);
}

}  // namespace sievix
