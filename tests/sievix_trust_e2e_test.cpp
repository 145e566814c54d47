// A user's filter file is outside input: whatever it names resolves only inside what
// belongs to that user. Each hostile filter file below runs through the built program;
// the refusal stands in the log (and so in the user's error report), and nothing outside
// changed: the directory tree is the same before and after, but for the log, the rewritten
// packet and the report mails. A request's password never appears in what the run writes,
// and a packet that ends runs by exhausting memory is taken last and then set aside.
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/stored_message.h"
#include "tests/filter_run.h"

using namespace ftn::literals;

namespace filter_e2e {
namespace {

// "{home}" stands for the home directory, "{other}" for a directory beside it that belongs
// to nobody.
std::string expand(std::string text, const std::string& home, const std::string& other) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"{home}", home},
                            std::pair<std::string, std::string>{"{other}", other}}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

// Everything below the directory but the files a run is expected to change.
std::map<std::string, FileState> untouched(const std::string& directory) {
  std::map<std::string, FileState> files = snapshot(directory);
  for (auto it = files.begin(); it != files.end();) {
    const std::string& path = it->first;
    bool expected = path == directory + "/sievix.log" || path == directory + "/SIEVIX.LCK" ||
                    path.starts_with(directory + "/in/") ||
                    path.starts_with(directory + "/netmail/") || path == directory + "/in" ||
                    path == directory + "/netmail";
    it = expected ? files.erase(it) : std::next(it);
  }
  return files;
}

class HostileFilter : public FilterRun {
 protected:
  void SetUp() override {
    FilterRun::SetUp();
    testing_support::makeDirectories(other_.path() + "/box");
    testing_support::writeFile(other_ / "secret.txt", "nicht lesbar\r\n");
    // A second user keeps his filter file in the home directory.
    configure("QUIET = ON\nUSER = 2:246/500.2, zweites, FILTER2.TXT, Zweiter\n");
    testing_support::writeFile(home_ / "FILTER2.TXT", "; leer\r\n");
    testing_support::writeFile(home_ / "p1/antwort.txt", "Danke, $ABS$.\r\n");
  }
  testing_support::TempDir other_;
};

TEST_F(HostileFilter, NamesOutsideTheUsersDirectoryAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // behind "Kriterium = X" and "Suche_nach" below
    std::string refused;             // the '!' line's file name and reason, as logged
    std::uint16_t attribute = 0;
    std::string subject = "Hallo";
  };
  const std::string outside = CP("liegt außerhalb des Benutzerverzeichnisses");
  const std::string malformed = CP("kein zulässiger Dateiname");
  const Case cases[] = {
      {"Einmal list in sievix.cfg",
       {"Einmal = {home}/sievix.cfg", "Aktion = Nix"},
       "'{home}/sievix.cfg' abgelehnt (Zeile 2): " + outside},
      {"Einmal list climbing out",
       {"Einmal = ..\\sievix.cfg", "Aktion = Nix"},
       "'..\\sievix.cfg' abgelehnt (Zeile 2): " + malformed},
      {"Einmal list in his own filter file",
       {"Einmal = FILTER.TXT", "Aktion = Nix"},
       CP("'FILTER.TXT' abgelehnt (Zeile 2): die Filterdatei ändert nur der Robot")},
      {"Write mails sievix.cfg",
       {"Aktion = Write {home}/sievix.cfg"},
       "'{home}/sievix.cfg' abgelehnt (Zeile 2): " + outside},
      {"Write mails another user's filter file",
       {"Aktion = Write {home}/FILTER2.TXT"},
       "'{home}/FILTER2.TXT' abgelehnt (Zeile 2): " + outside},
      {"Write a file elsewhere",
       {"Aktion = Write {other}/secret.txt"},
       "'{other}/secret.txt' abgelehnt (Zeile 2): " + outside},
      {"Write into a folder elsewhere",
       {"Aktion = Write ;;;;;{other}/box/"},
       "'{other}/box/' abgelehnt (Zeile 2): " + outside},
      {"Write with a recipient list elsewhere",
       {"Aktion = Write ;@{other}/secret.txt"},
       "'{other}/secret.txt' abgelehnt (Zeile 2): " + outside},
      {"MoveFile into a directory elsewhere",
       {"Aktion = Write ;;MoveFile {other}/box"},
       "'{other}/box' abgelehnt (Zeile 2): " + outside,
       ftn::kAttrFileAttached,
       "DOC.ZIP"},
      {"Zeichen_Ersetzen with sievix.cfg",
       {"Aktion = Zeichen_Ersetzen {home}/sievix.cfg"},
       "'{home}/sievix.cfg' abgelehnt (Zeile 2): " + outside},
      {"an area list elsewhere",
       {"Area = @{other}/secret.txt", "Aktion = Nix"},
       "'{other}/secret.txt' abgelehnt (Zeile 2): " + outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string home = home_.path();
    const std::string other = other_.path();
    std::vector<std::string> lines = {"Kriterium = X"};
    for (const std::string& line : c.lines) lines.push_back(expand(line, home, other));
    lines.push_back("Suche_nach = ALLE");
    writeFilter(crlf(lines));
    testing_support::writeFile(home_ / "in/DOC.ZIP", "ein Anhang");
    TestMessage message = echomail("FIDO.GER", c.subject, "Text.\r");
    message.to = "Hans Muster";
    message.text = "Text.\r";
    message.attribute = c.attribute;
    putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {message}));
    const std::map<std::string, FileState> before = untouched(home);
    const std::map<std::string, FileState> beforeOther = snapshot(other);
    testing_support::ProgramRun result = run();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(log().find("SX    ! Datei " + expand(c.refused, home, other)), std::string::npos)
        << log();
    EXPECT_EQ(untouched(home), before);
    EXPECT_EQ(snapshot(other), beforeOther);
    // The error report went out; no mail holds a line of a file that was refused.
    std::string mails;
    for (const std::string& mail : netmail()) mails += storedMail(mail);
    EXPECT_NE(mails.find("Fehlerbericht"), std::string::npos);
    EXPECT_EQ(mails.find("geheim"), std::string::npos);
    EXPECT_EQ(mails.find("nicht lesbar"), std::string::npos);
    EXPECT_TRUE(testing_support::exists(home_ / "in/DOC.ZIP"));
    std::filesystem::remove_all(home_ / "netmail");
    testing_support::makeDirectories(home_ / "netmail");
    std::filesystem::remove(home_ / "sievix.log");
  }
}

TEST_F(HostileFilter, AUserInTheHomeDirectoryReachesNoFileOfTheSystemOrOfAnother) {
  configure(
      "QUIET = ON\nUSER = 2:246/500.2, zweites, FILTER2.TXT, Zweiter\n"
      "USER = 2:246/500.3, drittes, FILTER3.TXT, Dritter\n");
  testing_support::writeFile(
      home_ / "FILTER2.TXT",
      crlf({"Kriterium = A", "Einmal = sievix.cfg", "Aktion = Nix", "Suche_nach = ALLE",
            "Kriterium = B", "Einmal = FILTER3.TXT", "Aktion = Nix", "Suche_nach = ALLE",
            "Kriterium = C", "Aktion = Write SIEVIX.LCK", "Suche_nach = ALLE"}));
  TestMessage message = echomail("FIDO.GER", "Hallo", "Text.\r");
  putPacket("0002ABCD.PKT",
            packet(HeaderVariant::kType2Plus, kSystem, {2, 246, 500, 2}, {message}));
  const std::map<std::string, FileState> before = untouched(home_.path());
  testing_support::ProgramRun result = run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(untouched(home_.path()), before);
  EXPECT_FALSE(testing_support::exists(home_ / "FILTER3.TXT"));
  const std::string text = log();
  EXPECT_NE(text.find("'sievix.cfg' abgelehnt (Zeile 2): Datei des Systems"), std::string::npos);
  EXPECT_NE(text.find(CP("'FILTER3.TXT' abgelehnt (Zeile 6): gehört einem anderen Benutzer")),
            std::string::npos);
  EXPECT_NE(text.find("'SIEVIX.LCK' abgelehnt (Zeile 10): Datei des Systems"), std::string::npos);
}

TEST_F(HostileFilter, ARequestsPasswordAppearsNowhere) {
  configure("QUIET = ON\nDEBUG = ON\n");
  writeFilter(crlf({"Send_Log = 0", "Kriterium = Alles", "Aktion = List, Kopie ABLAGE",
                    "Aktion = Write ;Sysop@2:246/1", "Suche_nach = ALLE"}));
  TestMessage request;
  request.to = "Sievix";
  request.from = "Hans Muster";
  request.subject = "geheim %HILFE";
  request.text = "%HILFE\r";
  putPacket("0003ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {request}));
  testing_support::ProgramRun result = run();
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("geheim"), std::string::npos);
  EXPECT_EQ(log().find("geheim"), std::string::npos);
  std::vector<std::string> mails = netmail();
  EXPECT_GE(mails.size(), 3u);  // message list, log mail, the Write
  for (const std::string& mail : mails) {
    SCOPED_TRACE(mail);
    EXPECT_EQ(storedMail(mail).find("geheim"), std::string::npos);
  }
  // The copy in ABLAGE (in the packet) carries "***" as its subject; the request itself
  // travels on unchanged.
  std::string written = readPacket("0003ABCD.PKT");
  EXPECT_NE(written.find(std::string("***\0", 4)), std::string::npos);
}

// A packet whose filtering exhausts memory ends the run with exit code 7 and a line that
// says so; the next run filters the other packets first, and a packet that ended two runs
// is set aside as *.BAD, so that the mail behind it flows.
TEST_F(HostileFilter, APacketThatExhaustsMemoryIsTakenLastAndThenSetAside) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a limit on the address space does not go with AddressSanitizer";
#else
  if (SIEVIX_WINDOWS_PROGRAMS) GTEST_SKIP() << "the memory limit is set the POSIX way";
  // The first user's filter file is far too big for the memory the runs get; the second
  // user's packet is harmless.
  std::string huge;
  for (int i = 0; i < 400000; ++i)
    huge += "Kriterium = " + std::to_string(i) + "\r\nAktion = Nix\r\n";
  writeFilter(huge);
  testing_support::writeFile(home_ / "FILTER2.TXT",
                             crlf({"Kriterium = A", "Aktion = Nix", "Suche_nach = ALLE"}));
  TestMessage message = echomail("FIDO.GER", "Hallo", "Text.\r");
  putPacket("0001AAAA.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {message}));
  const std::string harmless =
      packet(HeaderVariant::kType2Plus, kSystem, {2, 246, 500, 2}, {message});
  putPacket("0002BBBB.PKT", harmless);
  // The runs get 64 MB of address space.
  auto limited = [this]() {
    return testing_support::runProgram(
        "/bin/sh", {"-c", "ulimit -v 65536 && exec \"$0\"", SIEVIX_BINARY}, home_.path(),
        {"SIEVIX=" + home_.path(), "PKTDIR", "PKTEXT"});
  };
  testing_support::ProgramRun first = limited();
  EXPECT_EQ(first.exitCode, 7) << first.output;
  EXPECT_NE(first.output.find("Zu wenig Speicher! Programmabbruch."), std::string::npos);
  EXPECT_NE(log().find("Zu wenig Speicher! Programmabbruch."), std::string::npos);
  EXPECT_NE(log().find("Sievix beendet. (7)"), std::string::npos);
  EXPECT_EQ(readPacket("0002BBBB.PKT"), harmless);  // not reached

  testing_support::ProgramRun second = limited();
  EXPECT_EQ(second.exitCode, 7) << second.output;
  EXPECT_NE(readPacket("0002BBBB.PKT"), harmless);  // filtered first this time

  testing_support::ProgramRun third = limited();
  EXPECT_EQ(third.exitCode, 0) << third.output;
  EXPECT_TRUE(testing_support::exists(home_ / "in/0001AAAA.BAD"));
  EXPECT_FALSE(testing_support::exists(home_ / "in/0001AAAA.PKT"));
  EXPECT_NE(log().find(CP("hat 2 Sievix-Läufe abbrechen lassen, umbenannt in")), std::string::npos);
  EXPECT_EQ(testing_support::readFile(home_ / "SIEVIX.LCK"), "");
#endif
}

}  // namespace
}  // namespace filter_e2e
