// Remote control by netmail: a user maintains his filter file and his stored texts by
// netmail to the robot, with his password in the subject. processRemoteRequest checks the
// destination and the password, runs the commands of the body line by line and answers
// with an "Anforderungsreport"; sendFilterErrorReport then checks the user's filter file
// and mails him its error lines as "Fehlerbericht".
//
// Requests are outside input from the network. A password is never written to the log or
// into a reply ("***" stands in its place) and is compared without an early exit. Text
// names never leave the user's text store, and every file a command rewrites is written
// whole beside its place before it takes it over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/log.h"
#include "sievix/services/mail_writer.h"

namespace sievix {

// What a request did, as bits.
enum RequestOutcome : unsigned {
  kFilterChanged = 1,  // %NEU, %ADD, %DEL, %PASSIV, %AKTIV, %SEND_LOG or %SEND_STAT wrote it
  kContentSent = 2,    // %SEND FILTER, a %TEXT command, %HILFE or %HELP ran
};

// One request to the robot, as the driver found it.
struct RemoteRequest {
  std::string senderAddress;       // zone:net/node.point
  std::string destinationAddress;  // zone:net/node.point
  std::string senderName;
  std::string subject;    // carries the password
  std::string msgid;      // value of the MSGID kludge; may be empty
  std::string_view body;  // the text, lines ended by CR
  std::string filterPath;
  std::string password;       // of the user's USER line; only its first 8 characters count
  std::string userDirectory;  // holds the user's text store; ends with a separator or is empty
  int textLimit = 0;          // USER_TXTS; the %TEXT commands exist only above 0
  std::vector<std::string> systemAddresses;              // the AKA list, zone:net/node.point
  std::uint16_t attributes = kDefaultNetmailAttributes;  // of new netmail
  // File names that no stored text may take (the system's own files in the user directory:
  // configuration, log, help file, databases); ASCII case ignored.
  std::vector<std::string> reservedNames;
};

inline constexpr std::string_view kHelpFileName = "SIEVIX.HLP";

// Runs the request and writes its reply (a stored message or import record in the reply
// mode); returns the RequestOutcome bits. A refused request (destination not one of the
// system's addresses, reply not creatable, no or wrong password) changes nothing and
// yields 0; only the wrong destination goes without reply. The help file is read from
// `homeDirectory`.
[[nodiscard]] unsigned processRemoteRequest(MailContext& mail, Log& log,
                                            const std::string& homeDirectory,
                                            const RemoteRequest& request);

// The commands, recognised by their first characters (ASCII case ignored), in this order.
enum class RemoteCommand {
  kSendFilter,  // %SEND FILTER
  kNew,         // %NEU
  kAdd,         // %ADD
  kDelete,      // %DEL
  kPassive,     // %PASSIV
  kActive,      // %AKTIV
  kSendLog,     // %SEND_LOG
  kSendStat,    // %SEND_STAT
  kTextNew,     // %TEXT NEU (only with a text limit above 0, as the other %TEXT commands)
  kTextInfo,    // %TEXT INFO
  kTextDelete,  // %TEXT DEL
  kTextSend,    // %TEXT SEND
  kHelp,        // %HILFE, %HELP
  kEnd,         // %END: nothing; it ends a text block
  kUnknown,
};

// The command a (trimmed) line begins with; a line only has to begin with the command
// word, so "%ADDIERE" is %ADD.
[[nodiscard]] RemoteCommand recogniseCommand(std::string_view line, int textLimit);

// Checks a filter file: every error line it finds is logged with class '!'. The filter
// library's check mode, handed in by the driver.
using FilterCheck = std::function<void(const std::string& filterPath)>;

struct ErrorReportRequest {
  std::string filterPath;
  std::string senderAddress;  // the report goes there
  std::string systemAddress;  // the request's destination, the report's sender address
  std::string senderName;
  std::uint16_t attributes = kDefaultNetmailAttributes;
};

// Runs the check with a fresh error report attached to the log (and the packet's log mail
// detached); when it collected lines, mails them to the sender as "Fehlerbericht" in the
// report mode. The log's taps are as before afterwards.
void sendFilterErrorReport(MailContext& mail, Log& log, const FilterCheck& check,
                           const ErrorReportRequest& request);

// How a text block is copied: "filter" for %NEU and %ADD, "text" for %TEXT NEU.
enum class BlockMode { kFilter, kText };

struct BlockEnd {
  std::size_t next = 0;       // where the line that ended the block begins
  bool requestEnded = false;  // the block ran to the end of the body or (filter) a tear line
};

// Copies the lines behind a command line (starting at `start`) into `target`, each ended by
// "\n"; a line cut because it is over-long is put together again. A line that begins with
// '%' ends the block and is the next command line. In filter mode empty and kludge lines
// are left out and a tear line ends the block and the request; in text mode only kludge
// lines are left out. The end of the body ends block and request.
[[nodiscard]] BlockEnd copyTextBlock(std::string_view body, std::size_t start, std::string& target,
                                     BlockMode mode);

// Copies an open text file into the mail, line by line (at most 159 characters each), each
// line followed by CR LF.
void copyTextFileIntoMail(platform::File& file, Mail& mail);

}  // namespace sievix
