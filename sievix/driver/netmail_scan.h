// The run mode "scan": the stored messages (*.MSG) of the netmail folders are searched for
// requests to the robot, and each request is served once.
#pragma once

namespace sievix {

struct Run;

// Visits every netmail folder in configured order and serves the requests in it from
// configured users; a served request (refused ones included) is deleted with
// KILL_TO_SIEVIX, or else marked Received, right after its reply was written, so that no
// later scan serves it again. Returns the exit code (0).
[[nodiscard]] int scanNetmailFolders(Run& run);

}  // namespace sievix
