// Packed messages: the buffered reader that takes them out of a packet, the split of a
// message text into area name, MSGID, REPLY, other kludges and visible text, and the
// writer that puts a message back into a packet.
//
// A message is handled in place: the reader hands out pointers into its message buffer,
// which the caller may edit (shorten) until its next call of the reader. Nothing here
// logs; a failed read leaves the reason in PacketReader::error for the caller's log line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/charset.h"
#include "formats/write_result.h"
#include "platform/platform.h"

namespace ftn {

// The 34-byte binary header of a packed message.
inline constexpr std::size_t kMsgType = 0;
inline constexpr std::size_t kMsgOrigNode = 2;
inline constexpr std::size_t kMsgDestNode = 4;
inline constexpr std::size_t kMsgOrigNet = 6;
inline constexpr std::size_t kMsgDestNet = 8;
inline constexpr std::size_t kMsgAttribute = 10;
inline constexpr std::size_t kMsgCost = 12;
inline constexpr std::size_t kMsgDateTime = 14;
inline constexpr std::size_t kMsgDateTimeSize = 20;
inline constexpr std::size_t kPackedHeaderSize = 34;
static_assert(kMsgDateTime + kMsgDateTimeSize == kPackedHeaderSize);

inline constexpr std::size_t kMaxAreaNameLength = 79;
inline constexpr std::size_t kMaxKludgeTextLength = 16383;
inline constexpr std::size_t kReaderBlockSize = 2048;

struct PackedMessage {
  int origNode = 0;
  int destNode = 0;
  int origNet = 0;
  int destNet = 0;
  int attribute = 0;
  int cost = 0;
  std::array<char, kMsgDateTimeSize> dateTime{};  // as read
  std::array<char, 36> toUserName{};              // at most 35 characters
  std::array<char, 36> fromUserName{};            // at most 35 characters
  std::array<char, 72> subject{};                 // at most 71 characters
};

// Why the last read of a PacketReader failed.
enum class ReaderError {
  kNone,
  kNoMemory,   // "Nicht genügend Speicher vorhanden. Maximale Nachrichtengröße verringert." (?)
  kReadError,  // "Fehler beim Lesen aus Datei!" (?)
  kTooLarge,   // "Nachricht zu groß zum Bearbeiten!" (!)
};

// The process-wide reader over the packet (or stored message) being read. Its message
// buffer of maxSizeKb kilobytes is allocated at first use and kept for the run.
struct PacketReader {
  std::size_t maxSizeKb = 256;
  std::unique_ptr<char[]> buffer;
  std::size_t bufferSize = 0;  // 0 until allocated; may be lowered when memory is short
  std::size_t position = 0;    // where the bytes read ahead begin
  std::size_t ahead = 0;       // bytes read but not yet handed out
  bool endOfFile = false;
  ReaderError error = ReaderError::kNone;
};

// The next `count` bytes, or nullptr on failure (reader.error says why). The bytes count
// as available only when at least one more byte follows them; when the file ends before
// that, `ended` is set and nullptr returned.
[[nodiscard]] const std::uint8_t* readPacketBytes(PacketReader& reader, platform::File& file,
                                                  std::size_t count, bool& ended);

// The next NUL-terminated string (consumed with its NUL), or nullptr on failure. When the
// file ends before a NUL, the string is the rest of the file and `ended` is set. `length`
// receives the string's length. The string may be edited in place until the next call.
[[nodiscard]] char* readPacketString(PacketReader& reader, platform::File& file, bool& ended,
                                     std::size_t& length);

// Drops the bytes read ahead, moving the file position back by their number, and clears
// the end flag, so that the next file starts with an empty buffer. False when the position
// could not be moved back ("In der Datei verlaufen ;-)"); the reader is emptied anyway.
bool resetPacketReader(PacketReader& reader, platform::File& file);

// Frees the buffers at the end of the run.
void releasePacketReader(PacketReader& reader);

enum class MessageRead {
  kRead,     // a message header was read
  kEnd,      // the packet has ended: fewer than 35 bytes were left
  kDamaged,  // the reader failed (see reader.error), or the file ended inside the strings
};

// Reads the next message header. A reader failure counts as damage so that the messages
// after it are never mistaken for the end of the packet and lost. Strings are cut to their
// fields.
[[nodiscard]] MessageRead readPackedMessage(PacketReader& reader, platform::File& file,
                                            PackedMessage& message);

// Writes the 34 bytes (type 2) and the three strings with their NULs.
[[nodiscard]] WriteResult writePackedMessageHeader(const PackedMessage& message,
                                                   platform::File& file);

// The same bytes as writePackedMessageHeader, appended to `out`.
void appendPackedMessageHeader(std::string& out, const PackedMessage& message);

// A message text. While it is only read or shortened it stays where the reader put it, in
// the reader's buffer, and nothing is copied; the first change that needs more (an edit
// that may lengthen it) takes a copy of its own, which it keeps until the message is done.
class MessageText {
 public:
  MessageText() = default;
  MessageText(char* data, std::size_t size) : data_(data), size_(size) {}

  [[nodiscard]] std::string_view view() const {
    return owned_ ? std::string_view(copy_) : std::string_view(data_, size_);
  }
  [[nodiscard]] std::size_t size() const { return owned_ ? copy_.size() : size_; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] bool isOwned() const { return owned_; }

  // Removes the first `count` characters.
  void removeFront(std::size_t count);
  // Removes the characters from `start` up to, not including, `end`.
  void removeRange(std::size_t start, std::size_t end);
  // The text as a string of its own, for edits of any kind; the first call copies it out of
  // the reader's buffer. Callers keep it within the message size limit.
  [[nodiscard]] std::string& edit();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::string copy_;
  bool owned_ = false;
};

struct MessageBody {
  std::string areaName;  // "NetMail" for netmail; at most 79 characters
  std::string msgid;     // behind "\x01MSGID:", leading blank kept
  std::string reply;     // behind "\x01REPLY:"
  std::string kludges;   // other kludge lines, each followed by CR; at most 16383 characters
  MessageText text;      // the rest
  // The character set that the first CHRS (or CHARSET) kludge line names, found while the
  // kludges are split off; none without such a line.
  std::optional<Charset> charset = std::nullopt;
  void clear();
};

// Takes the AREA line (first line beginning "AREA:", ASCII case ignored) out of the text;
// the area name is the rest of the line after blanks and tabs, or "NetMail" without one.
void takeAreaLine(MessageText& text, std::string& areaName);

// Takes the kludge lines out of the text into body.msgid, body.reply and body.kludges.
// Default mode: the kludge lines at the start of the text (and pieces continuing them).
// Messy mode: kludge lines anywhere, except Via and PATH kludges, which stay in the text.
void splitKludges(MessageText& text, MessageBody& body, bool messy);

enum class BodyRead {
  kRead,    // the text was read and split into the body
  kFailed,  // the reader failed (see reader.error); the body is as it was
};

// Reads the message text that follows the header (readPacketString) into `body` and takes
// the AREA line (takeAreaLine), then the kludges (splitKludges) out of it; the body must be
// empty (new or cleared). `ended` is set when the file ended inside the text, which is then
// the packet's last. `length` receives the length of the text as read, before anything was
// taken out of it. The text stays in the reader's buffer until its next read.
[[nodiscard]] BodyRead readMessageBody(PacketReader& reader, platform::File& file,
                                       MessageBody& body, bool messy, bool& ended,
                                       std::size_t& length);

// Writes the message: header, "AREA:" line unless the area is exactly "NetMail", MSGID,
// REPLY, the other kludges, the text and its NUL. kFailed when its header could not be
// written (the rest is then not written either).
[[nodiscard]] WriteResult writePackedMessage(const PackedMessage& message, const MessageBody& body,
                                             platform::File& file);

}  // namespace ftn
