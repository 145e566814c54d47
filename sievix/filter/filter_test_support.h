// Helpers of the filter's tests: a log whose lines are caught in memory.
#pragma once

#include <string>
#include <vector>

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

}  // namespace sievix::filter_testing
