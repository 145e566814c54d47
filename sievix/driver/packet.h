// One packet of the packet run: opened exclusively, its users found, passed over or
// rewritten through the message loop, and finished.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/packed_message.h"
#include "sievix/driver/packet_commit.h"
#include "sievix/runtime/robot_requests.h"
#include "sievix/services/remember.h"

namespace sievix {

struct Run;
struct PacketContext;

enum class PacketResult {
  kDone,   // handled, passed over or left for a later run
  kFatal,  // an output file could not be created or written: the run ends (exit code 2)
};

[[nodiscard]] PacketResult processPacket(Run& run, const std::string& directory,
                                         const std::string& path);

// Where the copies of the packets of `directory` are made final.
[[nodiscard]] CommitPlaces commitPlacesOf(Run& run, const std::string& directory);

enum class LoopEnd {
  kRegular,  // the reader reported the end of the packet
  kDamaged,  // a message header or text could not be read
  kFatal,    // a part could not be split off, or the copy not started again
};

// The message loop over one packet being rewritten.
[[nodiscard]] LoopEnd filterPacketMessages(Run& run, PacketContext& packet);

// Gives an echomail reply of the sender user the area of the message it answers, when the
// user's remembered operations ("MSGID■area" entries) name one for its REPLY value.
void moveReplyBack(Run& run, const RememberTable& remembered, ftn::MessageBody& body);

}  // namespace sievix
