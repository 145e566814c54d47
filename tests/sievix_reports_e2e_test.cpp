// End-to-end tests of what a run reports to the user and the sysop: the statistics mail
// (per packet and per run), the log mail, the message list, the BINSTATS records and their
// reader, the REMEMBER database over two runs, and FIPS mode's import records.
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/charset.h"
#include "common/text.h"
#include "sievix/services/binstats_reader.h"
#include "tests/filter_run.h"
#include "tests/programs_under_test.h"

using namespace ftn::literals;

namespace filter_e2e {
namespace {

// Three messages of 20, 20 and 16 bytes as read (6, 6 and 7 without their AREA line); the
// criterion "Werbung" kills the first.
std::vector<TestMessage> threeMessages() {
  // The AREA line counts in the size as read: "AREA:FIDO.GER\r" has 14 bytes and "Kauf!\r" 6,
  // which makes 20; "AREA:BOX\r" has 9 and "Nichts\r" 7, which makes 16. The sum of 56 is the
  // total in the statistics tests. The percent sign in the subject has to reach the log lines
  // unchanged.
  TestMessage rabatt = echomail("FIDO.GER", "100% Rabatt", "Kauf!\r");
  TestMessage hallo = echomail("FIDO.GER", "Hallo", "Hallo\r");
  TestMessage box = echomail("BOX", "Nichts", "Nichts\r");
  box.from = "Otto Normal";
  return {rabatt, hallo, box};
}
const std::string kKillRabatt =
    crlf({"Kriterium = Werbung", "Brett = ALLE", "Aktion = Kill", "Suche_nach = BET:\"*Rabatt*\""});

// A report mail of the system to the point.
std::string reportMail(const std::string& subject, const std::string& text) {
  // Only subject and text vary between the reports; sender, receiver and the other header fields
  // come from the defaults of StoredFields, so one change there affects each comparison made
  // through this helper.
  StoredFields mail;
  mail.subject = subject;
  mail.text = ownKludges() + text;
  return storedMessage(mail);
}

// The statistics table: head, the given area rows, the totals and the bottom border.
std::string statisticsTable(const std::string& areaRows, const std::string& totals) {
  // areaRows is empty unless DEBUG is on; the border between areas and totals is there in either
  // case.
  return CP("╔══════════════════════╦═════════╤════════╦══════╤══════╤══════╤══════╤══════╗\r\n"
            "║ Area                 ║  Größe  │  MSGs  ║ KILL │KOPIE │ MOVE │WRITE │ LIST ║\r\n"
            "╠══════════════════════╬═════════╪════════╬══════╪══════╪══════╪══════╪══════╣\r\n") +
         areaRows +
         CP("╠══════════════════════╬═════════╪════════╬══════╪══════╪══════╪══════╪══════╣\r\n") +
         totals +
         CP("╚══════════════════════╩═════════╧════════╩══════╧══════╧══════╧══════╧══════╝\r\n");
}

// The totals of `messages` messages of `bytes` bytes, `killed` of them killed with
// `killedBytes` bytes.
std::string killTotals(int messages, const std::string& bytes, const std::string& average,
                       int killed, const std::string& killedBytes, const std::string& share) {
  // The string arguments have to arrive already padded to their column, such as "  56 B", because
  // only the two message counts are formatted here. For three messages of 56 bytes the average is
  // 56 / 3 = 18 with the remainder cut, and one killed of three gives 33 %.
  return CP("║ Gesamt               ║  ") + bytes + CP(" │") + ftn::formatText("%6i", messages) +
         CP("  ║") + ftn::formatText("%4i", killed) + CP("  │      │      │      │      ║\r\n") +
         CP("║                      ║φ ") + average + CP(" │        ║") + killedBytes +
         CP("│      │      │      │      ║\r\n") +
         CP("║                      ║         │        ║") + share +
         CP("│      │      │      │      ║\r\n");
}

// What happened to each message of threeMessages() that a criterion hit.
std::string hitLine(const std::string& criterion, int line, const std::string& outcome,
                    const std::string& message) {
  return ftn::utf8ToCp437("\r\n+ DD Mon hh:mm:ss SX    Kriterium '" + criterion + "' (Zeile " +
                          std::to_string(line) + "): " + outcome + " -- " + message);
}
// These texts follow the pattern "area, sender -> receiver: subject". The two FIDO.GER messages
// show the default name on both sides; only the third message sets a different sender.
const std::string kRabatt = "FIDO.GER, Hans Muster -> Hans Muster: 100% Rabatt";
const std::string kHallo = "FIDO.GER, Hans Muster -> Hans Muster: Hallo";
const std::string kNichts = "BOX, Otto Normal -> Hans Muster: Nichts";

// The packet lines of threeMessages() filtered by kKillRabatt behind Send_Log and Send_Stat.
const std::string kPacketLines =
    hitLine("Werbung", 6, "gelöscht", kRabatt) +
    CP("\r\n- DD Mon hh:mm:ss SX    PKT vollständig bearbeitet: 3 MSGs, 0 kB") +
    "\r\n- DD Mon hh:mm:ss SX                     gefiltert: 1 MSGs (33.33 %)";

// ---- Thresholds of the log and the statistics mail ----------------------------------------

TEST_F(FilterRun, LogAndStatisticsMailsAreKeptByTheirThresholds) {
  // A threshold of zero or more is compared with the messages read, a negative one with the
  // messages filtered. With 3 read and 1 filtered, 3 is reached and 4 is not; -1 is reached and -2
  // is not.
  struct Case {
    int threshold;
    bool kept;
  };
  // The packet reads 3 messages, of which 1 is filtered.
  const Case cases[] = {{0, true}, {3, true}, {4, false}, {-1, true}, {-2, false}};
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, threeMessages());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    // Clearing the folder restarts the numbering, so the mails are 2.msg and 3.msg in each case
    // that keeps them.
    std::filesystem::remove_all(home_ / "netmail");
    testing_support::makeDirectories(home_ / "netmail");
    // Both settings get the same value and come first in the file, which keeps the criterion's
    // last line at 6 whatever the threshold is.
    writeFilter(ftn::formatText("Send_Log = %i\r\nSend_Stat = %i\r\n", c.threshold, c.threshold) +
                kKillRabatt);
    // The packet is put back for each case because the run before has removed the killed message
    // from it.
    putPacket("0001ABCD.PKT", bytes);
    ASSERT_EQ(run().exitCode, 0);
    if (!c.kept) {
      EXPECT_TRUE(netmail().empty());
      continue;
    }
    // The log mail has the lower number because it takes it when the filter file is read, before
    // the statistics mail exists.
    ASSERT_EQ(netmail(), (std::vector<std::string>{"2.msg", "3.msg"}));
    EXPECT_BYTES(testing_support::maskLogTimes(storedMail("2.msg")),
                 reportMail("Sievix LOG-File", kPacketLines));
    EXPECT_BYTES(
        storedMail("3.msg"),
        reportMail("Sievix Statistik",
                   statisticsTable("", killTotals(3, "  56 B", "  18 B", 1, "   6 B", "  33 %"))));
  }
}

TEST_F(FilterRun, StatisticsTableInDebugModeShowsTheAreasThatWereActedOn) {
  // Only DEBUG adds rows for single areas; the totals are the same as without it.
  configure("QUIET = ON\nDEBUG = ON\n");
  writeFilter("Send_Stat = 1\r\n" + kKillRabatt);
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, threeMessages());
  putPacket("0001ABCD.PKT", bytes);
  ASSERT_EQ(run().exitCode, 0);
  ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  // FIDO.GER: 2 messages of 40 bytes of the packet's bytes; BOX had no action and counts
  // only in the totals.
  long share = 40 * 100 / static_cast<long>(bytes.size());
  // The area's figures: 40 B / 2 messages = 20 B on average, 2 of 3 messages = 66 %, and 1 of 2
  // killed = 50 %. The texts with percent signs are passed as %s arguments, so those signs are not
  // taken for format directives; only the computed share goes through %3li.
  std::string fido =
      CP("║ FIDO.GER             ║    40 B │     2  ║   1  │      │      │      │      ║\r\n"
         "║                      ║φ   20 B │        ║   6 B│      │      │      │      ║\r\n") +
      ftn::formatText("%s%3li %%%s", CP("║                      ║   ").c_str(), share,
                      CP(" │    66 %║  50 %│      │      │      │      ║\r\n").c_str());
  EXPECT_BYTES(
      storedMail("2.msg"),
      reportMail("Sievix Statistik",
                 statisticsTable(fido, killTotals(3, "  56 B", "  18 B", 1, "   6 B", "  33 %"))));
}

TEST_F(FilterRun, EineStatistikSendsOneMailForTheWholeRun) {
  configure("QUIET = ON\nEine_Statistik = 1\n");
  writeFilter("Send_Stat = 1\r\n" + kKillRabatt);
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, threeMessages());
  putPacket("0001ABCD.PKT", bytes);
  // Putting the same packet in twice doubles the sums, 6 messages, 112 B and 2 killed with 12 B,
  // while the average of 18 B and the share of 33 % stay as they were. An average or share added
  // up per packet would show here.
  putPacket("0002ABCD.PKT", bytes);
  ASSERT_EQ(run().exitCode, 0);
  ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  EXPECT_BYTES(
      storedMail("2.msg"),
      reportMail("Sievix Statistik",
                 statisticsTable("", killTotals(6, " 112 B", "  18 B", 2, "  12 B", "  33 %"))));
  // A run that reads no message sends none.
  std::filesystem::remove(home_ / "netmail/2.msg");
  // The two packets of the first run still hold two messages each and lie in the same folder. With
  // Send_Stat = 1, counting them again would produce a mail, so the empty netmail folder also
  // shows that they are not read twice.
  putPacket("0003ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {}));
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_TRUE(netmail().empty());
}

// The log mail is ended after the packet was replaced, so it also tells that the packet
// was emptied and deleted.
TEST_F(FilterRun, LogMailEndsAfterThePacketWasReplaced) {
  // The criterion has no Brett line and matches any text, so it hits all three messages in both
  // areas. This is what empties the packet.
  writeFilter("Send_Log = 0\r\nKriterium = Alles\r\nAktion = Kill\r\nSuche_nach = \"*\"\r\n");
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, threeMessages()));
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_TRUE(testing_support::listDirectory(home_ / "in").empty());
  ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  // The line about the deleted packet comes last. It can be in the mail only if the mail is still
  // open when the packet is replaced, so closing it right after the filtering would lose this
  // line.
  EXPECT_BYTES(
      testing_support::maskLogTimes(storedMail("2.msg")),
      reportMail("Sievix LOG-File",
                 hitLine("Alles", 4, "gelöscht", kRabatt) +
                     hitLine("Alles", 4, "gelöscht", kHallo) +
                     hitLine("Alles", 4, "gelöscht", kNichts) +
                     CP("\r\n- DD Mon hh:mm:ss SX    PKT vollständig bearbeitet: 3 MSGs, 0 kB") +
                     "\r\n- DD Mon hh:mm:ss SX                     gefiltert: 3 MSGs (100.00 %)" +
                     CP("\r\n- DD Mon hh:mm:ss SX    PKT ist jetzt leer => gelöscht")));
}

TEST_F(FilterRun, MessageListHasHeadRowsAndBottom) {
  // Brett limits the list to FIDO.GER, so the BOX message gets no row and the log counts 2
  // messages, not 3.
  writeFilter(
      crlf({"Kriterium = Liste", "Brett = FIDO.GER", "Aktion = List", "Suche_nach = \"*\""}));
  std::vector<TestMessage> messages = threeMessages();
  // The Betreff column is 25 wide with a blank on each side, which leaves 23 characters: the
  // subject ends in the list as "Ein Betreff, der zu lan".
  messages[1].subject = CP("Ein Betreff, der zu lang ist für die Spalte");
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, messages));
  ASSERT_EQ(run().exitCode, 0);
  ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  // The separator stands below the head and between rows, but not after the last row, where the
  // bottom border follows directly.
  const std::string separator =
      CP("├──────────────────────┼───────────────────────────┼─────────────────────────┤\r\n");
  EXPECT_BYTES(
      storedMail("2.msg"),
      reportMail(
          "Sievix Nachrichtenliste",
          CP("┌──────────────────────┬───────────────────────────┬─────────────────────────┐\r\n"
             "│ Area                 │ Von                       │ Betreff                 │\r\n") +
              separator +
              CP("│ FIDO.GER             │ Hans Muster               │ 100% Rabatt             "
                 "│\r\n") +
              separator +
              CP("│ FIDO.GER             │ Hans Muster               │ Ein Betreff, der zu lan "
                 "│\r\n") +
              CP("└──────────────────────┴───────────────────────────┴─────────────────────────┘\r"
                 "\n")));
  // Listing leaves the messages in the packet.
  EXPECT_NE(log().find("gefiltert: 2 MSGs"), std::string::npos);
  // The equal size shows that neither of the listed messages was taken out of the packet.
  EXPECT_EQ(readPacket("0001ABCD.PKT").size(),
            packet(HeaderVariant::kType2Plus, kSystem, kPoint, messages).size());
}

// ---- BINSTATS -------------------------------------------------------------------------------

void appendDword(std::string& bytes, long value) {
  // The low word goes first, matching the byte order of the words themselves: 70000 is 0x00011170
  // and is written as 0x1170, then 0x0001.
  testing_support::appendWord(bytes, static_cast<int>(value & 0xFFFF));
  testing_support::appendWord(bytes, static_cast<int>((value >> 16) & 0xFFFF));
}

// One BINSTATS entry: the area NUL-padded to 41 bytes, messages, bytes, then count and bytes
// of Kill, Move, Kopie, Write and List.
std::string binstatsEntry(const std::string& area, long messages, long bytes,
                          std::vector<long> actions) {
  // An entry has a fixed length of 89 bytes: 41 for the name, 8 for messages and bytes, and 40 for
  // the ten action values. Actions not given count as zero, so {1, 6} means one message killed
  // with 6 bytes and nothing else.
  std::string entry = area;
  entry.resize(41, '\0');
  appendDword(entry, messages);
  appendDword(entry, bytes);
  actions.resize(10, 0);
  for (long value : actions) appendDword(entry, value);
  return entry;
}

// The head is 28 bytes long: eight address words up to offset 16, then time, messages and packet
// size as double words. The number of area entries is not part of it; the caller appends that word
// when entries follow.
std::string binstatsHead(Address4D from, Address4D to, long messages, long size) {
  std::string record;
  for (int value :
       {from.zone, from.net, from.node, from.point, to.zone, to.net, to.node, to.point}) {
    testing_support::appendWord(record, value);
  }
  // The time cannot be known in advance, so it is zero here. A test has to blank the same four
  // bytes in the file that was read before it compares.
  appendDword(record, 0);  // 16 time (masked)
  appendDword(record, messages);
  appendDword(record, size);
  return record;
}

TEST_F(FilterRun, BinstatsRecordsAndTheirReader) {
  configure("QUIET = ON\nBINSTATS = stats.bin\n");
  writeFilter(kKillRabatt);
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, threeMessages());
  std::string empty = packet(HeaderVariant::kType2Plus, kSystem, kPoint, {});
  putPacket("0001ABCD.PKT", bytes);
  putPacket("0002ABCD.PKT", empty);
  // The clock is read on both sides of the run, so a stamp can be checked against a range instead
  // of an exact second.
  std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  ASSERT_EQ(run().exitCode, 0);
  std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));

  std::string written = testing_support::readFile(home_ / "stats.bin");
  std::string expected = binstatsHead(kSystem, kPoint, 3, static_cast<long>(bytes.size()));
  testing_support::appendWord(expected, 2);
  // The two byte counts measure different things: 40 is 20 + 20 including the AREA lines, while
  // the 6 bytes killed are the text of the first message without its AREA line.
  expected += binstatsEntry("FIDO.GER", 2, 40, {1, 6}) + binstatsEntry("BOX", 1, 16, {});
  // Start of the second record: 28 bytes of head, 2 for the number of entries and 2 × 89 for the
  // entries make 208, so its time lies at 224.
  std::size_t second = expected.size();
  // For a packet without messages the record ends after the head; not even a zero for the number
  // of entries is written. A reader therefore has to decide by the message count whether more
  // follows.
  expected += binstatsHead(kSystem, kPoint, 0, static_cast<long>(empty.size()));
  // An ASSERT, because the loop below reads and replaces bytes at fixed offsets and needs the full
  // length.
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t time : {std::size_t{16}, second + 16}) {
    std::int64_t stamp = 0;
    // The stamp is stored lowest byte first, so it is put together from the highest byte down.
    for (int i = 3; i >= 0; --i)
      stamp = stamp * 256 + static_cast<unsigned char>(written[time + i]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    // Blanked only after the range check, so that the whole file can then be compared with the
    // expected bytes in one step.
    written.replace(time, 4, std::string(4, '\0'));
  }
  EXPECT_BYTES(written, expected);

  // The reader takes the file the run wrote.
  std::vector<std::uint8_t> file = testing_support::readBytes(home_ / "stats.bin");
  for (sievix::BinstatsFormat format :
       {sievix::BinstatsFormat::kTable, sievix::BinstatsFormat::kCsv}) {
    std::string report;
    // The reader is called directly and through the program's --stats option, with the same path,
    // and both must give the same text. This covers the option handling without repeating the
    // complete layout here.
    ASSERT_EQ(sievix::binaryStatisticsReport(file, format, home_ / "stats.bin", report),
              sievix::BinstatsResult::kOk);
    std::vector<std::string> arguments = {"--stats", home_ / "stats.bin"};
    if (format == sievix::BinstatsFormat::kCsv) arguments.push_back("--csv");
    testing_support::ProgramRun shown = run(arguments);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output, report);
  }
  testing_support::ProgramRun csv = run({"--stats", home_ / "stats.bin", "--csv"});
  // The search text starts with a comma because the time stands in front of it and varies. Behind
  // the area come messages and bytes, then the message counts of the five actions without their
  // byte counts.
  EXPECT_NE(csv.output.find(",2:246/500.0,2:246/500.1,FIDO.GER,2,40,1,0,0,0,0\n"),
            std::string::npos)
      << csv.output;
  EXPECT_NE(csv.output.find(",2:246/500.0,2:246/500.1,BOX,1,16,0,0,0,0,0\n"), std::string::npos);
  // The packet without messages still gets a row, with an empty area name. Its 60 bytes are the
  // size of the packet itself, 58 of header and 2 of end mark.
  EXPECT_NE(csv.output.find(",2:246/500.0,2:246/500.1,,0,60,0,0,0,0,0\n"), std::string::npos);
  testing_support::ProgramRun table = run({"--stats", home_ / "stats.bin"});
  EXPECT_NE(table.output.find("2 PKTs"), std::string::npos) << table.output;
  EXPECT_NE(table.output.find("FIDO.GER (2), BOX (1)"), std::string::npos) << table.output;
  EXPECT_EQ(run({"--stats", home_ / "none.bin"}).exitCode, 1);  // a file that cannot be read
}

// ---- REMEMBER -------------------------------------------------------------------------------

TEST_F(FilterRun, RememberMovesAReplyBackInTheNextRun) {
  configure("QUIET = ON\nREMEMBER = 3\n");
  writeFilter(crlf(
      {"Kriterium = Sammeln", "Brett = FIDO.GER", "Aktion = Move SAMMEL", "Suche_nach = \"*\""}));
  // Run one: a message of FIDO.GER is moved to SAMMEL.
  TestMessage original = echomail("FIDO.GER", "Frage", "\x01MSGID: 2:246/1 0badcafe\rWie?\r");
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {original}));
  ASSERT_EQ(run().exitCode, 0);
  // One user record has 32 bytes: the number of entries as a double word, here the 3 from
  // REMEMBER, the address padded to 24 bytes, and the offset of the user's block in SVXREMEM.DAT.
  // The explicit length 4 is needed because the literal contains NULs.
  std::string index = std::string("\x03\0\0\0", 4) + "2:246/500.1";
  index.resize(4 + 24, '\0');
  index += std::string(4, '\0');  // the block at offset 0
  EXPECT_BYTES(testing_support::readFile(home_ / "SVXREMEM.USR"), index);
  // The MSGID and the area the message came from are separated by 0xFE. The literal is split there
  // because the F of FIDO is a hex digit and would be taken into the escape.
  std::string block =
      " 2:246/1 0badcafe\xFE"
      "FIDO.GER";
  // The block has its full size from the first entry on: three slots of 80 bytes, with the unused
  // ones filled with NULs.
  block.resize(3 * 80, '\0');
  EXPECT_BYTES(testing_support::readFile(home_ / "SVXREMEM.DAT"), block);

  // Run two: the user's reply in SAMMEL goes back to FIDO.GER.
  TestMessage reply = echomail("SAMMEL", "Re: Frage",
                               "\x01MSGID: 2:246/500.1 00000001\r\x01REPLY: 2:246/1 0badcafe\r"
                               "So.\r");
  reply.from = "Hans Muster";
  reply.to = "Otto Normal";
  // This message names a MSGID that was not remembered, so it has to stay in SAMMEL. It shows that
  // the REPLY line decides, not the area alone.
  TestMessage other = echomail("SAMMEL", "Neu", "\x01REPLY: 2:246/1 0000beef\rNeu.\r");
  putPacket("0002ABCD.PKT", packet(HeaderVariant::kType2Plus, kPoint, kSystem, {reply, other}));
  ASSERT_EQ(run().exitCode, 0);
  TestMessage movedBack = reply;
  // The 12 characters cut off are "AREA:SAMMEL\r". Only this line is exchanged; the kludges and
  // the text behind it stay as the user wrote them.
  movedBack.text = "AREA:FIDO.GER\r" + reply.text.substr(12);
  EXPECT_BYTES(readPacket("0002ABCD.PKT"),
               markedHeader(kPoint, kSystem) + testing_support::packedMessage(movedBack) +
                   testing_support::packedMessage(other) + testing_support::packetEnd());
  EXPECT_NE(log().find(CP("\n= DD Mon hh:mm:ss SX    = Verschiebe Nachricht zurück nach "
                          "'FIDO.GER'")),
            std::string::npos);
  // Moving a reply back neither uses up the remembered entry nor adds one, so a further reply to
  // the same message finds it as well.
  EXPECT_BYTES(testing_support::readFile(home_ / "SVXREMEM.DAT"), block);
}

// A copy with a new MSGID serial (Kopie_markieren 2) is remembered by that MSGID, which is
// what a reply to the copy names.
TEST_F(FilterRun, RememberKeepsTheNewMsgidOfAMarkedCopy) {
  configure("QUIET = ON\nREMEMBER = 3\n");
  // With the value 3 the copy shows both marks that are checked below: a new MSGID serial and "K:"
  // in front of the subject.
  writeFilter(crlf({"Kopie_markieren = 3", "Kriterium = Sammeln", "Brett = FIDO.GER",
                    "Aktion = Kopie SAMMEL", "Suche_nach = \"*\""}));
  TestMessage original = echomail("FIDO.GER", "Frage", "\x01MSGID: 2:246/1 0badcafe\rWie?\r");
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {original}));
  ASSERT_EQ(run().exitCode, 0);
  std::string written = readPacket("0001ABCD.PKT");
  std::vector<std::string> msgids = testing_support::msgidsOf(written);
  // The copy comes before the original in the packet, so msgids[0] belongs to the copy and
  // msgids[1] is the untouched one. Two entries are required before either is used.
  ASSERT_EQ(msgids.size(), 2u);
  ASSERT_NE(msgids[0], "2:246/1 0badcafe");
  // The first 8 characters are the address and the blank behind it; only the serial changes.
  EXPECT_EQ(msgids[0].substr(0, 8), "2:246/1 ");
  EXPECT_EQ(msgids[1], "2:246/1 0badcafe");
  // The NUL ends the subject and the text follows directly, so a match proves that both belong to
  // the same message. The length 20 is given because the literal would otherwise stop at that NUL.
  EXPECT_NE(written.find(std::string("K:Frage\0AREA:SAMMEL\r", 20)), std::string::npos);
  // The new serial cannot be predicted, so the expected entry is built from the MSGID found in the
  // packet.
  std::string block = " " + msgids[0] + "\xFE" + "FIDO.GER";
  block.resize(3 * 80, '\0');
  EXPECT_BYTES(testing_support::readFile(home_ / "SVXREMEM.DAT"), block);

  TestMessage reply = echomail("SAMMEL", "Re: K:Frage", "\x01REPLY: " + msgids[0] + "\rSo.\r");
  putPacket("0002ABCD.PKT", packet(HeaderVariant::kType2Plus, kPoint, kSystem, {reply}));
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_NE(readPacket("0002ABCD.PKT").find("AREA:FIDO.GER\r\x01REPLY: " + msgids[0]),
            std::string::npos);
}

TEST_F(FilterRun, DamagedRememberDatabaseSwitchesRememberOff) {
  configure("QUIET = ON\nREMEMBER = 3\n");
  writeFilter(crlf(
      {"Kriterium = Sammeln", "Brett = FIDO.GER", "Aktion = Move SAMMEL", "Suche_nach = \"*\""}));
  // The user's block lies beyond the end of SVXREMEM.DAT.
  std::string index = std::string("\x03\0\0\0", 4) + "2:246/500.1";
  index.resize(4 + 24, '\0');
  // 0xF0 is 240, exactly the size of the three 80-byte slots in the data file below, so the block
  // would begin where the file ends. The rest of the record is the same as in a sound index.
  index += std::string("\xF0\0\0\0", 4);
  testing_support::writeFile(home_ / "SVXREMEM.USR", index);
  testing_support::writeFile(home_ / "SVXREMEM.DAT", std::string(240, '\0'));
  TestMessage original = echomail("FIDO.GER", "Frage", "\x01MSGID: 2:246/1 0badcafe\rWie?\r");
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {original}));
  ASSERT_EQ(run().exitCode, 0);
  std::string text = log();
  EXPECT_NE(text.find("\n! DD Mon hh:mm:ss SX  Fehler in der REMEMBER-Datenbank"
                      "\n! DD Mon hh:mm:ss SX  REMEMBER deaktiviert"),
            std::string::npos)
      << text;
  // Both files must stay as they were: switching REMEMBER off means that the run neither repairs
  // nor overwrites the database.
  EXPECT_EQ(testing_support::readFile(home_ / "SVXREMEM.USR"), index);
  EXPECT_EQ(testing_support::readFile(home_ / "SVXREMEM.DAT"), std::string(240, '\0'));
  // The move itself is done all the same.
  EXPECT_NE(readPacket("0001ABCD.PKT").find("AREA:SAMMEL\r"), std::string::npos);
}

// ---- FIPS mode ------------------------------------------------------------------------------

TEST_F(FilterRun, FipsModeAppendsTheReplyAndTheErrorReportAsWholeRecords) {
  testing_support::makeDirectories(home_ / "fips");
  configure("QUIET = ON\nFIPSDIR = fips\\\nKILLEMPTY = OFF\n");
  // The record already in the file has to stay in front, which shows that the run appends to the
  // import file instead of creating it anew.
  testing_support::writeFile(home_ / "fips/SIEVIX.IMP", "alter Satz\r\n");
  testing_support::writeFile(home_ / "p1/ANTWORT.TXT", "Hallo $ABS$,\r\ndanke.\r\n");
  writeFilter(crlf({"Send_Log = 5", "Farbe = rot", "Kriterium = Antwort", "Brett = BOX",
                    "Aktion = Write ANTWORT.TXT", "Suche_nach = \"*\""}));
  TestMessage frage = echomail("BOX", "Frage", "\x01MSGID: 2:246/1 00000002\rWie?\r");
  frage.from = "Otto Normal";
  frage.destNode = 500;
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {frage}));
  ASSERT_EQ(run().exitCode, 0);
  // In this mode the mails go into the import file alone, so the netmail folder stays empty.
  EXPECT_TRUE(netmail().empty());
  std::string imported = testing_support::readFile(home_ / "fips/SIEVIX.IMP");
  // The reply is written in the user's name, and its text is followed by a NUL before @EndText.
  // The two reports come from the robot's address, begin with "Scanned" and have no such NUL.
  std::string reply =
      "SendDirect\nPrivateMail\nClearMsgText\r\nArea NETMAIL\r\nFrom Hans Muster\r\n"
      "FromAdr 2:246/500.1\r\nTo Otto Normal\r\nToAdr 2:246/1.0\r\nSubject Frage\r\n"
      "@BeginText\r\nHallo Otto Normal,\r\ndanke.\r\n" +
      std::string(1, '\0') + "\r\n@EndText\r\nWriteMail\r\n";
  std::string report =
      "Scanned\nSendDirect\nPrivateMail\nClearMsgText\r\nArea NETMAIL\r\nFrom " + kVersion +
      "\r\nFromAdr 2:246/500.0\r\nTo Hans Muster\r\nToAdr 2:246/500.1\r\nSubject Fehlerbericht\r\n"
      "@BeginText\r\n" +
      farbeWarning(2) +
      "\r\n"
      "\r\n\r\nHilfe zu Sievix: Befehl '%HILFE'.\r\n--- " +
      kVersion + "\r\n@EndText\r\nWriteMail\r\n";
  // The log mail's threshold is not reached: its record stays without "WriteMail".
  std::string logMail =
      "Scanned\nSendDirect\nPrivateMail\nClearMsgText\r\nArea NETMAIL\r\nFrom " + kVersion +
      "\r\nFromAdr 2:246/500.0\r\nTo Hans Muster\r\nToAdr 2:246/500.1\r\nSubject Sievix "
      "LOG-File\r\n@BeginText\r\n\r\n! DD Mon hh:mm:ss SX  " +
      farbeWarning(2) +
      CP("\r\n+ DD Mon hh:mm:ss SX    Kriterium 'Antwort' (Zeile 6): geschrieben an 1 Empfänger "
         "-- BOX, Otto Normal -> Hans Muster: Frage") +
      CP("\r\n- DD Mon hh:mm:ss SX    PKT vollständig bearbeitet: 1 MSGs, 0 kB") +
      "\r\n- DD Mon hh:mm:ss SX                     gefiltert: 1 MSGs (100.00 %)\r\n@EndText\r\n";
  // The records stand in a fixed order behind the old one: the reply made while filtering, then
  // the error report, then the log mail. Masking the whole file affects just the log lines, which
  // carry times.
  EXPECT_BYTES(testing_support::maskLogTimes(imported),
               "alter Satz\r\n" + reply + report + logMail);
}

// A run that ends fatally leaves no mail of its own half-made in the netmail folder: the
// log mail of the finished packet was sent, the run's statistics mail goes unsent.
TEST_F(FilterRun, FatalEndLeavesNoTemporaryMailBehind) {
  configure("QUIET = ON\nEine_Statistik = 1\n");
  // A threshold of 0 is reached by any packet, so the first one is sure to get its log mail before
  // the second one ends the run.
  writeFilter("Send_Log = 0\r\n" + kKillRabatt);
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, threeMessages());
  putPacket("0001ABCD.PKT", bytes);
  putPacket("0002ABCD.PKT", bytes);
  // The filtered copy of the second packet cannot be created.
  testing_support::makeDirectories(home_ / "in/0002ABCD.PKp");
  testing_support::ProgramRun result = run();
  EXPECT_EQ(result.exitCode, 2) << result.output;
  // The console names the file and the reason (which Windows gives in its own words for a
  // directory in the way).
  const std::string reason = testing_support::kWindowsPrograms ? "" : "Name schon vergeben";
  // On Windows the reason is empty, so only the text up to "Grund: " is compared there; elsewhere
  // the reason itself has to match.
  EXPECT_NE(result.output.find("Kann Datei in\\0002ABCD.PKp nicht erstellen!\nGrund: " + reason),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(CP("\nPKT in\\0002ABCD.PKT bleibt unverändert, Programmabbruch.\n")),
            std::string::npos)
      << result.output;
  // The second packet must be identical to what was put in: the failure comes before anything
  // replaces it, so no message is lost by the abort.
  EXPECT_EQ(readPacket("0002ABCD.PKT"), bytes);
  // The log mail of the first packet was published with its commit; the run's statistics
  // mail never took a number.
  ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  EXPECT_NE(storedMail("2.msg").find("Sievix LOG-File"), std::string::npos);
  std::string text = log();
  EXPECT_NE(text.find("Program dying bravely."), std::string::npos) << text;
}

// A damaged packet sends no error report; its log mail tells what happened to it.
TEST_F(FilterRun, DamagedPacketOfAUserGetsItsLogMailAndNoErrorReport) {
  // The faulty Farbe line would normally lead to an error report. "Nix" does nothing to a message
  // but writes a hit line for each, which shows in the log mail how far the reading got.
  writeFilter("Send_Log = 0\r\n" + kFarbe +
              "Kriterium = A\r\nAktion = Nix\r\nSuche_nach = \"*\"\r\n");
  std::vector<TestMessage> messages = threeMessages();
  // Put together by hand because the packet must break off without an end mark. The third message
  // is cut after 40 bytes, past its 14 bytes of words and the 20-byte date but within the names,
  // so two messages remain readable.
  std::string bytes = testing_support::packetHeader(HeaderVariant::kType2Plus, kSystem, kPoint) +
                      testing_support::packedMessage(messages[0]) +
                      testing_support::packedMessage(messages[1]) +
                      testing_support::packedMessage(messages[2]).substr(0, 40);
  putPacket("0001ABCD.PKT", bytes);
  ASSERT_EQ(run().exitCode, 0);
  // The damaged packet is kept under .BAD beside a .PKT of the same name, so both have to be in
  // the folder. The exit code is still 0.
  EXPECT_EQ(testing_support::listDirectory(home_ / "in"),
            (std::vector<std::string>{"0001ABCD.BAD", "0001ABCD.PKT"}));
  ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  EXPECT_BYTES(testing_support::maskLogTimes(storedMail("2.msg")),
               reportMail("Sievix LOG-File",
                          "\r\n! DD Mon hh:mm:ss SX  " + farbeWarning(2) +
                              hitLine("A", 5, "nichts getan", kRabatt) +
                              hitLine("A", 5, "nichts getan", kHallo) +
                              CP("\r\n! DD Mon hh:mm:ss SX    PKT beschädigt, umbenannt in "
                                 "in\\0001ABCD.BAD (2 MSGs lesbar)")));
}

// With one statistics mail per run the table is not cleared between packets: each BINSTATS
// record holds the counts since the run's start, and its own packet's messages and size.
TEST_F(FilterRun, EineStatistikBinstatsRecordsAddUp) {
  configure("QUIET = ON\nEine_Statistik = 1\nBINSTATS = stats.bin\n");
  writeFilter(kKillRabatt);
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, threeMessages());
  putPacket("0001ABCD.PKT", bytes);
  putPacket("0002ABCD.PKT", bytes);
  ASSERT_EQ(run().exitCode, 0);
  std::string written = testing_support::readFile(home_ / "stats.bin");
  std::string first = binstatsHead(kSystem, kPoint, 3, static_cast<long>(bytes.size()));
  testing_support::appendWord(first, 2);
  first += binstatsEntry("FIDO.GER", 2, 40, {1, 6}) + binstatsEntry("BOX", 1, 16, {});
  std::string second = binstatsHead(kSystem, kPoint, 3, static_cast<long>(bytes.size()));
  testing_support::appendWord(second, 2);
  // Everything counted per area has doubled against the first record, for instance 4 messages and
  // 80 bytes with 2 killed, while the head still says 3 messages and gives the size of this packet
  // alone. A reader that adds up the entries of such records would count the first packet twice.
  second += binstatsEntry("FIDO.GER", 4, 80, {2, 12}) + binstatsEntry("BOX", 2, 32, {});
  ASSERT_EQ(written.size(), first.size() + second.size());
  written.replace(16, 4, std::string(4, '\0'));
  // The second time stamp lies 16 bytes behind the start of the second record. The size check
  // above guarantees that both positions exist.
  written.replace(first.size() + 16, 4, std::string(4, '\0'));
  EXPECT_BYTES(written, first + second);
}

// Without a log file the log mail and the error report still get their lines.
TEST_F(FilterRun, LogMailAndErrorReportWithoutLogFile) {
  // The value "Keins" turns the log file off. The lines of the two mails must therefore come from
  // the run itself and not be copied from sievix.log.
  configure("QUIET = ON\nLOGFILE = Keins\n");
  writeFilter("Send_Log = 0\r\n" + kFarbe +
              "Kriterium = A\r\nAktion = Nix\r\nSuche_nach = \"*\"\r\n");
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, threeMessages()));
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_FALSE(testing_support::exists(home_ / "sievix.log"));
  // The log mail set its number aside when the filter file was read, before the report.
  ASSERT_EQ(netmail(), (std::vector<std::string>{"2.msg", "3.msg"}));
  // The report holds the warning and a closing help line but no time stamps, which is why it is
  // compared without masking.
  EXPECT_BYTES(storedMail("3.msg"),
               reportMail("Fehlerbericht", farbeWarning(2) +
                                               "\r\n"
                                               "\r\n\r\nHilfe zu Sievix: Befehl '%HILFE'.\r\n--- " +
                                               kVersion));
  // All three messages are hit by "Nix" and count as filtered, so the summary says 100.00 %
  // although nothing was changed. The criterion's last line is 5: Send_Log, Farbe and then three
  // lines of its own.
  EXPECT_BYTES(testing_support::maskLogTimes(storedMail("2.msg")),
               reportMail("Sievix LOG-File",
                          "\r\n! DD Mon hh:mm:ss SX  " + farbeWarning(2) +
                              hitLine("A", 5, "nichts getan", kRabatt) +
                              hitLine("A", 5, "nichts getan", kHallo) +
                              hitLine("A", 5, "nichts getan", kNichts) +
                              CP("\r\n- DD Mon hh:mm:ss SX    PKT vollständig bearbeitet: 3 MSGs, "
                                 "0 kB") +
                              "\r\n- DD Mon hh:mm:ss SX                     gefiltert: 3 MSGs "
                              "(100.00 %)"));
}

}  // namespace
}  // namespace filter_e2e
