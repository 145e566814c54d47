/*
 * Checks the fixed header of a stored message in both directions against bytes laid out by hand,
 * and the parser of attribute names against a table. Two small helpers append text and 16-bit
 * words; the fixture built from them is decoded, encoded, shortened and extended by the tests.
 * Decoded values are first compared with literals, so a mistake that decoder and encoder share
 * still shows. Input that is only read is held in memory, while the test that reads back what it
 * wrote uses a temporary directory.
 */
#include "formats/stored_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "formats/packet_reader.h"
#include "tests/test_support.h"

namespace ftn {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::TempDir;

// Appends exactly size bytes: a shorter text is filled up with zeros, a longer one is cut, and a
// text of just that size ends up without a NUL. "Sysop" in 36 bytes gives 5 characters and 31
// zeros.
void appendText(Bytes& bytes, std::string_view text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    bytes.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
}

// Low byte first, whatever the byte order of the host: 500 is 0x01F4 and becomes F4 01.
void appendWord(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Fields are placed only by the order of the calls, so changing one size moves everything behind
// it. The texts take 164 bytes and the 13 words 26, together 190.
Bytes storedHeaderFixture() {
  Bytes bytes;
  appendText(bytes, "Sysop", 36);                //   0 from-name
  appendText(bytes, "Sievix", 36);               //  36 to-name
  appendText(bytes, "%SEND FILTER geheim", 72);  //  72 subject
  appendText(bytes, "05 Mar 26  14:03:09", 20);  // 144 date and time
  appendWord(bytes, 3);                          // 164 times read
  appendWord(bytes, 1);                          // 166 destination node
  appendWord(bytes, 500);                        // 168 origin node
  appendWord(bytes, 11);                         // 170 cost
  appendWord(bytes, 246);                        // 172 origin net
  appendWord(bytes, 105);                        // 174 destination net
  appendWord(bytes, 1);                          // 176 destination zone
  appendWord(bytes, 2);                          // 178 origin zone
  appendWord(bytes, 3);                          // 180 destination point
  appendWord(bytes, 7);                          // 182 origin point
  appendWord(bytes, 4);                          // 184 reply to
  appendWord(bytes, 0x0181);                     // 186 attribute: PRV K/S LCL
  appendWord(bytes, 9);                          // 188 next reply
  return bytes;
}

// Uses EXPECT rather than ASSERT, so that one run reports every field that differs.
void expectSameHeader(const StoredMessageHeader& got, const StoredMessageHeader& expected) {
  EXPECT_EQ(got.fromUserName, expected.fromUserName);
  EXPECT_EQ(got.toUserName, expected.toUserName);
  EXPECT_EQ(got.subject, expected.subject);
  EXPECT_EQ(got.dateTime, expected.dateTime);
  EXPECT_EQ(got.timesRead, expected.timesRead);
  EXPECT_EQ(got.destNode, expected.destNode);
  EXPECT_EQ(got.origNode, expected.origNode);
  EXPECT_EQ(got.cost, expected.cost);
  EXPECT_EQ(got.origNet, expected.origNet);
  EXPECT_EQ(got.destNet, expected.destNet);
  EXPECT_EQ(got.destZone, expected.destZone);
  EXPECT_EQ(got.origZone, expected.origZone);
  EXPECT_EQ(got.destPoint, expected.destPoint);
  EXPECT_EQ(got.origPoint, expected.origPoint);
  EXPECT_EQ(got.replyTo, expected.replyTo);
  EXPECT_EQ(got.attribute, expected.attribute);
  EXPECT_EQ(got.nextReply, expected.nextReply);
}

TEST(StoredMessageHeader, DecodesAndEncodesTheFixture) {
  const Bytes fixture = storedHeaderFixture();
  // A wrong length would mean shifted fields, so the test stops here instead of reporting each of
  // them.
  ASSERT_EQ(fixture.size(), kStoredHeaderSize);
  StoredMessageHeader header = decodeStoredMessageHeader(fixture);
  EXPECT_EQ(fieldText(header.fromUserName), "Sysop");
  EXPECT_EQ(fieldText(header.toUserName), "Sievix");
  EXPECT_EQ(fieldText(header.subject), "%SEND FILTER geheim");
  EXPECT_EQ(fieldText(header.dateTime), "05 Mar 26  14:03:09");
  EXPECT_EQ(header.timesRead, 3);
  EXPECT_EQ(header.destNode, 1);
  EXPECT_EQ(header.origNode, 500);
  EXPECT_EQ(header.cost, 11);
  EXPECT_EQ(header.origNet, 246);
  EXPECT_EQ(header.destNet, 105);
  EXPECT_EQ(header.destZone, 1);
  EXPECT_EQ(header.origZone, 2);
  EXPECT_EQ(header.destPoint, 3);
  EXPECT_EQ(header.origPoint, 7);
  EXPECT_EQ(header.replyTo, 4);
  EXPECT_EQ(header.attribute, 0x0181);
  EXPECT_EQ(header.nextReply, 9);
  // Compared byte for byte with the fixture, which also covers the padding and the byte order of
  // the words. The copy into Bytes gives both sides the same type.
  auto encoded = encodeStoredMessageHeader(header);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), fixture);
}

// A field full to its last byte has no room for a terminator, so the decoder has to give up the
// last character: 36 bytes yield 35, 72 yield 71 and 20 yield 19.
TEST(StoredMessageHeader, StringsFillingTheirFieldsAreCut) {
  Bytes bytes;
  appendText(bytes, std::string(36, 'f'), 36);  //   0 from-name without NUL
  appendText(bytes, std::string(36, 't'), 36);  //  36 to-name without NUL
  appendText(bytes, std::string(72, 's'), 72);  //  72 subject without NUL
  appendText(bytes, std::string(20, 'd'), 20);  // 144 date without NUL
  // 26 zero bytes complete the 190 of a header, so the cut comes from the full fields and not from
  // short input.
  appendText(bytes, "", 26);                    // 164 the numbers
  StoredMessageHeader header = decodeStoredMessageHeader(bytes);
  EXPECT_EQ(fieldText(header.fromUserName), std::string(35, 'f'));
  EXPECT_EQ(fieldText(header.toUserName), std::string(35, 't'));
  EXPECT_EQ(fieldText(header.subject), std::string(71, 's'));
  EXPECT_EQ(fieldText(header.dateTime), std::string(19, 'd'));
}

// Text left behind a NUL in memory must not reach the file. The test plants such remains, writes
// the header, looks at the raw bytes and then reads the file back.
TEST(StoredMessageHeader, WrittenNamesArePaddedWithZeroBytes) {
  StoredMessageHeader header = decodeStoredMessageHeader(storedHeaderFixture());
  setField(header.toUserName, "A longer name of 30 characters");
  setField(header.subject, "An old subject that was longer");
  const std::string_view shortName = "Sysop";  // 5 characters over the longer names
  // Runs one past the name to place its NUL. Writing single characters leaves the old tail in
  // place: index 5 becomes the NUL, and from index 6 on toUserName still holds "er name of 30
  // characters".
  for (std::size_t i = 0; i <= shortName.size(); ++i) {
    header.toUserName[i] = i < shortName.size() ? shortName[i] : '\0';
    header.subject[i] = i < shortName.size() ? shortName[i] : '\0';
  }
  TempDir dir;
  platform::File out = platform::File::open(dir / "1.MSG", platform::OpenMode::kCreate);
  ASSERT_EQ(writeStoredMessageHeader(header, out), WriteResult::kWritten);
  // Closed before the file is opened again by name, and checked, because a write error may show
  // only on closing.
  ASSERT_TRUE(out.close());
  Bytes bytes = testing_support::readBytes(dir / "1.MSG");
  ASSERT_EQ(bytes.size(), kStoredHeaderSize);
  // Starts at the NUL behind the 5 characters and ends at the next field, so every padding byte is
  // looked at.
  for (std::size_t offset = kSmToUserName + 5; offset < kSmSubject; ++offset) {
    EXPECT_EQ(bytes[offset], 0) << offset;
  }
  for (std::size_t offset = kSmSubject + 5; offset < kSmDateTime; ++offset) {
    EXPECT_EQ(bytes[offset], 0) << offset;
  }

  platform::File in = platform::File::open(dir / "1.MSG", platform::OpenMode::kRead);
  StoredMessageHeader read;
  readStoredMessageHeader(in, read);
  // header still carries the old tails, so the two texts are set afresh in a copy before the
  // fields are compared.
  StoredMessageHeader expected = header;
  setField(expected.toUserName, shortName);
  setField(expected.subject, shortName);
  expectSameHeader(read, expected);
}

// Every prefix of a header: the fields that are whole come back, the rest empty or 0.
TEST(StoredMessageHeader, ShortFilesGiveEmptyFields) {
  const Bytes fixture = storedHeaderFixture();
  const StoredMessageHeader whole = decodeStoredMessageHeader(fixture);
  // Stops one short of a whole header, so nextReply, at bytes 188 and 189, is never complete and
  // stays 0. A length of 187 holds half of attribute, which must read as 0 and not as the value of
  // its one byte.
  for (std::size_t length = 0; length < kStoredHeaderSize; ++length) {
    SCOPED_TRACE(length);
    platform::File file = platform::File::fromMemory(std::span(fixture.data(), length));
    StoredMessageHeader header;
    readStoredMessageHeader(file, header);
    EXPECT_EQ(fieldText(header.fromUserName), length >= 36 ? "Sysop" : "");
    EXPECT_EQ(fieldText(header.toUserName), length >= 72 ? "Sievix" : "");
    EXPECT_EQ(fieldText(header.subject), length >= 144 ? fieldText(whole.subject) : "");
    EXPECT_EQ(fieldText(header.dateTime), length >= 164 ? fieldText(whole.dateTime) : "");
    EXPECT_EQ(header.timesRead, length >= 166 ? 3 : 0);
    EXPECT_EQ(header.origPoint, length >= 184 ? 7 : 0);
    EXPECT_EQ(header.attribute, length >= 188 ? 0x0181 : 0);
    EXPECT_EQ(header.nextReply, 0);
  }
}

// Reading the header must leave the file at byte 190, since the text is read from the same file
// with no seek in between.
TEST(StoredMessageHeader, TheTextFollowsTheHeader) {
  Bytes bytes = storedHeaderFixture();
  // The string_view leaves out the literal's own NUL, so the text ends with the file and not with
  // a terminator, which is why kEnded is expected below.
  for (char c : std::string_view("Hello\r")) bytes.push_back(static_cast<std::uint8_t>(c));
  platform::File file = platform::File::fromMemory(bytes);
  StoredMessageHeader header;
  readStoredMessageHeader(file, header);
  PacketReader reader;
  PacketString string;
  const StringRead read = readPacketString(reader, file, string);
  // Text and length are looked at only once the read is known not to have failed.
  ASSERT_NE(read, StringRead::kFailed);
  EXPECT_EQ(std::string_view(string.text, string.length), "Hello\r");
  EXPECT_EQ(read, StringRead::kEnded);
}

// The default-constructed File was never opened; the failure has to come back as a result.
TEST(StoredMessageHeader, WritingToAFileThatIsNotOpenFails) {
  platform::File closed;
  EXPECT_EQ(writeStoredMessageHeader(StoredMessageHeader{}, closed), WriteResult::kFailed);
}

TEST(ParseAttributeFlags, TableOfCases) {
  struct Case {
    std::string_view text;
    std::uint16_t word;
    bool suspicious;
  };
  // The rows fit one rule: a text is suspicious when it yields fewer names than (length + 1) / 4
  // in integer division. "PRVCRA" gives (6 + 1) / 4 = 1 and has 2 names, so it passes; "PRV PRV
  // PRV" gives 3 and counts 1. ORG sets no bit yet passes, so it counts as a known name. The last
  // row has 16 names in 61 characters, against 15 by the rule.
  const Case cases[] = {
      {"PRV K/S LCL", 0x0181, false},
      {"PRV CRA XXX", 0x0003, true},  // 2 names for 11 characters: (11 + 1) / 4 = 3
      {"prv", 0x0000, true},          // names count with case
      {"", 0x0000, false},
      {"IRR", 0x2000, false},
      {"FUR", 0x8000, false},
      {"ORG", 0x0000, false},
      {"PRVCRA", 0x0003, false},      // no separators needed
      {"PRV PRV PRV", 0x0001, true},  // a name counts once
      {"FA,AR", 0x4010, false},
      {"PRV CRA RCD SNT FA ITR ORP K/S LCL HLD 007 FRQ RRQ IRR AR FUR", 0xFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AttributeFlags flags = parseAttributeFlags(c.text);
    EXPECT_EQ(flags.word, c.word);
    EXPECT_EQ(flags.suspicious, c.suspicious);
  }
}

}  // namespace
}  // namespace ftn
