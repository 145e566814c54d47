// The reply to a request while it is written: the mail, gathered in memory, and the size
// at which it stops growing.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "sievix/services/mail_writer.h"

namespace sievix {

struct Reply {
  Mail mail;
  // The mail's bytes do not grow beyond this; the room for the closing lines lies behind it.
  std::size_t limit = std::numeric_limits<std::size_t>::max();
  bool cut = false;  // something did not fit, and nothing is written any more
};

// Writes the text into the reply. Text that does not fit before the limit is left out from
// its last line break before the limit on (all of it when it has none there), and the
// reply is cut.
void say(Reply& reply, std::string_view text);

// Writes the closing text whatever the limit: the end of every reply.
void sayClosing(Reply& reply, std::string_view text);

// Copies a text file's content into the reply line by line as a text reader takes it (at
// most 159 characters at a time, CR LF read as LF, up to a byte 0x1A), each line followed
// by CR LF.
void sayTextFile(Reply& reply, std::string_view content);

// "! Kann nicht öffnen: <path> (Datei nicht vorhanden?!)"
[[nodiscard]] std::string cannotOpen(std::string_view path);

}  // namespace sievix
