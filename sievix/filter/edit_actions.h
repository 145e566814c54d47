// The actions that edit a message's header and kludges: Del_Re, Del_Kludge, Change and
// ADD_KLUDGE. What they change, every later action and criterion sees.
#pragma once

#include <string_view>

#include "formats/packed_message.h"
#include "sievix/filter/actions.h"

namespace sievix {

// Del_Re: one "Re:" and one "Re^n:" prefix leave the subject.
void deleteReplyPrefix(ftn::PackedMessage& header);

// Del_Kludge: the kludge lines whose name begins with the argument leave the message;
// "MSGID" clears the MSGID.
void deleteKludge(std::string_view argument, ftn::MessageBody& body);

// Change: "EMP", "ABS" or "BET" and the new value (a name may carry "@address").
void changeField(std::string_view argument, FilterMessage& message, MessageFacts& facts,
                 ActionContext& context);

// ADD_KLUDGE: a kludge line of the argument, or a MSGID for "MSGID".
void addKludge(std::string_view argument, FilterMessage& message, MessageFacts& facts,
               ActionContext& context);

}  // namespace sievix
