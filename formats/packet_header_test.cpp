/*
 * Checks the packet header functions against literal 58-byte images, so that a value put at a
 * wrong offset shows up even where no accessor would read it. The reading tests feed sample
 * headers through an in-memory file and compare the decoded addresses as well as the normalised
 * bytes. The expected normalised bytes are patched with withWords and not with setHeaderWord, so
 * that the code under test doesn't confirm itself. The later tests go the other way:
 * newPacketHeader or the mark functions fill a header whose bytes are then inspected. Tests that
 * write a packet close it before they read it back from a temporary directory.
 */
#include "formats/packet_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

namespace ftn {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::TempDir;

// A type 2+ header from a point: origin net 0xFFFF, the real net in the auxiliary field.
const Bytes kType2PlusFromPoint = {
    0xF4, 0x01,                          //  0 origin node 500
    0x01, 0x00,                          //  2 destination node 1
    0xEA, 0x07,                          //  4 year 2026
    0x02, 0x00,                          //  6 month 2 (March)
    0x05, 0x00,                          //  8 day 5
    0x0E, 0x00,                          // 10 hour 14
    0x03, 0x00,                          // 12 minute 3
    0x09, 0x00,                          // 14 second 9
    0x00, 0x00,                          // 16 baud rate 0
    0x02, 0x00,                          // 18 packet type 2
    0xFF, 0xFF,                          // 20 origin net 0xFFFF
    0xF6, 0x00,                          // 22 destination net 246
    0xFE, 0x01,                          // 24 product code, revision
    'P',  'W',  0,    0,    0, 0, 0, 0,  // 26 password
    0x02, 0x00,                          // 34 origin zone 2
    0x02, 0x00,                          // 36 destination zone 2
    0xF4, 0x01,                          // 38 auxiliary net 500
    0x00, 0x01,                          // 40 capability word, byte-swapped
    0x00, 0x00,                          // 42 product code high, revision minor
    0x01, 0x00,                          // 44 capability word
    0x02, 0x00,                          // 46 origin zone 2
    0x02, 0x00,                          // 48 destination zone 2
    0x07, 0x00,                          // 50 origin point 7
    0x00, 0x00,                          // 52 destination point 0
    0x00, 0x00, 0x00, 0x00,              // 54 product data
};

// A plain type 2 header that keeps its zones only at 34/36.
const Bytes kType2ZonesAt34 = {
    0xF4, 0x01,                          //  0 origin node 500
    0x01, 0x00,                          //  2 destination node 1
    0xC9, 0x07,                          //  4 year 1993
    0x0B, 0x00,                          //  6 month 11
    0x18, 0x00,                          //  8 day 24
    0x00, 0x00,                          // 10 hour
    0x00, 0x00,                          // 12 minute
    0x00, 0x00,                          // 14 second
    0x60, 0x09,                          // 16 baud rate 2400
    0x02, 0x00,                          // 18 packet type 2
    0xF6, 0x00,                          // 20 origin net 246
    0x69, 0x00,                          // 22 destination net 105
    0x00, 0x00,                          // 24 product code, serial number
    0,    0,    0, 0, 0, 0, 0, 0,        // 26 password
    0x02, 0x00,                          // 34 origin zone 2
    0x01, 0x00,                          // 36 destination zone 1
    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // 38 filler
    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // 48 filler, up to 57
};

// A type 2.2 header: sub-version 2 at 16 decides, whatever the type word at 18 says.
const Bytes kType22 = {
    0xF4, 0x01,                              // 0 origin node 500
    0x01, 0x00,                              // 2 destination node 1
    0x07, 0x00,                              // 4 origin point 7
    0x03, 0x00,                              // 6 destination point 3
    0,    0,    0,   0,   0,   0,   0,   0,  // 8 reserved
    0x02, 0x00,                              // 16 sub-version 2
    0x05, 0x00,                              // 18 packet type 5 (not looked at)
    0xF6, 0x00,                              // 20 origin net 246
    0x69, 0x00,                              // 22 destination net 105
    0x00, 0x00,                              // 24 product code, revision
    0,    0,    0,   0,   0,   0,   0,   0,  // 26 password
    0x02, 0x00,                              // 34 origin zone 2
    0x01, 0x00,                              // 36 destination zone 1
    'f',  'i',  'd', 'o', 'n', 'e', 't', 0,  // 38 origin domain
    0,    0,    0,   0,   0,   0,   0,   0,  // 46 destination domain (empty)
    0,    0,    0,   0,                      // 54 product data
};

// Takes the bytes by value, so the shared sample headers stay unchanged. Words are stored low byte
// first, as in the header: {20, 500} is 0x01F4 and puts 0xF4 at 20 and 0x01 at 21. Both bytes of a
// word must lie inside the vector, since indexing doesn't check this.
Bytes withWords(Bytes bytes, std::vector<std::pair<std::size_t, std::uint16_t>> words) {
  for (auto [offset, value] : words) {
    bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  return bytes;
}

// The copy into a vector gives the header the type of the sample data, so that EXPECT_EQ can
// compare the two and print their bytes when they differ.
Bytes headerBytes(const PacketHeader& header) {
  return Bytes(header.bytes.begin(), header.bytes.end());
}

TEST(PacketHeader, ReadsAndNormalisesTheThreeVariants) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool type22;
    FtnAddress origin;
    FtnAddress destination;
    Bytes normalised;
  };
  // The first case changes only the word at 20, because its zones at 46/48 are already filled. The
  // second has zeros there and gets 2 and 1 from 34/36. The third also has zeros at 46/48, but in
  // type 2.2 they belong to the destination domain, so the header must come out unchanged: a zone
  // copied there would damage the domain.
  const Case cases[] = {
      {"2+ from a point takes the auxiliary net",
       kType2PlusFromPoint,
       false,
       {2, 500, 500, 7},
       {2, 246, 1, 0},
       withWords(kType2PlusFromPoint, {{20, 500}})},
      {"type 2 gets its zones copied to 46/48",
       kType2ZonesAt34,
       false,
       {2, 246, 500, 0},
       {1, 105, 1, 0},
       withWords(kType2ZonesAt34, {{46, 2}, {48, 1}})},
      {"2.2 takes points from 4/6 and keeps its domains",
       kType22,
       true,
       {2, 246, 500, 7},
       {1, 105, 1, 3},
       kType22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::File file = platform::File::fromMemory(c.bytes);
    PacketHeader header;
    // Stops the test when the read fails, since the checks below would then say nothing about
    // decoding.
    ASSERT_EQ(readPacketHeader(file, header), HeaderRead::kRead);
    EXPECT_EQ(isType22(header), c.type22);
    EXPECT_EQ(packetOriginAddress(header), c.origin);
    EXPECT_EQ(packetDestinationAddress(header), c.destination);
    // Compares the whole header, so that normalising is also shown to leave the other fields
    // alone.
    EXPECT_EQ(headerBytes(header), c.normalised);
  }
}

// Runs through the lengths 0 to 57; 58 would already be a full header. The bytes come from a
// sample that reads well at full length, so only the missing end can cause the failure.
TEST(PacketHeader, EveryShortHeaderFails) {
  for (std::size_t length = 0; length < kPacketHeaderSize; ++length) {
    SCOPED_TRACE(length);
    // A view of the first `length` bytes of the sample; at length 0 it is empty, which stands for
    // an empty file.
    std::span<const std::uint8_t> prefix(kType2PlusFromPoint.data(), length);
    platform::File file = platform::File::fromMemory(prefix);
    PacketHeader header;
    EXPECT_EQ(readPacketHeader(file, header), HeaderRead::kShort);
  }
}

// A header that is read and written on doesn't come out byte for byte as it went in: the zones
// added by normalising are part of the copy.
TEST(PacketHeader, FilteredCopyCarriesTheNormalisedHeader) {
  TempDir dir;
  platform::File in = platform::File::fromMemory(kType2ZonesAt34);
  PacketHeader header;
  ASSERT_EQ(readPacketHeader(in, header), HeaderRead::kRead);
  platform::File out = platform::File::open(dir / "copy.pkt", platform::OpenMode::kCreate);
  ASSERT_EQ(writePacketHeader(header, out), WriteResult::kWritten);
  ASSERT_EQ(endPacket(out), WriteResult::kWritten);
  // The file is closed before it is read back, so that the comparison sees the finished packet; a
  // failure to close it ends the test here.
  ASSERT_TRUE(out.close());
  // The expected file is 60 bytes long: the 58 of the header with zones 2 and 1 now at 46/48, then
  // the two closing zero bytes.
  Bytes expected = withWords(kType2ZonesAt34, {{46, 2}, {48, 1}});
  expected.push_back(0);  // end of packet
  expected.push_back(0);
  EXPECT_EQ(testing_support::readBytes(dir / "copy.pkt"), expected);
}

TEST(PacketHeader, WritingToAFileThatIsNotOpenFails) {
  // A default-constructed File has nothing open. Both writers must report that as a failed write,
  // which is the only sign a caller gets, as they don't log.
  platform::File closed;
  PacketHeader header;
  EXPECT_EQ(writePacketHeader(header, closed), WriteResult::kFailed);
  EXPECT_EQ(endPacket(closed), WriteResult::kFailed);
}

TEST(ProcessingMark, IsMadeFromTheFirstAka) {
  struct Case {
    const char* name;
    std::vector<std::string> akas;
    ProcessingMark mark;
  };
  // For 2:246/500 the node is 0x01F4, of which 0xF4 is kept. The second AKA would give 0xF5
  // instead, so the case also shows that the first one is used. In the last case 258 leaves 2, 512
  // leaves 0 and 65535 leaves 0xFF. A zero in the middle stays in the mark; it matters only when
  // the mark is compared or copied.
  const Case cases[] = {
      {"no AKA", {}, {'S', 'I', 'E', 'V'}},
      {"low bytes of zone, net, node, point",
       {"2:246/500.0", "2:246/501.0"},
       {0x02, 0xF6, 0xF4, 0x00}},
      {"AKA without point", {"2:246/500"}, {0x02, 0xF6, 0xF4, 0x00}},
      {"numbers taken modulo 256", {"258:512/65535.7"}, {0x02, 0x00, 0xFF, 0x07}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(processingMark(c.akas), c.mark);
  }
}

TEST(ProcessingMark, IsComparedAsAStringOfAtMostFourBytes) {
  struct Case {
    const char* name;
    ProcessingMark field;
    ProcessingMark mark;
    bool carried;
  };
  // A string ends at its first zero byte or after four bytes. The mark 02 00 F4 01 therefore
  // counts as the single byte 02 and matches the field 02 00 00 00. The field 02 F6 F4 37 has four
  // characters against the three of its mark, so a match of the first three isn't enough.
  const Case cases[] = {
      {"same bytes", {0x02, 0xF6, 0xF4, 0x00}, {0x02, 0xF6, 0xF4, 0x00}, true},
      {"different node", {0x02, 0xF6, 0xF5, 0x00}, {0x02, 0xF6, 0xF4, 0x00}, false},
      {"string of the field goes on", {0x02, 0xF6, 0xF4, 0x37}, {0x02, 0xF6, 0xF4, 0x00}, false},
      {"bytes behind a zero do not count",
       {0x02, 0x00, 0x00, 0x00},
       {0x02, 0x00, 0xF4, 0x01},
       true},
      {"SIEV", {'S', 'I', 'E', 'V'}, {'S', 'I', 'E', 'V'}, true},
      {"empty field", {0, 0, 0, 0}, {'S', 'I', 'E', 'V'}, false},
      // The AKA 256:… gives a mark without a character, which no packet carries: else every
      // packet whose product data is empty would be passed over as processed.
      {"empty mark", {0, 0, 0, 0}, {0x00, 0xF6, 0xF4, 0x00}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketHeader header;
    // The field is filled directly and not through setProcessingMark, so that this test depends on
    // the comparison alone.
    for (std::size_t i = 0; i < c.field.size(); ++i) header.bytes[kPktProductData + i] = c.field[i];
    EXPECT_EQ(carriesProcessingMark(header, c.mark), c.carried);
  }
}

TEST(ProcessingMark, IsCopiedUpToItsFirstZeroByte) {
  PacketHeader header;
  // Fills the field with a value other than zero, so that bytes left standing behind a short mark
  // would be noticed.
  for (std::size_t i = 0; i < 4; ++i) header.bytes[kPktProductData + i] = 0xAA;
  setProcessingMark(header, {0x02, 0x00, 0xF4, 0x01});
  // Only the 0x02 at 54 may remain: the word 0x0002 covers 54 and 55, and 56 and 57 must be zero
  // too. The 0xF4 and 0x01 behind the mark's zero byte are not copied.
  EXPECT_EQ(headerBytes(header), withWords(Bytes(kPacketHeaderSize, 0), {{54, 0x0002}}));
  // The mark is still recognised although its last two bytes were dropped, because the comparison
  // stops at the same zero byte. Otherwise a packet marked this way would not be known again.
  EXPECT_TRUE(carriesProcessingMark(header, {0x02, 0x00, 0xF4, 0x01}));

  // A mark of four characters now replaces the shorter one. It fills the field without a closing
  // zero byte, and its last character lands at 57, the last byte of the header.
  setProcessingMark(header, processingMark({}));
  EXPECT_TRUE(carriesProcessingMark(header, processingMark({})));
  EXPECT_EQ(header.bytes[kPktProductData + 3], 'V');
}

TEST(NewPacketHeader, OnNewYearsEveCarriesMonth11AndDay31) {
  // The month is stored counted from 0, so December is 11, while the day counts from 1. Zones
  // stand at both 34/36 and 46/48. The auxiliary net holds the destination net 105 (0x69) although
  // the origin is a point, and the origin net keeps its real value 246 instead of 0xFFFF. The
  // capability word 0x0001 is 01 00 at 44 and 00 01 in its swapped copy at 40.
  const Bytes expected = {
      0xF4, 0x01,                            //  0 origin node 500
      0x01, 0x00,                            //  2 destination node 1
      0xE9, 0x07,                            //  4 year 2025
      0x0B, 0x00,                            //  6 month 11
      0x1F, 0x00,                            //  8 day 31
      0x17, 0x00,                            // 10 hour 23
      0x3B, 0x00,                            // 12 minute 59
      0x3B, 0x00,                            // 14 second 59
      0x00, 0x00,                            // 16 baud rate 0
      0x02, 0x00,                            // 18 packet type 2
      0xF6, 0x00,                            // 20 origin net 246
      0x69, 0x00,                            // 22 destination net 105
      0x00, 0x00,                            // 24 product code, revision
      'S',  'E',  'C', 'R', 'E', 'T', 0, 0,  // 26 password
      0x02, 0x00,                            // 34 origin zone 2
      0x01, 0x00,                            // 36 destination zone 1
      0x69, 0x00,                            // 38 auxiliary net: the destination net
      0x00, 0x01,                            // 40 capability word, byte-swapped
      0x00, 0x00,                            // 42 product code high, revision minor
      0x01, 0x00,                            // 44 capability word
      0x02, 0x00,                            // 46 origin zone 2
      0x01, 0x00,                            // 48 destination zone 1
      0x07, 0x00,                            // 50 origin point 7
      0x03, 0x00,                            // 52 destination point 3
      'S',  'I',  'E', 'V',                  // 54 product data
  };
  PacketHeader header = newPacketHeader({2, 246, 500, 7}, {1, 105, 1, 3}, "SECRET", "SIEV",
                                        testing_support::calendarTime(125, 11, 31, 23, 59, 59));
  EXPECT_EQ(headerBytes(header), expected);
}

TEST(NewPacketHeader, YearsUpTo80AreTakenAs20xx) {
  // The pairs sit on both sides of the limit: 80 still gives 2080, 81 gives 1981. From 81 on the
  // value is added to 1900, which also covers years past the century: 100 gives 2000 and 126 gives
  // 2026.
  const std::pair<int, std::uint16_t> cases[] = {{0, 2000},  {80, 2080},  {81, 1981},
                                                 {99, 1999}, {100, 2000}, {126, 2026}};
  for (auto [yearsSince1900, year] : cases) {
    SCOPED_TRACE(yearsSince1900);
    PacketHeader header = newPacketHeader(
        {}, {}, "", "", testing_support::calendarTime(yearsSince1900, 0, 1, 0, 0, 0));
    EXPECT_EQ(headerWord(header, kPktYear), year);
  }
}

TEST(NewPacketHeader, PasswordAndProductDataNeverOverflowTheirFields) {
  struct Case {
    const char* name;
    std::string password;
    std::string productData;
    Bytes passwordField;
    Bytes productField;
    const char* passwordRead;  // what packetPassword reads back
  };
  // The cut password fills all 8 bytes and leaves no closing zero, so packetPassword has to stop
  // at the field's end and not run on into the origin zone. The texts with a zero byte inside are
  // built with an explicit length, because a plain literal would end at that byte and the B and
  // 0xF4 behind it would not be tested.
  const Case cases[] = {
      {"long texts are cut",
       "LONGPASSWORD",
       "ABCDEFG",
       {'L', 'O', 'N', 'G', 'P', 'A', 'S', 'S'},
       {'A', 'B', 'C', 'D'},
       "LONGPASS"},
      {"short texts are zero-padded",
       "PW",
       "X",
       {'P', 'W', 0, 0, 0, 0, 0, 0},
       {'X', 0, 0, 0},
       "PW"},
      {"a zero byte ends the text",
       std::string("A\0B", 3),
       std::string("\x02\0\xF4", 3),
       {'A', 0, 0, 0, 0, 0, 0, 0},
       {0x02, 0, 0, 0},
       "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Addresses and time stay at their defaults, as only the two text fields are looked at.
    PacketHeader header = newPacketHeader({}, {}, c.password, c.productData, std::tm{});
    Bytes bytes = headerBytes(header);
    // The password field ends where the origin zone begins, 26 + 8 = 34, so this range holds
    // exactly its 8 bytes.
    EXPECT_EQ(Bytes(bytes.begin() + kPktPassword, bytes.begin() + kPktOrigZone), c.passwordField);
    EXPECT_EQ(Bytes(bytes.begin() + kPktProductData, bytes.end()), c.productField);
    EXPECT_EQ(packetPassword(header), c.passwordRead);
  }
}

TEST(CreatePacket, WritesTheHeaderIntoTheNextNumberedPacket) {
  TempDir dir;
  PacketHeader header = newPacketHeader({2, 246, 500, 0}, {2, 246, 1, 0}, "PW", "SIEV",
                                        testing_support::calendarTime(126, 2, 5, 14, 3, 9));
  // Starting from 0, the first packet in an empty directory gets number 1, so the counter holds
  // the last number used and not the next one.
  std::uint32_t counter = 0;
  platform::File file;
  std::string path;
  ASSERT_EQ(createPacket(dir.path(), counter, header, file, path), PacketCreation::kCreated);
  EXPECT_EQ(path, dir / "00000001.PKT");
  // createPacket leaves the file open behind the header, so messages or, as here, the closing zero
  // bytes can follow at once.
  ASSERT_EQ(endPacket(file), WriteResult::kWritten);
  ASSERT_TRUE(file.close());
  Bytes expected = headerBytes(header);
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(testing_support::readBytes(path), expected);
  // Ties the constant to a real packet without messages: 58 + 2 = 60 bytes.
  EXPECT_EQ(expected.size(), kEmptyPacketSize);
}

TEST(CreatePacket, ReportsADirectoryThatDoesNotExist) {
  TempDir dir;
  std::uint32_t counter = 0;
  platform::File file;
  std::string path;
  // The subdirectory was not created, so no file can be made in it. The header's content doesn't
  // matter here, as writing isn't reached.
  EXPECT_EQ(createPacket(dir / "missing", counter, PacketHeader{}, file, path),
            PacketCreation::kNotCreatable);
  EXPECT_FALSE(file.isOpen());
  // The path is filled in on failure too, so that the caller can name the packet in its log line.
  EXPECT_NE(path.find("missing"), std::string::npos);
}

}  // namespace
}  // namespace ftn
