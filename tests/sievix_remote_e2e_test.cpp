// End-to-end tests of remote control by netmail: requests to the robot inside packets from
// a user and as stored messages in the netmail folders ("scan"), with the replies they get,
// the filter file after each command and the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

using namespace ftn::literals;
using testing_support::Address4D;
using testing_support::HeaderVariant;
using testing_support::TestMessage;

namespace {

// Read once, before main() starts the tests. configure() writes this text followed by a test's own
// lines, so the fixture has to end with a line end or the first added setting would run into its
// last line.
const std::string kBaseConfig =
    testing_support::readFile(testing_support::sourceFile("tests/fixtures/home/sievix.cfg"));
// Serves as the start state and as the expected result: a test whose commands must not touch the
// filter compares the file with this text byte for byte.
const std::string kFixtureFilter =
    testing_support::readFile(testing_support::sourceFile("tests/fixtures/home/p1/FILTER.TXT"));
const std::string kHelp =
    testing_support::readFile(testing_support::sourceFile("examples/SIEVIX.HLP"));

const Address4D kSystem{2, 246, 500, 0};
const Address4D kPoint{2, 246, 500, 1};

// Copies the characters into a std::string, so the pointer passed in has to stay valid only until
// the end of the calling expression.
std::string cp(const char* text) { return text; }

// The kludges that put a request of the point 2:246/500.1 to the system 2:246/500.
const std::string kRequestKludges =
    "\x01MSGID: 2:246/500.1 1a2b3c4d\r\x01INTL 2:246/500 2:246/500\r\x01"
    "FMPT 1\r";

// A stored message, written field by field.
std::string storedMessage(const std::string& to, const std::string& subject,
                          const std::string& text, int attribute = 0x0100) {
  // The 36, 36, 72 and 20 bytes of the four text fields make 164, and 13 words of 2 bytes follow,
  // so the body starts at offset 190. readReply() and the cuts in the damaged-message test rely on
  // that number.
  std::string h;
  auto field = [&h](const std::string& value, std::size_t size) {
    // One byte is held back for the terminator: a name of 40 characters in a 36-byte field keeps
    // 35 and a NUL. Shorter values are filled up with NULs, so the following offsets never shift.
    std::string bytes = value.substr(0, size - 1);
    bytes.resize(size, '\0');
    h += bytes;
  };
  field("Hans Muster", 36);                       // 0 from
  field(to, 36);                                  // 36 to
  field(subject, 72);                             // 72 subject
  field("05 Mar 26  14:03:09", 20);               // 144 date
  testing_support::appendWord(h, 0);              // 164 times read
  testing_support::appendWord(h, kSystem.node);   // 166 destination node
  testing_support::appendWord(h, kPoint.node);    // 168 origin node
  testing_support::appendWord(h, 0);              // 170 cost
  testing_support::appendWord(h, kPoint.net);     // 172 origin net
  testing_support::appendWord(h, kSystem.net);    // 174 destination net
  testing_support::appendWord(h, kSystem.zone);   // 176 destination zone
  testing_support::appendWord(h, kPoint.zone);    // 178 origin zone
  testing_support::appendWord(h, kSystem.point);  // 180 destination point
  testing_support::appendWord(h, kPoint.point);   // 182 origin point
  testing_support::appendWord(h, 0);              // 184 reply to
  testing_support::appendWord(h, attribute);      // 186 attribute
  testing_support::appendWord(h, 0);              // 188 next reply
  return h + text + std::string(1, '\0');
}

int wordAt(const std::string& bytes, std::size_t offset) {
  // Low byte first. The casts keep a byte of 0x80 or more from being sign-extended into the
  // result; the bytes F4 01 give 0x01F4, which is 500. The caller has to make sure that both bytes
  // exist.
  return static_cast<unsigned char>(bytes[offset]) |
         (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

std::string stringField(const std::string& bytes, std::size_t offset, std::size_t size) {
  std::string field = bytes.substr(offset, size);
  // Without a NUL in the field, find() returns npos and the whole field is taken, so a completely
  // filled field is read too.
  return field.substr(0, field.find('\0'));
}

// A reply as the test reads it: header fields, kludges (MSGID serial masked), text.
struct Reply {
  std::string from, to, subject;
  std::string origin, destination;  // zone:net/node.point of the header
  int attribute = 0;
  std::string kludges;
  std::string text;
};

Reply readReply(const std::string& bytes) {
  Reply reply;
  // A file too short for the header gives an empty Reply, so the test fails on a comparison
  // instead of reading words past the end.
  if (bytes.size() < 190) return reply;
  reply.from = stringField(bytes, 0, 36);
  reply.to = stringField(bytes, 36, 36);
  reply.subject = stringField(bytes, 72, 72);
  // The four address parts are not adjacent in the header: origin zone, net, node and point lie at
  // 178, 172, 168 and 182, the destination's at 176, 174, 166 and 180.
  reply.origin = std::to_string(wordAt(bytes, 178)) + ":" + std::to_string(wordAt(bytes, 172)) +
                 "/" + std::to_string(wordAt(bytes, 168)) + "." +
                 std::to_string(wordAt(bytes, 182));
  reply.destination = std::to_string(wordAt(bytes, 176)) + ":" +
                      std::to_string(wordAt(bytes, 174)) + "/" +
                      std::to_string(wordAt(bytes, 166)) + "." + std::to_string(wordAt(bytes, 180));
  reply.attribute = wordAt(bytes, 186);
  std::size_t position = 190;
  // Kludges are the lines at the start of the body that begin with 0x01 and end in CR LF. The
  // first line without that byte ends the loop, and all that follows, including the closing NUL,
  // becomes the text.
  while (position < bytes.size() && bytes[position] == '\x01') {
    std::size_t end = bytes.find("\r\n", position) + 2;
    std::string line = bytes.substr(position, end - position);
    // The serial differs from run to run, so everything behind the last blank is replaced: "MSGID:
    // 2:246/500.0 1a2b3c4d" becomes "MSGID: 2:246/500.0 *", the form that kReplyKludges expects.
    // The address stays and is still compared.
    if (line.rfind("\x01MSGID: ", 0) == 0) line = line.substr(0, line.rfind(' ') + 1) + "*\r\n";
    reply.kludges += line;
    position = end;
  }
  reply.text = bytes.substr(position);
  return reply;
}

std::string heading(const std::string& line) {
  std::string rule;
  // The rule is as long as the line above it: "Bearbeite Kommando '" has 20 characters and the
  // closing "':" has 2, so "%END" gets 26.
  for (std::size_t i = 0; i < 22 + line.size(); ++i) rule += '\xC4';
  return "\r\n\r\nBearbeite Kommando '" + line + "':\r\n" + rule + "\r\n";
}

// The text of an answered request: head, the commands' part and tail with the NUL.
std::string answered(const std::string& commands) {
  // The 18 rule characters match the length of "Anforderungsreport". The NUL at the end belongs to
  // the expected text because readReply() does not strip the terminator of the stored message.
  return "Anforderungsreport\r\n" + std::string(18, '\xCD') + commands +
         cp("\r\n\r\nHilfe zu Sievix: Befehl '%HILFE'.\r\n--- Sievix v1.51ß2"_cp.c_str()) +
         std::string(1, '\0');
}

// The filter file with CR LF line ends as %SEND FILTER puts it into a reply.
std::string sentBack(std::string filter) {
  std::string lines;
  for (char c : filter) {
    // Dropping each CR first and then writing CR LF for each LF gives the same result for both
    // kinds of line end: "a\n" and "a\r\n" both become "a\r\n", without a doubled CR.
    if (c == '\r') continue;
    if (c == '\n')
      lines += "\r\n";
    else
      lines += c;
  }
  return lines;
}

// REPLY repeats the MSGID of kRequestKludges, and TOPT names the point from its FMPT. The literal
// is split before CHRS because C is a hex digit and would otherwise be read as part of the \x01
// escape.
const std::string kReplyKludges =
    "\x01PID: " + cp("Sievix v1.51ß2"_cp.c_str()) +
    "\r\n\x01MSGID: 2:246/500.0 *\r\n\x01TOPT 1\r\n\x01INTL 2:246/500 2:246/500\r\n"
    "\x01REPLY: 2:246/500.1 1a2b3c4d\r\n\x01"
    "CHRS: IBMPC 2\r\n";

// GoogleTest builds a new fixture object for each test, so each test has its own home directory.
// Within a test the usual order is configure(), put a request, run(), then look at the netmail
// folder, the filter file and the log; later runs work on what earlier ones left there.
class RemoteRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::copyTree(testing_support::sourceFile("tests/fixtures/home"), home_.path());
    testing_support::makeDirectories(home_ / "in");
    testing_support::makeDirectories(home_ / "netmail");
    testing_support::writeFile(home_ / "SIEVIX.HLP", kHelp);
    // The value 2 is what the answer to %TEXT INFO counts with ("noch 2 weitere Texte"). A test
    // that calls configure() itself loses both settings.
    configure("QUIET = ON\nUSER_TXTS = 2\n");
  }
  void configure(const std::string& lines) {
    // Replaces the whole file, so settings do not add up over several calls. A test that still
    // wants QUIET = ON has to repeat it.
    testing_support::writeFile(home_ / "sievix.cfg", kBaseConfig + lines);
  }
  testing_support::ProgramRun run(const std::vector<std::string>& arguments = {}) {
    return testing_support::runProgram(SIEVIX_BINARY, arguments, home_.path(),
                                       {"SIEVIX=" + home_.path(), "PKTDIR", "PKTEXT", "LC_ALL=C",
                                        "LANG", "LC_CTYPE", "SIEVIX_CRASH_TEST_STEP"});
  }
  std::string log() {
    // Tests search for log lines with the fixed text "DD Mon hh:mm:ss" in place of the time, so
    // the masking has to come before any comparison.
    return testing_support::maskLogTimes(testing_support::readFile(home_ / "sievix.log"));
  }
  std::string filter() { return testing_support::readFile(home_ / "p1/FILTER.TXT"); }
  std::vector<std::string> netmail() { return testing_support::listDirectory(home_ / "netmail"); }
  // The reply in netmail/<name>, read and removed.
  Reply takeReply(const std::string& name) {
    std::string path = home_ / ("netmail/" + name);
    Reply reply = readReply(testing_support::readFile(path));
    // Removing the reply frees its number: after takeReply("2.msg") on an otherwise empty folder,
    // the next run's reply is 2.msg again, and a later look at the folder shows only new mail.
    std::filesystem::remove(path);
    return reply;
  }
  void putRequestPacket(const std::vector<TestMessage>& messages) {
    // The packet goes from the point to the system, the direction in which a user's requests
    // arrive. The file name is fixed, so a second call replaces the earlier packet.
    std::string bytes = testing_support::packetHeader(HeaderVariant::kType2Plus, kPoint, kSystem);
    for (const TestMessage& message : messages) bytes += testing_support::packedMessage(message);
    testing_support::writeFile(home_ / "in/0001ABCD.PKT", bytes + testing_support::packetEnd());
  }
  void putStoredRequest(const std::string& name, const std::string& bytes) {
    testing_support::writeFile(home_ / ("netmail/" + name), bytes);
  }

  testing_support::TempDir home_;
};

TestMessage requestMessage(const std::string& subject, const std::string& commands) {
  TestMessage message;
  message.to = "Sievix";
  // The robot takes the password from the subject, so this argument decides whether the commands
  // are carried out or refused.
  message.subject = subject;
  // The header names node 500 on both sides to agree with the INTL line in kRequestKludges. A test
  // about a different address replaces the text afterwards.
  message.origNode = 500;
  message.destNode = 500;
  message.text = kRequestKludges + commands;
  return message;
}

TestMessage echomail() {
  TestMessage message;
  message.text = "AREA:FIDO.GER\rHallo\r";
  return message;
}

// ---- Requests in packets -----------------------------------------------------------------

TEST_F(RemoteRun, RequestInPacketIsAnsweredAndLeavesThePacket) {
  // The password is written with a capital here and in lower case in other tests; both are
  // accepted, so its case does not matter. The echomail gives the packet something to keep once
  // the request is taken out.
  putRequestPacket({requestMessage("Geheim", "%SEND FILTER\r"), echomail()});
  ASSERT_EQ(run().exitCode, 0);
  // The first mail written into an empty netmail folder gets the number 2, not 1.
  ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  Reply reply = takeReply("2.msg");
  EXPECT_EQ(reply.from, cp("Sievix v1.51ß2"_cp.c_str()));
  EXPECT_EQ(reply.to, "Hans Muster");
  EXPECT_EQ(reply.subject, "Anforderungsreport");
  EXPECT_EQ(reply.origin, "2:246/500.0");
  EXPECT_EQ(reply.destination, "2:246/500.1");
  // The four flags add up as 0x0100 (LCL) + 0x0080 (K/S) + 0x0020 (ITR) + 0x0001 (PRV) = 0x01A1.
  EXPECT_EQ(reply.attribute, 0x01A1);  // PRV ITR K/S LCL, the default for new netmail
  EXPECT_EQ(reply.kludges, kReplyKludges);
  EXPECT_EQ(reply.text, answered(heading("%SEND FILTER") + sentBack(kFixtureFilter)));
  // The request left the packet; the echomail travels on.
  std::string packet = testing_support::readFile(home_ / "in/0001ABCD.PKT");
  EXPECT_EQ(packet.find("%SEND FILTER"), std::string::npos);
  EXPECT_NE(packet.find("AREA:FIDO.GER\rHallo\r"), std::string::npos);
  EXPECT_NE(log().find("\n+ DD Mon hh:mm:ss SX    Bearbeite Anforderung von Hans Muster: '***'"),
            std::string::npos);
  // The subject is logged as '***', so the password must not appear in the log even when it was
  // right.
  EXPECT_EQ(log().find("Geheim"), std::string::npos);
}

TEST_F(RemoteRun, WhatTravelsOnInThePacket) {
  struct Case {
    const char* name;
    const char* settings;
    const char* subject;
    bool travelsOn;
  };
  const Case cases[] = {
      {"served, KILL_TO_SIEVIX on", "", "geheim", false},
      {"served, KILL_TO_SIEVIX off", "KILL_TO_SIEVIX = OFF\n", "geheim", true},
      {"refused: wrong password", "", "falsch", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure(std::string("QUIET = ON\n") + c.settings);
    // The echomail keeps the packet from running empty, so there is a file to read afterwards in
    // all three cases.
    putRequestPacket({requestMessage(c.subject, "%HILFE\r"), echomail()});
    ASSERT_EQ(run().exitCode, 0);
    std::string packet = testing_support::readFile(home_ / "in/0001ABCD.PKT");
    EXPECT_EQ(packet.find("%HILFE") != std::string::npos, c.travelsOn);
    // The refused request is answered as well; the cases differ only in what stays in the packet.
    // Reply and packet are then removed so that the next case starts from empty folders.
    ASSERT_EQ(netmail().size(), 1u);
    takeReply(netmail()[0]);
    std::filesystem::remove(home_ / "in/0001ABCD.PKT");
  }
}

TEST_F(RemoteRun, RequestToAForeignAddressChangesNothing) {
  TestMessage request = requestMessage("geheim", "%NEU\rKriterium = X\r");
  // The message header still names node 500 as destination while INTL names 2:246/999. The
  // expected log line shows 2:246/999.0, so the kludge decides whom the request is for.
  request.text =
      "\x01MSGID: 2:246/500.1 1\r\x01INTL 2:246/999 2:246/500\r\x01"
      "FMPT 1\r%NEU\rKriterium = X\r";
  putRequestPacket({request});
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_TRUE(netmail().empty());
  EXPECT_EQ(filter(), kFixtureFilter);
  EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX  Nachricht an Sievix, 2:246/999.0 von 2:246/500.1 "
                       "nicht an System-Aka gerichtet"),
            std::string::npos);
}

TEST_F(RemoteRun, MegabyteRequestInAPacket) {
  // Lines of 1001 bytes are added until 1,048,576 is reached, which takes 1048 of them. The result
  // is a little over 1 MB, between the two limits of 256 and 2048 when these are read as kB.
  std::string junk;
  while (junk.size() < (1u << 20)) junk += std::string(1000, 'x') + "\r";
  struct Case {
    const char* name;
    const char* maxSize;
    bool served;
  };
  const Case cases[] = {{"larger than MAXSIZE", "256", false}, {"within MAXSIZE", "2048", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    configure(std::string("QUIET = ON\nMAXSIZE = ") + c.maxSize + "\n");
    putRequestPacket({echomail(), requestMessage("geheim", junk)});
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(filter(), kFixtureFilter);
    ASSERT_EQ(netmail().size(), c.served ? 1u : 0u);
    if (c.served) {
      std::string text = takeReply("2.msg").text;
      // A line of 1000 characters is reported in pieces of at most 158. The quotes on both sides
      // of the piece in the expected text pin that length exactly.
      std::string piece(158, 'x');
      EXPECT_NE(text.find(heading(piece) + "Unbekannter Befehl: '" + piece + "'"),
                std::string::npos);
    } else {
      EXPECT_TRUE(testing_support::exists(home_ / "in/0001ABCD.BAD"));
    }
    // The first case leaves a .BAD file behind, so the whole folder is emptied before the next
    // packet is put there.
    std::filesystem::remove_all(home_ / "in");
    testing_support::makeDirectories(home_ / "in");
  }
  EXPECT_NE(log().find("Nachricht zu groß zum Bearbeiten!"_cp.view()), std::string::npos);
}

// ---- The walk: %SEND FILTER, then %NEU, in a packet and as a stored message ----------------

TEST_F(RemoteRun, SendFilterThenNeuInAPacketAndAsAStoredMessage) {
  const std::string newFilter =
      "Kriterium = Gewinnspiele\nBrett = ALLE\nAktion = Kill\nSuche_nach = Betreff: Gewinn\n";
  // The empty line between Brett and Aktion is missing from newFilter, and %END closes the block,
  // so %SEND FILTER is carried out as a command again. The last line, starting with "---", is
  // neither stored nor answered.
  const std::string neuBlock =
      "%NEU\rKriterium = Gewinnspiele\rBrett = ALLE\r\rAktion = Kill\r"
      "Suche_nach = Betreff: Gewinn\r%END\r%SEND FILTER\r--- GoldED\r";
  // Commands take effect in their order: %SEND FILTER comes after %NEU in the same request and
  // therefore returns the new file, not the fixture.
  const std::string neuReply =
      answered(heading("%NEU") + "Die alte Filterdatei wurde durch die zugeschickte neue ersetzt." +
               heading("%END") + heading("%SEND FILTER") + sentBack(newFilter));

  // In a packet.
  putRequestPacket({requestMessage("geheim", "%SEND FILTER\r")});
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_EQ(filter(), kFixtureFilter);
  EXPECT_EQ(takeReply("2.msg").text, answered(heading("%SEND FILTER") + sentBack(kFixtureFilter)));
  putRequestPacket({requestMessage("geheim", neuBlock)});
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_EQ(filter(), newFilter);
  ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  Reply reply = takeReply("2.msg");
  EXPECT_EQ(reply.kludges, kReplyKludges);
  EXPECT_EQ(reply.text, neuReply);

  // As stored messages in the netmail folder.
  testing_support::writeFile(home_ / "p1/FILTER.TXT", kFixtureFilter);
  // The order of the two requests matters. 7.MSG must be answered before 8.MSG replaces the
  // filter, which is why its reply holds the fixture's text.
  putStoredRequest("7.MSG", storedMessage("Sievix", "geheim", kRequestKludges + "%SEND FILTER\r"));
  putStoredRequest("8.MSG", storedMessage("Sievix", "geheim", kRequestKludges + neuBlock));
  testing_support::ProgramRun scan = run({"scan"});
  ASSERT_EQ(scan.exitCode, 0);
  EXPECT_EQ(filter(), newFilter);
  // New numbers continue above the highest one, so the replies to 7 and 8 become 9 and 10. The
  // names are listed in text order, which puts "10.MSG" before "9.MSG".
  ASSERT_EQ(netmail(), (std::vector<std::string>{"10.MSG", "9.MSG"}));  // both requests gone
  EXPECT_EQ(takeReply("9.MSG").text, answered(heading("%SEND FILTER") + sentBack(kFixtureFilter)));
  reply = takeReply("10.MSG");
  EXPECT_EQ(reply.kludges, kReplyKludges);
  EXPECT_EQ(reply.text, neuReply);
}

// ---- The scan ------------------------------------------------------------------------------

TEST_F(RemoteRun, ScanMarksEachServedRequestSoThatItIsServedOnce) {
  // With KILL_TO_SIEVIX off the request stays in the folder, so only the Received flag keeps the
  // next scan from carrying it out again. DEBUG is needed for the "D" line checked at the end.
  configure("QUIET = ON\nKILL_TO_SIEVIX = OFF\nDEBUG = ON\n");
  std::string request =
      storedMessage("  sievix", "geheim", kRequestKludges + "%ADD\rSend_Log = 1\r");
  putStoredRequest("1.MSG", request);
  ASSERT_EQ(run({"scan"}).exitCode, 0);
  EXPECT_EQ(filter(), kFixtureFilter + "Send_Log = 1\r\n");
  ASSERT_EQ(netmail(), (std::vector<std::string>{"1.MSG", "2.MSG"}));
  std::string marked = testing_support::readFile(home_ / "netmail/1.MSG");
  // The request was stored with 0x0100; setting the bit 0x0004 gives 0x0104. The body behind
  // offset 190 must come through unchanged.
  EXPECT_EQ(wordAt(marked, 186), 0x0104);            // Received added
  EXPECT_EQ(stringField(marked, 36, 36), "sievix");  // the robot check trimmed the name
  EXPECT_EQ(marked.substr(190), request.substr(190));
  takeReply("2.MSG");

  ASSERT_EQ(run({"scan"}).exitCode, 0);
  // %ADD is a good probe for this: a second execution would append "Send_Log = 1" once more and
  // show in the file.
  EXPECT_EQ(filter(), kFixtureFilter + "Send_Log = 1\r\n");
  EXPECT_EQ(netmail(), std::vector<std::string>{"1.MSG"});
  EXPECT_NE(log().find("\nD DD Mon hh:mm:ss SX    Ignoriere Nachricht mit 'Received' Flag."),
            std::string::npos);
}

TEST_F(RemoteRun, ScanConsoleAndLogLines) {
  configure("DEBUG = ON\n");
  // A name that merely contains "Sievix" does not address the robot, so the message stays and gets
  // no reply even though its password and command are valid. QUIET is left out here because the
  // console output is checked.
  putStoredRequest("1.MSG", storedMessage("Mr Sievix", "geheim", "%HILFE\r"));
  testing_support::ProgramRun result = run({"SCAN"});
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("\nNM-Folder werden durchsucht...\n - netmail\\... ok.\n"),
            std::string::npos);
  EXPECT_EQ(result.output.find("Bearbeitungszeit"), std::string::npos);
  std::string text = log();
  for (const char* line : {"\n+ DD Mon hh:mm:ss SX  NM-Folder werden durchsucht...",
                           "\nD DD Mon hh:mm:ss SX  Scan: netmail\\*.MSG... (1 MSGs)",
                           "\n+ DD Mon hh:mm:ss SX  Sievix beendet. (0)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_NE(
      text.find("\nD DD Mon hh:mm:ss SX    Ignoriere Nachricht, die nicht für mich ist."_cp.view()),
      std::string::npos);
  EXPECT_EQ(text.find("Bearbeitet:"), std::string::npos);
  EXPECT_EQ(netmail(), std::vector<std::string>{"1.MSG"});
}

TEST_F(RemoteRun, ScanLeavesRequestsOfUnknownSendersAlone) {
  // INTL names 2:246/777 as sender and there is no FMPT, so the log shows point 0. The file must
  // stay identical, which also means that the Received flag is not set, unlike for a request that
  // is served.
  std::string request =
      storedMessage("Sievix", "geheim",
                    "\x01INTL 2:246/500 2:246/777\r\x01MSGID: 2:246/777 1\r%NEU\rKriterium = X\r");
  putStoredRequest("1.MSG", request);
  ASSERT_EQ(run({"scan"}).exitCode, 0);
  EXPECT_EQ(testing_support::readFile(home_ / "netmail/1.MSG"), request);
  EXPECT_EQ(netmail().size(), 1u);
  EXPECT_EQ(filter(), kFixtureFilter);
  EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX  ! User 2:246/777.0 ist hier nicht eingetragen "
                       "(Passwort konfiguriert?)"),
            std::string::npos);
}

TEST_F(RemoteRun, ScanOfDamagedStoredMessagesGoesOn) {
  // Without kludges a request's sender is the node 2:246/500 of its header.
  configure("QUIET = ON\nKILL_TO_SIEVIX = OFF\nUSER = 2:246/500, geheim, p1\\\n");
  std::string full = storedMessage("Sievix", "geheim", kRequestKludges + "%SEND FILTER\r");
  struct Case {
    const char* name;
    std::string bytes;
    bool served;  // a reply was written and the request marked
  };
  std::string binary = kRequestKludges;
  // The loop starts at 1 because a NUL would end the message body early; the other 255 byte values
  // all occur.
  for (int i = 1; i < 256; ++i) binary += static_cast<char>(i);
  // The cuts follow from the header size of 190: 120 and 0 bytes fall inside it and are skipped,
  // while exactly 190 is already a complete request, with or without the NUL of an empty body.
  const Case cases[] = {
      {"shorter than its header", full.substr(0, 120), false},
      {"empty file", "", false},
      {"header without body", full.substr(0, 190), true},
      {"zero-length body", full.substr(0, 190) + std::string(1, '\0'), true},
      {"binary body", storedMessage("Sievix", "geheim", binary), true},
      {"1 MB body", storedMessage("Sievix", "geheim", kRequestKludges + std::string(1 << 20, 'x')),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home_ / "netmail");
    testing_support::makeDirectories(home_ / "netmail");
    putStoredRequest("1.MSG", c.bytes);
    ASSERT_EQ(run({"scan"}).exitCode, 0);
    EXPECT_EQ(filter(), kFixtureFilter);
    // Two files are the request, kept because KILL_TO_SIEVIX is off, and its reply. A file that
    // cannot be read as a message stays alone.
    EXPECT_EQ(netmail().size(), c.served ? 2u : 1u);
    if (c.served) {
      std::string marked = testing_support::readFile(home_ / "netmail/1.MSG");
      EXPECT_EQ(wordAt(marked, 186) & 0x0004, 0x0004);
    }
  }
  // In the scan a body that is too large is logged but still answered and marked, whereas in a
  // packet the oversized request got no reply.
  EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX  Nachricht zu groß zum Bearbeiten!"_cp.view()),
            std::string::npos);
}

TEST_F(RemoteRun, WrongPasswordInTheScanIsDeletedLikeAnyRequest) {
  putStoredRequest("1.MSG", storedMessage("Sievix", "falsch", kRequestKludges + "%NEU\rX\r"));
  putStoredRequest("2.MSG", storedMessage("Sievix", "geheim", kRequestKludges + "%TEXT INFO\r"));
  ASSERT_EQ(run({"scan"}).exitCode, 0);
  EXPECT_EQ(filter(), kFixtureFilter);
  // Both requests are gone and replies 3 and 4 remain, so a wrong password does not keep a request
  // in the folder. The %NEU in it must have had no effect on the filter.
  ASSERT_EQ(netmail(), (std::vector<std::string>{"3.MSG", "4.MSG"}));
  std::string refused = "! Falsches Passwort: '***', Befehl nicht ausgeführt."_cp.view().data();
  // A refusal has its own layout: the error, the complete help text and the closing line, without
  // the "Anforderungsreport" head that answered() builds.
  EXPECT_EQ(
      takeReply("3.MSG").text,
      refused + sentBack(kHelp) + cp("\r\n--- Sievix v1.51ß2"_cp.c_str()) + std::string(1, '\0'));
  EXPECT_EQ(takeReply("4.MSG").text,
            answered(heading("%TEXT INFO") + "\r\n" +
                     cp("Sie können noch 2 weitere Texte speichern."_cp.c_str())));
  EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX  " + refused), std::string::npos);
  EXPECT_EQ(log().find("geheim"), std::string::npos);
}

}  // namespace
