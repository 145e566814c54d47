#include "formats/packet_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#include "common/text.h"

namespace ftn {

namespace {

// The smallest message buffer: also the step by which it is lowered when memory is short.
constexpr std::size_t kBufferStep = 16384;

// Allocates the message buffer at first use. A size that cannot be had is lowered in steps
// of 16384 bytes; the buffer never gets smaller than one step, so that a block, the margin
// of one block and the closing NUL always fit.
bool allocateBuffer(PacketReader& reader) {
  if (reader.buffer) return true;
  std::size_t kilobytes = std::min(reader.maxSizeKb, SIZE_MAX / 1024);
  std::size_t size = std::max(kilobytes * 1024, kBufferStep);
  for (;;) {
    reader.buffer.reset(new (std::nothrow) char[size]);
    if (reader.buffer) break;
    if (size <= kBufferStep) {
      reader.error = ReaderError::kNoMemory;
      return false;
    }
    size = std::max(size - kBufferStep, kBufferStep);
  }
  reader.bufferSize = size;
  reader.position = 0;
  reader.ahead = 0;
  return true;
}

// Appends the next block of the file behind the bytes read ahead. A short block must come
// with the end of the file, which sets the end flag; otherwise it is a read error.
bool readBlock(PacketReader& reader, platform::File& file) {
  char* end = reader.buffer.get() + reader.position + reader.ahead;
  std::size_t got = file.read(end, kReaderBlockSize);
  reader.ahead += got;
  if (got == kReaderBlockSize) return true;
  if (file.failed() || !file.atEnd()) {
    reader.error = ReaderError::kReadError;
    return false;
  }
  reader.endOfFile = true;
  return true;
}

// The buffer exists, and when nothing was read ahead, a first block is read into its start.
bool startRead(PacketReader& reader, platform::File& file) {
  reader.error = ReaderError::kNone;
  if (!allocateBuffer(reader)) return false;
  if (reader.ahead > 0) return true;
  reader.position = 0;
  return readBlock(reader, file);
}

enum class Refill { kRead, kEnded, kFailed };

// One more block for data that is not yet complete among the bytes read ahead. Before
// reading, the bytes move to the buffer start when a block would not fit behind them;
// bytes that fill the buffer less one block are too large. At the end of the file the end
// flag is cleared and kEnded returned. Afterwards position + ahead < bufferSize always
// holds, so there is room for a closing NUL.
Refill refill(PacketReader& reader, platform::File& file) {
  if (reader.position + reader.ahead + kReaderBlockSize >= reader.bufferSize) {
    char* start = reader.buffer.get();
    std::memmove(start, start + reader.position, reader.ahead);
    reader.position = 0;
  }
  if (reader.ahead >= reader.bufferSize - kReaderBlockSize) {
    reader.error = ReaderError::kTooLarge;
    return Refill::kFailed;
  }
  if (reader.endOfFile) {
    reader.endOfFile = false;
    return Refill::kEnded;
  }
  return readBlock(reader, file) ? Refill::kRead : Refill::kFailed;
}

void consume(PacketReader& reader, std::size_t count) {
  reader.position += count;
  reader.ahead -= count;
}

// Reads one header string into its field, cut to the field. False when the read failed or
// the file ended inside the string.
template <std::size_t N>
bool readHeaderString(PacketReader& reader, platform::File& file, std::array<char, N>& field) {
  PacketString string;
  const StringRead read = readPacketString(reader, file, string);
  if (read == StringRead::kFailed) return false;
  setField(field, std::string_view(string.text, string.length));
  return read == StringRead::kRead;
}

}  // namespace

const std::uint8_t* readPacketBytes(PacketReader& reader, platform::File& file, std::size_t count,
                                    bool& ended) {
  ended = false;
  if (!startRead(reader, file)) return nullptr;
  // The bytes count only when one more follows them: a packet's closing zero bytes, or any
  // fragment, are never taken for a message.
  while (reader.ahead <= count) {
    Refill refilled = refill(reader, file);
    if (refilled == Refill::kFailed) return nullptr;
    if (refilled == Refill::kEnded) {
      ended = true;
      return nullptr;
    }
  }
  const char* data = reader.buffer.get() + reader.position;
  consume(reader, count);
  return reinterpret_cast<const std::uint8_t*>(data);
}

StringRead readPacketString(PacketReader& reader, platform::File& file, PacketString& string) {
  string = PacketString{};
  bool ended = false;
  std::size_t& length = string.length;
  if (!startRead(reader, file)) return StringRead::kFailed;
  std::size_t searched = 0;  // bytes from position known to hold no NUL
  for (;;) {
    char* text = reader.buffer.get() + reader.position;
    const void* nul = std::memchr(text + searched, '\0', reader.ahead - searched);
    if (nul != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
      break;
    }
    searched = reader.ahead;
    Refill refilled = refill(reader, file);
    if (refilled == Refill::kFailed) return StringRead::kFailed;
    if (refilled == Refill::kEnded) {
      ended = true;
      length = reader.ahead;
      text = reader.buffer.get() + reader.position;
      text[length] = '\0';
      break;
    }
  }
  // Whether a NUL is still found within the last block read depends on where the string
  // began relative to the blocks; the limit does not: a string with its NUL must fit in
  // the buffer less one block.
  if (length >= reader.bufferSize - kReaderBlockSize) {
    reader.error = ReaderError::kTooLarge;
    return StringRead::kFailed;
  }
  string.text = reader.buffer.get() + reader.position;
  consume(reader, ended ? length : length + 1);
  return ended ? StringRead::kEnded : StringRead::kRead;
}

bool resetPacketReader(PacketReader& reader, platform::File& file) {
  bool moved = true;
  if (reader.ahead > 0) moved = file.seekRelative(-static_cast<std::int64_t>(reader.ahead));
  reader.position = 0;
  reader.ahead = 0;
  reader.endOfFile = false;
  return moved;
}

void releasePacketReader(PacketReader& reader) {
  reader.buffer.reset();
  reader.bufferSize = 0;
  reader.position = 0;
  reader.ahead = 0;
  reader.endOfFile = false;
}

MessageRead readPackedMessage(PacketReader& reader, platform::File& file, PackedMessage& message) {
  bool ended = false;
  const std::uint8_t* header = readPacketBytes(reader, file, kPackedHeaderSize, ended);
  if (header == nullptr) {
    // Fewer than 35 bytes left is the packet's regular end. A reader that failed has not
    // seen the end: the rest of the packet must not be taken for ended, so it is damaged.
    return reader.error == ReaderError::kNone ? MessageRead::kEnd : MessageRead::kDamaged;
  }
  decodePackedMessageHeader(
      std::span<const std::uint8_t, kPackedHeaderSize>(header, kPackedHeaderSize), message);
  if (!readHeaderString(reader, file, message.toUserName) ||
      !readHeaderString(reader, file, message.fromUserName) ||
      !readHeaderString(reader, file, message.subject)) {
    return MessageRead::kDamaged;
  }
  return MessageRead::kRead;
}

BodyRead readMessageBody(PacketReader& reader, platform::File& file, MessageBody& body, bool messy,
                         bool& ended, std::size_t& length) {
  PacketString string;
  const StringRead read = readPacketString(reader, file, string);
  ended = read == StringRead::kEnded;
  length = string.length;
  if (read == StringRead::kFailed) return BodyRead::kFailed;
  body.text = MessageText(string.text, string.length);
  takeAreaLine(body.text, body.areaName);
  splitKludges(body.text, body, messy);
  return BodyRead::kRead;
}

}  // namespace ftn
