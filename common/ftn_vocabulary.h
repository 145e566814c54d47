// The bytes, limits and names that FidoNet mail and the system's text files agree on, in
// one place, so that every module means the same thing by them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ftn {

// The first byte of a kludge line (a control line such as MSGID or INTL) in a message text;
// readers leave such lines out of what people see, so it must be the same byte everywhere.
inline constexpr char kKludgeStart = '\x01';

// The byte that ends a DOS text file; what stands behind it is not read, as the editors and
// programs that write these files expect.
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;

// The longest line of a text file (configuration, filter file, template, nodelist) that is
// taken whole; a longer one is read in pieces of this length, and values read from such a
// line (paths, user entries) are cut to it.
inline constexpr std::size_t kMaxLineLength = 159;

// The area name of netmail: what a message body without an AREA line is filed under, and
// what a packed message is written without an AREA line for. The ways of testing for it
// differ by purpose; see the isNetmailArea variants in common/address.h.
inline constexpr std::string_view kNetmailArea = "NetMail";

}  // namespace ftn
