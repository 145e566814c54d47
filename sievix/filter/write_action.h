// The action Write: new mail that answers or passes on the matched message.
#pragma once

#include <string_view>

#include "sievix/filter/actions.h"

namespace sievix {

// Writes one new mail per recipient. The argument holds up to six fields separated by
// ';', each trimmed, an empty one taking its default:
//   1 template   a template file (in the user directory); default: the message itself
//   2 recipients one entry, or '@' and a list file (in the user directory) of entries
//                ("$ABS$", "$EMP$", name, name@address, "Area:area[:name][@address]");
//                default: the message's sender
//   3 subject    "$BET$" stands for the message's subject; "MoveFile <directory>" moves
//                the file a file attach (attribute FA) brought into the packet directories
//                into the directory (the user's own or a shared one) and makes its new
//                path the subject; packets and the system's files are never moved
//   4 sender     name, name@address, "$ABS$" or "$EMP$"; default: the message's recipient
//   5 attributes attribute names, masked with the user's mask; "ORG" keeps the message's
//                MSGID and REPLY (else the mail answers it)
//   6 folder     a folder for the new stored messages (the user's own or a shared one)
// Every name goes through the confinement policy; a refused one is a '!' line naming the
// filter file's line `lineNumber`, and no mail is written. Returns 0: the message itself is
// never changed or taken out of the packet.
[[nodiscard]] unsigned runWriteAction(std::string_view argument, int lineNumber,
                                      FilterMessage& message, MessageFacts& facts,
                                      ActionContext& context);

}  // namespace sievix
