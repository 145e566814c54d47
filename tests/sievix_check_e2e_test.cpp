// End-to-end tests of "sievix --check": the built program checks fixture homes and reports
// every slip with its file, line and reason, and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "tests/programs_under_test.h"
#include "tests/test_support.h"

using namespace ftn::literals;

namespace {

// Each test builds a home in a scratch directory, runs the program with --check on it and compares
// exit code and output with the findings expected, in CP437. Homes come from tests/fixtures and
// are then altered: lines appended to sievix.cfg, a filter replaced, the nodelist index damaged.
// Findings quote line numbers, so a line added to a fixture shifts the expectations here. The exit
// code is 0 without findings, 1 with warnings only and 2 as soon as there is an error. CP pastes a
// suffix onto its argument, which therefore has to be a string literal.
#define CP(text) std::string(text##_cp.view())

// Every file and directory below `root` with its content ("" for a directory).
std::map<std::string, std::string> snapshot(const std::string& root) {
  // A map sorts its keys, so two snapshots compare equal whatever order the directory iterator
  // delivers.
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = std::filesystem::relative(entry.path(), root).string();
    entries[relative] =
        entry.is_directory() ? std::string() : testing_support::readFile(entry.path().string());
  }
  return entries;
}

// Splits at '\n'. A newline at the end adds no empty last element, but empty lines in between are
// kept: "a\n\nb\n" gives "a", "", "b". Empty output gives an empty vector.
std::vector<std::string> lines(const std::string& output) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    result.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

// A test calls useFixture, changes the home as it needs and then calls check; without useFixture
// the home is an empty directory.
class CheckRun : public ::testing::Test {
 protected:
  void useFixture(const char* name) {
    testing_support::copyTree(testing_support::sourceFile(std::string("tests/fixtures/") + name),
                              home_.path());
    testing_support::makeDirectories(home_ / "in");
    testing_support::makeDirectories(home_ / "netmail");
  }

  // User addresses follow --check; without any, all users are checked. LC_ALL=C outranks LANG and
  // LC_CTYPE, which keeps the tester's locale out of the result.
  testing_support::ProgramRun check(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), "--check");
    return testing_support::runProgram(
        SIEVIX_BINARY, arguments, home_.path(),
        {"SIEVIX=" + home_.path(), "PKTDIR", "PKTEXT", "LC_ALL=C", "LANG", "LC_CTYPE"});
  }

  // sievix.cfg as the program names it: the home with the separator it appends.
  std::string config() const {
    return home_.path() + testing_support::kProgramSeparator + "sievix.cfg";
  }

  testing_support::TempDir home_;
};

TEST_F(CheckRun, EverySlipWithItsFileLineAndReason) {
  useFixture("check");
  // A filter file that is no plain text: an escape sequence, text behind the end mark.
  testing_support::makeDirectories(home_ / "p4");
  testing_support::writeFile(
      home_ / "p4/FILTER.TXT",
      "Kriterium = Bunt\r\nAktion = Nix\r\nSuche_nach = BET:\"\x1B[31mrot\"\r\n"
      "\x1A\r\nKriterium = Verloren\r\n");
  // Taken after the last change the test makes itself and before the run, so that any difference
  // later comes from the program.
  const std::map<std::string, std::string> before = snapshot(home_.path());
  testing_support::ProgramRun result = check();
  EXPECT_EQ(result.exitCode, 2);
  // Only a separator the program appends depends on the platform. Paths written with '\' in the
  // configuration, such as nosuch\, are expected unchanged everywhere.
  const char separator = testing_support::kProgramSeparator;
  const std::string p1 = "p1\\FILTER.TXT:";
  const std::vector<std::string> expected = {
      config() + ":6: Fehler: NMDIR-Verzeichnis nosuch\\ existiert nicht",
      config() + CP(":7: Warnung: Schlüsselwort 'NETMAIL' unbekannt, die Zeile wird übergangen"),
      config() + CP(":8: Warnung: 'NMDI' wird als Liste NMDIR nur ausgeschrieben und mit "
                    "Leerzeichen oder '=' dahinter gelesen, die Zeile wird übergangen"),
      config() + ":10: Fehler: PKTINDIR-Verzeichnis neu\\ existiert nicht",
      config() +
          ":14: Warnung: USER 2:246/500.2: p2 ist ein Verzeichnis und gilt als "
          "Benutzerverzeichnis p2" +
          separator + " (Trennzeichen am Ende vergessen?)",
      config() +
          ":15: Warnung: USER 2:246/500.3 ohne Passwort: seine Anforderungen werden "
          "abgewiesen",
      config() +
          ":15: Warnung: Benutzerverzeichnis p3\\ existiert nicht (der erste Lauf legt "
          "es an)",
      p1 + CP("5: Fehler: Unbekanntes Schlüsselwort 'Akton' in Zeile 5 von p1\\FILTER.TXT"),
      p1 + CP("5: Fehler: Kriterium 'Vertippt' (Zeile 3 in p1\\FILTER.TXT) wird wegen des "
              "Fehlers in Zeile 5 nicht ausgeführt."),
      p1 + CP("7: Warnung: Kriterium 'Zahlen' (Zeile 7) löscht ohne 'Optionen = BREAK': das "
              "spätere Kriterium 'Sammeln' (Zeile 15) kopiert oder verschiebt dieselben "
              "Nachrichten trotzdem"),
      p1 + "8: Warnung: Brettliste 'AREAS.LST' (p1\\AREAS.LST) existiert nicht",
      p1 + "10: Warnung: Suchbegriff 'Size>5OOO' in Zeile 10 wird als 'Size>5' gelesen",
      p1 + CP("11: Warnung: Suchbegriff 'Quote>150' in Zeile 11 wird als 'Quote>15' gelesen "
              "(Quote> liest höchstens 2 Ziffern)"),
      p1 + CP("12: Warnung: Suchbegriff 'Tage>30' in Zeile 12 wird als 'Tage0' gelesen (Tage "
              "liest höchstens 3 Ziffern)"),
      p1 + CP("13: Fehler: Zähler 'Zaehl3=x' in Zeile 13 ist fehlerhaft und nie wahr (Zaehl0 "
              "bis Zaehl9, '=' und eine Grenze ab 1: 'Zaehl3=10')"),
      p1 + CP("14: Warnung: Anführungszeichen in Zeile 14 nicht geschlossen: der Suchbegriff "
              "BET:\"Rabatt reicht bis zum Zeilenende"),
      p1 + "16: Warnung: Vorlage 'ANTWORT.TXT' (p1\\ANTWORT.TXT) existiert nicht",
      p1 + "16: Warnung: EXE 'tools\\fehlt x' ist nach EXE_FILTER/EXE_MODE/EXE_DENY_LIST nicht "
           "erlaubt und wird nie gestartet",
      p1 + "16: Warnung: Programm tools\\fehlt der EXE-Aktion existiert nicht",
      p1 + CP("16: Fehler: Ersetzungsdatei '..\\geheim.txt' abgelehnt: kein zulässiger "
              "Dateiname"),
      p1 + "18: Warnung: Kriterium 'Ohne Aktion' (Zeile 18) hat keine Aktion: seine Treffer "
           "werden in das Brett 'Sievix' kopiert",
      "p3\\FILTER.TXT: Fehler: Filterdatei kann nicht gelesen werden (Datei oder Verzeichnis "
      "nicht vorhanden): die Post des Users bleibt ungefiltert",
      CP("p4\\FILTER.TXT:3: Warnung: Zeile 3 enthält das Steuerzeichen 0x1B: die Datei ist "
         "keine reine Textdatei"),
      "p4\\FILTER.TXT:4: Warnung: Text hinter dem Dateiende-Zeichen 0x1A in Zeile 4 wird nicht "
      "gelesen",
      CP("Geprüft: ") + config() + " und 4 Filterdatei(en): 7 Fehler, 17 Warnung(en)",
  };
  EXPECT_EQ(lines(result.output), expected);
  // Nothing written: no log, no user directory made, no file touched.
  EXPECT_EQ(snapshot(home_.path()), before);
}

TEST_F(CheckRun, ExitCodesAndTheUsersNamed) {
  struct Case {
    const char* name;
    // Goes behind the last line of the fixture's sievix.cfg; the expected ":8:" relies on that
    // file having seven lines.
    std::string appendedConfig;
    std::vector<std::string> users;
    int exitCode;
    std::string firstLine;  // the summary when nothing is found
  };
  // The two cases with 2:246/500.9 belong together: the same faulty USER line is silent when only
  // 2:246/500.1 is named and reported when its own address is.
  const Case cases[] = {
      {"a clean home", "", {}, 0, CP("Geprüft: ") + "%c und 1 Filterdatei(en): keine Probleme"},
      {"a warning", "NMDI = x\n", {}, 1, "%c:"},
      {"a shared directory that is not there",
       "SHARED_DIR = ablage\\\n",
       {},
       2,
       "%c:8: Fehler: SHARED_DIR-Verzeichnis ablage\\ existiert nicht\n"},
      {"the user named",
       "USER = 2:246/500.9, geheim, p9\\, Fehlt\n",
       {"2:246/500.1"},
       0,
       CP("Geprüft: ") + "%c und 1 Filterdatei(en): keine Probleme"},
      {"a user without a filter file",
       "USER = 2:246/500.9, geheim, p9\\, Fehlt\n",
       {"2:246/500.9"},
       2,
       "%c:8: Warnung: Benutzerverzeichnis p9\\ existiert nicht (der erste Lauf legt es an)\n"
       "p9\\FILTER.TXT: Fehler: Filterdatei kann nicht gelesen werden"},
      {"a user no USER line has",
       "",
       {"2:246/501"},
       2,
       "%c: Fehler: Kein USER mit der Adresse 2:246/501"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This removes the home directory itself, so it has to be made again before the fixture is
    // copied. Starting afresh keeps the lines appended by one case out of the next.
    std::filesystem::remove_all(home_.path());
    testing_support::makeDirectories(home_.path());
    useFixture("home");
    testing_support::writeFile(home_ / "SIEVIX.HLP", "Hilfe\r\n");
    testing_support::writeFile(home_ / "sievix.cfg",
                               testing_support::readFile(home_ / "sievix.cfg") + c.appendedConfig);
    testing_support::ProgramRun result = check(c.users);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    std::string firstLine = c.firstLine;
    // %c stands for the path of sievix.cfg, which contains the scratch directory and is put in
    // here.
    if (std::size_t at = firstLine.find("%c"); at != std::string::npos) {
      firstLine.replace(at, 2, config());
    }
    // rfind with position 0 can match only at the very start, so this tests for a prefix; what
    // follows the first finding is left open.
    EXPECT_EQ(result.output.rfind(firstLine, 0), 0U) << result.output;
    EXPECT_TRUE(result.output.ends_with("\n"));
    EXPECT_FALSE(testing_support::exists(home_ / "sievix.log"));
  }
}

// Four states of the index, each with and without a filter that needs the nodelist, make eight
// runs. Five of them must report a finding and three must stay silent: the two with a current
// index, and the one where it is missing but not needed.
TEST_F(CheckRun, TheNodelistIndexAsARunWouldFindIt) {
  using testing_support::IndexDamage;
  struct Case {
    const char* name;
    IndexDamage damage;
    std::string finding;  // behind "<cfg>:<line>: Fehler/Warnung: "; empty when none
  };
  // Can be built once for all cases, since the home is emptied and made again under the same path.
  const std::string index = home_.path() + testing_support::kProgramSeparator + "knotix.dat";
  const Case cases[] = {
      {"current", IndexDamage::kNone, ""},
      {"missing", IndexDamage::kMissing,
       "Nodelisten-Index " + index + " fehlt (mit knotix erstellen)"},
      {"damaged", IndexDamage::kCutInHalf,
       "Nodelisten-Index " + index + CP(" ist unbrauchbar: beschädigt (mit knotix neu erstellen)")},
      {"out of date", IndexDamage::kOutOfDate,
       "Nodelisten-Index " + index +
           CP(" ist veraltet: NODELIST.* wählt jetzt NODELIST.129 statt NODELIST.122 (mit knotix "
              "neu erstellen)")},
  };
  for (const Case& c : cases) {
    for (const bool termsUsed : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (termsUsed ? " with" : " without") + " nodelist terms");
      std::filesystem::remove_all(home_.path());
      testing_support::makeDirectories(home_.path());
      useFixture("home");
      testing_support::writeFile(home_ / "SIEVIX.HLP", "Hilfe\r\n");
      // The index has to be compiled from the fixture's nodelist before it can be damaged below;
      // if that fails, the remaining cases would prove nothing, so the test stops.
      ASSERT_TRUE(testing_support::compileNodelistIndex(home_.path(), KNOTIX_BINARY));
      // Otherwise the filter of the fixture stays, which must not use nodelist terms itself.
      if (termsUsed) {
        testing_support::writeFile(
            home_ / "p1/FILTER.TXT",
            "Kriterium = Fremde\r\nAktion = Kill\r\nSuche_nach = ABS:!Gelistet\r\n");
      }
      testing_support::damageNodelistIndex(home_.path(), c.damage);
      const testing_support::ProgramRun result = check();
      // Without nodelist terms a missing index costs nothing; one that cannot serve them
      // is a warning then, and an error where the filters use them.
      const bool told = !c.finding.empty() && (termsUsed || c.damage != IndexDamage::kMissing);
      if (!told) {
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output.find("Nodelisten-Index"), std::string::npos) << result.output;
        continue;
      }
      EXPECT_EQ(result.exitCode, termsUsed ? 2 : 1) << result.output;
      // The finding names the configuration without a line number. Its severity follows the use: a
      // damaged index is "Fehler" and exit code 2 with the !Gelistet filter, "Warnung" and 1
      // without it.
      const std::string line = config() + (termsUsed ? ": Fehler: " : ": Warnung: ") + c.finding;
      EXPECT_EQ(lines(result.output).front(), line) << result.output;
    }
  }
}

// No fixture is copied, so there is no sievix.cfg. The check still ends with its summary, counting
// the one error and no filter files.
TEST_F(CheckRun, MissingConfiguration) {
  testing_support::ProgramRun result = check();
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(lines(result.output),
            (std::vector<std::string>{
                config() + CP(": Fehler: kann nicht geöffnet werden: Datei oder Verzeichnis nicht "
                              "vorhanden"),
                CP("Geprüft: ") + config() + " und 0 Filterdatei(en): 1 Fehler, 0 Warnung(en)"}));
}

}  // namespace
