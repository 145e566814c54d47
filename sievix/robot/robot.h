// Remote control by netmail: a user maintains his filter file and his stored texts by
// netmail to the robot, with his password in the subject. processRemoteRequest checks the
// destination, the password and that the request comes from the user the password
// belongs to, runs the commands of the body line by line and answers with an
// "Anforderungsreport"; sendFilterErrorReport (error_report.h) then checks the user's
// filter file and mails him its error lines as "Fehlerbericht".
//
// Requests are outside input from the network. A password is never written to the log or
// into a reply ("***" stands in its place) and is compared without an early exit. Every
// command acts for the user whose password was checked, on his filter file and his stored
// texts only; a text name goes through the confinement policy. A request does bounded
// work: at most RobotLimits::commands commands, a reply of at most RobotLimits::replyBytes
// bytes, a filter file of at most RobotLimits::filterBytes bytes. Every file is read and
// changed through the RobotFiles seam the caller gives (robot_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sievix/robot/robot_files.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/confinement.h"
#include "sievix/runtime/log.h"
#include "sievix/services/mail_writer.h"

namespace sievix {

// What a request did, as bits.
enum RequestOutcome : unsigned {
  kFilterChanged = 1,  // %NEU, %ADD, %DEL, %PASSIV, %AKTIV, %SEND_LOG or %SEND_STAT wrote it
  kContentSent = 2,    // %SEND FILTER, a %TEXT command, %HILFE or %HELP ran
};

// One request to the robot, as the driver found it, with the user it acts for.
struct RemoteRequest {
  std::string senderAddress;       // zone:net/node.point, as the request's kludges give it
  std::string destinationAddress;  // zone:net/node.point
  std::string senderName;
  std::string subject;    // carries the password
  std::string msgid;      // value of the MSGID kludge; may be empty
  std::string_view body;  // the text, lines ended by CR
  // The user whose password the request must carry and for whom every command acts: the
  // packet's sender user, or in the scan the USER line of the sender address. The reply
  // goes to his address, his address owns the texts he stores.
  std::string userAddress;  // as his USER line gives it, with a point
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

// The bounds of one request; no real user comes near them. What lies beyond is refused
// with a line in the reply and the log.
struct RobotLimits {
  int commands = 100;                   // command lines run; the rest are not run
  std::size_t replyBytes = 64 * 1024;   // the whole reply netmail; it is cut before
  std::size_t filterBytes = 48 * 1024;  // a filter file %NEU and %ADD write
};

// What the robot works with besides the request: narrow parts of the run.
struct Robot {
  MailContext& mail;
  Log& log;
  RobotFiles& files;
  const std::string& homeDirectory;      // holds the help file
  const ConfinementPolicy& confinement;  // what a text name may reach
  RobotLimits limits;
};

inline constexpr std::string_view kHelpFileName = "SIEVIX.HLP";

// Runs the request and writes its reply (a stored message or import record in the reply
// mode); returns the RequestOutcome bits. A refused request (destination not one of the
// system's addresses, reply not creatable, no or wrong password, a sender address that is
// not the user's) changes nothing and yields 0; only the wrong destination goes without
// reply.
[[nodiscard]] unsigned processRemoteRequest(Robot& robot, const RemoteRequest& request);

}  // namespace sievix
