#include "formats/packed_message_writer.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/address.h"
#include "common/text.h"

namespace ftn {

namespace {

constexpr std::string_view kNul("\0", 1);
constexpr std::string_view kLineEnd = "\r";

// A value as "%s" writes it: up to its first NUL.
std::string_view untilNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The bytes go into a string.
struct AppendTo {
  std::string& out;
  void operator()(std::string_view piece) { out.append(piece); }
};

// The bytes go into a file; once a write failed, nothing more goes. Small pieces are
// gathered first, so that a message reaches the file in a few writes instead of a dozen:
// every write of the file costs its checks (without this, the pass-through benchmark took
// 14 % more instructions). Pieces of half the gathering buffer or more go to the file as
// they are, so that a text is not copied twice.
class WriteTo {
 public:
  explicit WriteTo(platform::File& file) : file_(file) {}
  void operator()(std::string_view piece) {
    if (piece.empty()) return;
    if (piece.size() > gathered_.size() - used_) {
      flush();
      if (piece.size() >= gathered_.size() / 2) {
        write(piece);
        return;
      }
    }
    std::memcpy(gathered_.data() + used_, piece.data(), piece.size());
    used_ += piece.size();
  }
  // Writes what was gathered; true when every byte of the message was written.
  [[nodiscard]] bool finish() {
    flush();
    return written_;
  }

 private:
  void write(std::string_view piece) {
    if (written_ && !piece.empty()) written_ = file_.write(piece);
  }
  void flush() {
    write(std::string_view(gathered_.data(), used_));
    used_ = 0;
  }

  platform::File& file_;
  std::array<char, 1024> gathered_;
  std::size_t used_ = 0;
  bool written_ = true;
};

template <typename Put>
void encodeHeader(const PackedMessage& message, Put& put) {
  const std::array<std::uint8_t, kPackedHeaderSize> header = encodePackedMessageHeader(message);
  put(std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
  for (std::string_view text : {fieldText(message.toUserName), fieldText(message.fromUserName),
                                fieldText(message.subject)}) {
    put(text);
    put(kNul);
  }
}

template <typename Put>
void encodeLine(std::string_view prefix, std::string_view value, Put& put) {
  put(prefix);
  put(value);
  put(kLineEnd);
}

template <typename Put>
void encodeBody(const MessageParts& parts, Put& put) {
  if (parts.area) encodeLine(kAreaPrefix, untilNul(*parts.area), put);
  std::string_view msgid = untilNul(parts.msgid);
  std::string_view reply = untilNul(parts.reply);
  if (!msgid.empty()) encodeLine(kMsgidPrefix, msgid, put);
  if (!reply.empty()) encodeLine(kReplyPrefix, reply, put);
  put(untilNul(parts.kludges));
  for (std::string_view piece : parts.text) put(piece);
  put(kNul);
}

}  // namespace

MessageParts bodyParts(const MessageBody& body) {
  MessageParts parts;
  std::string_view area = untilNul(body.areaName);
  if (!isExactlyNetmailArea(area)) parts.area = area;
  parts.msgid = body.msgid;
  parts.reply = body.reply;
  parts.kludges = body.kludges;
  parts.text[0] = body.text.view();
  return parts;
}

void appendPackedMessage(std::string& out, const PackedMessage& message,
                         const MessageParts& parts) {
  AppendTo put{out};
  encodeHeader(message, put);
  encodeBody(parts, put);
}

WriteResult writePackedMessage(const PackedMessage& message, const MessageBody& body,
                               platform::File& file) {
  WriteTo put(file);
  encodeHeader(message, put);
  encodeBody(bodyParts(body), put);
  return put.finish() ? WriteResult::kWritten : WriteResult::kFailed;
}

void appendPackedMessageHeader(std::string& out, const PackedMessage& message) {
  AppendTo put{out};
  encodeHeader(message, put);
}

WriteResult writePackedMessageHeader(const PackedMessage& message, platform::File& file) {
  WriteTo put(file);
  encodeHeader(message, put);
  return put.finish() ? WriteResult::kWritten : WriteResult::kFailed;
}

}  // namespace ftn
