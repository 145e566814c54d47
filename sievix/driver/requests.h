// Requests to the robot, wherever the driver finds them (in a packet from a configured user
// or in a netmail folder): served by the robot for the user whose password they must carry,
// followed by the user's error report.
#pragma once

#include <string>
#include <string_view>

#include "common/address.h"
#include "formats/packed_message.h"
#include "sievix/robot/robot.h"
#include "sievix/robot/robot_files.h"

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

// The user a request acts for: the packet's sender user, or in the scan the user of the
// stored message's sender address.
struct RequestUser {
  std::string address;
  std::string password;
  std::string filterPath;
  std::string directory;
};

// Runs the request for a user with a password and writes its reply; returns the
// RequestOutcome bits. Its files are read and changed through `files`; the run's settings
// and the confinement policy are filled in here.
[[nodiscard]] unsigned serveRequest(Run& run, RobotFiles& files, RemoteRequest request,
                                    const RequestUser& user);

// Checks the user's filter file as `files` give it and mails him its error lines
// ("Fehlerbericht").
void sendRequestErrorReport(Run& run, RobotFiles& files, const RemoteRequest& request,
                            const RequestUser& user);

// Logs that a request came from no user with a password.
void logUnknownRequestSender(Run& run, const std::string& senderAddress);

}  // namespace sievix
