// The commands on the user's filter file: %SEND FILTER, %NEU, %ADD, %DEL, %PASSIV, %AKTIV,
// %SEND_LOG and %SEND_STAT. The file is read as the filter parser reads it, and a line's
// keyword is the one the parser gives it: a criterion begins at a Kriterium line (active,
// or made passive by %PASSIV), Send_Log and Send_Stat are the lines that set them. Every
// change writes the file whole through the session's RobotFiles.
#pragma once

#include <cstddef>
#include <string_view>

#include "sievix/robot/commands.h"
#include "sievix/robot/session.h"

namespace sievix {

// %SEND FILTER: the filter file into the reply.
void sendFilter(Session& session);

// %NEU (the block replaces the file) and %ADD (the block is appended). A file that would
// grow beyond the filter limit is left as it was; the block is passed over. Returns where
// the command loop goes on.
[[nodiscard]] BlockEnd writeFilterBlock(Session& session, std::size_t position, bool append);

// %DEL, %PASSIV, %AKTIV, %SEND_LOG, %SEND_STAT with the command line's argument. A file
// that would grow beyond the filter limit is left as it was.
void rewriteFilterFile(Session& session, std::string_view line, RemoteCommand command);

}  // namespace sievix
