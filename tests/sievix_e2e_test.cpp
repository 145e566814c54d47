// End-to-end tests: the built sievix binary runs on a fixture home in a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "tests/packet_builder.h"
#include "tests/programs_under_test.h"
#include "tests/test_support.h"

using namespace ftn::literals;
using testing_support::Address4D;
using testing_support::HeaderVariant;
using testing_support::TestMessage;

namespace {

// The base configuration of the fixture home: the system 2:246/500, its point
// 2:246/500.1 as a configured user with a user directory, relative paths.
const std::string kBaseConfig =
    testing_support::readFile(testing_support::sourceFile("tests/fixtures/home/sievix.cfg"));

// The tests take these roles as given: kPoint is a user in the fixture configuration and kSystem
// is the system itself. kStranger must stay out of every USER line, since the tests of unknown
// systems rely on that.
const Address4D kSystem{2, 246, 500, 0};
const Address4D kPoint{2, 246, 500, 1};
const Address4D kStranger{2, 240, 7, 0};

// Each test gets a scratch home of its own, and the program runs on it as a separate process. A
// test therefore steers it only through sievix.cfg, arguments, environment and packet files, and
// judges it by exit code, console output, log and the files left behind. Several runs within one
// test share the home, its marked packets and its log.
class SievixRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::copyTree(testing_support::sourceFile("tests/fixtures/home"), home_.path());
    testing_support::makeDirectories(home_ / "in");
    testing_support::makeDirectories(home_ / "netmail");
  }

  // Appends lines to sievix.cfg: a later line overrides an earlier one.
  void configure(const std::string& lines) {
    // The file is built anew from kBaseConfig each time, so a second call drops the lines of the
    // first instead of adding to them. Loops that configure case after case depend on this.
    testing_support::writeFile(home_ / "sievix.cfg", kBaseConfig + lines);
  }

  testing_support::ProgramRun run(const std::vector<std::string>& arguments = {},
                                  std::vector<std::string> environment = {}) {
    // The defaults go in front, so an entry of the caller stands behind the bare name of the same
    // variable. A test that passes PKTDIR=other needs the later entry to win over the bare PKTDIR
    // here.
    environment.insert(environment.begin(), {"SIEVIX=" + home_.path(), "PKTDIR", "PKTEXT",
                                             "LC_ALL=C", "LANG", "LC_CTYPE"});
    return testing_support::runProgram(SIEVIX_BINARY, arguments, home_.path(), environment);
  }

  // The masked times make log lines comparable as fixed text. The log grows over all runs of a
  // test, so a search also finds lines of earlier runs. Tests that must see only the latest run
  // remove sievix.log first.
  std::string log() {
    return testing_support::maskLogTimes(testing_support::readFile(home_ / "sievix.log"));
  }
  std::string in(const std::string& name) { return home_ / ("in/" + name); }
  void putPacket(const std::string& name, const std::string& bytes) {
    testing_support::writeFile(in(name), bytes);
  }
  std::vector<std::string> packetFiles() { return testing_support::listDirectory(home_ / "in"); }

  testing_support::TempDir home_;
};

// An empty message list gives the smallest whole packet: 58 bytes of header and 2 bytes of end
// mark, 60 in all. Several size checks below count on these numbers.
std::string packet(HeaderVariant variant, Address4D from, Address4D to,
                   const std::vector<TestMessage>& messages) {
  std::string bytes = testing_support::packetHeader(variant, from, to);
  for (const TestMessage& message : messages) bytes += testing_support::packedMessage(message);
  return bytes + testing_support::packetEnd();
}

// The AREA line must be the first line of the text to make the message echomail. The body brings
// its own carriage returns, the last one included.
TestMessage echomail(const std::string& body) {
  TestMessage message;
  message.text = "AREA:FIDO.GER\r" + body;
  return message;
}

// ---- Start-up and configuration ---------------------------------------------------------

TEST_F(SievixRun, MissingConfigurationEndsWithExitCodeFive) {
  std::remove((home_ / "sievix.cfg").c_str());
  testing_support::ProgramRun result = run();
  EXPECT_EQ(result.exitCode, 5);
  // The _cp literals give the bytes of code page 437, in which the program writes, so an umlaut is
  // one byte here. A plain UTF-8 literal would not match.
  std::string expected = "\nÖffnen der Konfigurationsdatei "_cp.view().data();
  // The home directory is expected twice, once in front of the file name and once in parentheses,
  // both times ending with the separator of the platform the program was built for.
  std::string home = home_.path() + testing_support::kProgramSeparator;
  expected += home + "sievix.cfg fehlgeschlagen. (" + home + ")";
  expected += "\nGrund: Datei oder Verzeichnis nicht vorhanden\n";
  EXPECT_EQ(result.output, expected);
}

TEST_F(SievixRun, UnopenableLogEndsWithExitCodeOne) {
  configure("LOGFILE = nosuchdir/x.log\n");
  testing_support::ProgramRun result = run();
  EXPECT_EQ(result.exitCode, 1);
  // The whole output is compared, so this also proves that the run ends before it prints its
  // banner.
  EXPECT_EQ(result.output, std::string("\nFehler beim Öffnen der LOG-Datei nosuchdir/x.log: "
                                       "Datei oder Verzeichnis nicht vorhanden\n"_cp.view()));
}

TEST_F(SievixRun, NoNetmailOutputEndsWithExitCodeSix) {
  // The file is written whole instead of through configure(), because lines appended to the base
  // configuration could not take its NMDIR and AKA away.
  testing_support::writeFile(home_ / "sievix.cfg", "LOGFILE = sievix.log\r\nQUIET = ON\r\n");
  testing_support::ProgramRun result = run();
  EXPECT_EQ(result.exitCode, 6);
  // The comparison covers the complete log, so it fixes the order as well: the warning about the
  // AKA does not end the run, the lack of any netmail output does. A log line brings its line
  // break in front, which is why the text starts with one and the last line needs a closing one.
  EXPECT_EQ(log(),
            "\n+ DD Mon hh:mm:ss SX  Sievix v1.51ß2: Programmstart"
            "\n! DD Mon hh:mm:ss SX  WARNUNG: Keine AKA in SIEVIX.CFG angegeben!"
            "\n! DD Mon hh:mm:ss SX  Es wurde kein NMDIR und kein FIPSDIR in SIEVIX.CFG angegeben! "
            "Programmabbruch."
            "\n+ DD Mon hh:mm:ss SX  Sievix beendet. (6)\n"_cp.view());
}

// Every problem of start-up is a '!' line in the log and on the console (QUIET or not),
// naming the file or setting; the run goes on unless it cannot.
TEST_F(SievixRun, StartUpProblemsAreLoud) {
  struct Case {
    const char* name;
    std::string config;  // the whole sievix.cfg
    std::vector<std::string> environment;
    int exitCode;
    std::string line;  // on the console behind a line break, and in the log with class '!'
  };
  // The cases share these lines so that each has a user and an AKA. Otherwise the warning about a
  // lacking AKA would join the expected line and the exact comparison of the output would fail.
  const std::string users = "USER = 2:246/500.1, geheim, p1\\, Hans Muster\nAKA = 2:246/500\n";
  // The expected lines also show how a directory is spelt back: one written with a backslash keeps
  // it, so "nosuch\,2" is reported as "nosuch\", while one written without any separator, such as
  // "nosuch", gets the separator of the platform.
  const Case cases[] = {
      {"a misspelt NMDIR",
       "QUIET = ON\nNMDIRS = netmail\\\n" + users,
       {},
       6,
       "Es wurde kein NMDIR und kein FIPSDIR in SIEVIX.CFG angegeben! Programmabbruch."},
      {"a netmail folder that does not exist",
       "QUIET = ON\nNMDIR = nosuch\\,2\n" + users,
       {},
       0,
       "NMDIR-Verzeichnis nosuch\\ existiert nicht!"},
      {"a FIPS directory that does not exist",
       "QUIET = ON\nFIPSDIR = nosuch\n" + users,
       {},
       0,
       std::string("FIPSDIR-Verzeichnis nosuch") + testing_support::kProgramSeparator +
           " existiert nicht!"},
      {"a directory for new packets that does not exist",
       "QUIET = ON\nNMDIR = netmail\\\nPKTINDIR = neu\\\n" + users,
       {},
       0,
       "PKTINDIR-Verzeichnis neu\\ existiert nicht!"},
      {"a packet directory that does not exist",
       kBaseConfig + "QUIET = ON\n",
       {"PKTDIR=nosuch"},
       0,
       std::string("PKT-Verzeichnis nosuch") + testing_support::kProgramSeparator +
           " existiert nicht!"},
      {"a user directory written without its separator",
       "QUIET = ON\nNMDIR = netmail\\\nAKA = 2:246/500\nUSER = 2:246/500.1, geheim, p1, Hans\n",
       {},
       0,
       std::string("USER 2:246/500.1: p1 ist ein Verzeichnis und gilt als Benutzerverzeichnis p1") +
           testing_support::kProgramSeparator},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LOGFILE is set in front of the case's lines so that every case has a log to search, also
    // those that do not build on kBaseConfig.
    testing_support::writeFile(home_ / "sievix.cfg", "LOGFILE = sievix.log\n" + c.config);
    std::filesystem::remove(home_ / "sievix.log");
    testing_support::ProgramRun result = run({}, c.environment);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    // With QUIET on nothing else may reach the console, so the comparison is exact: the problem
    // line gets through, and it is the only one.
    EXPECT_EQ(result.output, "\n" + c.line + "\n");
    EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX  " + c.line + "\n"), std::string::npos) << log();
  }
}

TEST_F(SievixRun, CommandLineProgramThatCannotBeStarted) {
  configure("QUIET = ON\n");
  testing_support::ProgramRun result = run({"-2", "nosuchprogram-sievix", "x"});
  EXPECT_EQ(result.exitCode, 255);
  // The console line names the program, while the failure line in the log does not. The two texts
  // therefore have to be checked separately.
  EXPECT_EQ(result.output,
            "\nProgramm nosuchprogram-sievix konnte nicht gestartet werden (nicht gefunden?)\n");
  EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX  Programm konnte nicht gestartet werden (nicht "
                       "gefunden?)"),
            std::string::npos);
}

TEST_F(SievixRun, OverLongHomeIsCutWithAWord) {
  // A home of more than 68 characters is cut to them; the cut one holds no sievix.cfg.
  std::string home = home_.path() + "/";
  while (home.size() <= 75) home += "verzeichnis-";
  // The fixture is copied to the full, uncut name, which ends up 76 to 87 characters long when the
  // scratch path is short, as the loop adds 12 at a time. A valid sievix.cfg thus exists there,
  // and exit code 5 can only come from the program looking under the cut name.
  testing_support::copyTree(testing_support::sourceFile("tests/fixtures/home"), home);
  // run() would put the short home into SIEVIX, so the program is started directly here.
  testing_support::ProgramRun result = testing_support::runProgram(
      SIEVIX_BINARY, {}, home_.path(), {"SIEVIX=" + home, "LC_ALL=C", "LANG", "LC_CTYPE"});
  EXPECT_EQ(result.exitCode, 5);
  // A result of 0 from rfind with position 0 means that the output starts with this text: the word
  // about the cut comes before the failure that follows from it.
  EXPECT_EQ(result.output.rfind("\nSIEVIX ist länger als 68 Zeichen und wird gekürzt: "
                                "Heimatverzeichnis ist "_cp.view(),
                                0),
            0U)
      << result.output;
  EXPECT_NE(result.output.find("\nÖffnen der Konfigurationsdatei "_cp.view()), std::string::npos);
}

TEST_F(SievixRun, HelpVersionAndUnknownOptions) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string firstLine;
  };
  // Usage errors give exit code 4, help and version 0. The case with a packet in front of "-q"
  // makes sure that options are checked behind a packet name too, and that the packet is not
  // processed before the bad option is noticed.
  const Case cases[] = {
      {{"--help"}, 0, "Aufruf:"},
      {{"--version"}, 0, "Sievix v1.51ß2"_cp.c_str()},
      {{"--hilfe"}, 4, "Unbekannte Option '--hilfe'."},
      {{"in\\0001ABCD.PKT", "-q"}, 4, "Unbekannte Option '-q'."},
      {{"-2"}, 4, "Nach '-2' fehlt das Programm."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::filesystem::remove(home_ / "sievix.log");
    testing_support::ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode);
    // Only the first line is compared, since the usage text follows an error and its wording is
    // not the matter here.
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), c.firstLine) << result.output;
    EXPECT_TRUE(result.output.ends_with("\n"));
    // A usage error shows the usage; nothing of a run happens.
    EXPECT_EQ(result.output.find("Aufruf:") != std::string::npos,
              c.firstLine != "Sievix v1.51ß2"_cp.c_str());
    EXPECT_FALSE(testing_support::exists(home_ / "sievix.log"));
  }
}

TEST_F(SievixRun, KeinsRunsWithoutLogFile) {
  configure("LOGFILE = keins\n");
  testing_support::ProgramRun result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(testing_support::exists(home_ / "sievix.log"));
  // "keins" is a keyword and no file name. Without this check a program that simply logged to a
  // file called keins would pass.
  EXPECT_FALSE(testing_support::exists(home_ / "keins"));
}

TEST_F(SievixRun, BannerAndClosingRuleUnlessQuiet) {
  testing_support::ProgramRun result = run();
  std::string rule;
  // In code page 437 the line character is a single byte, so the rule is 79 bytes long. That lets
  // the size check below stand for a width of 79 columns.
  for (int i = 0; i < 79; ++i) rule += "─"_cp.view();
  ASSERT_EQ(result.exitCode, 0);
  std::vector<std::string> lines;
  // The output begins with a line break, so the first banner line starts at index 1.
  std::size_t start = 1;
  for (int i = 0; i < 5; ++i) {
    std::size_t end = result.output.find('\n', start);
    lines.push_back(result.output.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 79u) << line;
  EXPECT_NE(lines[1].find("PKT 2, 2.2 & 2+ Mailfilter"), std::string::npos);
  EXPECT_NE(lines[2].find("Sievix v1.51ß2"_cp.view()), std::string::npos);
  EXPECT_EQ(lines[3].rfind("   DOS, OS/2, Win32", 0), 0u);
  EXPECT_EQ(lines[4], rule);
  // The closing rule must be the very last line, which the leading line break in the pattern and
  // ends_with pin down together.
  EXPECT_TRUE(result.output.ends_with("\n" + rule + "\n"));

  configure("QUIET = ON\n");
  EXPECT_EQ(run().output, "");
}

TEST_F(SievixRun, DebugSettingsSummary) {
  // Each setting switched on here has its line in the debug summary. The lines are looked up one
  // by one, so their order is left open. The packet directory is empty in this test, hence the 0
  // PKTs of the scan.
  configure(
      "DEBUG = ON\nSICHERHEIT = ON\nMESSYKLUDGES = ON\nEXE_MODE = ON\nUSER_TXTS = 3\n"
      "EXE_FILTER = tools\\*\n");
  ASSERT_EQ(run().exitCode, 0);
  std::string text = log();
  for (const char* expected :
       {"\nD DD Mon hh:mm:ss SX  - Heimatverzeichnis: ", "- MSG-Verzeichnis: netmail\\, Zone: 2",
        "- PKT-Verzeichnis: in\\", "- Suche nach Extension: PKT", "- Max. Textdateien pro User: 3",
        "- Bearbeitete PKTs werden markiert", "- Benenne PKTs von unbekannten Systemen in .SEC um.",
        "- Erweiterte Erkennung von Kludges aktiviert.", "- Startbares Programm: 'tools\\*'",
        "Scan: in\\*.PKT... (0 PKTs)"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  EXPECT_NE(text.find("- Leere PKTs werden gelöscht"_cp.view()), std::string::npos);
  // The program is started with the home as its working directory, so that path has to come back,
  // in the spelling that the program under test uses for paths.
  EXPECT_NE(text.find("- aktuelles Verzeichnis: " + testing_support::programSpelling(home_.path())),
            std::string::npos);
}

// ---- Packets passed over -----------------------------------------------------------------

TEST_F(SievixRun, PacketOfNoUserIsLeftAlone) {
  std::string bytes = packet(HeaderVariant::kType2Plus, kStranger, kSystem, {echomail("Hi\r")});
  putPacket("0001ABCD.PKT", bytes);
  testing_support::ProgramRun result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.output.find("■ Bearbeite in\\0001ABCD.PKT...  Nicht bearbeitet"_cp.view()),
            std::string::npos);
  // Leaving a packet alone means byte for byte: not even the processing mark may be put into the
  // header.
  EXPECT_EQ(testing_support::readFile(in("0001ABCD.PKT")), bytes);
  std::string text = log();
  EXPECT_NE(text.find("\n+ DD Mon hh:mm:ss SX    Von 2:240/7.0 an 2:246/500.0"), std::string::npos);
  EXPECT_NE(text.find("\n+ DD Mon hh:mm:ss SX    Unbekannter User. Nichts gefiltert"),
            std::string::npos);
  EXPECT_NE(text.find("\n- DD Mon hh:mm:ss SX  Bearbeitet: 1 PKTs, 0 MSGs (0 kB)"),
            std::string::npos);
}

TEST_F(SievixRun, SicherheitRenamesToTheNextFreeSecName) {
  configure("SICHERHEIT = ON\n");
  std::string bytes = packet(HeaderVariant::kType2Plus, kStranger, kSystem, {});
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    const char* expected;
  };
  // The list fills every name from X.SEC through X.SE0 to X.SEZ. X.SEC occurs twice, once up front
  // and once from the loop, which only writes the same file again.
  std::vector<std::string> secToSez = {"X.SEC"};
  for (char c : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
    secToSez.push_back(std::string("X.SE") + c);
  }
  // The search starts at SEC, goes on with SE0 to SE9 and SEA to SEZ, and then moves the middle
  // letter on. The name after X.SEZ is X.SF[, since the last character simply counts on and '['
  // follows 'Z' in ASCII.
  const Case cases[] = {
      {"free name", {}, "X.SEC"},
      {"SEC taken", {"X.SEC"}, "X.SE0"},
      {"SEC to SEZ taken", secToSez, "X.SF["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The directory is emptied for each case, because a .SEC file left by the case before would
    // shift the next free name.
    std::filesystem::remove_all(home_ / "in");
    testing_support::makeDirectories(home_ / "in");
    for (const std::string& name : c.existing) putPacket(name, "other");
    putPacket("X.PKT", bytes);
    testing_support::ProgramRun result = run();
    EXPECT_NE(result.output.find("umbenannt in *.SEC"), std::string::npos);
    EXPECT_EQ(testing_support::readFile(in(c.expected)), bytes);
    EXPECT_FALSE(testing_support::exists(in("X.PKT")));
  }
}

TEST_F(SievixRun, ShortPacketIsReportedAndLeftAlone) {
  // A packet header has 58 bytes, so 57 is the longest file that still cannot hold one.
  putPacket("0001ABCD.PKT", std::string(57, 'x'));
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_NE(log().find("\n? DD Mon hh:mm:ss SX  Fehler beim Lesen des Headers aufgetreten! (0)"),
            std::string::npos);
  EXPECT_EQ(testing_support::readFile(in("0001ABCD.PKT")), std::string(57, 'x'));
}

// A mailer that still writes a packet: on POSIX it holds one of the locks that the exclusive
// open takes; on Windows it merely has the file open, which an open shared with nobody does
// not get past. The Windows programs run under wine, so there the holder is a Windows
// program too.
class FileHolder {
 public:
  enum class Kind { kWholeFileLock, kRecordLock, kWindowsProgram };

  // A constructor cannot return a failure, so the outcome goes into held_ and the caller has to
  // ask held() before relying on the lock.
  FileHolder(const std::string& path, Kind kind) : path_(path) {
    if (kind != Kind::kWindowsProgram) {
      descriptor_ = ::open(path.c_str(), O_RDWR);
      // flock ties its lock to the open file, lockf ties it to the process and needs a descriptor
      // open for writing. A lockf lock is lost as soon as this process closes any descriptor of
      // the file, so a test must not read the packet while the holder lives. The length 0 covers
      // everything from the start of the file on.
      held_ =
          descriptor_ >= 0 && (kind == Kind::kWholeFileLock ? ::flock(descriptor_, LOCK_EX) == 0
                                                            : ::lockf(descriptor_, F_LOCK, 0) == 0);
      return;
    }
    // The two programs talk through files next to the packet: the holder creates ".ready" once it
    // has the file open, and ".release" tells it to let go. The part of the path before the last
    // slash becomes its working directory.
    holder_.emplace(testing_support::startProgram(
        SIEVIX_TEST_PROGRAM_COMMAND, {"hold", path, path + ".ready", path + ".release"},
        path.substr(0, path.rfind('/')), {}, path + ".out"));
    // A started process is not enough. Until ".ready" appears the file may not be open yet, and a
    // run started too early would find the packet free.
    held_ = holder_->processId > 0 && testing_support::waitForFile(path + ".ready", 30);
  }
  ~FileHolder() {
    // Closing the descriptor gives up either kind of POSIX lock, so no explicit unlock is needed.
    if (descriptor_ >= 0) ::close(descriptor_);
    if (holder_ && holder_->processId > 0) {
      // The order matters: write ".release", wait for the program to end, and only then remove the
      // helper files. Removing them earlier could take ".release" away before the holder has seen
      // it and leave finish() waiting.
      testing_support::writeFile(path_ + ".release", "");
      (void)testing_support::finish(*holder_);
      for (const char* suffix : {".ready", ".release", ".out"}) {
        std::remove((path_ + suffix).c_str());
      }
    }
  }
  // A copy would close the same descriptor a second time and release the same program twice.
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  [[nodiscard]] bool held() const { return held_; }

 private:
  std::string path_;
  int descriptor_ = -1;
  std::optional<testing_support::StartedProgram> holder_;
  bool held_ = false;
};

TEST_F(SievixRun, PacketHeldByAnotherProcessIsLeftForLater) {
  std::string bytes = packet(HeaderVariant::kType2Plus, kPoint, kSystem, {echomail("Hi\r")});
  putPacket("0001ABCD.PKT", bytes);
  struct Case {
    const char* name;
    FileHolder::Kind kind;
  };
  std::vector<Case> cases = {{"whole-file lock (flock)", FileHolder::Kind::kWholeFileLock},
                             {"record lock (lockf)", FileHolder::Kind::kRecordLock}};
  // The POSIX locks are replaced, not added to, when Windows programs are tested, because there
  // the plain open of another program is what must keep the run out.
  if (testing_support::kWindowsPrograms) {
    cases = {{"open in a Windows program", FileHolder::Kind::kWindowsProgram}};
  }
  std::string expected = "Fehler: Kann Datei in\\0001ABCD.PKT nicht öffnen"_cp.view().data();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result outlives the inner block on purpose: the holder has to be gone before the packet
    // is read back below.
    testing_support::ProgramRun result;
    {
      FileHolder holder(in("0001ABCD.PKT"), c.kind);
      ASSERT_TRUE(holder.held());
      result = run();
    }
    EXPECT_NE(result.output.find(expected), std::string::npos);
    EXPECT_EQ(testing_support::readFile(in("0001ABCD.PKT")), bytes);
  }
  EXPECT_NE(log().find("\n? DD Mon hh:mm:ss SX  " + expected), std::string::npos);
}

TEST_F(SievixRun, MissingPacketDirectoryIsReported) {
  configure("PKTDIR = nosuch\\\n");
  ASSERT_EQ(run().exitCode, 0);
  const std::string line = "\n! DD Mon hh:mm:ss SX  PKT-Verzeichnis nosuch\\ existiert nicht!";
  EXPECT_NE(log().find(line), std::string::npos);
  // The later PKTDIR replaces the one of the base configuration, so the old directory must not be
  // mentioned.
  EXPECT_EQ(log().find("PKT-Verzeichnis in\\ existiert"), std::string::npos);
  // Packets named on the command line take the directories' place: nothing to report.
  std::filesystem::remove(home_ / "sievix.log");
  // The named packet does not exist, and the run still ends with 0. The log was removed first,
  // since the line of the first run would otherwise be found again.
  ASSERT_EQ(run({"in\\0001ABCD.PKT"}).exitCode, 0);
  EXPECT_EQ(log().find("existiert nicht!"), std::string::npos);
}

TEST_F(SievixRun, MailFilesOfAStoppedRunAreRemovedAtStartUp) {
  if (testing_support::kWindowsPrograms) {
    GTEST_SKIP() << "the test names a live and an ended process by Linux process numbers, "
                    "which the Windows processes under wine do not share";
  }
  // A child that has ended and been waited for supplies the number of a process that surely
  // existed and is gone. Without the wait it would remain as a zombie, whose number still counts
  // as taken. _exit keeps the child from running the exit handlers and flushing the buffers it
  // shares with the test program.
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string stale = "SVX" + std::to_string(gone) + "_1.TMP";
  // The test's own number stands for a run that is still going: this process lives for as long as
  // the program under test does.
  const std::string live = "SVX" + std::to_string(::getpid()) + "_1.TMP";
  testing_support::writeFile(home_ / ("netmail/" + stale), "half a mail");
  testing_support::writeFile(home_ / ("netmail/" + live), "a mail being written");
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_EQ(testing_support::listDirectory(home_ / "netmail"), std::vector<std::string>{live});
}

TEST_F(SievixRun, MissingFilterFileOfRecipientUser) {
  std::string bytes = packet(HeaderVariant::kType2Plus, kSystem, kPoint, {echomail("Hi\r")});
  putPacket("0001ABCD.PKT", bytes);
  // The USER line goes in front of the base configuration, which names the same address again. For
  // a user entered twice the first entry counts, so appending the line with configure() would
  // leave the fixture's user directory in force.
  testing_support::writeFile(home_ / "sievix.cfg",
                             "USER = 2:246/500.1, geheim, nouser\\, Hans\n" + kBaseConfig);
  testing_support::ProgramRun result = run();
  EXPECT_NE(
      result.output.find("\n   ...   Filterdatei nouser\\FILTER.TXT existiert nicht/ist leer"),
      std::string::npos);
  EXPECT_NE(
      log().find(
          "\n! DD Mon hh:mm:ss SX    Filterdatei nouser\\FILTER.TXT existiert nicht/ist leer"),
      std::string::npos);
  EXPECT_EQ(testing_support::readFile(in("0001ABCD.PKT")), bytes);
  EXPECT_TRUE(testing_support::exists(home_ / "nouser"));  // the user directory was created
}

}  // namespace

namespace {

// ---- Rewriting packets --------------------------------------------------------------------

// The messages of a test packet and what each looks like after the filter re-assembled it.
struct RewriteCase {
  // The message as it goes into the packet. Only its text differs from what is expected back;
  // names, subject, date and the other fields have to survive unchanged.
  TestMessage message;
  std::string expectedText;
};

std::vector<RewriteCase> rewriteCases() {
  std::vector<RewriteCase> cases(4);
  // The kludges come in the order PID, REPLY, MSGID and are expected as MSGID, REPLY, PID behind
  // the AREA line. Tear line, origin, SEEN-BY and PATH stay where they are.
  cases[0].message = echomail(
      "\x01PID: X 1.0\r\x01REPLY: 2:246/1 0badcafe\r\x01MSGID: 2:246/500.1 12345678\r"
      "Hallo Welt\r--- Test\r * Origin: Box (2:246/500.1)\rSEEN-BY: 246/500\r\x01PATH: 246/500\r");
  cases[0].expectedText =
      "AREA:FIDO.GER\r\x01MSGID: 2:246/500.1 12345678\r\x01REPLY: 2:246/1 0badcafe\r"
      "\x01PID: X 1.0\rHallo Welt\r--- Test\r * Origin: Box (2:246/500.1)\r"
      "SEEN-BY: 246/500\r\x01PATH: 246/500\r";
  cases[1].message.to = "Sysop";
  cases[1].message.text =
      "\x01INTL 2:246/1 2:246/500\r\x01"
      "FMPT 1\r\x01MSGID: 2:246/500.1 abcdef01\rHallo\r"
      "\x01Via 2:246/500 @20260305\r";
  cases[1].expectedText =
      "\x01MSGID: 2:246/500.1 abcdef01\r\x01INTL 2:246/1 2:246/500\r\x01"
      "FMPT 1\rHallo\r"
      "\x01Via 2:246/500 @20260305\r";
  // An AREA line that names NetMail is dropped, and the message goes on without an area.
  cases[2].message.text = "AREA:NetMail\rText\r";
  cases[2].expectedText = "Text\r";
  // The keyword is found in small letters too and is written back in capitals, with the blanks and
  // the tab in front of the area name removed.
  cases[3].message.text = "area:  \tBOX\rx\r";
  cases[3].expectedText = "AREA:BOX\rx\r";
  return cases;
}

// The header the filter writes: origin net from the auxiliary net for a 2+ point, zones
// copied to 46/48 in type 2 headers, and the processing mark of 2:246/500.0.
std::string expectedHeader(HeaderVariant variant, Address4D from, Address4D to) {
  std::string header = testing_support::packetHeader(variant, from, to);
  if (variant == HeaderVariant::kType2Plus && from.point != 0) {
    // The net is stored with its low byte first: 246 gives F6 at offset 20 and 00 at offset 21.
    header[20] = static_cast<char>(from.net & 0xFF);
    header[21] = static_cast<char>(from.net >> 8);
  }
  if (variant == HeaderVariant::kType2) {
    header[46] = static_cast<char>(from.zone);
    header[48] = static_cast<char>(to.zone);
  }
  // The four bytes are the low bytes of zone, net, node and point: 2, 246 = F6, 500 = 1F4 and so
  // F4, and 0. The length is passed explicitly because the last byte is zero and would otherwise
  // end the string one byte early.
  header.replace(54, 4, std::string("\x02\xF6\xF4\x00", 4));
  return header;
}

TEST_F(SievixRun, PacketFromUserIsRewrittenByteExactInEveryVariant) {
  // The type 2 case sends from the node 2:246/501, so that node has to be a user as well. Without
  // this line its packet would be passed over as one of an unknown system.
  configure("USER = 2:246/501, pw, p1\\\n");
  struct Variant {
    const char* name;
    HeaderVariant variant;
    Address4D from;
  };
  const Variant variants[] = {{"type 2+ from a point", HeaderVariant::kType2Plus, kPoint},
                              {"type 2.2 from a point", HeaderVariant::kType22, kPoint},
                              {"type 2 from a node", HeaderVariant::kType2, {2, 246, 501, 0}}};
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    std::vector<TestMessage> messages;
    std::string expected = expectedHeader(v.variant, v.from, kSystem);
    for (RewriteCase& c : rewriteCases()) {
      messages.push_back(c.message);
      // Starting from a copy of the original message makes the comparison strict: any field
      // besides the text that the filter altered would show up as a difference.
      TestMessage written = c.message;
      written.text = c.expectedText;
      expected += testing_support::packedMessage(written);
    }
    expected += testing_support::packetEnd();
    putPacket("0001ABCD.PKT", packet(v.variant, v.from, kSystem, messages));
    testing_support::ProgramRun result = run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("4 MSG(s) ok."), std::string::npos);
    std::string written = testing_support::readFile(in("0001ABCD.PKT"));
    // -1 means that both strings are equal. Comparing by position reports the first differing
    // offset instead of dumping two binary packets.
    EXPECT_EQ(testing_support::firstDifference(written, expected), -1);
    EXPECT_EQ(packetFiles(), std::vector<std::string>{"0001ABCD.PKT"});
  }
  std::string text = log();
  EXPECT_NE(
      text.find("\n- DD Mon hh:mm:ss SX    PKT vollständig bearbeitet: 4 MSGs, 0 kB"_cp.view()),
      std::string::npos);
  EXPECT_NE(text.find("\n- DD Mon hh:mm:ss SX                     gefiltert: 0 MSGs (0.00 %)"),
            std::string::npos);
}

// A packet named on the command line in other letter case is the file of that name: its copy
// takes the file's own name, and no unfiltered original stays beside it.
TEST_F(SievixRun, PacketNamedInOtherCaseIsOneFile) {
  if (testing_support::kWindowsPrograms) GTEST_SKIP() << "names differ in case on Linux only";
  const std::string original =
      packet(HeaderVariant::kType2Plus, kPoint, kSystem, {echomail("Hi\r")});
  putPacket("0a1b2c02.pkt", original);
  ASSERT_EQ(run({in("0A1B2C02.PKT")}).exitCode, 0);
  EXPECT_EQ(packetFiles(), std::vector<std::string>{"0a1b2c02.pkt"});
  EXPECT_NE(testing_support::readFile(in("0a1b2c02.pkt")), original);  // marked
  // The byte FE is the small square of code page 437 that starts a "Bearbeite" line. The name
  // behind it must be the one found on disk, not the one typed.
  EXPECT_NE(log().find(std::string("\xFE Bearbeite ") + in("0a1b2c02.pkt")), std::string::npos)
      << log();
  // The second run uses the other spelling again and has to find the mark that the first one left
  // in the file.
  ASSERT_EQ(run({in("0A1B2C02.PKT")}).exitCode, 0);
  EXPECT_NE(log().find("  PKT wurde schon von Sievix bearbeitet"), std::string::npos);
}

TEST_F(SievixRun, SecondRunPassesOverMarkedPackets) {
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kPoint, kSystem, {echomail("Hi\r")}));
  ASSERT_EQ(run().exitCode, 0);
  std::string first = testing_support::readFile(in("0001ABCD.PKT"));
  testing_support::ProgramRun second = run();
  EXPECT_NE(second.output.find("  PKT wurde schon von Sievix bearbeitet"), std::string::npos);
  EXPECT_NE(log().find("\n+ DD Mon hh:mm:ss SX    PKT wurde schon von Sievix bearbeitet"),
            std::string::npos);
  // Passing over a marked packet must not touch it, otherwise each further run would rewrite it.
  EXPECT_EQ(testing_support::readFile(in("0001ABCD.PKT")), first);
}

TEST_F(SievixRun, MessyKludgesComeOutAtTheTop) {
  configure("MESSYKLUDGES = ON\n");
  // The CHRS kludge stands between two text lines here. It has to move up behind the AREA line
  // while the text closes up, and Via and PATH stay at the end.
  TestMessage message = echomail(
      "Hallo\r\x01"
      "CHRS: IBMPC 2\rWelt\r\x01Via 2:246/1\r\x01PATH: 246/1\r");
  TestMessage expected = message;
  expected.text =
      "AREA:FIDO.GER\r\x01"
      "CHRS: IBMPC 2\rHallo\rWelt\r\x01Via 2:246/1\r\x01PATH: 246/1\r";
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kPoint, kSystem, {message}));
  ASSERT_EQ(run().exitCode, 0);
  std::string written = testing_support::readFile(in("0001ABCD.PKT"));
  // The 58 bytes of header are cut off, since this test is about the message text only.
  EXPECT_EQ(written.substr(58),
            testing_support::packedMessage(expected) + testing_support::packetEnd());
}

// The numbers in the MSGIDs start at 1, so message i is at index i - 1. They make otherwise equal
// messages distinguishable, which shows where each one went after a split.
std::vector<TestMessage> numberedMessages(int count) {
  std::vector<TestMessage> messages;
  for (int i = 1; i <= count; ++i) {
    messages.push_back(echomail("\x01MSGID: 2:246/500.1 " + std::to_string(i) + "\rText\r"));
  }
  return messages;
}

TEST_F(SievixRun, MaxMsgsSplitsIntoNumberedPackets) {
  configure("MAXMSGS = 2\n");
  std::vector<TestMessage> messages = numberedMessages(5);
  putPacket("ABCDEF01.PKT", packet(HeaderVariant::kType2Plus, kPoint, kSystem, messages));
  testing_support::ProgramRun result = run();
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The parts take the names after the highest packet name, which tossers take.
  EXPECT_EQ(packetFiles(),
            (std::vector<std::string>{"ABCDEF01.PKT", "ABCDEF02.PKT", "ABCDEF03.PKT"}));
  std::string header = expectedHeader(HeaderVariant::kType2Plus, kPoint, kSystem);
  // Takes the numbers of the first and the last message, both included, and builds the whole
  // packet expected for them. Each part gets a full header and an end mark of its own.
  auto part = [&](int first, int last) {
    std::string bytes = header;
    for (int i = first; i <= last; ++i) bytes += testing_support::packedMessage(messages[i - 1]);
    return bytes + testing_support::packetEnd();
  };
  // With five messages and MAXMSGS = 2 each full part goes to a new name, first 1 and 2, then 3
  // and 4. The rest, message 5, stays under the packet's own name.
  EXPECT_EQ(testing_support::readFile(in("ABCDEF02.PKT")), part(1, 2));
  EXPECT_EQ(testing_support::readFile(in("ABCDEF03.PKT")), part(3, 4));
  EXPECT_EQ(testing_support::readFile(in("ABCDEF01.PKT")), part(5, 5));
  std::string text = log();
  std::size_t first = text.find("\n+ DD Mon hh:mm:ss SX  - Splitte PKT");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("- Splitte PKT", first + 1), std::string::npos);
}

TEST_F(SievixRun, ExactMultipleOfMaxMsgsLeavesAnEmptyPacket) {
  struct Case {
    const char* name;
    const char* killEmpty;
    std::vector<std::string> files;
  };
  // Four messages fill exactly two parts, so nothing remains for ABCDEF01.PKT. KILLEMPTY decides
  // whether that empty rest is deleted or kept.
  const Case cases[] = {
      {"KILLEMPTY on", "ON", {"ABCDEF02.PKT", "ABCDEF03.PKT"}},
      {"KILLEMPTY off", "OFF", {"ABCDEF01.PKT", "ABCDEF02.PKT", "ABCDEF03.PKT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home_ / "in");
    testing_support::makeDirectories(home_ / "in");
    configure(std::string("MAXMSGS = 2\nKILLEMPTY = ") + c.killEmpty + "\n");
    putPacket("ABCDEF01.PKT",
              packet(HeaderVariant::kType2Plus, kPoint, kSystem, numberedMessages(4)));
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(packetFiles(), c.files);
  }
  // These checks look at what the loop left: the packet of the last case, which has KILLEMPTY off,
  // holds only header and end mark, 58 + 2 bytes. The line searched for in the log stems from the
  // first case. Reordering the cases would break the size check.
  EXPECT_EQ(testing_support::readFile(in("ABCDEF01.PKT")).size(), 60u);
  EXPECT_NE(log().find("\n- DD Mon hh:mm:ss SX    PKT ist jetzt leer => gelöscht"_cp.view()),
            std::string::npos);
}

TEST_F(SievixRun, DamagedPacketKeepsItsReadableMessages) {
  std::vector<TestMessage> messages = numberedMessages(3);
  std::string bytes = testing_support::packetHeader(HeaderVariant::kType2Plus, kPoint, kSystem);
  bytes +=
      testing_support::packedMessage(messages[0]) + testing_support::packedMessage(messages[1]);
  std::string third = testing_support::packedMessage(messages[2]);
  // The fixed fields and the date of a packed message take 34 bytes, so 38 leaves four characters
  // of the name and no terminating zero.
  bytes += third.substr(0, 38);  // the file ends inside the third message's to-name
  // The directory has a dot in its name so that the test notices if the extension is looked for in
  // the whole path: the new name must be in.1\0001ABCD.BAD.
  testing_support::makeDirectories(home_ / "in.1");
  configure("PKTDIR = in.1\\\n");
  testing_support::writeFile(home_ / "in.1/0001ABCD.PKT", bytes);
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_EQ(testing_support::listDirectory(home_ / "in.1"),
            (std::vector<std::string>{"0001ABCD.BAD", "0001ABCD.PKT"}));
  EXPECT_EQ(testing_support::readFile(home_ / "in.1/0001ABCD.BAD"), bytes);
  // The rewritten packet is whole again: the two complete messages are followed by an end mark,
  // which the cut file did not have. The original bytes live on in the .BAD file.
  EXPECT_EQ(testing_support::readFile(home_ / "in.1/0001ABCD.PKT"),
            expectedHeader(HeaderVariant::kType2Plus, kPoint, kSystem) +
                testing_support::packedMessage(messages[0]) +
                testing_support::packedMessage(messages[1]) + testing_support::packetEnd());
  // The reader has nothing to say about a packet cut inside a string; the line of the
  // set-aside says what happened.
  EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX    PKT beschädigt, umbenannt in "
                       "in.1\\0001ABCD.BAD (2 MSGs lesbar)"_cp.view()),
            std::string::npos);
  // A damaged packet adds nothing to the totals.
  EXPECT_NE(log().find("Bearbeitet: 1 PKTs, 0 MSGs (0 kB)"), std::string::npos);
}

TEST_F(SievixRun, MessageLargerThanMaxSizeDamagesThePacket) {
  // The two sizes lie on either side of what this setting lets through: the text of 10,000
  // characters passes, the one of 15,000 does not. The packet itself is well formed, yet a message
  // that is too large is handled like damage, with the original set aside and the messages before
  // it kept.
  configure("MAXSIZE = 16\n");
  TestMessage small = echomail(std::string(10000, 'a') + "\r");
  TestMessage large = echomail(std::string(15000, 'b') + "\r");
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kPoint, kSystem, {small, large}));
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_NE(log().find("\n! DD Mon hh:mm:ss SX  Nachricht zu groß zum Bearbeiten!"_cp.view()),
            std::string::npos);
  EXPECT_NE(log().find("  PKT beschädigt, umbenannt in in\\0001ABCD.BAD (1 MSGs lesbar)"_cp.view()),
            std::string::npos);
  EXPECT_EQ(packetFiles(), (std::vector<std::string>{"0001ABCD.BAD", "0001ABCD.PKT"}));
  // 58 bytes of header, the small message and 2 bytes of end mark: nothing of the large message
  // may be left in the new packet.
  EXPECT_EQ(testing_support::readFile(in("0001ABCD.PKT")).size(),
            58 + testing_support::packedMessage(small).size() + 2);
}

TEST_F(SievixRun, EmptyPacketIsDeletedWithKillEmpty) {
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kPoint, kSystem, {}));
  // KILLEMPTY is not set here, so the test relies on it being on for the fixture home, as the
  // debug summary above also shows.
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_TRUE(packetFiles().empty());
}

TEST_F(SievixRun, CommandLineNamesPacketsOrDirectories) {
  testing_support::makeDirectories(home_ / "other");
  std::string bytes = packet(HeaderVariant::kType2Plus, kPoint, kSystem, {echomail("Hi\r")});
  putPacket("0001ABCD.PKT", bytes);
  putPacket("0002ABCD.PKT", bytes);
  testing_support::writeFile(home_ / "other/0003ABCD.pkt", bytes);

  // Naming one packet restricts the run to it, although 0001ABCD.PKT lies unprocessed in the same
  // directory.
  testing_support::ProgramRun single = run({"in\\0002ABCD.PKT"});
  EXPECT_NE(single.output.find("Bearbeite in\\0002ABCD.PKT"), std::string::npos);
  EXPECT_EQ(single.output.find("0001ABCD"), std::string::npos);

  testing_support::ProgramRun directory = run({"other\\*.pkt"});
  EXPECT_NE(directory.output.find("Bearbeite other\\0003ABCD.pkt"), std::string::npos);
  EXPECT_EQ(directory.output.find("0001ABCD"), std::string::npos);

  // This depends on the run before it, which marked 0003ABCD.pkt, hence the expected "schon
  // bearbeitet". PKTDIR is given without a separator, so the program adds its own.
  testing_support::ProgramRun environment = run({}, {"PKTDIR=other"});
  EXPECT_NE(environment.output.find(std::string("Bearbeite other") +
                                    testing_support::kProgramSeparator + "0003ABCD.pkt"),
            std::string::npos);
  EXPECT_NE(environment.output.find("PKT wurde schon von Sievix bearbeitet"), std::string::npos);
}

TEST_F(SievixRun, PktextChangesTheExtensionAndTheTemporaryName) {
  std::string bytes = packet(HeaderVariant::kType2Plus, kPoint, kSystem, {echomail("Hi\r")});
  putPacket("X.PKP", bytes);
  putPacket("Y.PKT", bytes);
  // The value has four characters and only the first three count, so PKPX makes the run look for
  // *.PKP and leave Y.PKT alone.
  testing_support::ProgramRun result = run({}, {"PKTEXT=PKPX"});
  EXPECT_NE(result.output.find("Bearbeite in\\X.PKP"), std::string::npos);
  EXPECT_EQ(result.output.find("Y.PKT"), std::string::npos);
  EXPECT_NE(testing_support::readFile(in("X.PKP")), bytes);  // rewritten and marked
  EXPECT_EQ(packetFiles(), (std::vector<std::string>{"X.PKP", "Y.PKT"}));
}

TEST_F(SievixRun, ProgramsBeforeAndAfterTheRunGiveTheExitCode) {
  const std::string program = SIEVIX_TEST_PROGRAM;
  testing_support::ProgramRun after = run({"-2", program, "exit", "7"});
  EXPECT_EQ(after.exitCode, 7);
  testing_support::ProgramRun before = run({"-1", program, "exit", "3"});
  EXPECT_EQ(before.exitCode, 3);
  testing_support::ProgramRun missing = run({"-2", "./no-such-program", "x"});
  EXPECT_EQ(missing.exitCode, 255);
  std::string text = log();
  // Every argument is followed by a blank in this line, the last one too, which is why the
  // expected text ends with one.
  EXPECT_NE(text.find("\n+ DD Mon hh:mm:ss SX  Starte " + program + " exit 7 "), std::string::npos);
  EXPECT_NE(text.find("\n- DD Mon hh:mm:ss SX  Programm beendet. Rückgabewert: 7"_cp.view()),
            std::string::npos);
  EXPECT_NE(text.find("\n+ DD Mon hh:mm:ss SX  Sievix beendet. (7)\n"), std::string::npos);
  EXPECT_NE(
      text.find("\n! DD Mon hh:mm:ss SX  Programm konnte nicht gestartet werden (nicht gefunden?)"),
      std::string::npos);
  // The log shows the return value as -1, while the exit code seen from outside is 255, because
  // only the low eight bits of the value reach the caller.
  EXPECT_NE(text.find("Sievix beendet. (-1)\n"), std::string::npos);
}

// The home is given up when the "-2" program starts, since it may be a run of the same home:
// this run's lines, its totals included, stand before "Starte", the other run's after it.
TEST_F(SievixRun, ARunStartedAfterTheRunWritesItsLinesBehindTheTotals) {
  if (testing_support::kWindowsPrograms) GTEST_SKIP() << "the program started is the Linux sievix";
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kPoint, kSystem, {echomail("Hi\r")}));
  testing_support::ProgramRun result = run({"-2", SIEVIX_BINARY});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string text = log();
  const std::size_t totals = text.find("Bearbeitungszeit");
  const std::size_t start = text.find("Starte " + std::string(SIEVIX_BINARY));
  // Both runs write to the same log, so the same texts occur twice. The first hit belongs to the
  // outer run here, whereas for "Sievix beendet" the inner run comes first and the outer one is
  // found from the back.
  const std::size_t innerTotals = text.find("Bearbeitungszeit", totals + 1);
  const std::size_t innerEnd = text.find("Sievix beendet. (0)");
  const std::size_t programEnd = text.find("Programm beendet. Rückgabewert: 0"_cp.view());
  const std::size_t end = text.rfind("Sievix beendet. (0)");
  EXPECT_LT(totals, start) << text;
  EXPECT_LT(start, innerTotals) << text;
  EXPECT_LT(innerTotals, innerEnd) << text;
  EXPECT_LT(innerEnd, programEnd) << text;
  EXPECT_LT(programEnd, end) << text;
  // npos is the largest possible value, so the last comparison would hold even if the closing line
  // were absent. For the positions before it the next comparison already fails in that case.
  EXPECT_NE(end, std::string::npos);
}

// Blanks, quotes, backslashes, an empty argument and the command interpreter's characters
// each reach the program as one argument of their own, unchanged; on Windows through the
// command line that the program's runtime splits up again.
TEST_F(SievixRun, StartedProgramGetsEveryArgumentAsGiven) {
  // The backslashes are the hard part on Windows. "C:\My Files\" needs quotes because of its
  // blank, and its last backslash would then escape the closing quote unless it is doubled. The
  // one with two backslashes before a quote tests the same rule inside an argument.
  const std::vector<std::string> arguments = {"a b", "say \"hi\"", "C:\\IN\\",   "C:\\My Files\\",
                                              "",    "a\\\\\"b",   "&|<>%PATH%^"};
  std::vector<std::string> command = {"-2", SIEVIX_TEST_PROGRAM, "args", home_ / "args.txt"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ASSERT_EQ(run(command).exitCode, 0);
  // The helper program writes one argument per line, so the empty argument shows up as an empty
  // line and an argument split in two would add one.
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(testing_support::readFile(home_ / "args.txt"), expected);
}

// Windows would hand a batch file to cmd.exe, which reads the arguments as a command line
// of its own: a program is never started that way, "cmd /c" starts a batch file on purpose.
TEST_F(SievixRun, BatchFileStartsOnlyThroughTheCommandInterpreter) {
  if (!testing_support::kWindowsPrograms) GTEST_SKIP() << "batch files are a Windows matter";
  testing_support::writeFile(home_ / "TOSS.BAT", "@echo off\r\nexit /b 5\r\n");
  // The batch file exists, so 255 means that it was refused and not that it could not be found. In
  // the second call the 5 comes from its own "exit /b 5", passed on through cmd.
  EXPECT_EQ(run({"-2", "TOSS.BAT", "&", "echo"}).exitCode, 255);
  EXPECT_EQ(run({"-2", "cmd", "/c", "TOSS.BAT"}).exitCode, 5);
}

TEST_F(SievixRun, RequestFromUserWithoutPasswordIsReported) {
  // The entry with the empty password has to stand before the base configuration, since the first
  // entry for an address is the one that counts.
  testing_support::writeFile(home_ / "sievix.cfg",
                             "USER = 2:246/500.1, , p1\\, Hans\n" + kBaseConfig + "DEBUG = ON\n");
  TestMessage request;
  request.to = "  sievix-robot";
  // The percent signs in both subjects check that a subject reaches the log as plain text and is
  // not taken for a format string.
  request.subject = "100% geheim";
  // The node from the message and the point from the FMPT kludge together make up the sender
  // 2:246/500.1 that the log line names.
  request.origNode = 500;
  request.text =
      "\x01MSGID: 2:246/500.1 1\r\x01"
      "FMPT 1\r%HILFE\r";
  TestMessage other;
  other.to = "Sysop";
  other.subject = "100% Rabatt";
  other.text = "Hallo\r";
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kPoint, kSystem, {request, other}));
  ASSERT_EQ(run().exitCode, 0);
  std::string text = log();
  EXPECT_NE(text.find("\n! DD Mon hh:mm:ss SX  ! User 2:246/500.1 ist hier nicht eingetragen "
                      "(Passwort konfiguriert?)"),
            std::string::npos);
  EXPECT_NE(text.find("\nD DD Mon hh:mm:ss SX    *  Bet.: 100% Rabatt"), std::string::npos);
  // The subject of a request carries a password and stays out of the log.
  EXPECT_NE(text.find("\nD DD Mon hh:mm:ss SX    *  Bet.: ***"), std::string::npos);
  // The password must not appear anywhere in the log, not only in the subject line, even with
  // DEBUG on.
  EXPECT_EQ(text.find("geheim"), std::string::npos);
  // The request travels on; its to-name lost the leading blanks the robot check removed.
  std::string written = testing_support::readFile(in("0001ABCD.PKT"));
  // The length 25 is 12 characters for the robot's name, its zero, 11 for the sender's name and
  // the zero behind it, so the search covers both names with their ends. Without the length the
  // string would stop at the first zero.
  EXPECT_NE(written.find(std::string("sievix-robot\0Hans Muster", 25)), std::string::npos);
}

}  // namespace
