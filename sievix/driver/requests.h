// Requests to the robot, wherever the driver finds them (in a packet from a configured user
// or in a netmail folder): served by the remote commands, followed by the sender's error
// report.
#pragma once

#include <string>
#include <string_view>

#include "common/address.h"
#include "formats/packed_message.h"
#include "sievix/services/remote_commands.h"

namespace sievix {

struct Run;

// The request a netmail to the robot makes: its sender and destination address worked out
// of its kludges, with the numbers of its header as fallback; the user's fields are left
// for the caller (the packet's sender user, or the USER line of the sender address). The
// commands read CP437: a message whose CHRS kludge names another set has its names and
// subject converted, and its text converted into `convertedText`, which the request's body
// then views (and which must outlive it).
[[nodiscard]] RemoteRequest requestOf(const ftn::MessageBody& body, std::string_view fromName,
                                      std::string_view subject, const ftn::FtnAddress& origin,
                                      const ftn::FtnAddress& destination,
                                      std::string& convertedText);

// Runs the request for a user with a password and writes its reply; returns the
// RequestOutcome bits. The run's settings are filled in here.
[[nodiscard]] unsigned serveRequest(Run& run, RemoteRequest request);

// Checks the sender's filter file and mails him its error lines ("Fehlerbericht").
void sendRequestErrorReport(Run& run, const RemoteRequest& request);

// Logs that a request came from no user with a password.
void logUnknownRequestSender(Run& run, const std::string& senderAddress);

}  // namespace sievix
