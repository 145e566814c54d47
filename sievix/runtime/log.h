// The log file, the error report of a packet, and console output.
//
// A log entry is a line break, a prefix "C DD Mon hh:mm:ss SX  " and the message. Messages
// are text, never formats: a '%' in a subject stands in the log as it is.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_io.h"
#include "platform/platform.h"

namespace sievix {

enum class LogClass : char {
  kProgress = '+',
  kError = '!',  // also collected for the user's error report
  kDetail = 'D',
  kStatistics = '-',
  kFileError = '?',
  kReplyMoved = '=',
};

inline constexpr std::size_t kMaxLogMessageLength = 160;
inline constexpr std::size_t kErrorReportCapacity = 16384;

// The error lines of one packet, each once, in the order of their first occurrence.
struct ErrorReportBuffer {
  std::string text;  // lines, each followed by CR LF; at most 16383 characters
  void collect(std::string_view message);
};

// Where the lines logged while one packet is processed go besides the log file. The driver
// attaches them for the packet's time and detaches them at its end; nothing else does.
struct PacketLogTaps {
  std::string* logMail = nullptr;            // the text of the packet's log mail (Send_Log)
  ErrorReportBuffer* errorReport = nullptr;  // the recipient user's error report
};

struct Log {
  platform::File file;  // not open when LOGFILE is "Keins"
  PacketLogTaps taps;
  // The clock of the prefixes; replaceable so that tests get fixed times.
  std::tm (*now)() = nullptr;
  // The text files read as UTF-8, each once, for a caller that shows them (the dry run).
  std::vector<std::string>* filesReadAsUtf8 = nullptr;
};

// The prefix of a log line for the current local time.
[[nodiscard]] std::string logPrefixText(LogClass logClass, const std::tm& time);

// Writes the prefix: to the log file when open, and after a CR to the packet's log mail.
void logPrefix(Log& log, LogClass logClass);
// Writes text straight into the log file (after logPrefix), nowhere else.
void logRaw(Log& log, std::string_view text);
// The usual way to log a line: prefix, the message cut to 160 characters into the log file
// and the packet's log mail, and "!" lines into the error report.
void logMessage(Log& log, LogClass logClass, std::string_view message);

// What reading the text file at `path` found: characters that CP437 has no form for (read
// as '?') are one '!' line naming the file and the lines; a file read as UTF-8 is added to
// filesReadAsUtf8.
void noteTextFile(Log& log, std::string_view path, const ftn::TextFileFacts& facts);
// The '!' line of noteTextFile; empty when every character had a CP437 form.
[[nodiscard]] std::string unmappableCharactersMessage(std::string_view path,
                                                      const ftn::TextFileFacts& facts);

// Standard output; QUIET suppresses everything but error lines.
struct Console {
  bool quiet = false;
  void print(std::string_view text) const;     // always printed
  void progress(std::string_view text) const;  // not in QUIET mode
};

}  // namespace sievix
