#include "formats/packed_message.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#include "common/bytes.h"
#include "common/text.h"

namespace ftn {

namespace {

constexpr char kKludgeStart = '\x01';
constexpr std::uint16_t kPackedMessageType = 2;
// The smallest message buffer: also the step by which it is lowered when memory is short.
constexpr std::size_t kBufferStep = 16384;
constexpr std::string_view kAreaPrefix = "AREA:";
constexpr std::string_view kNetmailArea = "NetMail";
constexpr std::string_view kMsgidPrefix = "\x01MSGID:";
constexpr std::string_view kReplyPrefix = "\x01REPLY:";
static_assert(kMsgidPrefix.size() == 7 && kReplyPrefix.size() == 7);

// ---- The reader ----------------------------------------------------------------------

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

// ---- Message header --------------------------------------------------------------------

// Reads one header string into its field, cut to the field. False when the read failed or
// the file ended inside the string.
template <std::size_t N>
bool readHeaderString(PacketReader& reader, platform::File& file, std::array<char, N>& field) {
  bool ended = false;
  std::size_t length = 0;
  const char* text = readPacketString(reader, file, ended, length);
  if (text == nullptr) return false;
  setField(field, std::string_view(text, length));
  return !ended;
}

void decodeMessageHeader(std::span<const std::uint8_t> bytes, PackedMessage& message) {
  message.origNode = getU16(bytes, kMsgOrigNode);
  message.destNode = getU16(bytes, kMsgDestNode);
  message.origNet = getU16(bytes, kMsgOrigNet);
  message.destNet = getU16(bytes, kMsgDestNet);
  message.attribute = getU16(bytes, kMsgAttribute);
  message.cost = getU16(bytes, kMsgCost);
  for (std::size_t i = 0; i < kMsgDateTimeSize; ++i) {
    message.dateTime[i] = static_cast<char>(bytes[kMsgDateTime + i]);
  }
}

std::array<std::uint8_t, kPackedHeaderSize> encodeMessageHeader(const PackedMessage& message) {
  std::array<std::uint8_t, kPackedHeaderSize> bytes{};
  putU16(bytes, kMsgType, kPackedMessageType);
  putU16(bytes, kMsgOrigNode, static_cast<std::uint32_t>(message.origNode));
  putU16(bytes, kMsgDestNode, static_cast<std::uint32_t>(message.destNode));
  putU16(bytes, kMsgOrigNet, static_cast<std::uint32_t>(message.origNet));
  putU16(bytes, kMsgDestNet, static_cast<std::uint32_t>(message.destNet));
  putU16(bytes, kMsgAttribute, static_cast<std::uint32_t>(message.attribute));
  putU16(bytes, kMsgCost, static_cast<std::uint32_t>(message.cost));
  for (std::size_t i = 0; i < kMsgDateTimeSize; ++i) {
    bytes[kMsgDateTime + i] = static_cast<std::uint8_t>(message.dateTime[i]);
  }
  return bytes;
}

// ---- Lines of a message text -----------------------------------------------------------

struct TextLine {
  std::string_view text;
  std::size_t next = 0;  // where the following line begins
  bool cut = false;      // the front piece of an over-long line: its rest follows
};

bool takeLine(std::string_view text, std::size_t start, TextLine& line) {
  long next = nextLine(text, start, line.text);
  if (next < 0) return false;
  line.next = static_cast<std::size_t>(next);
  // A whole line was consumed with its line end; a piece of an over-long one without.
  line.cut = line.next - start == line.text.size();
  return true;
}

bool isKludgeLine(std::string_view line) { return !line.empty() && line.front() == kKludgeStart; }

// The kludges that stay in the text in messy mode: Via lines and PATH kludges belong to
// the message's route, which is kept in the order the systems added it.
bool isRouteKludge(std::string_view line) {
  std::string_view name = line.substr(1);
  return startsWithNoCase(name, "Via") || startsWithNoCase(name, "PATH");
}

// Appends as much of `piece` as fits below the kludge text's limit.
void appendKludge(std::string& kludges, std::string_view piece) {
  if (kludges.size() >= kMaxKludgeTextLength) return;
  kludges.append(cut(piece, kMaxKludgeTextLength - kludges.size()));
}

void handleKludgeLine(const TextLine& line, MessageBody& body) {
  if (startsWithNoCase(line.text, kMsgidPrefix)) {
    body.msgid.assign(line.text.substr(kMsgidPrefix.size()));
  } else if (startsWithNoCase(line.text, kReplyPrefix)) {
    body.reply.assign(line.text.substr(kReplyPrefix.size()));
  } else if (line.cut) {
    appendKludge(body.kludges, line.text);  // its continuation follows
  } else if (!line.text.empty()) {
    // Every message's kludges pass here: the set is looked for only on lines beginning "C".
    if (!body.charset && line.text.size() > 1 && (line.text[1] == 'C' || line.text[1] == 'c')) {
      body.charset = charsetOfKludgeLine(line.text);
    }
    appendKludge(body.kludges, line.text);
    appendKludge(body.kludges, "\r");
  }
}

// The kludge lines at the start of the text, with the pieces that continue them.
void splitLeadingKludges(MessageText& text, MessageBody& body) {
  TextLine line;
  bool continued = false;
  while (takeLine(text.view(), 0, line) && (continued || isKludgeLine(line.text))) {
    handleKludgeLine(line, body);
    continued = line.cut;
    text.removeFront(line.next);
  }
}

// Kludge lines anywhere in the text except the route kludges. A piece that continues a
// line goes where the line's front went: the rest of an over-long text line stays text
// whatever it begins with.
void splitAllKludges(MessageText& text, MessageBody& body) {
  TextLine line;
  bool continuesTaken = false;
  bool continuesKept = false;
  std::size_t start = 0;
  while (takeLine(text.view(), start, line)) {
    bool take =
        continuesTaken || (!continuesKept && isKludgeLine(line.text) && !isRouteKludge(line.text));
    if (!take) {
      continuesTaken = false;
      continuesKept = line.cut;
      start = line.next;
      continue;
    }
    handleKludgeLine(line, body);
    continuesTaken = line.cut;
    continuesKept = false;
    if (start == 0) {
      text.removeFront(line.next);
    } else {
      text.removeRange(start, line.next);
    }
  }
}

// A value as "%s" writes it: up to its first NUL.
std::string_view untilNul(std::string_view text) {
  if (text.empty()) return text;
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (nul == nullptr) return text;
  return text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

// ---- Writing -------------------------------------------------------------------------------

// Gathers the pieces of a message so that a small message reaches the file in one write:
// every write of a buffered file takes the file's lock, and a message in a dozen pieces
// spent more time on that than on its bytes. Large pieces go to the file directly.
struct WriteBatch {
  explicit WriteBatch(platform::File& target) : file(target) {}
  platform::File& file;
  std::array<char, 4096> bytes;
  std::size_t used = 0;
  bool started = false;  // something was written
  bool firstOk = true;   // the first write, which carries the message header
  bool ok = true;
};

// Once the header could not be written nothing more goes out.
void write(WriteBatch& batch, std::string_view piece) {
  if (!batch.firstOk) return;
  bool written = batch.file.write(piece);
  if (!batch.started) batch.firstOk = written;
  batch.started = true;
  batch.ok = batch.ok && written;
}

void flush(WriteBatch& batch) {
  if (batch.used == 0) return;
  write(batch, std::string_view(batch.bytes.data(), batch.used));
  batch.used = 0;
}

void append(WriteBatch& batch, std::string_view piece) {
  if (piece.empty()) return;
  if (piece.size() > batch.bytes.size() - batch.used) {
    flush(batch);
    if (piece.size() > batch.bytes.size() / 2) {
      write(batch, piece);
      return;
    }
  }
  std::memcpy(batch.bytes.data() + batch.used, piece.data(), piece.size());
  batch.used += piece.size();
}

// The 34 bytes and the three strings, each with its NUL; they open a fresh batch.
void appendMessageHeader(WriteBatch& batch, const PackedMessage& message) {
  assert(batch.used == 0 && !batch.started);
  const std::array<std::uint8_t, kPackedHeaderSize> header = encodeMessageHeader(message);
  for (std::uint8_t byte : header) batch.bytes[batch.used++] = static_cast<char>(byte);
  for (std::string_view text : {fieldText(message.toUserName), fieldText(message.fromUserName),
                                fieldText(message.subject)}) {
    append(batch, text);
    append(batch, std::string_view("\0", 1));
  }
}

void appendKludgeLine(WriteBatch& batch, std::string_view prefix, std::string_view value) {
  append(batch, prefix);
  append(batch, value);
  append(batch, "\r");
}

}  // namespace

// ---- Reader ----------------------------------------------------------------------------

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

char* readPacketString(PacketReader& reader, platform::File& file, bool& ended,
                       std::size_t& length) {
  ended = false;
  length = 0;
  if (!startRead(reader, file)) return nullptr;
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
    if (refilled == Refill::kFailed) return nullptr;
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
    return nullptr;
  }
  char* text = reader.buffer.get() + reader.position;
  consume(reader, ended ? length : length + 1);
  return text;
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

// ---- Messages --------------------------------------------------------------------------

MessageRead readPackedMessage(PacketReader& reader, platform::File& file, PackedMessage& message) {
  bool ended = false;
  const std::uint8_t* header = readPacketBytes(reader, file, kPackedHeaderSize, ended);
  if (header == nullptr) {
    // Fewer than 35 bytes left is the packet's regular end. A reader that failed has not
    // seen the end: the rest of the packet must not be taken for ended, so it is damaged.
    return reader.error == ReaderError::kNone ? MessageRead::kEnd : MessageRead::kDamaged;
  }
  decodeMessageHeader(std::span<const std::uint8_t>(header, kPackedHeaderSize), message);
  if (!readHeaderString(reader, file, message.toUserName) ||
      !readHeaderString(reader, file, message.fromUserName) ||
      !readHeaderString(reader, file, message.subject)) {
    return MessageRead::kDamaged;
  }
  return MessageRead::kRead;
}

void appendPackedMessageHeader(std::string& out, const PackedMessage& message) {
  const std::array<std::uint8_t, kPackedHeaderSize> header = encodeMessageHeader(message);
  out.append(reinterpret_cast<const char*>(header.data()), header.size());
  for (std::string_view text : {fieldText(message.toUserName), fieldText(message.fromUserName),
                                fieldText(message.subject)}) {
    out.append(text);
    out.push_back('\0');
  }
}

WriteResult writePackedMessageHeader(const PackedMessage& message, platform::File& file) {
  WriteBatch batch(file);
  appendMessageHeader(batch, message);
  flush(batch);
  return batch.ok ? WriteResult::kWritten : WriteResult::kFailed;
}

void MessageText::removeFront(std::size_t count) {
  if (owned_) {
    copy_.erase(0, std::min(count, copy_.size()));
    return;
  }
  count = std::min(count, size_);
  data_ += count;
  size_ -= count;
}

void MessageText::removeRange(std::size_t start, std::size_t end) {
  if (owned_) {
    end = std::min(end, copy_.size());
    start = std::min(start, end);
    copy_.erase(start, end - start);
    return;
  }
  end = std::min(end, size_);
  start = std::min(start, end);
  if (start == end) return;
  if (end < size_) std::memmove(data_ + start, data_ + end, size_ - end);
  size_ -= end - start;
}

std::string& MessageText::edit() {
  if (!owned_) {
    copy_.assign(data_ == nullptr ? std::string_view() : std::string_view(data_, size_));
    owned_ = true;
    data_ = nullptr;
    size_ = 0;
  }
  return copy_;
}

void MessageBody::clear() {
  areaName.clear();
  msgid.clear();
  reply.clear();
  kludges.clear();
  text = MessageText{};
  charset.reset();
}

void takeAreaLine(MessageText& text, std::string& areaName) {
  TextLine line;
  if (!takeLine(text.view(), 0, line) || !startsWithNoCase(line.text, kAreaPrefix)) {
    areaName.assign(kNetmailArea);
    return;
  }
  areaName.assign(cut(trimLeft(line.text.substr(kAreaPrefix.size())), kMaxAreaNameLength));
  text.removeFront(line.next);
}

void splitKludges(MessageText& text, MessageBody& body, bool messy) {
  if (messy) {
    splitAllKludges(text, body);
  } else {
    splitLeadingKludges(text, body);
  }
}

BodyRead readMessageBody(PacketReader& reader, platform::File& file, MessageBody& body, bool messy,
                         bool& ended, std::size_t& length) {
  char* text = readPacketString(reader, file, ended, length);
  if (text == nullptr) return BodyRead::kFailed;
  body.text = MessageText(text, length);
  takeAreaLine(body.text, body.areaName);
  splitKludges(body.text, body, messy);
  return BodyRead::kRead;
}

WriteResult writePackedMessage(const PackedMessage& message, const MessageBody& body,
                               platform::File& file) {
  WriteBatch batch(file);
  appendMessageHeader(batch, message);
  std::string_view area = untilNul(body.areaName);
  std::string_view msgid = untilNul(body.msgid);
  std::string_view reply = untilNul(body.reply);
  if (area != kNetmailArea) appendKludgeLine(batch, kAreaPrefix, area);
  if (!msgid.empty()) appendKludgeLine(batch, kMsgidPrefix, msgid);
  if (!reply.empty()) appendKludgeLine(batch, kReplyPrefix, reply);
  append(batch, untilNul(body.kludges));
  append(batch, body.text.view());  // read as a NUL-terminated string: it holds no NUL
  append(batch, std::string_view("\0", 1));
  flush(batch);
  return batch.firstOk ? WriteResult::kWritten : WriteResult::kFailed;
}

}  // namespace ftn
