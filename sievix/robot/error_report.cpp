/*
 * Mails the user the errors a filter check logs, by hanging a buffer into the log while the check
 * runs, so the check must write to that same log.
 */
#include "sievix/robot/error_report.h"

#include "sievix/services/reports.h"

namespace sievix {

FilterCheck filterCheckThrough(RobotFiles& files, Log& log) {
  // The returned check keeps both references, so files and log must outlive it.
  return [&files, &log](const std::string& filterPath) {
    std::string content;
    if (files.read(filterPath, content) != FileRead::kOk) return;
    FilterParse parse = parseFilterText(content, filterPath);
    noteTextFile(log, filterPath, parse.textFacts);
    for (const FilterFinding& warning : parse.warnings) {
      logMessage(log, LogClass::kError, warning.text);
    }
  };
}

void sendFilterErrorReport(MailContext& mail, Log& log, const FilterCheck& check,
                           const ErrorReportRequest& request) {
  ErrorReportBuffer buffer;
  PacketLogTaps previous = log.taps;
  log.taps.errorReport = &buffer;
  log.taps.logMail = nullptr;
  if (check) check(request.filterPath);
  // Put back before anything else: the buffer is local, and the log must not point to it after the
  // return.
  log.taps = previous;
  if (buffer.text.empty()) return;
  ReportAddresses addresses;
  addresses.origin = request.systemAddress;
  addresses.destination = request.senderAddress;
  addresses.userName = request.senderName;
  addresses.attributes = request.attributes;
  mailErrorReport(mail, addresses, buffer.text);
}

}  // namespace sievix
