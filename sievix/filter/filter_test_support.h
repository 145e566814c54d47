// Helpers of the filter's tests: a log whose lines are caught in memory, report mails that
// are never opened.
#pragma once

#include <string>
#include <vector>

#include "sievix/filter/filter_parser.h"
#include "sievix/runtime/log.h"
#include "tests/test_support.h"

namespace sievix::filter_testing {

// A log without file whose lines are caught through the log-mail tap, at a fixed time.
class CapturedLog {
 public:
  CapturedLog() {
    log.now = testing_support::fixedLogTime;
    log.taps.logMail = &tap_;
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Every line logged so far as its class, a blank and the message.
  [[nodiscard]] std::vector<std::string> lines() const {
    constexpr std::size_t kPrefixLength = 22;  // "! 01 Mar 09:05:07 SX  "
    std::vector<std::string> result;
    std::size_t start = 0;
    while ((start = tap_.find("\r\n", start)) != std::string::npos) {
      start += 2;
      std::size_t end = tap_.find("\r\n", start);
      std::string entry = tap_.substr(start, end == std::string::npos ? end : end - start);
      result.push_back(entry.substr(0, 1) + " " + entry.substr(kPrefixLength));
    }
    return result;
  }
  void clear() { tap_.clear(); }

  Log log;

 private:
  std::string tap_;
};

// Report mails that are never opened: a Send_Log line is accepted as if its mail had been
// opened, a Send_Stat line has no effect, and nothing is created.
class NoMails : public ReportMailRequests {
 public:
  bool openLogMail(int /*threshold*/) override { return true; }
  [[nodiscard]] bool statisticsMailOpen() const override { return true; }
  void openStatisticsMail(int /*threshold*/) override {}
};

}  // namespace sievix::filter_testing
