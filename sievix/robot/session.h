// One request being served, as the robot's commands see it: the request, the user it acts
// for, the reply and what the commands did. Inside the robot only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sievix/robot/reply.h"
#include "sievix/robot/robot.h"
#include "sievix/runtime/confinement.h"

namespace sievix {

struct Session {
  Robot& robot;
  const RemoteRequest& request;
  UserScope user;  // the authenticated user, as the confinement policy sees him
  std::vector<std::string> reservedNames;
  Reply reply;
  unsigned outcome = 0;  // RequestOutcome bits
};

inline void say(Session& session, std::string_view text) { say(session.reply, text); }

// A line that goes into the reply and, as an error, into the log.
void sayAndLog(Session& session, std::string_view text);

// Copies a file into the reply; a file that cannot be read is reported with `shownName` in
// the reply and its path in the log.
void sendFile(Session& session, const std::string& path, std::string_view shownName);

}  // namespace sievix
