// The message loop of a packet being rewritten: every message is read, split into area
// name, MSGID, REPLY, other kludges and text, looked at for what concerns the packet's
// users, and written back into the filtered copy in the fixed order.
#pragma once

#include "formats/packed_message.h"
#include "sievix/services/remember.h"

namespace sievix {

struct Run;
struct PacketContext;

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
