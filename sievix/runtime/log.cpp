/*
 * Sends log lines to up to three places: the log file, the packet's log mail and the user's error
 * report, each used only when it is open or attached. logMessage is the main path: it cuts the
 * message, has logPrefix start the line, appends the message to the same places and hands error
 * lines to ErrorReportBuffer::collect. noteTextFile logs through it as well, after recording the
 * path of a file read as UTF-8.
 */
#include "sievix/runtime/log.h"

#include <algorithm>

#include "common/console.h"
#include "common/dates.h"
#include "common/text.h"

namespace sievix {

namespace {

std::tm currentLocalTime() { return platform::localTime(platform::secondsSinceEpoch()); }

// At most this many line numbers are named; more are "usw.".
constexpr std::size_t kNamedLines = 8;

}  // namespace

// The 3 keeps room for CR LF and one character more: 16371 characters held and a message of 10
// make 16381, which still passes and leaves 16383. A line found anywhere in the text counts as
// collected, so a mere part of an earlier line is dropped too.
void ErrorReportBuffer::collect(std::string_view message) {
  if (text.size() + message.size() > kErrorReportCapacity - 3) return;
  std::string_view line = ftn::trimBoth(message);
  if (line.empty() || text.find(line) != std::string::npos) return;
  text.append(line);
  text.append("\r\n");
}

std::string logPrefixText(LogClass logClass, const std::tm& time) {
  std::string month(ftn::monthName(time.tm_mon));
  return ftn::formatText("\n%c %02i %s %02i:%02i:%02i SX  ", static_cast<char>(logClass),
                         time.tm_mday, month.c_str(), time.tm_hour, time.tm_min, time.tm_sec);
}

void logPrefix(Log& log, LogClass logClass) {
  if (!log.file.isOpen() && log.taps.logMail == nullptr) return;
  std::string prefix = logPrefixText(logClass, log.now != nullptr ? log.now() : currentLocalTime());
  if (log.file.isOpen()) log.file.write(prefix);
  if (log.taps.logMail != nullptr) {
    // The prefix starts with LF, so this CR gives the mail CR LF line breaks, while the log file
    // is handed LF alone.
    log.taps.logMail->push_back('\r');
    log.taps.logMail->append(prefix);
  }
}

void logRaw(Log& log, std::string_view text) {
  if (log.file.isOpen()) log.file.write(text);
}

void logMessage(Log& log, LogClass logClass, std::string_view message) {
  // Cut before anything is written, so that file, mail and error report receive the same text.
  message = ftn::cut(message, kMaxLogMessageLength);
  logPrefix(log, logClass);
  if (log.file.isOpen()) log.file.write(message);
  if (log.taps.logMail != nullptr) log.taps.logMail->append(message);
  if (logClass == LogClass::kError && log.taps.errorReport != nullptr) {
    log.taps.errorReport->collect(message);
  }
}

std::string unmappableCharactersMessage(std::string_view path, const ftn::TextFileFacts& facts) {
  const std::vector<int>& lines = facts.unmappableLines;
  if (lines.empty()) return {};
  std::string numbers;
  for (std::size_t i = 0; i < lines.size() && i < kNamedLines; ++i) {
    if (!numbers.empty()) numbers += ", ";
    numbers += std::to_string(lines[i]);
  }
  if (lines.size() > kNamedLines) numbers += " usw.";
  return ftn::formatText("%s (UTF-8), Zeile %s: Zeichen ohne CP437-Form durch '?' ersetzt.",
                         std::string(path).c_str(), numbers.c_str());
}

void noteTextFile(Log& log, std::string_view path, const ftn::TextFileFacts& facts) {
  if (!facts.readAsUtf8()) return;
  std::vector<std::string>* files = log.filesReadAsUtf8;
  if (files != nullptr && std::find(files->begin(), files->end(), path) == files->end()) {
    files->emplace_back(path);
  }
  std::string message = unmappableCharactersMessage(path, facts);
  if (!message.empty()) logMessage(log, LogClass::kError, message);
}

void Console::print(std::string_view text) const { ftn::printConsole(text); }

void Console::progress(std::string_view text) const {
  if (!quiet) ftn::printConsole(text);
}

}  // namespace sievix
