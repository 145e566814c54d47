/*
 * Checks the bytes that the packed message encoder produces, both in a file and in memory.
 * Expected messages come from the tests' own packet builder or are spelled out as literals. Some
 * tests first run takeAreaLine and splitKludges, so that they cover the whole way from a message's
 * text to its written form. The last group of checks makes the file refuse the bytes and expects
 * kFailed.
 */
#include "formats/packed_message_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "formats/sample_message.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace ftn {
namespace {

using namespace std::string_view_literals;
using testing_support::TempDir;

// Adds the offset of the first difference to the failure text, because bytes such as NUL and \x01
// are hard to spot in the printed strings.
void expectBytes(std::string_view actual, std::string_view expected) {
  EXPECT_EQ(actual, expected) << "first difference at offset "
                              << testing_support::firstDifference(actual, expected);
}

// Writes one message to a fresh file and returns the file's content. The file is closed before it
// is read back, so bytes still held in its buffer are included.
std::string written(const PackedMessage& message, const MessageBody& body) {
  TempDir dir;
  platform::File file = platform::File::open(dir / "out", platform::OpenMode::kCreate);
  EXPECT_EQ(writePackedMessage(message, body, file), WriteResult::kWritten);
  EXPECT_TRUE(file.close());
  return testing_support::readFile(dir / "out");
}

TEST(WritePackedMessage, WritesHeaderAreaKludgesAndTextInTheirOrder) {
  std::string expected =
      testing_support::packedMessage(sampleFixture("All", "Sysop", "Test",
                                                   "AREA:POINTS\r"                    // area line
                                                   "\x01MSGID: 2:246/500 1a2b3c4d\r"  // MSGID
                                                   "\x01REPLY: 2:246/1 87654321\r"    // REPLY
                                                   "\x01PID: X\r"  // other kludges
                                                   "Hello\r"));    // text

  std::string text = "Hello\r";
  MessageBody body{"POINTS",
                   " 2:246/500 1a2b3c4d",
                   " 2:246/1 87654321",
                   "\x01PID: X\r",
                   {text.data(), text.size()}};
  std::string got = written(sampleMessage(), body);
  EXPECT_EQ(testing_support::firstDifference(got, expected), -1) << got;
}

TEST(WritePackedMessage, AreaLineUnlessTheAreaIsExactlyNetMail) {
  struct Case {
    const char* name;
    std::string area;
    std::string_view body;
  };
  // The sv suffix keeps the closing NUL in the expected body. A plain literal turned into a
  // string_view would end before it, and the comparison would fail.
  const Case cases[] = {
      {"netmail", "NetMail", "Hi\r\0"sv},
      {"other case is an echo area", "netmail", "AREA:netmail\rHi\r\0"sv},
      {"echo area", "POINTS", "AREA:POINTS\rHi\r\0"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "Hi\r";
    MessageBody body{c.area, "", "", "", {text.data(), text.size()}};
    std::string got = written(sampleMessage(), body);
    // The subject "Test" is the last string before the body, so skipping it and its NUL, 5 bytes
    // together, leaves the body alone.
    EXPECT_EQ(got.substr(got.find("Test\0"sv) + 5), c.body);
  }
}

TEST(WritePackedMessage, KludgesComeBackAsMsgidReplyOthersAtTheTop) {
  struct Case {
    const char* name;
    std::string text;
    bool messy;
    std::string_view body;
  };
  const Case cases[] = {
      {"MSGID, PID, REPLY", "\x01MSGID: m\r\x01PID: X\r\x01REPLY: r\rHello\r", false,
       "\x01MSGID: m\r\x01REPLY: r\r\x01PID: X\rHello\r\0"sv},
      {"messy: a kludge from the middle", "Hello\r\x01PID: X\rWorld\r", true,
       "\x01PID: X\rHello\rWorld\r\0"sv},
      {"AREA:NetMail leaves without AREA line", "AREA:NetMail\rHi\r", false, "Hi\r\0"sv},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    MessageBody body;
    body.text = MessageText{c.text.data(), c.text.size()};
    // The AREA line goes first: it stands before the kludges and does not start with \x01, so
    // splitKludges would take it for text and stop there in default mode. The call also sets the
    // area to "NetMail" when there is no such line, which keeps an AREA line out of the output.
    takeAreaLine(body.text, body.areaName);
    splitKludges(body.text, body, c.messy);
    std::string got = written(sampleMessage(), body);
    EXPECT_EQ(got.substr(got.find("Test\0"sv) + 5), c.body);
  }
}

TEST(WritePackedMessage, FailsWhenTheHeaderCannotBeWritten) {
  // A File that was never opened stands for one that takes no bytes. The small pieces are only
  // gathered at first, so the failure comes to light when finish() flushes them.
  platform::File closed;
  MessageBody body;
  EXPECT_EQ(writePackedMessageHeader(sampleMessage(), closed), WriteResult::kFailed);
  EXPECT_EQ(writePackedMessage(sampleMessage(), body, closed), WriteResult::kFailed);
}

// The copies of the actions are encoded into memory: the same bytes as in a file, with the
// AREA line they ask for and the text in pieces.
TEST(AppendPackedMessage, GivesTheBytesThatAreWrittenAndTakesTheTextInPieces) {
  std::string text = "Hello\r";
  MessageBody body{"POINTS", " 2:246/500 1a2b3c4d", "", "\x01PID: X\r", {text.data(), text.size()}};
  std::string appended;
  appendPackedMessage(appended, sampleMessage(), bodyParts(body));
  EXPECT_EQ(appended, written(sampleMessage(), body));

  MessageParts parts;
  // Here "NetMail" does get its AREA line. Leaving it out is decided in bodyParts, which this part
  // of the test bypasses; the encoder writes whatever area is set.
  parts.area = "NetMail";
  // The length of 13 carries the NUL and "junk" into the view: 8 characters, the NUL and 4 more.
  // The encoder has to stop at the NUL, so the expected line ends after "4".
  parts.msgid = std::string_view(" 1:2/3 4\0junk", 13);
  parts.kludges = "\x01PID: X\r";
  // The first piece is text although it looks like a kludge, so it comes after the PID line. The
  // three pieces are joined with nothing between them.
  parts.text = {
      "\x01"
      "AREA:POINTS\r",
      "Hello\r", "--- \r"};
  std::string copy;
  appendPackedMessage(copy, sampleMessage(), parts);
  expectBytes(copy, testing_support::packedMessage(
                        sampleFixture("All", "Sysop", "Test",
                                      "AREA:NetMail\r\x01MSGID: 1:2/3 4\r\x01PID: X\r\x01"
                                      "AREA:POINTS\rHello\r--- \r")));

  std::string header;
  appendPackedMessageHeader(header, sampleMessage());
  EXPECT_EQ(header, testing_support::packedMessageHeader(sampleFixture()));
}

// A text larger than the file's buffer reaches the disk at once; when it cannot, the
// message is not written, although its header was taken.
TEST(WritePackedMessage, FailsWhenItsTextCannotBeWritten) {
  platform::File full = platform::File::open("/dev/full", platform::OpenMode::kReadWrite);
  ASSERT_TRUE(full.isOpen());
  // The text is far larger than the encoder's 1024-byte gathering buffer, so it goes to the file
  // in a write of its own after the gathered header, strings and AREA line.
  std::string text(200 * 1024, 'x');
  MessageBody body{"POINTS", "", "", "", {text.data(), text.size()}};
  EXPECT_EQ(writePackedMessage(sampleMessage(), body, full), WriteResult::kFailed);
}

}  // namespace
}  // namespace ftn
