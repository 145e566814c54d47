/*
 * Runs composeMail, closeMail and finishMail against real directories and compares the names and
 * bytes that end up on the disk. The fixture supplies three netmail folders and a packet
 * directory; request() gives a basic mail that a test then changes, and send() takes it through
 * compose, write and close. No outbox is set, so a mail is published as soon as it is closed and
 * can be read back at once. FIPS mode is off until a test fills fipsDirectory.
 */
#include "sievix/services/mail_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "formats/packed_message.h"
#include "formats/packet_header.h"
#include "formats/stored_message.h"
#include "platform/platform.h"
#include "sievix/runtime/version.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using testing_support::TempDir;

// GoogleTest builds a new fixture for each test, so the name counters, the MSGID state and the
// folder list start over and no test depends on another. The context only points at log_ and
// msgid_, which therefore have to live as long as it does.
class MailWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"A", "B", "C", "out"})
      testing_support::makeDirectories(dir_ / folder);
    // The second value is the zone a folder serves; 0 marks the folder for zones that have none of
    // their own.
    context_.netmailFolders = {{dir_ / "A/", 2}, {dir_ / "B/", 0}, {dir_ / "C/", 1}};
    context_.newPacketDirectory = dir_ / "out/";
    context_.log = &log_;
    context_.msgid = &msgid_;
  }

  MailRequest request(std::string toName, std::string toAddress) const {
    MailRequest mail;
    mail.fromName = "Sievix v1.51";
    mail.fromAddress = "2:246/500.0";
    mail.toName = std::move(toName);
    mail.toAddress = std::move(toAddress);
    mail.subject = "Betreff";
    return mail;
  }

  // Composes and closes a mail with a text; the path it was published under.
  std::string send(const MailRequest& mail) {
    Mail written;
    // EXPECT and not ASSERT, because a function that returns a value cannot use the ASSERT macros.
    EXPECT_TRUE(composeMail(context_, mail, written));
    written.write("Text\r\n");
    EXPECT_TRUE(closeMail(context_, written));
    return written.path;
  }

  TempDir dir_;
  Log log_;
  ftn::MsgidSerialState msgid_;
  MailContext context_;
};

TEST_F(MailWriter, NetmailFolderByTheRecipientsZone) {
  struct Case {
    const char* address;
    const char* folder;
  };
  // Zones 1 and 2 have their own folders, C and A. Zone 3 has none and falls to B, the folder with
  // zone 0. Each folder is still empty, so each mail becomes 2.msg.
  const Case cases[] = {{"1:105/6.0", "C"}, {"2:246/1.0", "A"}, {"3:640/1.0", "B"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    std::string path = send(request("Otto", c.address));
    EXPECT_EQ(path, dir_ / (std::string(c.folder) + "/2.msg"));
  }
  // With B gone, zone 3 lands in A, where the loop already left 2.msg; hence number 3.
  context_.netmailFolders = {{dir_ / "A/", 2}, {dir_ / "C/", 1}};
  EXPECT_EQ(send(request("Otto", "3:640/1.0")), dir_ / "A/3.msg");  // no folder without zone
}

// Numbers start at 2 (tossers keep 1.msg as their high-water mark), in the letter case of
// the folder's newest message.
TEST_F(MailWriter, NumbersFollowOnAndAnotherFolderMakesTheNextMailRescan) {
  EXPECT_EQ(send(request("Otto", "2:246/1.0")), dir_ / "A/2.msg");
  EXPECT_EQ(send(request("Otto", "2:246/1.0")), dir_ / "A/3.msg");
  // Put there behind the counter's back, which stands at 3 for folder A. The mail to C in between
  // drops that count, so the next mail to A looks at the folder again, finds 7 and takes 8 with
  // the upper-case extension.
  testing_support::writeFile(dir_ / "A/7.MSG", "someone else's");
  EXPECT_EQ(send(request("Otto", "1:105/6.0")), dir_ / "C/2.msg");
  EXPECT_EQ(send(request("Otto", "2:246/1.0")), dir_ / "A/8.MSG");
  EXPECT_EQ(testing_support::readFile(dir_ / "A/7.MSG"), "someone else's");
  std::vector<std::string> names = testing_support::listDirectory(dir_ / "A");
  EXPECT_EQ(names, (std::vector<std::string>{"2.msg", "3.msg", "7.MSG", "8.MSG"}));
}

TEST_F(MailWriter, StoredMessageHeaderAndKludges) {
  MailRequest mail = request("Otto", "1:105/6.7");
  mail.fromAddress = "2:246/500.3";
  // The value brings its own leading blank, yet the expected REPLY line has just one blank after
  // the colon.
  mail.reply = " 1:105/6.7 abcd";
  mail.msgid = "2:246/500.3 12345678";
  mail.attributes = 0x0181;
  std::string bytes = testing_support::readFile(send(mail));
  ftn::StoredMessageHeader header = ftn::decodeStoredMessageHeader(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), 190));
  EXPECT_EQ(ftn::fieldText(header.fromUserName), "Sievix v1.51");
  EXPECT_EQ(ftn::fieldText(header.toUserName), "Otto");
  EXPECT_EQ(header.destZone, 1);
  EXPECT_EQ(header.destPoint, 7);
  EXPECT_EQ(header.origPoint, 3);
  EXPECT_EQ(header.attribute, 0x0181);
  // The text begins right behind the 190 header bytes. The literal is split after some "\x01"
  // because a hex escape takes in every hex digit that follows: the F of FMPT and the C of CHRS
  // would become part of the character.
  EXPECT_EQ(bytes.substr(190), "\x01PID: " + std::string(kProgramVersion) +
                                   "\r\n\x01MSGID: 2:246/500.3 12345678\r\n"
                                   "\x01"
                                   "FMPT 3\r\n\x01TOPT 7\r\n\x01INTL 1:105/6 2:246/500\r\n"
                                   "\x01REPLY: 1:105/6.7 abcd\r\n\x01"
                                   "CHRS: IBMPC 2\r\nText\r\n");
}

TEST_F(MailWriter, NoPointNoZoneNoKludgeAndAMsgidIsMade) {
  // The recipient has neither a point nor a zone, so TOPT and INTL must be absent. The request has
  // no msgid, so one is made from the sender's address.
  std::string bytes = testing_support::readFile(send(request("Otto", "0:246/500")));
  std::string_view kludges = std::string_view(bytes).substr(190);
  EXPECT_EQ(kludges.find("TOPT"), std::string_view::npos);
  EXPECT_EQ(kludges.find("INTL"), std::string_view::npos);
  EXPECT_NE(kludges.find("\x01MSGID: 2:246/500.0 "), std::string_view::npos);
}

TEST_F(MailWriter, AreaRecipientsMakeAnEchomailPacket) {
  struct Case {
    const char* toName;
    const char* recipient;
  };
  // A recipient without a name part becomes "All" even though a default recipient is set; the
  // default counts only when the second colon is there with nothing behind it. The keyword may be
  // in lower case, and a blank before the area is skipped.
  const Case cases[] = {{"AREA:POINTS", "All"},
                        {"area: POINTS:Hans Muster", "Hans Muster"},
                        {"AREA:POINTS:", "Otto Normal"}};
  unsigned number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toName);
    // The mode stays kStoredMessage; the "AREA:" recipient alone turns the mail into a packet.
    MailRequest mail = request(c.toName, "2:246/1.0");
    mail.defaultRecipient = "Otto Normal";
    std::string path = send(mail);
    EXPECT_EQ(path, dir_ / ftn::formatText("out/%08X.PKT", ++number));
    std::string bytes = testing_support::readFile(path);
    // Must hold before the next line, where substr throws if the file is shorter than the two
    // headers.
    ASSERT_GT(bytes.size(), ftn::kPacketHeaderSize + ftn::kPackedHeaderSize);
    std::string_view strings =
        std::string_view(bytes).substr(ftn::kPacketHeaderSize + ftn::kPackedHeaderSize);
    EXPECT_EQ(strings.substr(0, strings.find('\0')), c.recipient);
    EXPECT_NE(strings.find("\0AREA:POINTS\r\n\x01MSGID: 2:246/500.0 "), std::string_view::npos);
  }
}

TEST_F(MailWriter, ImportRecordsAndTheirThresholds) {
  context_.fipsDirectory = dir_ / "fips/";
  testing_support::makeDirectories(dir_ / "fips");
  MailRequest mail = request("AREA:POINTS", "2:246/1.0");
  mail.mode = MailOutputMode::kImportScanned;
  Mail written;
  ASSERT_TRUE(composeMail(context_, mail, written));
  written.write("Text");
  // 4 messages do not reach the threshold of 5: the record is still appended, but without
  // WriteMail.
  EXPECT_TRUE(finishMail(context_, written, 5, 4, 0));
  mail.mode = MailOutputMode::kImport;
  // Without attributes the two flag lines are written in their negated form, and mode kImport
  // leaves out "Scanned".
  mail.attributes = 0;
  // The same Mail object is used again, so nothing of the first record may show up in the second.
  ASSERT_TRUE(composeMail(context_, mail, written));
  written.write("Mehr");
  // A negative threshold looks at the filtered count: 2 reaches the absolute value of -2, so
  // WriteMail follows.
  EXPECT_TRUE(finishMail(context_, written, -2, 0, 2));
  const std::string head =
      "ClearMsgText\r\nArea NETMAIL\r\nFrom Sievix v1.51\r\nFromAdr 2:246/500.0\r\n"
      "To AREA:POINTS\r\nToAdr 2:246/1.0\r\nSubject Betreff\r\n@BeginText\r\n";
  EXPECT_EQ(testing_support::readFile(dir_ / "fips/SIEVIX.IMP"),
            "Scanned\nSendDirect\nPrivateMail\n" + head + "Text\r\n@EndText\r\n" +
                "!SendDirect\n!PrivateMail\n" + head + "Mehr\r\n@EndText\r\nWriteMail\r\n");
}

TEST_F(MailWriter, ThresholdsKeepOrDiscardAStoredMessage) {
  struct Case {
    int threshold;
    long messages;
    long filtered;
    bool kept;
  };
  // With -2 the 9 messages do not matter: 1 filtered mail is too few and 2 are enough. Threshold 0
  // is reached even with no messages.
  const Case cases[] = {
      {0, 0, 0, true}, {5, 4, 0, false}, {5, 5, 0, true}, {-2, 9, 1, false}, {-2, 9, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    Mail written;
    ASSERT_TRUE(composeMail(context_, request("Otto", "2:246/1.0"), written));
    // Discarding is a regular outcome and also returns true; only the file tells the two cases
    // apart.
    EXPECT_TRUE(finishMail(context_, written, c.threshold, c.messages, c.filtered));
    EXPECT_EQ(testing_support::exists(written.path), c.kept);
    // A kept mail is removed here so that the listing below has to be empty in both cases.
    if (c.kept) {
      ASSERT_TRUE(platform::removeFile(written.path));
    }
    // Nothing of a discarded mail stays behind, not even its temporary file.
    EXPECT_EQ(testing_support::listDirectory(dir_ / "A"), std::vector<std::string>{});
  }
}

TEST_F(MailWriter, AFolderThatCannotBeWrittenFailsWhenTheMailIsOpened) {
  // A missing folder is not created. The caller learns of it from composeMail, before it has
  // produced any text.
  context_.netmailFolders = {{dir_ / "missing/", 0}};
  Mail written;
  EXPECT_FALSE(composeMail(context_, request("Otto", "2:246/1.0"), written));
  EXPECT_FALSE(written.open);
}

}  // namespace
}  // namespace sievix
