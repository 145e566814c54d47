/*
 * Runs the Write action on one matched mail from Otto Sender to Hans Muster and compares the
 * resulting files, log lines and counters with exact expected values. A test first adjusts the
 * fixture's message, user or directories, then calls run() with the action's argument, and then
 * reads back what was stored. Stored mails go through readStoredMail(), which masks the changing
 * serial, and storedKludges() builds the block expected in front of their text. Log, counters and
 * message numbers grow over several run() calls in one test, so the looped tests compare only the
 * log text added since the call began.
 */
#include "sievix/filter/write_action.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/cp437.h"
#include "formats/stored_message.h"
#include "sievix/filter/action_test_fixture.h"
#include "sievix/runtime/version.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// Part of the PID kludge and of the echomail tear line, so the expected texts follow a change of
// the program version.
const std::string kVersion(kProgramVersion);

// The serial of a MSGID kludge depends on the clock: "\x01MSGID: <address> SERIAL".
std::string maskMsgidSerial(std::string text) {
  // Only the first MSGID is masked. The searched prefix is 8 characters long, so kludge + 8 is
  // where the address begins and the next blank is the one in front of the serial.
  std::size_t kludge = text.find("\x01MSGID: ");
  if (kludge == std::string::npos) return text;
  std::size_t blank = text.find(' ', kludge + 8);
  std::size_t end = text.find('\r', kludge);
  // A kludge without a serial stays as it is: the next blank then lies behind the '\r', or there
  // is none and blank is npos. Without a '\r', the replacement runs to the end of the text,
  // because replace() clamps the count.
  if (blank < end) text.replace(blank + 1, end - blank - 1, "SERIAL");
  return text;
}

struct StoredMail {
  ftn::StoredMessageHeader header;
  std::string text;  // behind the header, MSGID serial masked
};

// Splits the file at the fixed header size. A file that holds no more than a header gives an empty
// text, so substr() is never asked for a position past the end.
StoredMail readStoredMail(const std::string& path) {
  std::string bytes = testing_support::readFile(path);
  StoredMail mail;
  std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
  mail.header = ftn::decodeStoredMessageHeader(raw);
  if (bytes.size() > ftn::kStoredHeaderSize) {
    mail.text = maskMsgidSerial(bytes.substr(ftn::kStoredHeaderSize));
  }
  return mail;
}

// Filled by position in the tests. from, to and subject are all strings, so a changed member order
// would still compile and compare the wrong fields.
struct Expected {
  std::string from, to, subject;
  ftn::FtnAddress orig, dest;
  std::uint16_t attribute;
  std::string text;
};

// The ASSERT below leaves only this function, not the test that called it, so a test goes on with
// its later checks after a missing file. The trace adds the path to each failure reported from
// here.
void expectStoredMail(const std::string& path, const Expected& expected) {
  SCOPED_TRACE(path);
  ASSERT_TRUE(testing_support::exists(path));
  StoredMail mail = readStoredMail(path);
  const ftn::StoredMessageHeader& h = mail.header;
  EXPECT_EQ(ftn::fieldText(h.fromUserName), expected.from);
  EXPECT_EQ(ftn::fieldText(h.toUserName), expected.to);
  EXPECT_EQ(ftn::fieldText(h.subject), expected.subject);
  // Only the length of the date is compared, not its value: 19 characters, which with the closing
  // NUL fill the 20 bytes of the field.
  EXPECT_EQ(ftn::fieldText(h.dateTime).size(), 19u);
  // Zone, net, node and point are compared as one address, so a point lost from the header fails
  // here even if the kludges still name it.
  EXPECT_EQ((ftn::FtnAddress{h.origZone, h.origNet, h.origNode, h.origPoint}), expected.orig);
  EXPECT_EQ((ftn::FtnAddress{h.destZone, h.destNet, h.destNode, h.destPoint}), expected.dest);
  EXPECT_EQ(h.attribute, expected.attribute);
  EXPECT_EQ(h.timesRead + h.cost + h.replyTo + h.nextReply, 0);
  // The whole text counts, with its line ends and the closing NUL, so callers append
  // std::string(1, '\0'). The offset helps to find differences in characters that don't print.
  EXPECT_EQ(mail.text, expected.text)
      << "first difference at " << testing_support::firstDifference(mail.text, expected.text);
}

// The kludges the mail writer puts in front of the text of a stored message.
std::string storedKludges(std::string_view msgidAddress, std::string_view fmpt,
                          std::string_view topt, std::string_view intl, std::string_view reply) {
  // The order of the kludges is part of the comparison. INTL takes the destination first, then the
  // origin, both without points; these travel in TOPT and FMPT. For 2:246/500.1 to 2:246/9.2 that
  // gives FMPT 1, TOPT 2 and INTL "2:246/9 2:246/500".
  std::string text =
      "\x01PID: " + kVersion + "\r\n\x01MSGID: " + std::string(msgidAddress) + " SERIAL\r\n";
  // Empty for point 0, where the kludge is left out. The literal is split behind \x01 because 'F'
  // is a hex digit: "\x01FMPT" would begin with the character 0x1F. The same holds for CHRS below.
  if (!fmpt.empty())
    text +=
        "\x01"
        "FMPT " +
        std::string(fmpt) + "\r\n";
  if (!topt.empty()) text += "\x01TOPT " + std::string(topt) + "\r\n";
  text += "\x01INTL " + std::string(intl) + "\r\n";
  // Nothing is put between the colon and the value, so callers pass the value with its leading
  // blank.
  if (!reply.empty()) text += "\x01REPLY:" + std::string(reply) + "\r\n";
  return text +
         "\x01"
         "CHRS: IBMPC 2\r\n";
}

// Adds to the shared fixture a call of the action with a fixed line number and short access to its
// results. GoogleTest builds a new object for each test, so changes to the message or user don't
// reach the next one.
class WriteAction : public ActionTest {
 protected:
  // The line number 3 comes back in the refusals as "(Zeile 3)". The context is built anew for
  // each call, after the test has made its changes to the fixture.
  unsigned run(const std::string& argument) {
    ActionContext actionContext = context();
    return runWriteAction(argument, 3, filterMessage_, facts_, actionContext);
  }
  std::vector<std::string> netmail() { return testing_support::listDirectory(dir_ / "netmail"); }
  // Counts mails written, not messages matched: one message sent to three recipients gives 3.
  std::int64_t written() const {
    return statistics_.actions[static_cast<std::size_t>(CountedAction::kWrite)].messages;
  }

  // The recipient of the matched message, and so the default sender of the new mail. With point 1
  // it needs an FMPT kludge, while otto_ with point 0 needs neither FMPT nor TOPT.
  const ftn::FtnAddress hans_{2, 246, 500, 1};
  const ftn::FtnAddress otto_{2, 240, 7, 0};
};

// With only the template given, the roles turn round: Hans answers Otto, and the message's MSGID
// becomes the REPLY of the new mail. The template's text replaces the message's text, and its kept
// kludges such as TZUTC don't appear either.
TEST_F(WriteAction, TemplateAnswersTheSender) {
  testing_support::writeFile(
      dir_ / "user/antwort.txt",
      "Hallo $ABS$,\r\n\r\ndu schriebst am $DATUM$:\r\n$QTXT$-1\r\nGruss\r\n");
  EXPECT_EQ(run("antwort.txt"), 0u);
  EXPECT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  expectStoredMail(
      dir_ / "netmail/2.msg",
      {"Hans Muster", "Otto Sender", "Termin", hans_, otto_, 0x01A1,
       storedKludges("2:246/500.1", "1", "", "2:240/7 2:246/500", " 2:240/7 1a2b3c4d") +
           "Hallo Otto Sender,\r\n\r\ndu schriebst am 05.03.08:\r\n"
           "> Hallo Hans,\r\n> bis morgen.\r\n\r\nGruss\r\n" +
           std::string(1, '\0')});
  EXPECT_EQ(written(), 1);
  // The byte counter takes the size of the matched message's text, not that of the longer or
  // shorter answer.
  EXPECT_EQ(statistics_.actions[static_cast<std::size_t>(CountedAction::kWrite)].bytes,
            static_cast<std::int64_t>(text_.size()));
  EXPECT_EQ(logText(), "");
}

TEST_F(WriteAction, ForwardsTheMessageItself) {
  // The first field holds a single blank, which trimming turns into an empty one, so the message
  // itself is the text. "$bet$" in small letters is replaced as well.
  EXPECT_EQ(run(" ;Sysop@2:246/1;Gefiltert: $bet$"), 0u);
  // The kludges but INTL, TOPT, PID and CHRS, then the text as it is.
  expectStoredMail(
      dir_ / "netmail/2.msg",
      {"Hans Muster",
       "Sysop",
       "Gefiltert: Termin",
       hans_,
       {2, 246, 1, 0},
       0x01A1,
       storedKludges("2:246/500.1", "1", "", "2:246/1 2:246/500", " 2:240/7 1a2b3c4d") +
           "\x01TZUTC: 0100\r\n" + text_ + std::string(1, '\0')});
}

// An "Area:" recipient leads to a packet for the given address instead of a stored message. The
// text is changed on the way: long lines are wrapped, old control lines dropped, and the old tear
// and origin lines defused because new ones follow.
TEST_F(WriteAction, EchomailIntoANewPacket) {
  body_.areaName = "FIDO.GER";
  body_.kludges =
      "\x01PID: GED 1.1\r\x01TZUTC: 0100\r\x01"
      "fmpt 3\r";
  const std::string longLine =
      "Dies ist eine recht lange Zeile, die in der neuen Echomail an einer Leerstelle "
      "umbrochen werden muss.";
  // Via, SEEN-BY and PATH don't reach the new mail. Neither do the old PID and the fmpt written in
  // small letters, while TZUTC stays.
  setText(longLine +
          "\r\x01Via 2:246/1 @20080305\r--- GoldED\r * Origin: Ottos Box (2:240/7)\r"
          "SEEN-BY: 240/7 246/1\r\x01PATH: 240/7\r");
  EXPECT_EQ(run("  ;  Area:ARCHIV@2:246/1  "), 0u);
  EXPECT_EQ(netmail(), std::vector<std::string>{});
  ASSERT_EQ(testing_support::listDirectory(dir_ / "pktout"),
            std::vector<std::string>{"00000001.PKT"});
  std::string bytes = testing_support::readFile(dir_ / "pktout/00000001.PKT");
  std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
  // Guards the fixed offsets below: 58 bytes of packet header and 34 bytes of message header, the
  // latter including the 20-byte date. Without it a short file would be read past its end.
  ASSERT_GT(raw.size(), 58u + 34u);
  EXPECT_EQ(ftn::getU16(raw, 0), 500);                           // origin node
  EXPECT_EQ(ftn::getU16(raw, 2), 1);                             // destination node
  EXPECT_EQ(ftn::getU16(raw, 18), 2);                            // packet type
  EXPECT_EQ(ftn::getU16(raw, 20), 246);                          // origin net
  EXPECT_EQ(ftn::getU16(raw, 22), 246);                          // destination net
  EXPECT_EQ(bytes.substr(26, 8), std::string("GEHEIM\0\0", 8));  // password
  EXPECT_EQ(ftn::getU16(raw, 50), 1);                            // origin point
  EXPECT_EQ(ftn::getU16(raw, 52), 0);                            // destination point
  EXPECT_EQ(ftn::getU16(raw, 58), 2);                            // message type
  EXPECT_EQ(ftn::getU16(raw, 60), 500);                          // message: origin node
  EXPECT_EQ(ftn::getU16(raw, 62), 1);                            // destination node
  EXPECT_EQ(ftn::getU16(raw, 64), 246);                          // origin net
  EXPECT_EQ(ftn::getU16(raw, 66), 246);                          // destination net
  EXPECT_EQ(ftn::getU16(raw, 68), 0);                            // attribute
  std::string strings = bytes.substr(58 + 34);
  // The packed strings start with the recipient, then come sender and subject. No name was given
  // behind the area, so the message's sender is addressed. The length 31 (12 + 12 + 7) is needed
  // because the NULs would otherwise end the literal.
  EXPECT_EQ(strings.substr(0, 31), std::string("Otto Sender\0Hans Muster\0Termin\0", 31));
  std::string text = maskMsgidSerial(strings.substr(31));
  // "einer" ends at column 67 and "Leerstelle" would reach column 78, which is too wide, so the
  // line breaks at the blank with index 67 and that blank is dropped. SEEN-BY names only the
  // destination 246/1. Of the three NULs at the end, the first closes the text and the other two
  // are the zero word that closes the packet.
  std::string expected =
      "AREA:ARCHIV\r\n\x01MSGID: 2:246/500.1 SERIAL\r\n\x01REPLY: 2:240/7 1a2b3c4d\r\n"
      "\x01"
      "CHRS: IBMPC 2\r\n"
      "\x01TZUTC: 0100\r\n" +
      longLine.substr(0, 67) + "\r\n" + longLine.substr(68) + "\r\n" +
      "-+- GoldED\r\n + Origin: Ottos Box (2:240/7)\r\n"
      "\r\n--- " +
      kVersion +
      "\r\n * Origin: Testbox Hamburg (2:246/500.1)\r"
      "SEEN-BY: 246/1\r" +
      std::string(3, '\0');
  EXPECT_EQ(text, expected) << "first difference at "
                            << testing_support::firstDifference(text, expected);
  EXPECT_EQ(written(), 1);
}

TEST_F(WriteAction, RecipientListFile) {
  // The line starting with ';' and the empty line give no recipient, and blanks around an entry
  // are trimmed. In the last entry the address starts at the last '@', so the name is "Eva@Home".
  testing_support::writeFile(dir_ / "user/liste.txt",
                             "; an wen die Nachricht geht\r\n  Sysop@2:246/1  \r\n\r\n$ABS$\r\n"
                             "Eva@Home@2:246/9.2\r\n");
  // "K/S" replaces the default attributes instead of adding to them: 0x0080, not 0x01A1.
  EXPECT_EQ(run(";@liste.txt;;;K/S"), 0u);
  ASSERT_EQ(netmail(), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}));
  const std::string tail = "\x01TZUTC: 0100\r\n" + text_ + std::string(1, '\0');
  expectStoredMail(
      dir_ / "netmail/2.msg",
      {"Hans Muster",
       "Sysop",
       "Termin",
       hans_,
       {2, 246, 1, 0},
       0x0080,
       storedKludges("2:246/500.1", "1", "", "2:246/1 2:246/500", " 2:240/7 1a2b3c4d") + tail});
  expectStoredMail(
      dir_ / "netmail/3.msg",
      {"Hans Muster", "Otto Sender", "Termin", hans_, otto_, 0x0080,
       storedKludges("2:246/500.1", "1", "", "2:240/7 2:246/500", " 2:240/7 1a2b3c4d") + tail});
  expectStoredMail(
      dir_ / "netmail/4.msg",
      {"Hans Muster",
       "Eva@Home",
       "Termin",
       hans_,
       {2, 246, 9, 2},
       0x0080,
       storedKludges("2:246/500.1", "1", "2", "2:246/9 2:246/500", " 2:240/7 1a2b3c4d") + tail});
  EXPECT_EQ(written(), 3);
}

// Tells three outcomes apart: a missing file is logged with its full path, a name of a forbidden
// form is refused as such, and a well-formed path that leads elsewhere is refused as outside. In
// each case the action still returns 0.
TEST_F(WriteAction, MissingOrRefusedFilesWriteNoMail) {
  // Both files really exist beside the user directory, so the cases naming them can fail only
  // through the refusal, not because nothing is found.
  testing_support::writeFile(dir_ / "liste.txt", "Sysop@2:246/1\n");
  testing_support::writeFile(dir_ / "text.txt", "$TXTGANZ$\n");
  struct Case {
    const char* name;
    std::string argument;
    std::string logged;
  };
  // Starts with the quote that closes the file name, so the cases leave the name open. The umlauts
  // are converted to CP437, the character set the log lines are compared in.
  const std::string refused = "' abgelehnt (Zeile 3): ";
  const std::string malformed = refused + std::string("kein zulässiger Dateiname"_cp.view());
  const std::string outside =
      refused + std::string("liegt außerhalb des Benutzerverzeichnisses"_cp.view());
  const Case cases[] = {
      {"template missing", "fehlt.txt",
       "\n! 01 Mar 09:05:07 SX    ! Text '" + (dir_ / "user/fehlt.txt") + "' fehlt!"},
      {"template outside the user directory", "../text.txt",
       "\n! 01 Mar 09:05:07 SX    ! Datei '../text.txt" + malformed},
      {"template by absolute path elsewhere", dir_ / "text.txt",
       "\n! 01 Mar 09:05:07 SX    ! Datei '" + (dir_ / "text.txt") + outside},
      {"template with a drive letter", "C:\\TEXTE\\X.TXT",
       "\n! 01 Mar 09:05:07 SX    ! Datei 'C:\\TEXTE\\X.TXT" + malformed},
      {"template in the home directory", dir_ / "home/text.txt",
       "\n! 01 Mar 09:05:07 SX    ! Datei '" + (dir_ / "home/text.txt") + outside},
      {"a folder outside", ";Sysop@2:246/1;;;;" + (dir_ / "in"),
       "\n! 01 Mar 09:05:07 SX    ! Datei '" + (dir_ / "in") + outside},
      {"list file missing", ";@fehlt.txt",
       "\n! 01 Mar 09:05:07 SX    ! " + std::string("Empfänger"_cp.view()) + "-Datei '" +
           (dir_ / "user/fehlt.txt") + "' fehlt!"},
      {"list file outside the user directory", ";@..\\liste.txt",
       "\n! 01 Mar 09:05:07 SX    ! Datei '..\\liste.txt" + malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t before = logText().size();
    EXPECT_EQ(run(c.argument), 0u);
    EXPECT_EQ(logText().substr(before), c.logged);
    EXPECT_EQ(netmail(), std::vector<std::string>{});
  }
  // Also covers the folder case: a mail written to "in" wouldn't show up in the netmail directory
  // checked above, but it would be counted.
  EXPECT_EQ(written(), 0);
}

// Only sender, attributes and mask vary; each mail goes to Otto. The sender's address must agree
// in three places: the header, MSGID with FMPT, and the second half of INTL.
TEST_F(WriteAction, SenderAttributesAndIdentity) {
  struct Case {
    const char* name;
    std::string argument;
    std::uint16_t mask;
    std::string from;
    ftn::FtnAddress orig;
    std::uint16_t attribute;
    std::string kludges;
    std::string logged;
  };
  const std::string answers = " 2:240/7 1a2b3c4d";
  // The mask is applied last: PRV CRA is 0x0003, and mask 0x0001 leaves 0x0001. "ORG" alone names
  // no attribute, so the default 0x01A1 is used and mask 0x00FF makes it 0x00A1. The kept MSGID
  // shows in its address: "2:240/7" as received, where a newly made one reads "2:240/7.0".
  const Case cases[] = {
      {"$ABS$ sends as the message's sender; PRV CRA", ";;;$ABS$;PRV CRA", 0xFFFF, "Otto Sender",
       otto_, 0x0003, storedKludges("2:240/7.0", "", "", "2:240/7 2:240/7", answers), ""},
      {"the user's mask keeps PRV only", ";;;$abs$;PRV CRA", 0x0001, "Otto Sender", otto_, 0x0001,
       storedKludges("2:240/7.0", "", "", "2:240/7 2:240/7", answers), ""},
      {"an unknown name is warned about, the known ones count", ";;;;PVT CRA", 0xFFFF,
       "Hans Muster", hans_, 0x0002,
       storedKludges("2:246/500.1", "1", "", "2:240/7 2:246/500", answers),
       "\n! 01 Mar 09:05:07 SX    Eines oder mehrere der in 'PVT CRA' angegebenen Flags ist " +
           std::string("ungültig."_cp.view())},
      {"ORG keeps MSGID and REPLY; default attributes masked", ";;;;org", 0x00FF, "Hans Muster",
       hans_, 0x00A1,
       storedKludges("2:240/7", "1", "", "2:240/7 2:246/500", " 2:246/500.1 0badcafe"), ""},
      {"a sender with an address; $EMP$ counts as empty",
       ";;;Robot@2:246/500.9",
       0xFFFF,
       "Robot",
       {2, 246, 500, 9},
       0x01A1,
       storedKludges("2:246/500.9", "9", "", "2:240/7 2:246/500", answers),
       ""},
      {"a plain name at the message's recipient address", ";;;Der Filter", 0xFFFF, "Der Filter",
       hans_, 0x01A1, storedKludges("2:246/500.1", "1", "", "2:240/7 2:246/500", answers), ""},
  };
  int number = 1;  // stored messages are numbered from 2
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user_.attributeMask = c.mask;
    std::size_t before = logText().size();
    EXPECT_EQ(run(c.argument), 0u);
    // Each case adds one mail to the same directory, so the first case reads 2.msg and the sixth
    // 7.msg. A case that wrote none or two would shift all the later ones.
    ++number;
    expectStoredMail(dir_ / ("netmail/" + std::to_string(number) + ".msg"),
                     {c.from, "Otto Sender", "Termin", c.orig, otto_, c.attribute,
                      c.kludges + "\x01TZUTC: 0100\r\n" + text_ + std::string(1, '\0')});
    EXPECT_EQ(logText().substr(before), c.logged);
  }
}

// REPLYTO supplies name and address of the new recipient, here UUCP at 2:2/1, and REPLYADDR the
// "To:" line, which stands before the kept kludges. REPLY still names the MSGID of Otto's message.
TEST_F(WriteAction, EmpTakesTheReplyToGateway) {
  body_.kludges += "\x01REPLYTO 2:2/1 UUCP\r\x01REPLYADDR otto@example.org\r";
  EXPECT_EQ(run("  ;$EMP$"), 0u);
  expectStoredMail(dir_ / "netmail/2.msg",
                   {"Hans Muster",
                    "UUCP",
                    "Termin",
                    hans_,
                    {2, 2, 1, 0},
                    0x01A1,
                    storedKludges("2:246/500.1", "1", "", "2:2/1 2:246/500", " 2:240/7 1a2b3c4d") +
                        "To: otto@example.org\r\n\x01TZUTC: 0100\r\n"
                        "\x01REPLYTO 2:2/1 UUCP\r\n\x01REPLYADDR otto@example.org\r\n" +
                        text_ + std::string(1, '\0')});
}

// Without REPLYTO, Hans writes to himself, so both FMPT and TOPT are 1. The sixth field sends the
// mail to the given folder, where numbering also starts at 2, and netmail stays empty.
TEST_F(WriteAction, EmpWithoutReplyToIsTheMessagesRecipient) {
  EXPECT_EQ(run(";$emp$;;;;" + (dir_ / "files")), 0u);
  EXPECT_EQ(netmail(), std::vector<std::string>{});
  expectStoredMail(
      dir_ / "files/2.msg",
      {"Hans Muster", "Hans Muster", "Termin", hans_, hans_, 0x01A1,
       storedKludges("2:246/500.1", "1", "1", "2:246/500 2:246/500", " 2:240/7 1a2b3c4d") +
           "\x01TZUTC: 0100\r\n" + text_ + std::string(1, '\0')});
}

TEST_F(WriteAction, MoveFileTakesTheAttachedFileFromAPacketDirectory) {
  // The directory in the subject is that of another system; only DOC.ZIP is used, and it is looked
  // up in the packet directories, where in2 has it.
  ftn::setField(message_.subject, "C:\\IN\\DOC.ZIP");
  message_.attribute |= ftn::kAttrFileAttached;
  testing_support::writeFile(dir_ / "in2/DOC.ZIP", std::string(10000, 'Z'));
  testing_support::writeFile(dir_ / "files/DOC.ZIP", "schon da");
  EXPECT_EQ(run(";;MoveFile \t" + (dir_ / "files")), 0u);
  // The name is already taken in the target directory, so the last character gives way to a digit:
  // DOC.ZIP becomes DOC.ZI0. The file already there must keep its content.
  const std::string target = dir_ / "files/DOC.ZI0";
  EXPECT_FALSE(testing_support::exists(dir_ / "in2/DOC.ZIP"));
  EXPECT_EQ(testing_support::readFile(target), std::string(10000, 'Z'));
  EXPECT_EQ(testing_support::readFile(dir_ / "files/DOC.ZIP"), "schon da");
  EXPECT_EQ(testing_support::listDirectory(dir_ / "files"),
            (std::vector<std::string>{"DOC.ZI0", "DOC.ZIP"}));
  EXPECT_EQ(logText(), "\n- 01 Mar 09:05:07 SX    = Verschiebe '" + (dir_ / "in2/DOC.ZIP") +
                           "' nach '" + target + "'");
  StoredMail mail = readStoredMail(dir_ / "netmail/2.msg");
  // The subject field holds 72 bytes with its NUL, so a long target path arrives cut to 71
  // characters. The test directory's path may well be that long.
  EXPECT_EQ(ftn::fieldText(mail.header.subject), target.substr(0, 71));
}

// A move that fails doesn't stop the mail: it is written with the subject unchanged, and the log
// gets the failure line, after the refusal if the target was refused.
TEST_F(WriteAction, MoveFileMovesOnlyAFileAttachIntoTheUsersOrASharedDirectory) {
  struct Case {
    const char* name;
    std::string subject;
    std::string argument;
    std::uint16_t attribute;
    std::string refusal;  // the '!' line of a refused target, before the failure line
  };
  // These files exist so that a wrong move would succeed and be noticed: one lies where "../home"
  // would lead, two are mail files in a packet directory, and DOC.ZIP could be moved if its case
  // allowed it.
  testing_support::writeFile(dir_ / "home/GEHEIM.DAT", "nicht aus einem Paketverzeichnis");
  testing_support::writeFile(dir_ / "in2/0001ABCD.PKT", "ein fremdes Paket");
  testing_support::writeFile(dir_ / "in2/ABCD0001.MO0", "ein fremdes Bundle");
  testing_support::writeFile(dir_ / "in2/DOC.ZIP", "ein Anhang");
  const std::uint16_t attach = ftn::kAttrFileAttached;
  const std::string toFiles = ";;MoveFile " + (dir_ / "files");
  const Case cases[] = {
      {"in no packet directory", "C:\\IN\\FEHLT.ZIP", toFiles, attach, ""},
      {"only the name counts, '..' leads nowhere", "../home/GEHEIM.DAT", toFiles, attach, ""},
      {"a subject that ends with a separator names no file", "C:\\IN\\", toFiles, attach, ""},
      {"no file attach", "C:\\IN\\DOC.ZIP", toFiles, 0, ""},
      {"a packet", "C:\\IN\\0001ABCD.PKT", toFiles, attach, ""},
      {"a mail bundle", "ABCD0001.MO0", toFiles, attach, ""},
      {"into a packet directory", "DOC.ZIP", ";;MoveFile " + (dir_ / "in"), attach,
       "\n! 01 Mar 09:05:07 SX    ! Datei '" + (dir_ / "in") + "' abgelehnt (Zeile 3): liegt " +
           std::string("außerhalb des Benutzerverzeichnisses"_cp.view())},
      {"into the home directory", "DOC.ZIP", ";;MoveFile " + (dir_ / "home"), attach,
       "\n! 01 Mar 09:05:07 SX    ! Datei '" + (dir_ / "home") + "' abgelehnt (Zeile 3): liegt " +
           std::string("außerhalb des Benutzerverzeichnisses"_cp.view())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ftn::setField(message_.subject, c.subject);
    // Set anew for each case, so the file attach bit of one case doesn't carry over into "no file
    // attach".
    message_.attribute = static_cast<std::uint16_t>(0x0001 | c.attribute);
    std::size_t before = logText().size();
    EXPECT_EQ(run(c.argument), 0u);
    EXPECT_EQ(logText().substr(before),
              c.refusal + "\n! 01 Mar 09:05:07 SX    FEHLER: Verschieben fehlgeschlagen.");
    // The last name is the newest mail because the eight cases write 2.msg to 9.msg. By name,
    // 10.msg would sort before 2.msg.
    std::vector<std::string> mails = netmail();
    ASSERT_FALSE(mails.empty());
    EXPECT_EQ(ftn::fieldText(readStoredMail(dir_ / "netmail/" + mails.back()).header.subject),
              c.subject);
  }
  // Checked once after all cases: each source is still in its place, and neither the target
  // directory nor home has gained a file.
  EXPECT_TRUE(testing_support::exists(dir_ / "home/GEHEIM.DAT"));
  EXPECT_EQ(testing_support::listDirectory(dir_ / "files"), std::vector<std::string>{});
  EXPECT_EQ(testing_support::listDirectory(dir_ / "in2"),
            (std::vector<std::string>{"0001ABCD.PKT", "ABCD0001.MO0", "DOC.ZIP"}));
  EXPECT_EQ(testing_support::listDirectory(dir_ / "home"), std::vector<std::string>{"GEHEIM.DAT"});
}

TEST_F(WriteAction, FipsImportRecord) {
  testing_support::makeDirectories(dir_ / "fips");
  // With this directory set, the mail becomes a text record in SIEVIX.IMP. Its header lines carry
  // names and addresses, with the point written even if it is 0, so the text has only the
  // message's kept kludges. The comparison is byte for byte, including the mixed line ends and the
  // NUL before "@EndText".
  mail_.fipsDirectory = dir_ / "fips/";
  EXPECT_EQ(run(";Sysop@2:246/1;;;PRV"), 0u);
  EXPECT_EQ(testing_support::readFile(dir_ / "fips/SIEVIX.IMP"),
            "SendDirect\nPrivateMail\nClearMsgText\r\nArea NETMAIL\r\nFrom Hans Muster\r\n"
            "FromAdr 2:246/500.1\r\nTo Sysop\r\nToAdr 2:246/1.0\r\nSubject Termin\r\n"
            "@BeginText\r\n\x01TZUTC: 0100\r\n" +
                text_ + std::string(1, '\0') + "\r\n@EndText\r\nWriteMail\r\n");
  EXPECT_EQ(written(), 1);
}

// The folder lies below a permitted one but doesn't exist, so it passes the policy and fails only
// when the file is created. The log must name the first mail's path, and neither of the two
// recipients is counted as written.
TEST_F(WriteAction, AMailThatCannotBeCreatedLeavesTheOthers) {
  testing_support::writeFile(dir_ / "user/liste.txt", "Eins@2:246/1\nZwei@2:246/2\n");
  EXPECT_EQ(run(";@liste.txt;;;;" + (dir_ / "files/fehlt")), 0u);
  EXPECT_NE(logText().find("  ! Kann MSG '" + (dir_ / "files/fehlt/2.msg") + "' nicht anlegen!"),
            std::string::npos);
  EXPECT_EQ(written(), 0);
}

}  // namespace
}  // namespace sievix
