/*
 * Checks the packet reader against packets built in memory and against reference packets from
 * disk. The helpers up to readPacket assemble a packet, wrap it as a file and run the reader over
 * it in the order it needs: packet header first, then for each message the header and strings,
 * then the text. The reader carries its buffer, the bytes read ahead and its error from call to
 * call, so one reader belongs to one file until it is reset. Later tests also split the text into
 * area name, kludges and body, and write a packet back. Sizes are chosen around two edges: the
 * 2048-byte block and the buffer size less one block.
 */
#include "formats/packet_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "formats/packed_message_writer.h"
#include "formats/packet_header.h"
#include "formats/sample_message.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace ftn {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing_support::TempDir;

constexpr std::size_t kSmallBufferKb = 16;  // a 16384-byte message buffer
// 16384 - 2048 = 14336 bytes for a string and its NUL, so the longest string that still fits has
// 14335 characters.
constexpr std::size_t kSmallLimit = 16384 - kReaderBlockSize;

// One packed message of the sample's numbers and date as it lies in a packet.
std::string packedMessage(std::string_view to, std::string_view from, std::string_view subject,
                          std::string_view text, std::uint16_t type = 2) {
  // The fixture supplies the node numbers, date, attribute 0x0181 and cost that the tests compare
  // against later; only the strings vary.
  testing_support::TestMessage message =
      sampleFixture(std::string(to), std::string(from), std::string(subject), std::string(text));
  message.type = type;
  // Qualified because the builder's function has the same name as this one.
  return testing_support::packedMessage(message);
}

// Filler bytes are enough here: the tests that use this header only need it to be read and
// skipped, and do not look at its addresses.
std::string packetHeader() { return std::string(kPacketHeaderSize, '\x11'); }

// The closing bytes need the s suffix: a plain "\0\0" would be taken as an empty C string and add
// nothing. The tests for cut packets leave these bytes away by using packetHeader() and a message
// directly.
std::string packet(const std::vector<std::string>& messages) {
  std::string bytes = packetHeader();
  for (const std::string& message : messages) bytes += message;
  return bytes + "\0\0"s;
}

// Passes a span over the caller's bytes, so callers keep the string alive for as long as they read
// from the file.
platform::File memoryFile(std::string_view bytes) {
  return platform::File::fromMemory(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// One message as the driver reads it: header, then the text.
struct ReadResult {
  MessageRead result = MessageRead::kRead;
  PackedMessage message;
  bool textRead = false;
  std::string text;
  bool ended = false;
};

// Does one step of the sequence header, then text. When the header does not give kRead the text is
// not attempted, and textRead, text and ended keep their defaults. A text that runs into the end
// of the file still counts as read, with ended set; only kFailed leaves textRead false.
ReadResult readMessage(PacketReader& reader, platform::File& file) {
  ReadResult read;
  read.result = readPackedMessage(reader, file, read.message);
  if (read.result != MessageRead::kRead) return read;
  PacketString string;
  const StringRead result = readPacketString(reader, file, string);
  read.ended = result == StringRead::kEnded;
  read.textRead = result != StringRead::kFailed;
  // Copied with its length, so the result keeps its text when the reader goes on to the next
  // string or is destroyed.
  if (read.textRead) read.text.assign(string.text, string.length);
  return read;
}

// Reads a whole packet; the last entry holds the result that ended it.
std::vector<ReadResult> readPacket(std::string_view bytes, std::size_t maxSizeKb = 256) {
  PacketReader reader;
  reader.maxSizeKb = maxSizeKb;
  platform::File file = memoryFile(bytes);
  PacketHeader header;
  std::vector<ReadResult> results;
  if (readPacketHeader(file, header) != ftn::HeaderRead::kRead) return results;
  // Stops at the first header that is not kRead, the first text that fails and the first text that
  // reaches the end of the file, since nothing can be read behind any of these.
  do {
    results.push_back(readMessage(reader, file));
  } while (results.back().result == MessageRead::kRead && results.back().textRead &&
           !results.back().ended);
  return results;
}

// ---- Reader ------------------------------------------------------------------------------

TEST(PacketReader, ReadsEveryMessageOfAPacket) {
  std::string bytes = packet({packedMessage("All", "Sysop", "One", "AREA:X\rFirst\r"),
                              packedMessage("Bob", "Eve", "Two", "Second\r")});
  std::vector<ReadResult> read = readPacket(bytes);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].result, MessageRead::kRead);
  EXPECT_EQ(read[0].message.origNode, 500);
  EXPECT_EQ(read[0].message.destNode, 1);
  EXPECT_EQ(read[0].message.origNet, 246);
  EXPECT_EQ(read[0].message.destNet, 105);
  EXPECT_EQ(read[0].message.attribute, 0x0181);
  EXPECT_EQ(read[0].message.cost, 7);
  EXPECT_EQ(fieldText(read[0].message.dateTime), "05 Mar 26  14:03:09");
  EXPECT_EQ(fieldText(read[0].message.toUserName), "All");
  EXPECT_EQ(fieldText(read[0].message.fromUserName), "Sysop");
  EXPECT_EQ(fieldText(read[0].message.subject), "One");
  EXPECT_EQ(read[0].text, "AREA:X\rFirst\r");
  EXPECT_FALSE(read[0].ended);
  EXPECT_EQ(fieldText(read[1].message.toUserName), "Bob");
  EXPECT_EQ(read[1].text, "Second\r");
  EXPECT_EQ(read[2].result, MessageRead::kEnd);
}

// A type word of 0 looks like the two closing zero bytes, so the word alone cannot mark the end.
// What tells them apart is how many bytes follow: a message has a whole header and more, the
// closing bytes have nothing behind them. Three messages plus kEnd make four entries.
TEST(PacketReader, MessagesWithTypeWordZeroAreRead) {
  std::vector<std::string> messages;
  for (int i = 0; i < 3; ++i) messages.push_back(packedMessage("A", "B", "S", "T\r", 0));
  std::vector<ReadResult> read = readPacket(packet(messages));
  ASSERT_EQ(read.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(read[i].result, MessageRead::kRead);
  EXPECT_EQ(read[3].result, MessageRead::kEnd);
}

// The header and all three strings are complete, so the message is valid. Reading the text then
// finds no byte at all, which gives length 0 and kEnded instead of a failure, and no separate kEnd
// entry follows.
TEST(PacketReader, PacketEndingRightAfterTheSubjectGivesAnEmptyText) {
  std::string message = packedMessage("All", "Sysop", "Subject", "");
  message.pop_back();  // neither text nor its NUL, no closing zero bytes
  std::vector<ReadResult> read = readPacket(packetHeader() + message);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].result, MessageRead::kRead);
  EXPECT_EQ(fieldText(read[0].message.subject), "Subject");
  EXPECT_TRUE(read[0].textRead);
  EXPECT_EQ(read[0].text, "");
  EXPECT_TRUE(read[0].ended);
}

// The fields keep 35, 35 and 71 characters, leaving one place for the NUL; the sender's 36
// characters are just one too many. The surplus must still be consumed from the file: if the
// reader stopped at the cut, the rest of a name would be taken for the next string and the text
// would not be "x\r".
TEST(PacketReader, HeaderStringsAreCutToTheirFields) {
  std::string to(40, 't');
  std::string from(36, 'f');
  std::string subject(80, 's');
  std::vector<ReadResult> read = readPacket(packet({packedMessage(to, from, subject, "x\r")}));
  ASSERT_EQ(read[0].result, MessageRead::kRead);
  EXPECT_EQ(fieldText(read[0].message.toUserName), to.substr(0, 35));
  EXPECT_EQ(fieldText(read[0].message.fromUserName), from.substr(0, 35));
  EXPECT_EQ(fieldText(read[0].message.subject), subject.substr(0, 71));
  EXPECT_EQ(read[0].text, "x\r");
}

// With a 16384-byte buffer the limit is 14336 bytes including the NUL, so 10001 bytes fit and
// 15001 do not.
TEST(PacketReader, SixteenKilobytesHoldATextOf10000ButNotOf15000) {
  std::vector<ReadResult> small =
      readPacket(packet({packedMessage("A", "B", "S", std::string(10000, 'x'))}), kSmallBufferKb);
  ASSERT_EQ(small.size(), 2u);
  EXPECT_EQ(small[0].text.size(), 10000u);
  EXPECT_EQ(small[1].result, MessageRead::kEnd);

  // Read step by step because readPacket keeps its reader to itself and the error code is needed
  // here. The header is still kRead; only the text is refused.
  PacketReader reader;
  reader.maxSizeKb = kSmallBufferKb;
  std::string bytes = packet({packedMessage("A", "B", "S", std::string(15000, 'x'))});
  platform::File file = memoryFile(bytes);
  PacketHeader header;
  ASSERT_EQ(readPacketHeader(file, header), HeaderRead::kRead);
  ReadResult large = readMessage(reader, file);
  EXPECT_EQ(large.result, MessageRead::kRead);
  EXPECT_FALSE(large.textRead);
  EXPECT_EQ(reader.error, ReaderError::kTooLarge);
}

// The string with its NUL must fit in the buffer less one block, wherever it begins
// relative to the blocks in which the file is read.
TEST(PacketReader, SizeLimitDoesNotDependOnWhereTheStringBegins) {
  // The tested string begins at byte `offset`. 0 has no string before it, 1 has an empty one, and
  // 2047 and 2048 put the start on the last byte of the first block and on the first byte of the
  // second.
  for (std::size_t offset : {0, 1, 700, 1383, 1384, 2047, 2048, 3000}) {
    // 14335 characters and the NUL fill the 14336 bytes exactly; 14336 characters need one byte
    // more and must fail at each of the offsets.
    for (std::size_t length : {kSmallLimit - 1, kSmallLimit}) {
      SCOPED_TRACE("offset " + std::to_string(offset) + ", length " + std::to_string(length));
      std::string bytes;
      // offset - 1 letters and a NUL take up `offset` bytes in all.
      if (offset > 0) bytes += std::string(offset - 1, 'a') + '\0';
      bytes += std::string(length, 'x') + '\0' + "rest"s;
      PacketReader reader;
      reader.maxSizeKb = kSmallBufferKb;
      platform::File file = memoryFile(bytes);
      PacketString got;
      if (offset > 0) {
        ASSERT_NE(readPacketString(reader, file, got), StringRead::kFailed);
      }
      const StringRead text = readPacketString(reader, file, got);
      if (length < kSmallLimit) {
        ASSERT_NE(text, StringRead::kFailed);
        EXPECT_EQ(got.length, length);
        // The string behind the long one must come out whole, which shows that the bytes read
        // ahead survive when the buffer is nearly full. It has no NUL, hence kEnded.
        const StringRead rest = readPacketString(reader, file, got);
        ASSERT_NE(rest, StringRead::kFailed);
        EXPECT_EQ(std::string_view(got.text, got.length), "rest");
        EXPECT_EQ(rest, StringRead::kEnded);
      } else {
        EXPECT_EQ(text, StringRead::kFailed);
        EXPECT_EQ(reader.error, ReaderError::kTooLarge);
      }
    }
  }
}

// Taken literally, a size of 0 would leave no room for any string. The 10000 characters are read
// as with kSmallBufferKb, so the size asked for is a wish with a lower bound.
TEST(PacketReader, ABufferSizeBelow16KilobytesIsRaisedTo16) {
  std::vector<ReadResult> read =
      readPacket(packet({packedMessage("A", "B", "S", std::string(10000, 'x'))}), 0);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].text.size(), 10000u);
}

TEST(PacketReader, StringWithoutNulIsTheRestOfTheFile) {
  PacketReader reader;
  // The sv literal keeps the NUL in the middle and has none at its end, so the file is 7 bytes
  // long.
  platform::File file = memoryFile("one\0two"sv);
  PacketString string;
  StringRead read = readPacketString(reader, file, string);
  ASSERT_NE(read, StringRead::kFailed);
  EXPECT_EQ(std::string_view(string.text, string.length), "one");
  EXPECT_EQ(read, StringRead::kRead);
  read = readPacketString(reader, file, string);
  ASSERT_NE(read, StringRead::kFailed);
  EXPECT_EQ(std::string(string.text), "two");  // NUL-terminated in place
  EXPECT_EQ(string.length, 3u);
  EXPECT_EQ(read, StringRead::kEnded);
  // Reading on at the end of the file is allowed: it gives an empty string and kEnded again, not
  // kFailed.
  read = readPacketString(reader, file, string);
  ASSERT_NE(read, StringRead::kFailed);
  EXPECT_EQ(string.length, 0u);
  EXPECT_EQ(read, StringRead::kEnded);
}

// The reader wants one byte beyond those asked for, so a message header is handed out only if at
// least one byte of its strings follows. Exactly kPackedHeaderSize bytes therefore count as the
// end, with a null pointer and `ended` set. It is no error, so the error code stays kNone.
TEST(PacketReader, BytesCountOnlyWhenOneMoreFollows) {
  for (std::size_t size : {kPackedHeaderSize - 1, kPackedHeaderSize, kPackedHeaderSize + 1}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\x02');
    PacketReader reader;
    platform::File file = memoryFile(bytes);
    bool ended = false;
    const std::uint8_t* data = readPacketBytes(reader, file, kPackedHeaderSize, ended);
    EXPECT_EQ(data != nullptr, size > kPackedHeaderSize);
    EXPECT_EQ(ended, size <= kPackedHeaderSize);
    EXPECT_EQ(reader.error, ReaderError::kNone);
  }
}

// How a packet cut inside a message ends: within the message's first 35 bytes it is the
// regular end, within its header strings damaged, within its text a text cut short.
void expectCutMessage(const ReadResult& last, std::size_t available, std::size_t stringsSize,
                      std::string_view text) {
  if (available <= kPackedHeaderSize) {
    EXPECT_EQ(last.result, MessageRead::kEnd);
  } else if (available < kPackedHeaderSize + stringsSize) {
    // A header string without its NUL leaves the message incomplete. One byte short of the
    // strings' full size is the subject's NUL missing, and that is already damage.
    EXPECT_EQ(last.result, MessageRead::kDamaged);
  } else {
    EXPECT_EQ(last.result, MessageRead::kRead);
    EXPECT_TRUE(last.ended);
    // For the first message of the truncation test the strings take 4 + 6 + 4 = 14 bytes, so the
    // text begins after 34 + 14 = 48. With 50 bytes available the text is "Fi", with 48 it is
    // empty, and with 54 it is whole and lacks only its NUL.
    EXPECT_EQ(last.text, text.substr(0, available - kPackedHeaderSize - stringsSize));
  }
}

TEST(PacketReader, EveryTruncatedPacketEndsWithoutCrash) {
  const std::string first = packedMessage("All", "Sysop", "One", "First\r");
  const std::string second = packedMessage("Bob", "Eve", "Two", "Second text\r");
  const std::string whole = packet({first, second});
  const std::size_t secondStart = kPacketHeaderSize + first.size();
  // Tries each length short of the whole packet, so each field boundary and each byte inside a
  // field is cut once.
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    std::vector<ReadResult> read = readPacket(std::string_view(whole).substr(0, length));
    if (length < kPacketHeaderSize) {
      EXPECT_TRUE(read.empty());
    } else if (length < secondStart) {
      ASSERT_EQ(read.size(), 1u);
      // The sizes are taken from sv literals because they count the embedded NULs, which are part
      // of what lies in the packet.
      expectCutMessage(read[0], length - kPacketHeaderSize, "All\0Sysop\0One\0"sv.size(),
                       "First\r");
    } else if (length < secondStart + second.size()) {
      // When the cut falls exactly at secondStart, the first text's NUL is the last byte of the
      // file. That text is kRead, not kEnded, so a second entry follows and finds no bytes: kEnd.
      ASSERT_EQ(read.size(), 2u);
      EXPECT_EQ(read[0].text, "First\r");
      expectCutMessage(read[1], length - secondStart, "Bob\0Eve\0Two\0"sv.size(), "Second text\r");
    } else {
      ASSERT_EQ(read.size(), 3u);  // both texts whole, only the closing bytes are cut
      EXPECT_EQ(read[1].text, "Second text\r");
      EXPECT_EQ(read[2].result, MessageRead::kEnd);
    }
  }
}

// A message header that straddles the end of the first 2048-byte block the reader takes
// (the blocks begin behind the packet header).
std::string packetWithHeaderAcrossBlocks() {
  std::string first = packedMessage("A", "B", "S", "");
  // first.size() is the size of the message with an empty text, so with this text added the
  // message ends ten bytes before the block does. Those ten bytes are the start of the second
  // header, and the rest of it needs another read.
  std::size_t textLength = kReaderBlockSize - 10 - first.size();
  return packet({packedMessage("A", "B", "S", std::string(textLength, 'x')),
                 packedMessage("C", "D", "T", "Next\r")});
}

// Too few bytes for a header normally means kEnd. If the bytes are missing because reading failed,
// the packet must not pass as complete, so the same position gives kDamaged and kReadError. The
// run without the failure shows that the header is readable there.
TEST(PacketReader, AReaderFailureOnAHeaderMarksThePacketDamaged) {
  std::string bytes = packetWithHeaderAcrossBlocks();
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "read error" : "no error");
    PacketReader reader;
    platform::File file = memoryFile(bytes);
    PacketHeader header;
    ASSERT_EQ(readPacketHeader(file, header), HeaderRead::kRead);
    ASSERT_EQ(readMessage(reader, file).result, MessageRead::kRead);
    // Guards the setup: with the header and one more byte already in the buffer, the next call
    // would not touch the file and closing it would prove nothing.
    ASSERT_LT(reader.ahead, kPackedHeaderSize + 1);
    if (fail) file.close();  // every further read fails
    PackedMessage message;
    EXPECT_EQ(readPackedMessage(reader, file, message),
              fail ? MessageRead::kDamaged : MessageRead::kRead);
    EXPECT_EQ(reader.error, fail ? ReaderError::kReadError : ReaderError::kNone);
  }
}

// A default-constructed file is not open. Both read functions must report that as an error, not as
// a file that is merely empty.
TEST(PacketReader, AFileThatCannotBeReadFailsAtOnce) {
  PacketReader reader;
  platform::File closed;
  PackedMessage message;
  EXPECT_EQ(readPackedMessage(reader, closed, message), MessageRead::kDamaged);
  EXPECT_EQ(reader.error, ReaderError::kReadError);
  PacketString string;
  EXPECT_EQ(readPacketString(reader, closed, string), StringRead::kFailed);
  EXPECT_EQ(reader.error, ReaderError::kReadError);
}

// The reader takes whole blocks, so after the first message it already holds the second, and the
// file position is beyond what was handed out. Reset moves the position back by the bytes still
// ahead, which puts it at the start of the second message.
TEST(PacketReader, ResetGivesBackTheBytesReadAhead) {
  const std::string first = packedMessage("All", "Sysop", "One", "First\r");
  std::string bytes = packet({first, packedMessage("Bob", "Eve", "Two", "Second\r")});
  PacketReader reader;
  platform::File file = memoryFile(bytes);
  PacketHeader header;
  ASSERT_EQ(readPacketHeader(file, header), HeaderRead::kRead);
  ASSERT_EQ(readMessage(reader, file).text, "First\r");
  EXPECT_TRUE(resetPacketReader(reader, file));
  EXPECT_EQ(reader.ahead, 0u);
  EXPECT_FALSE(reader.endOfFile);
  EXPECT_EQ(file.tell(), static_cast<std::int64_t>(kPacketHeaderSize + first.size()));

  // The next file starts from an empty buffer, however much the last one left.
  platform::File other = memoryFile("Other\0"sv);
  PacketString string;
  ASSERT_NE(readPacketString(reader, other, string), StringRead::kFailed);
  EXPECT_EQ(std::string_view(string.text, string.length), "Other");
}

TEST(PacketReader, ResetEmptiesTheReaderEvenWhenThePositionCannotMoveBack) {
  PacketReader reader;
  platform::File file = memoryFile("one\0two\0"sv);
  PacketString string;
  ASSERT_NE(readPacketString(reader, file, string), StringRead::kFailed);
  // "two" has been read ahead by now. With the file closed the position cannot be moved, so reset
  // returns false, but the bytes must go all the same or they would turn up in the next file read
  // with this reader.
  file.close();
  EXPECT_FALSE(resetPacketReader(reader, file));
  EXPECT_EQ(reader.ahead, 0u);
  EXPECT_FALSE(reader.endOfFile);
}

// Release goes further than reset: it gives up the memory too. The reader stays usable, since a
// read with no buffer allocates one first.
TEST(PacketReader, ReleaseFreesTheBufferAndTheNextReadAllocatesAgain) {
  PacketReader reader;
  reader.maxSizeKb = kSmallBufferKb;
  platform::File file = memoryFile("one\0"sv);
  PacketString string;
  ASSERT_NE(readPacketString(reader, file, string), StringRead::kFailed);
  EXPECT_EQ(reader.bufferSize, 16384u);
  releasePacketReader(reader);
  EXPECT_FALSE(reader.buffer);
  EXPECT_EQ(reader.bufferSize, 0u);
  platform::File again = memoryFile("two\0"sv);
  ASSERT_NE(readPacketString(reader, again, string), StringRead::kFailed);
  EXPECT_EQ(std::string_view(string.text, string.length), "two");
}

// ---- Reference packets ---------------------------------------------------------------------

struct SplitMessage {
  ReadResult read;
  MessageBody body;
  std::string storage;  // the text the body points into
};

// Unlike readPacket, this returns messages only: the result that ends the packet is dropped, and a
// message whose text reached the end of the file is kept as the last one. The packet header goes
// to the caller for the address checks.
std::vector<SplitMessage> readAndSplit(const std::string& bytes, bool messy, PacketHeader& header) {
  PacketReader reader;
  platform::File file = memoryFile(bytes);
  std::vector<SplitMessage> messages;
  if (readPacketHeader(file, header) != ftn::HeaderRead::kRead) return messages;
  for (;;) {
    SplitMessage split;
    split.read = readMessage(reader, file);
    if (split.read.result != MessageRead::kRead) break;
    split.storage = split.read.text;
    // Moved into the vector before the body is set up. A short std::string keeps its characters
    // inside the object, so a pointer taken before the move would not lead to the moved string.
    messages.push_back(std::move(split));
    SplitMessage& last = messages.back();
    last.body.text = MessageText{last.storage.data(), last.storage.size()};
    // The area line comes first because it stands in front of the kludges. With messy off only the
    // kludges at the head of the text are taken, and the area line would keep them from being
    // there.
    takeAreaLine(last.body.text, last.body.areaName);
    splitKludges(last.body.text, last.body, messy);
    if (last.read.ended) break;
  }
  return messages;
}

// The values one message must have after splitting. Of the text only the beginning and the end are
// given, so a long text need not be written out here.
struct ExpectedMessage {
  std::string_view to;
  std::string_view from;
  std::string_view subject;
  std::string_view dateTime;
  int attribute;
  std::string_view area;
  std::string_view msgid;
  std::string_view kludges;
  std::string_view textStart;
  std::string_view textEnd;
};

void expectMessage(const SplitMessage& got, const ExpectedMessage& expected) {
  EXPECT_EQ(fieldText(got.read.message.toUserName), expected.to);
  EXPECT_EQ(fieldText(got.read.message.fromUserName), expected.from);
  EXPECT_EQ(fieldText(got.read.message.subject), expected.subject);
  EXPECT_EQ(fieldText(got.read.message.dateTime), expected.dateTime);
  EXPECT_EQ(got.read.message.attribute, expected.attribute);
  EXPECT_EQ(got.body.areaName, expected.area);
  EXPECT_EQ(got.body.msgid, expected.msgid);
  EXPECT_EQ(got.body.reply, "");
  EXPECT_EQ(got.body.kludges, expected.kludges);
  EXPECT_TRUE(startsWith(got.body.text.view(), expected.textStart)) << got.body.text.view();
  std::string_view text = got.body.text.view();
  // The min keeps the subtraction from wrapping around when the text is shorter than the expected
  // end. A text of 3 characters against an end of 5 gives 3 - 3 = 0, so the whole text is compared
  // and the check fails with a readable message.
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), expected.textEnd.size())),
            expected.textEnd);
}

// Each packet is split in both modes and must give the same result: its kludges stand at the head,
// and the PATH and Via lines at the end stay in the text even with messy on. The expected msgid
// begins with a space because only the kludge's name and colon are taken off.
TEST(ReferencePackets, AreReadMessageByMessage) {
  struct Case {
    const char* file;
    FtnAddress origin;
    FtnAddress destination;
    ExpectedMessage message;
  };
  const Case cases[] = {
      {"ifmail-1994-echomail.pkt",
       {2, 5020, 49, 0},
       {2, 5020, 230, 0},
       {"All", "Igor Grischenko", "New FIDO Net-files at O'Hacker's site", "26 Sep 94  00:52:00", 0,
        "ROBOTS.49", " 2:5020/49 2e861b51", "\x01TID: FastEcho 1.41/g 14037\r", "Hi!\r\r",
        "SEEN-BY: 5020/49 50 54 103 146 196 230\r\x01PATH: 5020/49\r"}},
      {"ifmail-1994-netmail.pkt",
       {2, 5020, 230, 0},
       {2, 5020, 230, 0},
       {"Eugene Crosser", "Fidonet Gateway", "test", "22 Aug 94  20:28:33", 0x0081, "NetMail",
        " pccross.msk.su 5b25f22e",
        "\x01INTL 2:5020/230 2:5020/230\r"
        "\x01RFC-Message-Id: <m0qcbIY-0006XWC@pccross.msk.su>\r"
        "\x01RFC-X-Mailer: ELM [version 2.4 PL17]\r"
        "\x01RFC-MIME-Version: 1.0\r"
        "\x01RFC-Content-Type: text/plain; charset=US-ASCII\r"
        "\x01RFC-Content-Transfer-Encoding: 8bit\r"
        "\x01RFC-Content-Length: 0         \r",
        "Received: by pccross.msk.su (Smail3.1.28.1 #10)\r\n",
        "\r\n\x01Via ifmail 2:5020/230@fidonet, Mon Aug 22 1994 at 19:29 (2.5)\r"}},
      {"python-ftn-sample.pkt",
       {1, 322, 761, 0},
       {99, 99, 99, 0},
       {"Someone Else", "Lars", "This is a sample message.", "25 Feb 11  21:57:27", 0, "NetMail",
        " 1:322/761 ea6ec1dd", "\x01INTL 99:99/99 1:322/761\r\x01PID: fidonet.makemsg\r",
        "This is a sample message.\r", "This is a sample message.\r"}},
  };
  for (const Case& c : cases) {
    for (bool messy : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (messy ? " messy" : " default"));
      std::string bytes = testing_support::readFile(testing_support::referenceFile(c.file));
      PacketHeader header;
      std::vector<SplitMessage> messages = readAndSplit(bytes, messy, header);
      EXPECT_EQ(packetOriginAddress(header), c.origin);
      EXPECT_EQ(packetDestinationAddress(header), c.destination);
      // An assertion that stops the test, since the next line uses the first message.
      ASSERT_EQ(messages.size(), 1u);
      expectMessage(messages[0], c.message);
    }
  }
}

// Goes the full way round: read, split, write. The bytes match only if the writer puts the area
// line, the MSGID and the other kludges back in front of the text in the order in which they lay
// there, so nothing may be lost or normalised in between.
TEST(ReferencePackets, TheEchomailPacketIsRewrittenByteForByte) {
  TempDir dir;
  std::string bytes =
      testing_support::readFile(testing_support::referenceFile("ifmail-1994-echomail.pkt"));
  PacketHeader header;
  std::vector<SplitMessage> messages = readAndSplit(bytes, false, header);
  platform::File out = platform::File::open(dir / "out.pkt", platform::OpenMode::kCreate);
  ASSERT_EQ(writePacketHeader(header, out), WriteResult::kWritten);
  for (const SplitMessage& message : messages) {
    ASSERT_EQ(writePackedMessage(message.read.message, message.body, out), WriteResult::kWritten);
  }
  ASSERT_EQ(endPacket(out), WriteResult::kWritten);
  // Closed before the file is read back, so that the comparison sees the finished file.
  ASSERT_TRUE(out.close());
  std::string written = testing_support::readFile(dir / "out.pkt");
  EXPECT_EQ(testing_support::firstDifference(written, bytes), -1);
}

// The text of the packet's one message as readMessageBody delivers it.
struct BodyResult {
  BodyRead result = BodyRead::kRead;
  MessageBody body;
  bool ended = false;
  std::size_t length = 0;
  std::string text;
};

// Uses EXPECT, not ASSERT, for the two headers: ASSERT returns without a value and so cannot be
// used in a function that returns a result.
BodyResult readBody(std::string_view bytes, bool messy, std::size_t maxSizeKb = 256) {
  PacketReader reader;
  reader.maxSizeKb = maxSizeKb;
  platform::File file = memoryFile(bytes);
  PacketHeader header;
  PackedMessage message;
  BodyResult read;
  EXPECT_EQ(readPacketHeader(file, header), HeaderRead::kRead);
  EXPECT_EQ(readPackedMessage(reader, file, message), MessageRead::kRead);
  read.result = readMessageBody(reader, file, read.body, messy, read.ended, read.length);
  // Copied while the reader still exists. `body.text` is only a pointer and a length, and the
  // reader is gone after the return, so the tests compare `text` instead.
  read.text = read.body.text.view();
  return read;
}

// A message without the NUL of its text, and no packet end behind it.
std::string withoutLastByte(std::string bytes) {
  bytes.pop_back();
  return bytes;
}

TEST(ReadMessageBody, ReadsTheTextAndTakesAreaLineAndKludgesOut) {
  // The TID line behind "Hi" tells the modes apart. Without messy the search ends at "Hi", so TID
  // stays in the text; with messy it joins PID in the kludges and the text becomes "Hi\rBye\r".
  // MSGID is in neither, as it has a field of its own.
  const std::string kludged =
      "AREA:TEST\r\x01MSGID: 2:240/7 1a2b\r\x01PID: P\rHi\r\x01TID: T\rBye\r";
  struct Case {
    const char* name;
    // A std::string, because the packets contain NUL bytes at which a C string would end.
    std::string bytes;
    bool messy;
    bool ended;
    std::string area;
    std::string kludges;
    std::string text;
  };
  const Case cases[] = {
      {"leading kludges", packet({packedMessage("A", "B", "S", kludged)}), false, false, "TEST",
       "\x01PID: P\r", "Hi\r\x01TID: T\rBye\r"},
      {"messy: kludges anywhere", packet({packedMessage("A", "B", "S", kludged)}), true, false,
       "TEST", "\x01PID: P\r\x01TID: T\r", "Hi\rBye\r"},
      {"packet ends inside the text",
       packetHeader() + withoutLastByte(packedMessage("A", "B", "S", kludged)), false, true, "TEST",
       "\x01PID: P\r", "Hi\r\x01TID: T\rBye\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BodyResult read = readBody(c.bytes, c.messy);
    ASSERT_EQ(read.result, BodyRead::kRead);
    EXPECT_EQ(read.ended, c.ended);
    EXPECT_EQ(read.length, kludged.size());  // as read, before anything was taken out
    EXPECT_EQ(read.body.areaName, c.area);
    EXPECT_EQ(read.body.msgid, " 2:240/7 1a2b");
    EXPECT_EQ(read.body.kludges, c.kludges);
    EXPECT_EQ(read.text, c.text);
  }
}

// 15000 characters exceed the 14336 bytes of the small buffer, so the text fails after the header
// was read. No part of it may reach the body: even the area name stays empty.
TEST(ReadMessageBody, AReaderFailureLeavesTheBodyAsItWas) {
  BodyResult read = readBody(packet({packedMessage("A", "B", "S", std::string(15000, 'x'))}), false,
                             kSmallBufferKb);
  EXPECT_EQ(read.result, BodyRead::kFailed);
  EXPECT_EQ(read.body.areaName, "");
  EXPECT_TRUE(read.body.text.empty());
}

}  // namespace
}  // namespace ftn
