// Requests to the robot, wherever the driver finds them (in a packet from a configured user
// or in a netmail folder): served by the remote commands, followed by the sender's error
// report.
#pragma once

#include <string>
#include <string_view>

namespace sievix {

struct Run;

// A request as the message loop or the scan found it.
struct FoundRequest {
  std::string senderAddress;       // originAddressOf the message
  std::string destinationAddress;  // destinationAddressOf the message
  std::string senderName;
  std::string subject;
  std::string msgid;
  std::string_view body;  // the text without its kludges
  // The user the request is served for: the packet's sender user, or the USER line of the
  // sender address in the scan. The password is never empty here.
  std::string filterPath;
  std::string password;
  std::string userDirectory;
};

// Runs the request and writes its reply; returns the RequestOutcome bits.
[[nodiscard]] unsigned serveRequest(Run& run, const FoundRequest& request);

// Checks the sender's filter file and mails him its error lines ("Fehlerbericht").
void sendRequestErrorReport(Run& run, const FoundRequest& request);

// Logs that a request came from no user with a password.
void logUnknownRequestSender(Run& run, const std::string& senderAddress);

}  // namespace sievix
