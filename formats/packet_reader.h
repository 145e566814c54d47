// The buffered reader that takes packed messages out of a packet (or the text out of a
// stored message): the header fields of each message, then its text, split into its body.
//
// A message is handled in place: the reader hands out pointers into its message buffer,
// which the caller may edit (shorten) until its next call of the reader. Nothing here
// logs; a failed read leaves the reason in PacketReader::error for the caller's log line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/message_body.h"
#include "formats/packed_message.h"
#include "platform/platform.h"

namespace ftn {

inline constexpr std::size_t kReaderBlockSize = 2048;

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

// What readPacketString found.
enum class StringRead {
  kRead,    // a string and its NUL, which is consumed with it
  kEnded,   // the file ended before a NUL: the string is the rest of the file
  kFailed,  // no string (reader.error says why)
};

// A string in the reader's buffer, NUL-terminated there; it may be edited in place until
// the reader's next call.
struct PacketString {
  char* text = nullptr;  // nullptr after kFailed
  std::size_t length = 0;
};

// The next NUL-terminated string into `string`.
[[nodiscard]] StringRead readPacketString(PacketReader& reader, platform::File& file,
                                          PacketString& string);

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

}  // namespace ftn
