// The error report after a request: the user's filter file is checked as the parser reads
// it, and the lines the check logs as errors are mailed to him as "Fehlerbericht".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sievix/filter/filter_parser.h"
#include "sievix/robot/robot_files.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/log.h"
#include "sievix/services/mail_writer.h"

namespace sievix {

// Checks a filter file: every error line it finds is logged with class '!'.
using FilterCheck = std::function<void(const std::string& filterPath)>;

// The parser's check mode over the file as the robot's files give it (the changes the
// request made included): its warnings are logged, no report mail is opened. A file that
// cannot be read is not checked.
[[nodiscard]] FilterCheck filterCheckThrough(RobotFiles& files, Log& log);

struct ErrorReportRequest {
  std::string filterPath;
  std::string senderAddress;  // the report goes there: the user the request acted for
  std::string systemAddress;  // the request's destination, the report's sender address
  std::string senderName;
  std::uint16_t attributes = kDefaultNetmailAttributes;
};

// Runs the check with a fresh error report attached to the log (and the packet's log mail
// detached); when it collected lines, mails them to the sender as "Fehlerbericht" in the
// report mode. The log's taps are as before afterwards.
void sendFilterErrorReport(MailContext& mail, Log& log, const FilterCheck& check,
                           const ErrorReportRequest& request);

}  // namespace sievix
