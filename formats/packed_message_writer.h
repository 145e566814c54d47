// The one encoder of packed messages: the 34-byte header field by field (packed_message.h),
// the three strings, then the body in its fixed order: the AREA line, the MSGID and REPLY
// kludges, the other kludges, the text and its NUL. The filtered copy of a packet, the
// copies and moves of the actions and the packets of new mail are all encoded here, into
// a file or into bytes held in memory. Nothing here logs.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "formats/message_body.h"
#include "formats/packed_message.h"
#include "formats/write_result.h"
#include "platform/platform.h"

namespace ftn {

// What follows a message's header, in the order it is written. The values are written up
// to their first NUL, as "%s" writes them: a NUL inside a message would end it early.
struct MessageParts {
  std::optional<std::string_view> area;  // "AREA:" and the area; none: no AREA line
  std::string_view msgid;                // "\x01MSGID:" and the value; no line when empty
  std::string_view reply;                // "\x01REPLY:" and the value; no line when empty
  std::string_view kludges;              // the other kludge lines as they stand
  // The text in up to three pieces, one after the other (a copy puts notes in front of it
  // and an ending behind it). The pieces hold no NUL: they were read as NUL-terminated
  // strings or made from such.
  std::array<std::string_view, 3> text{};
};

// The parts of a message as it leaves the filter: the AREA line unless the area name is
// exactly "NetMail" (case counts here), then MSGID, REPLY, the other kludges and the text.
// Kludge lines that the messy mode found anywhere in the text so come out at its top.
[[nodiscard]] MessageParts bodyParts(const MessageBody& body);

// Appends the whole message to `out`.
void appendPackedMessage(std::string& out, const PackedMessage& message, const MessageParts& parts);

// Writes the whole message. kWritten only when every byte of it was written; after the
// first failed write nothing more of the message is written.
[[nodiscard]] WriteResult writePackedMessage(const PackedMessage& message, const MessageBody& body,
                                             platform::File& file);

// The 34 bytes (type 2) and the three strings with their NULs, for a writer that puts the
// body behind them piece by piece.
void appendPackedMessageHeader(std::string& out, const PackedMessage& message);
[[nodiscard]] WriteResult writePackedMessageHeader(const PackedMessage& message,
                                                   platform::File& file);

}  // namespace ftn
