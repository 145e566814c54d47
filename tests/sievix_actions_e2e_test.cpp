// End-to-end tests of the actions: copies and moves into the packet itself and into a
// packet of their own, the information box, replies by Write, and the edits of header,
// kludges, SEEN-BY and PATH, each compared byte for byte in what the run wrote.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/filter_run.h"

using namespace ftn::literals;

namespace filter_e2e {
namespace {

// A message of the node 2:246/1 to the point, as a tosser puts it into the point's packet.
TestMessage fromNode(const std::string& area, const std::string& subject, const std::string& body) {
  TestMessage message = echomail(area, subject, body);
  message.from = "Otto Normal";
  message.destNode = 500;
  return message;
}

// The user with a copy origin address: copies go into a packet of their own in PKTINDIR.
class CopyOriginRun : public FilterRun {
 protected:
  void SetUp() override {
    FilterRun::SetUp();
    testing_support::makeDirectories(home_ / "out");
    configureCopyOrigin("PKTINDIR = out\\\n");
  }
  void configureCopyOrigin(const std::string& lines) {
    std::string config = baseConfig();
    config.replace(config.find("Hans Muster"), 11, "Hans Muster, 2:246/501.7");
    testing_support::writeFile(home_ / "sievix.cfg", config + "QUIET = ON\n" + lines);
  }
};

// The packet password of the link 2:246/500 -> 2:246/500.1, which the tosser checks.
const std::string kLinkPassword("LINKPW\0\0", 8);

std::string withLinkPassword(std::string bytes) {
  bytes.replace(26, 8, kLinkPassword);
  return bytes;
}

// The header of the packet of copies (the time of its making masked): from the copy origin
// address to the packet's destination, with the packet password of the packet being
// filtered (not the user's password for Sievix) and its product data (the processing
// mark).
std::string copyPacketHeader() {
  std::string h;
  testing_support::appendWord(h, 501);      // 0 origin node
  testing_support::appendWord(h, 500);      // 2 destination node
  testing_support::appendZeros(h, 12);      // 4 year ... second (masked)
  testing_support::appendWord(h, 0);        // 16 baud
  testing_support::appendWord(h, 2);        // 18 packet type
  testing_support::appendWord(h, 246);      // 20 origin net
  testing_support::appendWord(h, 246);      // 22 destination net
  h += std::string(2, '\0');                // 24 product code, revision
  h += kLinkPassword;                       // 26 password
  testing_support::appendWord(h, 2);        // 34 origin zone
  testing_support::appendWord(h, 2);        // 36 destination zone
  testing_support::appendWord(h, 246);      // 38 auxiliary net
  testing_support::appendWord(h, 0x0100);   // 40 capability copy
  h += std::string(2, '\0');                // 42 product code high, revision minor
  testing_support::appendWord(h, 0x0001);   // 44 capability word
  testing_support::appendWord(h, 2);        // 46 origin zone
  testing_support::appendWord(h, 2);        // 48 destination zone
  testing_support::appendWord(h, 7);        // 50 origin point
  testing_support::appendWord(h, 1);        // 52 destination point
  h += std::string("\x02\xF6\xF4\x00", 4);  // 54 product data
  return h;
}

std::string maskPacketTime(std::string bytes) {
  if (bytes.size() >= 16) bytes.replace(4, 12, std::string(12, '\0'));
  return bytes;
}

// The packet of copies goes to PKTINDIR, or, without it, beside the packet it was made of,
// where the tosser takes both; either way under a name that tossers take.
TEST_F(CopyOriginRun, CopiesAndMovesGoIntoAPacketOfTheirOwn) {
  writeFilter(crlf({"Kriterium = Sammeln", "Brett = FIDO.GER", "Aktion = Kopie SAMMEL",
                    "Suche_nach = BET:\"Frage*\"", "Kriterium = Weg", "Brett = FIDO.GER",
                    "Aktion = Move ARCHIV", "Suche_nach = BET:\"Alt*\""}));
  TestMessage frage = fromNode("FIDO.GER", "Frage 1", "\x01MSGID: 2:246/1 00000001\rWie?\r");
  TestMessage alt = fromNode("FIDO.GER", "Alt", "\x01MSGID: 2:246/1 00000002\rAlt.\r");
  TestMessage sonst = fromNode("FIDO.GER", "Sonst", "\x01MSGID: 2:246/1 00000003\rSonst.\r");
  // The copies come from the copy origin's net and node.
  TestMessage frageCopy = frage;
  frageCopy.origNode = 501;
  frageCopy.text = "AREA:SAMMEL\r" + frage.text.substr(14);
  TestMessage altCopy = alt;
  altCopy.origNode = 501;
  altCopy.text = "AREA:ARCHIV\r" + alt.text.substr(14);
  struct Case {
    const char* name;
    const char* pktindir;
    std::string copies;           // the packet of copies
    std::vector<std::string> in;  // in/ afterwards
  };
  const Case cases[] = {
      {"PKTINDIR", "PKTINDIR = out\\\n", "out/00000001.PKT", {"0001ABCD.PKT"}},
      {"no PKTINDIR: beside the packet", "", "in/0001ABCE.PKT", {"0001ABCD.PKT", "0001ABCE.PKT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home_ / "in");
    std::filesystem::remove_all(home_ / "out");
    testing_support::makeDirectories(home_ / "in");
    testing_support::makeDirectories(home_ / "out");
    configureCopyOrigin(c.pktindir);
    putPacket("0001ABCD.PKT", withLinkPassword(packet(HeaderVariant::kType2Plus, kSystem, kPoint,
                                                      {frage, alt, sonst})));
    testing_support::ProgramRun result = run();
    ASSERT_EQ(result.exitCode, 0) << result.output;

    EXPECT_BYTES(readPacket("0001ABCD.PKT"), withLinkPassword(markedHeader(kSystem, kPoint)) +
                                                 testing_support::packedMessage(frage) +
                                                 testing_support::packedMessage(sonst) +
                                                 testing_support::packetEnd());
    EXPECT_BYTES(maskPacketTime(testing_support::readFile(home_ / c.copies)),
                 copyPacketHeader() + testing_support::packedMessage(frageCopy) +
                     testing_support::packedMessage(altCopy) + testing_support::packetEnd());
    EXPECT_EQ(testing_support::listDirectory(home_ / "in"), c.in);
  }
}

// The packet of copies appears with the packet it was made of, also when that one was
// emptied and deleted, or set aside as damaged.
TEST_F(CopyOriginRun, PacketOfCopiesAppearsWithAnEmptiedOrDamagedPacket) {
  writeFilter(crlf({"Kriterium = Weg", "Aktion = Move ARCHIV", "Suche_nach = \"*\""}));
  std::vector<TestMessage> messages;
  std::vector<TestMessage> moved;
  for (int i = 1; i <= 3; ++i) {
    messages.push_back(fromNode("FIDO.GER", "Nr. " + std::to_string(i), "Text\r"));
    moved.push_back(messages.back());
    moved.back().origNode = 501;
    moved.back().text = "AREA:ARCHIV\rText\r";
  }
  std::string whole = packet(HeaderVariant::kType2Plus, kSystem, kPoint, messages);
  // The file ends inside the third message's to-name.
  std::string cut =
      whole.substr(0, whole.size() - 2 - testing_support::packedMessage(messages[2]).size() + 38);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> left;  // in/ afterwards
    int moved;
  };
  const Case cases[] = {
      {"every message moved, the empty packet deleted", whole, {}, 3},
      {"damaged after two messages", cut, {"0001ABCD.BAD"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home_ / "in");
    std::filesystem::remove_all(home_ / "out");
    testing_support::makeDirectories(home_ / "in");
    testing_support::makeDirectories(home_ / "out");
    putPacket("0001ABCD.PKT", withLinkPassword(c.bytes));
    ASSERT_EQ(run().exitCode, 0);
    // Emptied by the moves, the filtered copy is deleted (KILLEMPTY).
    EXPECT_EQ(testing_support::listDirectory(home_ / "in"), c.left);
    std::string expected = copyPacketHeader();
    for (int i = 0; i < c.moved; ++i) expected += testing_support::packedMessage(moved[i]);
    ASSERT_EQ(testing_support::listDirectory(home_ / "out"),
              std::vector<std::string>{"00000001.PKT"});
    EXPECT_BYTES(maskPacketTime(testing_support::readFile(home_ / "out/00000001.PKT")),
                 expected + testing_support::packetEnd());
  }
}

TEST_F(CopyOriginRun, MoveWithoutAPacketOfCopiesKeepsTheMessage) {
  writeFilter(
      crlf({"Kriterium = Weg", "Brett = ALLE", "Aktion = Move ARCHIV", "Suche_nach = \"*\""}));
  std::vector<TestMessage> messages = {
      fromNode("FIDO.GER", "Eins", "\x01MSGID: 2:246/1 00000001\rEins\r"),
      fromNode("FIDO.GER", "Zwei", "Zwei\r")};
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, messages);
  struct Case {
    const char* name;
    void (*make)(const std::string& out);
  };
  const Case cases[] = {
      {"PKTINDIR missing", [](const std::string& out) { std::filesystem::remove_all(out); }},
      {"PKTINDIR a file",
       [](const std::string& out) {
         std::filesystem::remove_all(out);
         testing_support::writeFile(out, "kein Verzeichnis");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(home_ / "out");
    std::filesystem::remove(home_ / "sievix.log");
    std::filesystem::remove_all(home_ / "netmail");
    testing_support::makeDirectories(home_ / "netmail");
    putPacket("0001ABCD.PKT", bytes);
    testing_support::ProgramRun result = run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(readPacket("0001ABCD.PKT").substr(58), bytes.substr(58));
    std::string text = log();
    const std::string kept = "  ! Kopie nach 'ARCHIV' nicht geschrieben, Nachricht bleibt im PKT";
    EXPECT_NE(text.find("\n! DD Mon hh:mm:ss SX  " + kept), std::string::npos) << text;
    EXPECT_NE(text.find("gefiltert: 2 MSGs"), std::string::npos);
    // The user learns of it by the error report.
    ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
    std::string report = storedMail("2.msg");
    EXPECT_NE(report.find("! Kopie nach 'ARCHIV' nicht geschrieben, Nachricht bleibt im PKT\r\n"),
              std::string::npos)
        << report;
  }
}

// ---- Actions of a user without copy origin --------------------------------------------------

TEST_F(FilterRun, EditsInfoBoxAndWriteShowInWhatTheRunWrote) {
  writeFilter(crlf({"Kriterium = Aufraeumen", "Brett = FIDO.GER",
                    "Aktion = Del_Re, ADD_KLUDGE X-TEST: ja, Del_Kludge PID, DEL_SEENBY 246/5, "
                    "ADD_SEENBY 246/3, ADD_PATH 246/500, Change ABS Otto@2:246/9",
                    "Suche_nach = BET:\"Re*\"", "Kriterium = Infobox", "Brett = BOX",
                    "Optionen = INFO, KLUDGE, AREA", "Aktion = Kopie SAMMEL, Write ANTWORT.TXT",
                    "Suche_nach = \"Nichts\"", "Suche_nach = \"Frage\""}));
  testing_support::writeFile(home_ / "p1/ANTWORT.TXT", "Hallo $ABS$,\r\ndanke.\r\n");
  TestMessage termin = fromNode("FIDO.GER", "Re: Re^2: Termin",
                                "\x01MSGID: 2:246/1 00000001\r\x01PID: Foo 1\rHallo\r--- x\r"
                                " * Origin: Box (2:246/1)\rSEEN-BY: 246/1 5 7\r\x01PATH: 246/1\r");
  TestMessage frage = fromNode("BOX", "Frage", "\x01MSGID: 2:246/1 00000002\rWie?\r");
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {termin, frage}));
  testing_support::ProgramRun result = run();
  ASSERT_EQ(result.exitCode, 0) << result.output;

  TestMessage edited = termin;
  edited.subject = "Termin";
  edited.from = "Otto";
  edited.origNode = 9;
  edited.text =
      "AREA:FIDO.GER\r\x01MSGID: 2:246/1 00000001\r\x01X-TEST: ja\r\nHallo\r--- x\r"
      " * Origin: Box (2:246/9.0)\rSEEN-BY: 246/1 3 7\r\x01PATH: 246/1 500\r";
  TestMessage copy = frage;
  copy.text =
      CP("AREA:SAMMEL\r\x01MSGID: 2:246/1 00000002\r\x01"
         "AREA:BOX\rAREA:BOX\r"
         "         ┌────────────┤ Nachricht gefiltert von Sievix ├────────────┐\r\n"
         "         │ Kriterium: Infobox                                       │\r\n"
         "         │ Übereinstimmung mit der   2. Suche_nach Zeile            │\r\n"
         "         │ Ursprung:  BOX                                           │\r\n"
         "         └──────────────────────────────────────────────────────────┘\r\n"
         "\r\nWie?\r");
  EXPECT_BYTES(readPacket("0001ABCD.PKT"),
               markedHeader(kSystem, kPoint) + testing_support::packedMessage(edited) +
                   testing_support::packedMessage(copy) + testing_support::packedMessage(frage) +
                   testing_support::packetEnd());

  // The reply to the sender: from the message's recipient at the packet's destination, an
  // answer to the message's MSGID, the filled template and its NUL.
  ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  StoredFields reply;
  reply.from = "Hans Muster";
  reply.to = "Otto Normal";
  reply.subject = "Frage";
  reply.origin = kPoint;
  reply.destination = {2, 246, 1, 0};
  reply.text = "\x01PID: " + kVersion +
               "\r\n\x01MSGID: 2:246/500.1 ********\r\n\x01"
               "FMPT 1\r\n\x01INTL 2:246/1 2:246/500\r\n\x01REPLY: 2:246/1 00000002\r\n\x01"
               "CHRS: IBMPC 2\r\nHallo Otto Normal,\r\ndanke.\r\n" +
               std::string(1, '\0');
  EXPECT_BYTES(storedMail("2.msg"), storedMessage(reply));
  EXPECT_NE(log().find("gefiltert: 2 MSGs (100.00 %)"), std::string::npos);
}

// A copy into the packet itself follows the output when MAXMSGS splits it.
TEST_F(FilterRun, CopiesFollowTheOutputWhenItIsSplit) {
  configure("QUIET = ON\nMAXMSGS = 2\n");
  writeFilter(crlf({"Kriterium = Sammeln", "Aktion = Kopie SAMMEL", "Suche_nach = \"*\""}));
  std::vector<TestMessage> messages;
  std::vector<TestMessage> copies;
  for (int i = 1; i <= 3; ++i) {
    messages.push_back(fromNode("FIDO.GER", "Nr. " + std::to_string(i), "Text\r"));
    copies.push_back(messages.back());
    copies.back().text = "AREA:SAMMEL\rText\r";
  }
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, messages));
  ASSERT_EQ(run().exitCode, 0);
  auto pair = [&](int i) {
    return testing_support::packedMessage(copies[i]) + testing_support::packedMessage(messages[i]);
  };
  // The part is named after the highest packet name of the directory.
  EXPECT_EQ(testing_support::listDirectory(home_ / "in"),
            (std::vector<std::string>{"0001ABCD.PKT", "0001ABCE.PKT"}));
  EXPECT_BYTES(readPacket("0001ABCE.PKT"),
               markedHeader(kSystem, kPoint) + pair(0) + pair(1) + testing_support::packetEnd());
  EXPECT_BYTES(readPacket("0001ABCD.PKT"),
               markedHeader(kSystem, kPoint) + pair(2) + testing_support::packetEnd());
}

TEST_F(FilterRun, SeenbyAndPathActionsOnANetmailOnlyLog) {
  writeFilter(
      crlf({"Kriterium = Netz", "Brett = NetMail",
            "Aktion = KILL_SEENBY, DEL_PATH 246/1, ADD_PATH 246/500", "Suche_nach = \"*\""}));
  TestMessage netmail;
  netmail.to = "Hans Muster";
  netmail.destNode = 500;
  netmail.text = "\x01INTL 2:246/500 2:246/1\r\x01TOPT 1\rHallo\r\x01PATH: 246/1\r";
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, {netmail});
  putPacket("0001ABCD.PKT", bytes);
  ASSERT_EQ(run().exitCode, 0);
  TestMessage written = netmail;
  written.text = "\x01INTL 2:246/500 2:246/1\r\x01TOPT 1\rHallo\r\x01PATH: 246/1 500\r";
  EXPECT_BYTES(readPacket("0001ABCD.PKT"), markedHeader(kSystem, kPoint) +
                                               testing_support::packedMessage(written) +
                                               testing_support::packetEnd());
  std::string text = log();
  for (const char* action : {"KILL_SEENBY", "DEL_PATH"}) {
    EXPECT_NE(text.find(std::string("\n! DD Mon hh:mm:ss SX    Aktion ") + action +
                        " kann nicht bei NetMails ausgeführt werden."_cp.c_str()),
              std::string::npos)
        << action;
  }
}

}  // namespace
}  // namespace filter_e2e
