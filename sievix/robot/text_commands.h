// The commands on the user's stored texts: %TEXT NEU, %TEXT INFO, %TEXT DEL, %TEXT SEND.
// The texts are the user's own by construction: a record's owner is the address of the
// user the request acts for, and only his records are listed, sent or deleted. A name is
// reduced to its last component and cut to 12 characters, must be a name a text may take
// (text_store.h) and goes through the confinement policy: a new text only where the user
// may create a file, an old one only where he may read it.
#pragma once

#include <cstddef>
#include <string_view>

#include "sievix/robot/commands.h"
#include "sievix/robot/session.h"

namespace sievix {

// %TEXT INFO lists the user's texts; %TEXT NEU stores one while the limit allows. Returns
// where the command loop goes on.
[[nodiscard]] BlockEnd listOrStoreText(Session& session, std::string_view line,
                                       std::size_t position, bool store);

// %TEXT DEL and %TEXT SEND: the user's texts of the name (ASCII case ignored).
void deleteOrSendText(Session& session, std::string_view line, bool remove);

}  // namespace sievix
