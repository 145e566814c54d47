/*
 * Tests the way from USER lines to the users of a packet or a request. Field splitting and file
 * derivation are checked on plain strings; the packet lookup gets headers built byte by byte in
 * two variants, with a table made by tableOf so that no directory is created. The tests of
 * findUserBySender and buildUserTable start from configuration text read by the real reader and
 * use a scratch directory, because both may create directories.
 */
#include "sievix/runtime/user_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "common/text_io.h"
#include "formats/stored_message.h"
#include "platform/platform.h"
#include "sievix/runtime/log.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using namespace ftn::literals;
using testing_support::TempDir;

// The USER values of a configuration text, as start-up reads them.
std::vector<std::string> userValuesOf(std::string_view text) {
  // The text is read from memory, so no configuration file is needed. The reader is built on
  // file.file, which therefore has to be set first.
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  ConfigFile file;
  file.file = platform::File::fromMemory(bytes);
  file.reader = std::make_unique<ftn::TextReader>(file.file);
  Configuration config;
  readConfiguration(config, file);
  return config.userValues;
}

// Each expected entry lists its values in the order in which UserEntry declares its members, name
// first, and not in the order of the USER line. The last member is left at its default, since no
// case holds an unknown attribute name.
TEST(ParseUserLine, Fields) {
  struct Case {
    const char* name;
    std::string value;
    UserEntry expected;  // name, address, password, filter, copy origin, attribute names, word
  };
  // Attribute words are combined bit by bit, so the order of the names in field 6 makes no
  // difference.
  const std::uint16_t prvCra = ftn::kAttrPrivate | ftn::kAttrCrash;
  const std::uint16_t prvCraKs = prvCra | ftn::kAttrKillSent;
  // In the comma case "Hans,,PRV, CRA, K/S" the empty piece is field 5 and everything behind its
  // comma is field 6. In the last case "2:246/500." has 10 characters, so 19 of the 30 digits
  // behind it fit into 29.
  const Case cases[] = {
      {"all six fields, blanks and tabs around them",
       " 2:246/500.1 ,\tgeheim , C:\\FIDO\\P1\\ , Hans Muster ,\t2:246/999.9 , PRV CRA ",
       {"Hans Muster", "2:246/500.1", "geheim", "C:\\FIDO\\P1\\", "2:246/999.9", "PRV CRA",
        prvCra}},
      {"three fields: name Sysop, no attributes",
       "2:246/500,pw,C:\\FIDO\\NODE.TXT",
       {"Sysop", "2:246/500.0", "pw", "C:\\FIDO\\NODE.TXT", "", "", kNoAttributes}},
      {"four fields",
       "2:246/500,pw,C:\\FIDO\\NODE.TXT,Hans Muster",
       {"Hans Muster", "2:246/500.0", "pw", "C:\\FIDO\\NODE.TXT", "", "", kNoAttributes}},
      {"empty name field becomes Sysop",
       "2:246/500.1,pw,C:\\P1\\,  ,2:246/999",
       {"Sysop", "2:246/500.1", "pw", "C:\\P1\\", "2:246/999", "", kNoAttributes}},
      {"empty field behind the filter",
       "2:246/500.1,pw,C:\\P1\\,",
       {"Sysop", "2:246/500.1", "pw", "C:\\P1\\", "", "", kNoAttributes}},
      {"one comma: only the address",
       "2:246/500.1, pw",
       {"", "2:246/500.1", "", "", "", "", kNoAttributes}},
      {"no comma: an empty entry",
       "2:246/500.1 pw C:\\P1\\",
       {"", "", "", "", "", "", kNoAttributes}},
      {"password of 10 characters keeps 8",
       "2:246/500.1,0123456789,C:\\P1\\",
       {"Sysop", "2:246/500.1", "01234567", "C:\\P1\\", "", "", kNoAttributes}},
      {"field 6 is the rest of the line, commas included",
       "2:246/500.1,pw,C:\\P1\\,Hans,,PRV, CRA, K/S",
       {"Hans", "2:246/500.1", "pw", "C:\\P1\\", "", "PRV, CRA, K/S", prvCraKs}},
      {"copy origin address cut to 29 characters",
       "2:246/500.1,pw,C:\\P1\\,Hans,2:246/500.123456789012345678901234567890",
       {"Hans", "2:246/500.1", "pw", "C:\\P1\\", "2:246/500.1234567890123456789", "",
        kNoAttributes}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserEntry entry = parseUserLine(c.value);
    EXPECT_EQ(entry.name, c.expected.name);
    EXPECT_EQ(entry.address, c.expected.address);
    EXPECT_EQ(entry.password, c.expected.password);
    EXPECT_EQ(entry.filter, c.expected.filter);
    EXPECT_EQ(entry.copyOriginAddress, c.expected.copyOriginAddress);
    EXPECT_EQ(entry.attributeNames, c.expected.attributeNames);
    EXPECT_EQ(entry.attributes, c.expected.attributes);
    // All names used in field 6 are known ones; unknown names are left to the BuildUserTable test.
    EXPECT_FALSE(entry.attributesSuspicious);
  }
}

TEST(DeriveUserFiles, DirectoryFieldOrFileField) {
  struct Case {
    const char* name;
    const char* field;
    const char* filterPath;
    const char* directory;
  };
  // The paths need not exist. The filter file case even relies on there being no directory of that
  // name, since an existing one would be taken as the user's directory.
  const Case cases[] = {
      {"directory of the user", "C:\\FIDO\\P1\\", "C:\\FIDO\\P1\\FILTER.TXT", "C:\\FIDO\\P1\\"},
      {"directory written with '/'", "fido/p1/", "fido/p1/FILTER.TXT", "fido/p1/"},
      {"filter file: the home directory", "C:\\FIDO\\NODE.TXT", "C:\\FIDO\\NODE.TXT", "C:\\HOME\\"},
      {"no filter field", "", "", "C:\\HOME\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string filterPath;
    std::string directory;
    // Both results start out empty, so each case also shows that the function sets the directory
    // even when the field is empty.
    deriveUserFiles(c.field, "C:\\HOME\\", filterPath, directory);
    EXPECT_EQ(filterPath, c.filterPath);
    EXPECT_EQ(directory, c.directory);
  }
}

// Stores the low byte first: 2024 is 0x07E8 and is laid down as E8 07. The offset is that of the
// low byte, and the byte after it is written too.
void putWord(ftn::PacketHeader& header, std::size_t offset, std::uint16_t value) {
  header.bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  header.bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// A type 2+ header as a packet from `from` to `to` carries it.
ftn::PacketHeader type2PlusHeader(const ftn::FtnAddress& from, const ftn::FtnAddress& to) {
  ftn::PacketHeader header;
  putWord(header, 0, from.node);    // origin node
  putWord(header, 2, to.node);      // destination node
  putWord(header, 4, 2024);         // year
  putWord(header, 18, 2);           // packet type
  putWord(header, 20, from.net);    // origin net
  putWord(header, 22, to.net);      // destination net
  // The zones are written twice, here and at 46 and 48, with the same values. A test can overwrite
  // one pair afterwards to see which of them is read.
  putWord(header, 34, from.zone);   // origin zone
  putWord(header, 36, to.zone);     // destination zone
  // With the low byte first this gives the bytes 00 01, the reverse of the 01 00 at offset 44.
  putWord(header, 40, 0x0100);      // capability word, byte-swapped copy
  putWord(header, 44, 0x0001);      // capability word
  putWord(header, 46, from.zone);   // origin zone (2+)
  putWord(header, 48, to.zone);     // destination zone (2+)
  putWord(header, 50, from.point);  // origin point
  putWord(header, 52, to.point);    // destination point
  return header;
}

// A type 2.2 header: points at offsets 4 and 6; offsets 50 and 52 belong to the domain
// fields and are filled with letters here.
ftn::PacketHeader type22Header(const ftn::FtnAddress& from, const ftn::FtnAddress& to) {
  ftn::PacketHeader header;
  putWord(header, 0, from.node);   // origin node
  putWord(header, 2, to.node);     // destination node
  putWord(header, 4, from.point);  // origin point
  putWord(header, 6, to.point);    // destination point
  // Together with packet type 2 this word marks the variant; the type alone is the same as in the
  // 2+ header above.
  putWord(header, 16, 2);          // sub-version 2
  putWord(header, 18, 2);          // packet type
  putWord(header, 20, from.net);   // origin net
  putWord(header, 22, to.net);     // destination net
  putWord(header, 34, from.zone);  // origin zone
  putWord(header, 36, to.zone);    // destination zone
  // Origin domain (38-45) and destination domain (46-53).
  for (std::size_t i = 38; i < 54; ++i) header.bytes[i] = 'f';
  return header;
}

// Parses the lines without buildUserTable, so nothing is logged and no directory is made for
// fields such as "C:\FIDO\P1\".
UserTable tableOf(const std::vector<std::string>& values) {
  UserTable table;
  for (const std::string& value : values) table.entries.push_back(parseUserLine(value));
  table.built = true;
  return table;
}

TEST(FindPacketUsers, SenderAndRecipientUsers) {
  // The second line yields an entry with an empty address, which must be skipped. The last one
  // repeats the address of the third under another name, to show that the earlier line wins.
  const UserTable table = tableOf({
      "2:246/500.1, pw1, C:\\FIDO\\P1\\, Punkt Eins",
      "no comma: matches nothing",
      "2:246/500.2, pw2, C:\\FIDO\\P2.TXT, Punkt Zwei, 2:246/999.9, CRA",
      "2:246/500, pw0, C:\\FIDO\\NODE.TXT, Hans Muster",
      "2:246/500.2, other, C:\\OTHER\\, Zweiter Eintrag",
  });
  // The second address is also that of the user Hans Muster, whose line lacks the point; a packet
  // to it can therefore concern a sender and a recipient at once.
  const std::vector<std::string> akas = {"2:246/1.0", "2:246/500.0"};
  const ftn::FtnAddress point1{2, 246, 500, 1};
  const ftn::FtnAddress point2{2, 246, 500, 2};
  const ftn::FtnAddress node{2, 246, 500, 0};
  const ftn::FtnAddress aka{2, 246, 1, 0};
  const ftn::FtnAddress stranger{2, 246, 7, 0};
  struct Case {
    const char* name;
    ftn::PacketHeader header;
    unsigned match;
    const char* senderName;
    const char* recipientName;
  };
  // From point 1 to the node, the destination "2:246/500.0" is an aka, so the first entry becomes
  // the sender and the fourth the recipient. From point 1 to point 2 the destination is no aka, so
  // the sender is ignored although a line exists for him. In the second case "2:246/1.7" differs
  // from the aka "2:246/1.0" in its point alone.
  const Case cases[] = {
      {"from a user to an AKA", type2PlusHeader(point1, aka), kSenderIsUser, "Punkt Eins", ""},
      {"from a user to no AKA", type2PlusHeader(point1, {2, 246, 1, 7}), 0, "", ""},
      {"to a user", type2PlusHeader(stranger, point1), kRecipientIsUser, "", "Punkt Eins"},
      {"from one user to another: recipient only", type2PlusHeader(point1, point2),
       kRecipientIsUser, "", "Punkt Zwei"},
      {"to a user who is also an AKA: both", type2PlusHeader(point1, node),
       kSenderIsUser | kRecipientIsUser, "Punkt Eins", "Hans Muster"},
      {"two lines for one address: the first decides", type2PlusHeader(point2, aka), kSenderIsUser,
       "Punkt Zwei", ""},
      {"no user", type2PlusHeader(stranger, aka), 0, "", ""},
      {"type 2.2 points from offsets 4 and 6", type22Header(point1, point2), kRecipientIsUser, "",
       "Punkt Zwei"},
      {"type 2.2 from a user to an AKA", type22Header(point2, aka), kSenderIsUser, "Punkt Zwei",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketUsers users = findPacketUsers(c.header, akas, table, "C:\\HOME\\");
    // The names are compared as well as the bits, because a wrong entry with the right address
    // would leave match unchanged. The name of a user who did not match stays empty.
    EXPECT_EQ(users.match, c.match);
    EXPECT_EQ(users.sender.name, c.senderName);
    EXPECT_EQ(users.recipient.name, c.recipientName);
  }
}

TEST(FindPacketUsers, ZonesComeFromOffsets34And36) {
  const UserTable table = tableOf({"2:246/500.1, pw1, P1.TXT, Punkt Eins"});
  // Zone 3 goes into both pairs first and is then replaced by 2 in the first pair only, so offsets
  // 46 and 48 still say 3.
  ftn::PacketHeader header = type2PlusHeader({3, 246, 500, 1}, {3, 246, 1, 0});
  putWord(header, 34, 2);  // origin zone
  putWord(header, 36, 2);  // destination zone
  // Both addresses have to be read with zone 2: with 3 the origin would match no user and the
  // destination would not be the aka.
  EXPECT_EQ(findPacketUsers(header, {"2:246/1.0"}, table, "").match, unsigned{kSenderIsUser});
}

TEST(FindPacketUsers, TakesFilesCopyOriginAndAttributesOfTheUsers) {
  const UserTable table = tableOf({
      "2:246/500.1, pw1, C:\\FIDO\\P1\\, Punkt Eins",
      "2:246/500.2, pw2, C:\\FIDO\\P2.TXT, Punkt Zwei, 2:246/999.9, CRA",
  });
  // The recipient's address is passed as an aka too; otherwise the packet would not be for the
  // system and no sender would be taken.
  PacketUsers users = findPacketUsers(type2PlusHeader({2, 246, 500, 1}, {2, 246, 500, 2}),
                                      {"2:246/500.2"}, table, "C:\\HOME\\");
  // The checks below read both users, which hold only defaults when their bit is missing, so the
  // test stops here if one is.
  ASSERT_EQ(users.match, unsigned{kSenderIsUser | kRecipientIsUser});
  EXPECT_EQ(users.sender.address, "2:246/500.1");
  EXPECT_EQ(users.sender.password, "pw1");
  // The sender's field ends in a separator, so his files lie in his own directory; the recipient's
  // field names a file, so he gets the home directory.
  EXPECT_EQ(users.sender.filterPath, "C:\\FIDO\\P1\\FILTER.TXT");
  EXPECT_EQ(users.sender.directory, "C:\\FIDO\\P1\\");
  EXPECT_EQ(users.recipient.password, "pw2");
  EXPECT_EQ(users.recipient.filterPath, "C:\\FIDO\\P2.TXT");
  EXPECT_EQ(users.recipient.directory, "C:\\HOME\\");
  EXPECT_EQ(users.recipient.copyOrigin, (ftn::FtnAddress{2, 246, 999, 9}));
  // A single name in field 6 replaces the default 0xFFFF entirely by the bit of that name.
  EXPECT_EQ(users.recipient.attributes, ftn::kAttrCrash);

  // Without copy origin and attribute list: all 0, and no attributes given.
  users = findPacketUsers(type2PlusHeader({2, 246, 7, 0}, {2, 246, 500, 1}), {}, table, "");
  EXPECT_EQ(users.recipient.copyOrigin, ftn::FtnAddress{});
  EXPECT_EQ(users.recipient.attributes, kNoAttributes);
}

TEST(FindUserBySender, SearchesTheUserLinesInFileOrder) {
  TempDir dir;
  // The path has to fit into the 79 characters kept of a filter field; cut shorter it would lose
  // its trailing separator and no longer name a directory to create.
  const std::string n1 = dir / "N1/";
  // The first two lines have keys that only resemble USER. If the second were taken as a user, the
  // node address would find "wrong" before its real line. The pairs for 500.3 and 500.4 each begin
  // with a line that must not end the search, and the line for 500.6 stands behind the empty value
  // that does.
  const std::vector<std::string> config = userValuesOf(
      "USER_TXTS = 3\r\n"
      "U = 2:246/500,wrong,wrong.txt\r\n"
      "USER = 2:246/500.1, pw1, P1.TXT\r\n"
      "USER = 2:246/500, geheim, " +
      n1 +
      "\r\n"
      "USER = 2:246/500.3, pw\r\n"
      "USER = 2:246/500.3, 0123456789, P3.TXT, Name\r\n"
      "USER = 2:246/500.4, , \r\n"
      "USER = 2:246/500.4, pw4, P4.TXT\r\n"
      "USER =\r\n"
      "USER = 2:246/500.6, pw6, P6.TXT\r\n");
  struct Case {
    const char* name;
    const char* sender;
    std::string password;
    std::string filterPath;
    std::string directory;
  };
  // The node case searches for "2:246/500.0" although the line says "2:246/500". In both cases
  // without a result even the directory stays empty: the home directory is filled in only once a
  // line has matched.
  const Case cases[] = {
      {"node address without point", "2:246/500.0", "geheim", n1 + "FILTER.TXT", n1},
      {"filter file: home directory", "2:246/500.1", "pw1", "P1.TXT", "HOME/"},
      {"a line with one comma is passed over; password cut to 8", "2:246/500.3", "01234567",
       "P3.TXT", "HOME/"},
      {"a line without password and filter does not end the search", "2:246/500.4", "pw4", "P4.TXT",
       "HOME/"},
      {"an empty USER value ends the search", "2:246/500.6", "", "", ""},
      {"unknown sender", "2:246/999.0", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case searches the same values from the start; no position is carried over from one
    // lookup to the next.
    SenderUser user = findUserBySender(config, c.sender, "HOME/");
    EXPECT_EQ(user.password, c.password);
    EXPECT_EQ(user.filterPath, c.filterPath);
    EXPECT_EQ(user.directory, c.directory);
  }
  // Nothing but the lookup of the node address can have made this directory, since the test itself
  // never creates it.
  EXPECT_TRUE(platform::directoryExists(n1));
}

TEST(BuildUserTable, CreatesUserDirectoriesAndReportsUnknownAttributes) {
  TempDir dir;
  Log log;
  log.now = testing_support::fixedLogTime;
  // The file is opened for the log itself here, as this test does not use a fixture; without it
  // there would be nothing to compare at the end.
  log.file = platform::File::open(dir / "sievix.log", platform::OpenMode::kAppend);
  const std::string p1 = dir / "P1/";
  // The blank fifth field is needed to reach field 6. Only the second user has unknown names, and
  // the first is the only one whose filter field asks for a directory.
  const std::vector<std::string> config =
      userValuesOf("USER = 2:246/500.1, pw1, " + p1 +
                   "\r\n"
                   "USER = 2:246/500.2, pw2, P2.TXT, Zwei, , XYZ QQQ ABC\r\n"
                   "USER = 2:246/500.3, pw3, P3.TXT, Drei, , PRV CRA\r\n");
  UserTable table;
  buildUserTable(table, config, log);
  EXPECT_TRUE(table.built);
  // The user with unknown attribute names is counted too; the test stops here on another size
  // because the entries are indexed below.
  ASSERT_EQ(table.entries.size(), 3u);
  EXPECT_EQ(table.entries[0].address, "2:246/500.1");
  EXPECT_EQ(table.entries[1].name, "Zwei");
  // The blank between the two names is enough to separate them; no comma is needed.
  EXPECT_EQ(table.entries[2].attributes, ftn::kAttrPrivate | ftn::kAttrCrash);
  EXPECT_TRUE(platform::directoryExists(p1));
  log.file.close();
  // Comparing the whole file shows that the new directory and the known attributes logged nothing.
  // The suffix on the last piece covers the whole joined literal, so the expected text is in CP437
  // like the message that was logged.
  EXPECT_EQ(testing_support::readFile(dir / "sievix.log"),
            "\n! 01 Mar 09:05:07 SX    Eines oder mehrere der in 'XYZ QQQ ABC' angegebenen "
            "Flags ist ungültig."_cp.view());
}

}  // namespace
}  // namespace sievix
