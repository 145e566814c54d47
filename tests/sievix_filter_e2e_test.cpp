// End-to-end tests of the filter language: a recipient user's packet runs through the built
// sievix with a filter file, and the written packet, the log and the error report are
// compared byte for byte; bad filter files get their lines and lose no message; the dry
// run changes nothing.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/filter_run.h"
#include "tests/programs_under_test.h"

using namespace ftn::literals;

namespace filter_e2e {
namespace {

// Counts the packed messages of packet bytes (a message begins with the type word 2 after
// the header or after a closing NUL).
int messageCount(const std::string& bytes) {
  int count = 0;
  std::size_t position = 58;
  while (position + 2 <= bytes.size() && bytes[position] == '\x02' && bytes[position + 1] == 0) {
    ++count;
    position += 34;
    for (int field = 0; field < 4 && position != std::string::npos; ++field) {
      position = bytes.find('\0', position);
      if (position != std::string::npos) ++position;
    }
    if (position == std::string::npos) break;
  }
  return count;
}

// ---- A recipient user's packet ------------------------------------------------------------

TEST_F(FilterRun, RecipientPacketIsFilteredByteForByte) {
  writeFilter(
      crlf({"; Werbung fliegt raus, Otto wird nur gezählt, Fragen gesammelt", "Kriterium = Werbung",
            "Brett = ALLE", "Aktion = Kill", "Suche_nach = BET:\"*Rabatt*\"", "Kriterium = Otto",
            "Brett = FIDO.GER", "Aktion = Nix", "Suche_nach = ABS:\"Otto*\"", "Kriterium = Sammeln",
            "Brett = FIDO.GER", "Suche_nach = TXT:\"*Sievix*\""}));
  configure("QUIET = ON\nDEBUG = ON\n");
  TestMessage werbung = echomail("FIDO.GER", "100% Rabatt", "\x01MSGID: 2:246/1 00000001\rKauf!\r");
  TestMessage otto = echomail("FIDO.GER", "Hallo", "\x01MSGID: 2:246/1 00000002\rHallo\r");
  otto.from = "Otto Normal";
  TestMessage frage = echomail("FIDO.GER", "Frage",
                               "\x01MSGID: 2:246/1 00000003\rWas kann Sievix?\r--- x\r"
                               " * Origin: y (2:246/1)\rSEEN-BY: 246/1\r\x01PATH: 246/1\r");
  TestMessage anders = echomail("BOX", "Sievix", "Nichts\r");
  putPacket("0001ABCD.PKT",
            packet(HeaderVariant::kType2Plus, kSystem, kPoint, {werbung, otto, frage, anders}));
  testing_support::ProgramRun result = run();
  ASSERT_EQ(result.exitCode, 0) << result.output;

  // The copy lands in the packet itself, in front of the message it was made of.
  TestMessage copy = frage;
  copy.text = "AREA:Sievix\r" + frage.text.substr(14);
  std::string expected = markedHeader(kSystem, kPoint) + testing_support::packedMessage(otto) +
                         testing_support::packedMessage(copy) +
                         testing_support::packedMessage(frage) +
                         testing_support::packedMessage(anders) + testing_support::packetEnd();
  EXPECT_BYTES(readPacket("0001ABCD.PKT"), expected);
  EXPECT_EQ(testing_support::listDirectory(home_ / "in"), std::vector<std::string>{"0001ABCD.PKT"});
  EXPECT_TRUE(netmail().empty());  // no warnings, no report

  auto details = [](const TestMessage& m, const std::string& area, int size,
                    const std::string& msgid) {
    std::string lines = "\nD DD Mon hh:mm:ss SX  \nD DD Mon hh:mm:ss SX    *  Bet.: " + m.subject +
                        "\nD DD Mon hh:mm:ss SX    *   von: " + m.from +
                        " an: Hans Muster\nD DD Mon hh:mm:ss SX    * Datum: " + m.date +
                        "\nD DD Mon hh:mm:ss SX    *  Area: " + area + " (" + std::to_string(size) +
                        " Bytes)";
    if (!msgid.empty()) lines += "\nD DD Mon hh:mm:ss SX    * MSGID:" + msgid;
    return lines;
  };
  std::string hit = "\nD DD Mon hh:mm:ss SX    = Nachricht gefiltert nach Kriterium ";
  // The line a sysop reads at every log level: the filter file's line and what was done.
  std::string did = "\n+ DD Mon hh:mm:ss SX    Kriterium ";
  EXPECT_BYTES(
      packetLog(),
      CP("\n+ DD Mon hh:mm:ss SX  ■ Bearbeite in\\0001ABCD.PKT... ") +
          "\n+ DD Mon hh:mm:ss SX    Von 2:246/500.0 an 2:246/500.1" +
          CP("\nD DD Mon hh:mm:ss SX    Filtere MSGs an Empfänger des PKTs nach Filterdatei "
             "p1\\FILTER.TXT (3 Kriterien), Heimatverzeichnis 'p1\\'.") +
          CP("\nD DD Mon hh:mm:ss SX    Max. MSG-Größe 256 kB") +
          details(werbung, "FIDO.GER", 6, " 2:246/1 00000001") + hit + "'Werbung' (Zeile 1)" + did +
          CP("'Werbung' (Zeile 5): gelöscht -- FIDO.GER, Hans Muster -> Hans Muster: ") +
          "100% Rabatt" + details(otto, "FIDO.GER", 6, " 2:246/1 00000002") + hit +
          "'Otto' (Zeile 1)" + did +
          "'Otto' (Zeile 9): nichts getan -- FIDO.GER, Otto Normal -> Hans Muster: Hallo" +
          details(frage, "FIDO.GER", 74, " 2:246/1 00000003") + hit + "'Sammeln' (Zeile 1)" + did +
          "'Sammeln' (Zeile 12): kopiert nach Sievix -- FIDO.GER, Hans Muster -> Hans Muster: "
          "Frage" +
          details(anders, "BOX", 7, "") +
          CP("\n- DD Mon hh:mm:ss SX    PKT vollständig bearbeitet: 4 MSGs, 0 kB") +
          "\n- DD Mon hh:mm:ss SX                     gefiltert: 3 MSGs (75.00 %)");
}

// ---- Filter files that yield nothing ------------------------------------------------------

TEST_F(FilterRun, FilterFileThatYieldsNothingLeavesThePacketAlone) {
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint,
                             {echomail("FIDO.GER", "100% Rabatt", "Kauf!\r")});
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    int exitCode;  // a file that cannot be read leaves work undone; an empty one is a choice
  };
  const Case cases[] = {
      {"missing", [](const std::string& path) { std::filesystem::remove(path); }, 3},
      {"empty", [](const std::string& path) { testing_support::writeFile(path, ""); }, 0},
      {"only comments and lines without '='",
       [](const std::string& path) {
         testing_support::writeFile(path, ";Kriterium = Werbung\r\n\r\nAktion Kill\r\n");
       },
       0},
      {"a directory",
       [](const std::string& path) {
         std::filesystem::remove(path);
         testing_support::makeDirectories(path);
       },
       3},
      {"binary",
       [](const std::string& path) {
         std::string binary;
         for (int i = 0; i < 512; ++i)
           binary += static_cast<char>((i * 37) % 256 == '=' ? 0 : (i * 37) % 256);
         testing_support::writeFile(path, binary);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home_ / "p1/FILTER.TXT");
    testing_support::writeFile(home_ / "p1/FILTER.TXT", "");
    c.make(home_ / "p1/FILTER.TXT");
    std::filesystem::remove(home_ / "sievix.log");
    putPacket("0001ABCD.PKT", bytes);
    testing_support::ProgramRun result = run();
    EXPECT_EQ(result.exitCode, c.exitCode);
    const std::string line = "  Filterdatei p1\\FILTER.TXT existiert nicht/ist leer";
    EXPECT_EQ(result.output, "\n   ... " + line + "\n");
    EXPECT_BYTES(packetLog(), CP("\n+ DD Mon hh:mm:ss SX  ■ Bearbeite in\\0001ABCD.PKT... ") +
                                  "\n+ DD Mon hh:mm:ss SX    Von 2:246/500.0 an 2:246/500.1" +
                                  "\n! DD Mon hh:mm:ss SX  " + line);
    EXPECT_BYTES(readPacket("0001ABCD.PKT"), bytes);
    EXPECT_TRUE(netmail().empty());
  }
}

// ---- Warnings and the error report --------------------------------------------------------

// The error report of a packet to the point, with its lines (each followed by CR LF).
std::string errorReport(const std::string& lines) {
  StoredFields report;
  report.subject = "Fehlerbericht";
  report.text =
      ownKludges() + lines + "\r\n\r\nHilfe zu Sievix: Befehl '%HILFE'.\r\n--- " + kVersion;
  return storedMessage(report);
}

std::string trimmed(const std::string& line) {
  std::size_t first = line.find_first_not_of(" \t");
  return line.substr(first);
}

// Three messages that every case runs; the criteria of the cases never take one out.
std::vector<TestMessage> badInputMessages() {
  TestMessage rabatt = echomail("FIDO.GER", "100% Rabatt", "Kauf!\r");
  TestMessage hallo = echomail("FIDO.GER", "Hallo", "Hallo\r");
  TestMessage box = echomail("BOX", "Nichts", "Nichts\r");
  box.from = "Otto Normal";
  return {rabatt, hallo, box};
}

TEST_F(FilterRun, BadInputGetsItsLinesAndLosesNoMessage) {
  const std::string head = "Kriterium = A\r\nBrett = ALLE\r\n";
  std::string longLine = ";" + std::string(158, 'x') + "Zusatz = 1";
  longLine.resize(200, 'y');
  struct Case {
    const char* name;
    std::string filter;
    std::vector<std::string> lines;  // as logged with class '!', in order
    int filtered;                    // messages that a criterion hit
  };
  const std::string index = home_.path() + testing_support::kProgramSeparator + "knotix.dat";
  // A criterion with a rejected line or item is disabled: it does nothing at all.
  const auto disabled = [](int line) {
    return "Kriterium 'A' (Zeile 1 in p1\\FILTER.TXT) wird wegen des Fehlers in Zeile " +
           std::to_string(line) + CP(" nicht ausgeführt.");
  };
  const std::vector<Case> cases = {
      {"a line of 200 characters is read as two",
       head + "Aktion = Nix\r\n" + longLine + "\r\nSuche_nach = BET:\"*Rabatt*\"\r\n",
       {CP("Unbekanntes Schlüsselwort 'Zusatz' in Zeile 5 von p1\\FILTER.TXT"), disabled(5)},
       0},
      {"an unclosed quote is closed at the line's end",
       head + "Aktion = Nix\r\nSuche_nach = BET:\"*Rabatt*\r\n",
       {},
       1},
      {"'Aktion=Kill' without a blank",
       head + "Aktion=Kill\r\nAktion = Nix\r\nSuche_nach = BET:\"*Rabatt*\"\r\n",
       {CP("Unbekanntes Schlüsselwort 'Aktio' in Zeile 3 von p1\\FILTER.TXT"), disabled(3)},
       0},
      {"unknown keyword",
       head + "Farbe = rot\r\nAktion = Nix\r\nSuche_nach = \"*\"\r\n",
       {CP("Unbekanntes Schlüsselwort 'Farbe' in Zeile 3 von p1\\FILTER.TXT"), disabled(3)},
       0},
      {"unknown option, action and search field",
       head + "Optionen = BREAK, Bunt\r\nAktion = Nix, Foo\r\nSuche_nach = FOO+BET:\"Hallo\"\r\n",
       {"  ! Unbekannte Option 'Bunt' in Zeile 3 ignoriert", disabled(3),
        "  ! Unbekannte Aktion 'Foo' in Zeile 4 ignoriert",
        "  ! Unbekanntes Suchfeld: 'FOO' in Zeile 5 ignoriert"},
       0},
      {"empty items end their lists",
       "Kriterium = A\r\nBrett = BOX, , FIDO.GER\r\nAktion = Nix, , Kill\r\nSuche_nach = \"*\"\r\n",
       {},
       1},
      {"a criterion line before the first Kriterium",
       "Brett = ALLE\r\n" + head + "Aktion = Nix\r\nSuche_nach = \"Hallo\"\r\n",
       {CP("  Kriterium= muß die erste Angabe in einem Kriterium sein."),
        "  Zeile 1 in p1\\FILTER.TXT wird ignoriert."},
       1},
      {"lines out of order",
       "Kriterium = A\r\nBrett = BOX\r\nAktion = Nix\r\nBrett = FIDO.GER\r\nSuche_nach = "
       "\"*\"\r\nAktion = Kill\r\n",
       {"WARNUNG: AREA = Zeilen müssen zusammen stehen! (Zeile 4 in p1\\FILTER.TXT)"_cp.c_str(),
        CP("WARNUNG: SUCHE_NACH muß als letztes im Kriterium angegeben werden! (Zeile 6 in "
           "p1\\FILTER.TXT)")},
       1},
      {"a missing area list file",
       "Kriterium = A\r\nBrett = @AREAS.LST\r\nAktion = Nix\r\nSuche_nach = \"*\"\r\n",
       {CP("Fehler: Kann Datei p1\\AREAS.LST nicht öffnen")},
       0},
      {"a malformed counter",
       head + "Aktion = Nix\r\nSuche_nach = Zaehl12=3\r\n",
       {"  Syntax-Fehler: 'ZAEHL12=3'"},
       0},
      {"an unquoted search text",
       head + "Aktion = Nix\r\nSuche_nach = Rabatt\r\n",
       {CP("  ! Unbekannter Filterbegriff 'Rabatt' (Anführungszeichen vergessen?)")},
       0},
      {"a nodelist term without ABS or EMP",
       head + "Aktion = Nix\r\nSuche_nach = Gelistet\r\n",
       {CP("  Filterbegriff Gelistet kann nur für ABS und EMP verwendet werden.")},
       0},
      {"a missing nodelist index: the negated term does not hit either",
       head + "Aktion = Nix\r\nSuche_nach = !ABS:Gelistet\r\n",
       {"  Nodelisten-Index '" + index + "' nicht gefunden."},
       0},
  };
  std::vector<TestMessage> messages = badInputMessages();
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, messages);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home_ / "netmail");
    testing_support::makeDirectories(home_ / "netmail");
    std::filesystem::remove(home_ / "sievix.log");
    writeFilter(c.filter);
    putPacket("0001ABCD.PKT", bytes);
    testing_support::ProgramRun result = run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Every message of the packet is still in it.
    std::string written = readPacket("0001ABCD.PKT");
    EXPECT_EQ(messageCount(written), 3);
    EXPECT_EQ(written.substr(58), bytes.substr(58));
    std::string text = log();
    std::string report;
    for (const std::string& line : c.lines) {
      EXPECT_NE(text.find("\n! DD Mon hh:mm:ss SX  " + line + "\n"), std::string::npos) << line;
      report += trimmed(line) + "\r\n";
    }
    EXPECT_NE(text.find("gefiltert: " + std::to_string(c.filtered) + " MSGs"), std::string::npos);
    if (c.lines.empty()) {
      EXPECT_TRUE(netmail().empty());
    } else {
      ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
      EXPECT_BYTES(storedMail("2.msg"), errorReport(report));
    }
  }
}

// The index states a run meets, with the index Knotix compiles from the real nodelist: a
// nodelist term acts only on a current index. Otherwise it never hits, negated or not; the
// log says why once per run, the error report of every packet once, and the dry run shows
// it and counts it.
TEST_F(FilterRun, NodelistTermsActOnlyOnACurrentIndex) {
  // Senders from NODELIST.122: a node of region 20, a private node, and an unlisted one.
  const TestMessage listed = echomail("FIDO.GER", "Eins", "Eins\r * Origin: A (2:20/228)\r");
  const TestMessage privat = echomail("FIDO.GER", "Zwei", "Zwei\r * Origin: B (2:201/148)\r");
  const TestMessage stranger = echomail("FIDO.GER", "Drei", "Drei\r * Origin: C (2:246/9999)\r");
  const std::vector<TestMessage> all = {listed, privat, stranger};
  const std::string index = home_.path() + testing_support::kProgramSeparator + "knotix.dat";
  using testing_support::IndexDamage;
  struct Case {
    const char* name;
    IndexDamage damage;  // after Knotix compiled the index
    std::string line;    // the '!' line; empty for a current index
  };
  const Case cases[] = {
      {"current", IndexDamage::kNone, ""},
      {"missing", IndexDamage::kMissing, "  Nodelisten-Index '" + index + "' nicht gefunden."},
      {"damaged", IndexDamage::kCutInHalf,
       "  Nodelisten-Index '" + index + CP("' unbrauchbar: beschädigt.")},
      {"out of date", IndexDamage::kOutOfDate,
       "  Nodelisten-Index '" + index +
           CP("' veraltet: NODELIST.* wählt jetzt NODELIST.129 statt NODELIST.122.")},
  };
  for (const Case& c : cases) {
    for (const bool negated : {false, true}) {
      const std::string term = negated ? "ABS:!Gelistet" : "ABS:Gelistet";
      SCOPED_TRACE(std::string(c.name) + " " + term);
      std::filesystem::remove_all(home_ / "nl");
      std::filesystem::remove_all(home_ / "netmail");
      testing_support::makeDirectories(home_ / "netmail");
      std::filesystem::remove(home_ / "sievix.log");
      ASSERT_TRUE(testing_support::compileNodelistIndex(home_.path(), KNOTIX_BINARY));
      testing_support::damageNodelistIndex(home_.path(), c.damage);
      writeFilter(crlf({"Kriterium = Nodeliste", "Aktion = Kill", "Suche_nach = " + term}));
      const std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, all);
      putPacket("0001ABCD.PKT", bytes);
      putPacket("0002ABCD.PKT", bytes);

      // The dry run first: it changes nothing.
      const testing_support::ProgramRun dry =
          run({"--test", home_ / "p1/FILTER.TXT", home_ / "in/0001ABCD.PKT"});
      const std::string summary = "\nNodelisten-Begriffe nicht ausgewertet: ";
      if (c.line.empty()) {
        EXPECT_EQ(dry.exitCode, 0) << dry.output;
        EXPECT_EQ(dry.output.find(summary), std::string::npos) << dry.output;
      } else {
        EXPECT_EQ(dry.exitCode, 1) << dry.output;
        EXPECT_NE(dry.output.find("      ! " + trimmed(c.line) + "\n"), std::string::npos)
            << dry.output;
        EXPECT_NE(dry.output.find(summary + trimmed(c.line) + "\n"), std::string::npos)
            << dry.output;
        EXPECT_NE(dry.output.find(CP(" 0 gefiltert, 0 würden das PKT verlassen")),
                  std::string::npos)
            << dry.output;
      }

      ASSERT_EQ(run().exitCode, 0);
      std::vector<TestMessage> kept = all;
      if (c.line.empty()) kept = negated ? std::vector{listed, privat} : std::vector{stranger};
      const std::string expected = packet(HeaderVariant::kType2Plus, kSystem, kPoint, kept);
      for (const char* name : {"0001ABCD.PKT", "0002ABCD.PKT"}) {
        EXPECT_EQ(readPacket(name).substr(58), expected.substr(58)) << name;
      }
      const std::string text = log();
      if (c.line.empty()) {
        EXPECT_EQ(text.find("\n! "), std::string::npos) << text;
        EXPECT_TRUE(netmail().empty());
        continue;
      }
      const std::string logged = "\n! DD Mon hh:mm:ss SX  " + c.line + "\n";
      const std::size_t first = text.find(logged);
      EXPECT_NE(first, std::string::npos) << text;
      EXPECT_EQ(text.find("\n! ", first + 1), std::string::npos) << text;  // once per run
      // Each packet's error report has the line once.
      ASSERT_EQ(netmail(), (std::vector<std::string>{"2.msg", "3.msg"}));
      for (const char* name : {"2.msg", "3.msg"}) {
        EXPECT_BYTES(storedMail(name), errorReport(trimmed(c.line) + "\r\n"));
      }
    }
  }
}

TEST_F(FilterRun, ErrorReportGoesToReportAdrFromTheFirstAka) {
  std::string config = baseConfig();
  config.replace(config.find("AKA = 2:246/500"), 15, "AKA = 2:246/499\nAKA = 2:246/500");
  testing_support::writeFile(home_ / "sievix.cfg",
                             config + "QUIET = ON\nREPORT_ADR = 2:246/77.3\n");
  writeFilter(kFarbe + "Kriterium = A\r\nBrett = ALLE\r\nAktion = Nix\r\nSuche_nach = \"*\"\r\n");
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint,
                                   {echomail("FIDO.GER", "Hallo", "Hallo\r")}));
  ASSERT_EQ(run().exitCode, 0);
  ASSERT_EQ(netmail(), std::vector<std::string>{"2.msg"});
  StoredFields report;
  report.subject = "Fehlerbericht";
  report.origin = {2, 246, 499, 0};
  report.destination = {2, 246, 77, 3};
  report.text = "\x01PID: " + kVersion +
                "\r\n\x01MSGID: 2:246/499.0 ********\r\n\x01TOPT 3\r\n"
                "\x01INTL 2:246/77 2:246/499\r\n\x01"
                "CHRS: IBMPC 2\r\n" +
                farbeWarning(1) +
                "\r\n"
                "\r\n\r\nHilfe zu Sievix: Befehl '%HILFE'.\r\n--- " +
                kVersion;
  EXPECT_BYTES(storedMail("2.msg"), storedMessage(report));
}

// The nodelist terms look the sender up in the index that Knotix writes.
TEST_F(FilterRun, NodelistTermsUseTheIndex) {
  // The sender of an echomail is the address of its origin line. The index: zone 2 with
  // its coordinator, net 246 with its host, 246/500 and 246/501 (Hold).
  const unsigned char index[] = {
      24,   0, 0, 0,  // net table offset
      40,   0, 0, 0,  // node base
      1,    0, 0, 0,  // 1 zone
      2,    0, 0, 0,  // zone 2
      1,    0, 0, 0,  // its first net: the net entry 1
      2,    0, 0, 0,  // 2 nets
      2,    0, 0, 0,  // net 2 (the zone's own)
      0,    0, 0, 0,  // node offset 0
      246,  0, 0, 0,  // net 246
      4,    0, 0, 0,  // node offset 4
      0,    0, 0, 0,  // node 0, flags 0 (zone coordinator)
      0,    0, 0, 0,  // node 0, flags 0 (host)
      0xF4, 1, 0, 0,  // node 500
      0xF5, 1, 1, 0,  // node 501, Hold
  };
  testing_support::writeFile(home_ / "knotix.dat",
                             std::string(reinterpret_cast<const char*>(index), sizeof index));
  writeFilter(crlf({"Kriterium = Gehalten", "Aktion = Move HOLD", "Suche_nach = ABS:Hold",
                    "Kriterium = Fremd", "Aktion = Kill", "Suche_nach = !ABS:Gelistet"}));
  TestMessage listed = echomail("FIDO.GER", "Eins", "Eins\r * Origin: A (2:246/500)\r");
  TestMessage held = echomail("FIDO.GER", "Zwei", "Zwei\r * Origin: B (2:246/501)\r");
  TestMessage stranger = echomail("FIDO.GER", "Drei", "Drei\r * Origin: C (2:246/7)\r");
  putPacket("0001ABCD.PKT",
            packet(HeaderVariant::kType2Plus, kSystem, kPoint, {listed, held, stranger}));
  ASSERT_EQ(run().exitCode, 0);
  TestMessage moved = held;
  moved.text = "AREA:HOLD\r" + held.text.substr(14);
  EXPECT_BYTES(readPacket("0001ABCD.PKT"),
               markedHeader(kSystem, kPoint) + testing_support::packedMessage(listed) +
                   testing_support::packedMessage(moved) + testing_support::packetEnd());
  EXPECT_TRUE(netmail().empty());
}

// Where the error report cannot go, the run goes on and nothing of the folder is touched.
TEST_F(FilterRun, NetmailFolderMissingOrFullOfNumberedFiles) {
  writeFilter(kFarbe + "Kriterium = A\r\nBrett = ALLE\r\nAktion = Nix\r\nSuche_nach = \"*\"\r\n");
  std::vector<TestMessage> messages = badInputMessages();
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, messages);
  const std::string line = farbeWarning(1) + "\r\n";

  // A folder full of files named like stored messages: the report takes the next free
  // number in the case of the newest one, nothing is overwritten.
  const std::vector<std::string> taken = {"1.msg", "2.MSG", "9999.MSG", "12345.MSG",
                                          "0001ABCD.MSG"};
  for (const std::string& name : taken) {
    testing_support::writeFile(home_ / ("netmail/" + name), "alt " + name);
  }
  putPacket("0001ABCD.PKT", bytes);
  ASSERT_EQ(run().exitCode, 0);
  std::vector<std::string> expectedNames = taken;
  expectedNames.push_back("12346.MSG");
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(netmail(), expectedNames);
  for (const std::string& name : taken) {
    EXPECT_EQ(testing_support::readFile(home_ / ("netmail/" + name)), "alt " + name);
  }
  EXPECT_BYTES(storedMail("12346.MSG"), errorReport(line));

  // A missing folder: the report is dropped with its line and why, the packet is written, and
  // the run ends with the exit code of work left undone.
  std::filesystem::remove_all(home_ / "netmail");
  std::filesystem::remove(home_ / "sievix.log");
  putPacket("0001ABCD.PKT", bytes);
  testing_support::ProgramRun result = run();
  ASSERT_EQ(result.exitCode, 3);
  EXPECT_EQ(readPacket("0001ABCD.PKT").substr(58), bytes.substr(58));
  EXPECT_NE(result.output.find("\n  Kann 'netmail\\2.msg' nicht erstellen."), std::string::npos)
      << result.output;
  EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX    Kann 'netmail\\2.msg' nicht erstellen."),
            std::string::npos);
  EXPECT_NE(log().find("Sievix beendet. (3)"), std::string::npos);
  EXPECT_FALSE(testing_support::exists(home_ / "netmail"));
}

// ---- The dry run ---------------------------------------------------------------------------

TEST_F(FilterRun, DryRunChangesNothingAndShowsTheHits) {
  // Everything that could leave a trace: a counter, an Einmal list, copies, mails, a list,
  // the report mails and a program.
  writeFilter(crlf({"Send_Log = 0", "Send_Stat = 0", "Kriterium = Werbung", "Brett = ALLE",
                    "Einmal = EINMAL.LST", "Aktion = Kill, Kopie SAMMEL, List, Write ANTWORT.TXT",
                    "Suche_nach = BET:\"*Rabatt*\"", "Kriterium = Zaehler", "Brett = FIDO.GER",
                    "Aktion = Move ZAEHL, EXE touch ran", "Suche_nach = Zaehl1=1"}));
  testing_support::writeFile(home_ / "p1/ANTWORT.TXT", "Nein danke.\r\n");
  configure("QUIET = ON\nBINSTATS = stats.bin\nREMEMBER = 5\n");
  std::vector<TestMessage> messages = badInputMessages();
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, messages));
  const std::string filterPath = home_ / "p1/FILTER.TXT";
  const std::string packetPath = home_ / "in/0001ABCD.PKT";

  std::map<std::string, FileState> before = snapshot(home_.path());
  testing_support::ProgramRun clean = run({"--test", filterPath, packetPath});
  EXPECT_EQ(clean.exitCode, 0) << clean.output;
  EXPECT_EQ(snapshot(home_.path()), before);
  EXPECT_NE(clean.output.find("Filterdatei " + filterPath + ": 2 Kriterien, 0 Warnungen"),
            std::string::npos)
      << clean.output;
  EXPECT_NE(clean.output.find("Kriterium 'Werbung' (Zeile 7, Suche_nach 1): Kill, Kopie "
                              "SAMMEL, List, Write ANTWORT.TXT"),
            std::string::npos)
      << clean.output;
  EXPECT_NE(clean.output.find("Kriterium 'Zaehler' (Zeile 11, Suche_nach 1): Move ZAEHL, EXE "
                              "touch ran"),
            std::string::npos);
  EXPECT_NE(clean.output.find(CP("Zusammenfassung: 1 PKT(s), 3 MSG(s), 2 gefiltert, 2 würden "
                                 "das PKT verlassen")),
            std::string::npos)
      << clean.output;

  // A file with warnings: they are shown, the exit code is 1, and still nothing changes.
  writeFilter("Kriterium = A\r\nBrett = ALLE\r\nAktion = Nix, Foo\r\nSuche_nach = \"*\"\r\n");
  before = snapshot(home_.path());
  testing_support::ProgramRun warned = run({"--test", filterPath, packetPath});
  EXPECT_EQ(warned.exitCode, 1);
  EXPECT_EQ(snapshot(home_.path()), before);
  EXPECT_NE(warned.output.find("  ! Unbekannte Aktion 'Foo' in Zeile 3 ignoriert"),
            std::string::npos)
      << warned.output;
}

// The dry run counts every problem it meets, in the filter file, in reading the packets and
// while matching, in its summary and exit code; rules that are only advice count for none.
TEST_F(FilterRun, DryRunCountsEveryProblem) {
  struct Case {
    const char* name;
    std::string filter;
    std::vector<std::string> packets;  // relative to the home
    int exitCode;
    std::string summary;   // the "Zusammenfassung" line
    std::string problems;  // the "Probleme" line, empty when there is none
    std::string shown;     // a line the output holds
  };
  const std::string head = "Kriterium = A\r\nBrett = ALLE\r\nAktion = Nix\r\n";
  const std::string packetPath = "in/0001ABCD.PKT";
  const Case cases[] = {
      {"a clean file",
       head + "Suche_nach = BET:\"*Rabatt*\"\r\n",
       {packetPath},
       0,
       "1 PKT(s), 3 MSG(s), 1 gefiltert",
       "",
       ""},
      {"a missing packet and a directory given as packet",
       head + "Suche_nach = BET:\"*Rabatt*\"\r\n",
       {"in/FEHLT.PKT", "in", packetPath},
       1,
       "1 PKT(s), 3 MSG(s), 1 gefiltert",
       "Probleme: 0 in der Filterdatei, 2 beim Lesen der PKTs, 0 beim Filtern",
       "in/FEHLT.PKT: kein lesbares PKT"},
      {"a missing area list",
       "Kriterium = A\r\nBrett = @AREAS.LST\r\nAktion = Nix\r\nSuche_nach = \"*\"\r\n",
       {packetPath},
       1,
       "1 PKT(s), 3 MSG(s), 0 gefiltert",
       "Probleme: 0 in der Filterdatei, 0 beim Lesen der PKTs, 3 beim Filtern",
       "      ! Fehler: Kann Datei p1\\AREAS.LST nicht "},
      {"a malformed counter",
       head + "Suche_nach = Zaehl3=x\r\n",
       {packetPath},
       1,
       "1 PKT(s), 3 MSG(s), 0 gefiltert",
       "Probleme: 1 in der Filterdatei, 0 beim Lesen der PKTs, 3 beim Filtern",
       "      ! Syntax-Fehler: 'ZAEHL3=X'"},
      {"an unclosed quote",
       head + "Suche_nach = BET:\"*Rabatt*\r\n",
       {packetPath},
       1,
       "1 PKT(s), 3 MSG(s), 1 gefiltert",
       "Probleme: 1 in der Filterdatei, 0 beim Lesen der PKTs, 0 beim Filtern",
       CP("  ! Anführungszeichen in Zeile 4 nicht geschlossen")},
      {"advice only",
       "Kriterium = A\r\nSuche_nach = \"*\"\r\n",
       {packetPath},
       0,
       "1 PKT(s), 3 MSG(s), 3 gefiltert",
       "",
       "  Hinweis: Kriterium 'A' (Zeile 1) hat keine Aktion"},
  };
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, badInputMessages()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFilter(c.filter);
    std::vector<std::string> arguments = {"--test", "p1/FILTER.TXT"};
    arguments.insert(arguments.end(), c.packets.begin(), c.packets.end());
    testing_support::ProgramRun result = run(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_NE(result.output.find("Zusammenfassung: " + c.summary), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Probleme:") != std::string::npos, !c.problems.empty());
    if (!c.problems.empty()) {
      EXPECT_NE(result.output.find("\n" + c.problems + "\n"), std::string::npos) << result.output;
    }
    EXPECT_NE(result.output.find(c.shown), std::string::npos) << result.output;
    // Lines never carry two marks ("!   !").
    EXPECT_EQ(result.output.find("!   !"), std::string::npos) << result.output;
  }
}

}  // namespace
}  // namespace filter_e2e
