/*
 * Runs the EXE functions against a scratch directory and compares return values, written files and
 * the log byte for byte. The permission tests only ask, the MSGTEXT.TXT tests write into a home
 * directory below the scratch one, and the RunCommand tests start real shell scripts. All of them
 * share one fixture with an open log; the aliases of it only give each group its own suite name.
 * The log grows within a test, so table tests remember its size and look at what a case added.
 */
#include "sievix/services/external_programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "platform/platform.h"
#include "sievix/runtime/log.h"
#include "tests/test_support.h"

using namespace ftn::literals;

namespace sievix {
namespace {

using testing_support::TempDir;

// A log in a scratch directory with a fixed clock.
class ProgramTest : public ::testing::Test {
 protected:
  // The fixed clock is what allows whole log lines with "01 Mar 09:05:07" to be expected. The log
  // must be open, because runAndLog leaves out its "Starte" line otherwise; a fatal failure here
  // keeps the test body from running.
  void SetUp() override {
    log_.now = testing_support::fixedLogTime;
    log_.file = platform::File::open(dir_ / "sievix.log", platform::OpenMode::kAppend);
    ASSERT_TRUE(log_.file.isOpen());
  }
  // The text is read back through the path and not through log_.file, hence the flush first.
  std::string logText() {
    log_.file.flush();
    return testing_support::readFile(dir_ / "sievix.log");
  }
  // An executable shell script in the scratch directory.
  std::string script(const std::string& name, const std::string& body) {
    // The path ends up in command texts, which runCommand splits at every blank and cuts at the
    // first ';', so neither the scratch directory nor the script name may contain one.
    std::string path = dir_ / name;
    testing_support::writeFile(path, "#!/bin/sh\n" + body);
    // The program is started directly by its path, so the file needs the execute permission as
    // well as its "#!" line.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  // Members are destroyed in reverse order, so the log goes before the directory its file lies in;
  // keep dir_ first.
  TempDir dir_;
  Log log_;
};

using IsCommandPermitted = ProgramTest;

// With EXE_MODE on a match permits; with it off only the deny list can permit, and only without a
// match. The ".." test comes on top of either result: "C:\TOOLS\..\WINDOWS\CMD.EXE /C DEL *.*"
// matches "C:\TOOLS\*" and is refused for its third component. It looks at the text before the
// first blank, so "/opt/sx/answer ../in" passes.
TEST_F(IsCommandPermitted, ExeModeAndPatterns) {
  const std::vector<std::string> tools = {"C:\\TOOLS\\*"};
  struct Case {
    const char* name;
    bool exeMode;
    bool denyList;
    std::vector<std::string> filters;
    const char* argument;
    bool permitted;
  };
  // The pattern "/opt/sx/answer" has no wildcard and is held against the whole argument, so the
  // same program with ";antwort.txt" behind it does not match.
  const Case cases[] = {
      {"mode on: a matching argument is permitted", true, false, tools, "C:\\TOOLS\\ANSWER.EXE /Q",
       true},
      {"mode on: another is refused", true, false, tools, "D:\\OTHER.EXE", false},
      {"mode on, empty list: nothing", true, false, {}, "C:\\TOOLS\\ANSWER.EXE", false},
      {"mode off: nothing, whatever the list", false, false, tools, "D:\\OTHER.EXE", false},
      {"mode off, empty list: nothing", false, false, {}, "D:\\OTHER.EXE", false},
      {"deny list: a matching argument is refused", false, true, tools, "C:\\TOOLS\\ANSWER.EXE /Q",
       false},
      {"deny list: another is permitted", false, true, tools, "D:\\OTHER.EXE", true},
      {"deny list, empty: everything", false, true, {}, "D:\\OTHER.EXE", true},
      {"the deny list does not count with mode on", true, true, tools, "D:\\OTHER.EXE", false},
      {"letters in any case", true, false, tools, "c:\\tools\\answer.exe", true},
      {"leading white space is ignored", true, false, tools, "  \tC:\\TOOLS\\ANSWER.EXE", true},
      {"the whole argument counts, template included",
       true,
       false,
       {"/opt/sx/answer"},
       "/opt/sx/answer;antwort.txt",
       false},
      {"'..' cannot climb out of a permitted directory", true, false, tools,
       "C:\\TOOLS\\..\\WINDOWS\\CMD.EXE /C DEL *.*", false},
      {"'..' cannot dodge a forbidden directory",
       false,
       true,
       {"/usr/bin/*"},
       "/opt/../usr/bin/rm -rf /",
       false},
      {"'..' in a parameter is the program's business",
       true,
       false,
       {"/opt/sx/*"},
       "/opt/sx/answer ../in",
       true},
      {"'..' is refused without patterns too", false, true, {}, "../bin/answer", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases write into the same log; only what lies behind this size belongs to the current
    // one.
    std::size_t before = logText().size();
    // The values are assigned by position, and two of them are bool: exeMode comes before
    // denyList, and swapping them would still compile.
    ExePermission permission{c.filters, c.exeMode, c.denyList};
    EXPECT_EQ(isCommandPermitted(c.argument, permission, log_), c.permitted);
    std::string logged = logText().substr(before);
    if (c.permitted) {
      EXPECT_EQ(logged, "");
    } else {
      // isCommandPermitted drops leading white space before it logs the argument, so the expected
      // line does the same. A refused case needs at least one other character, since front() must
      // not be called on an empty view.
      std::string_view argument = c.argument;
      while (argument.front() == ' ' || argument.front() == '\t') argument.remove_prefix(1);
      // Two of the four blanks behind "SX" end the log prefix, the other two begin the message
      // itself.
      EXPECT_EQ(logged, "\n! 01 Mar 09:05:07 SX    '" + std::string(argument) +
                            std::string("' ist als nicht ausführbar konfiguriert!"_cp.view()));
    }
  }
}

// The user's directory is dir_/user; no configuration: nothing else is his.
class PrepareMessageText : public ProgramTest {
 protected:
  // This override replaces the base version, which opens the log, so it has to call it.
  void SetUp() override {
    ProgramTest::SetUp();
    user_ = {"2:246/500.1", dir_ / "user/", dir_ / "user/FILTER.TXT"};
  }
  NameSource names() const { return {policy_, user_, 0}; }

  ConfinementPolicy policy_;
  UserScope user_;
};

// The name and the address are what $ABS$ and $ABSADR$ turn into in the template test. The body
// arrives as a view, and the tests pass a literal or a named string, so that the text outlives the
// context.
TemplateContext messageContext(std::string_view body) {
  TemplateContext context;
  context.senderName = "Hans Muster";
  context.senderAddress = "2:246/500.1";
  context.subject = "Termin";
  context.body = body;
  return context;
}

// The line with 0x01 is left out, the empty line between two CRs stays as a bare LF, and "%END"
// ends the text, so "nicht mehr" is not written. The 200 letters are longer than the 158-character
// pieces of nextLine and must arrive as one line.
TEST_F(PrepareMessageText, BodyUpToTheFirstCommandLineWithoutKludges) {
  testing_support::makeDirectories(dir_ / "home");
  // A file from an earlier message is already there; it has to be replaced as a whole and not
  // added to.
  testing_support::writeFile(dir_ / "home/MSGTEXT.TXT", "alter Inhalt, viel laenger als der neue");
  std::string body =
      "\x01TZUTC: 0100\rErste Zeile\r\rDritte\r" + std::string(200, 'L') + "\r%END\rnicht mehr\r";
  // "prog" has no ';' and thus no template name, which selects the plain message text.
  ASSERT_TRUE(prepareMessageText(messageContext(body), "prog", dir_ / "home", names(), log_));
  EXPECT_EQ(testing_support::readFile(dir_ / "home/MSGTEXT.TXT"),
            "Erste Zeile\n\nDritte\n" + std::string(200, 'L') + "\n");
  // The text is first written to "MSGTEXT.TXT.<process>"; a single name in the directory shows
  // that the rename took place.
  EXPECT_EQ(testing_support::listDirectory(dir_ / "home"), std::vector<std::string>{"MSGTEXT.TXT"});
  EXPECT_EQ(logText(), "");
}

TEST_F(PrepareMessageText, TemplateFromTheUserDirectory) {
  testing_support::makeDirectories(dir_ / "home");
  testing_support::makeDirectories(dir_ / "user");
  testing_support::writeFile(dir_ / "user/antwort.txt", "Von: $ABS$ ($ABSADR$)\r\n$QTXT$\r\n");
  // The blanks around the template name are trimmed away, so "antwort.txt" is looked up in the
  // user's directory.
  ASSERT_TRUE(prepareMessageText(messageContext("Hallo\r"), "prog.exe ; antwort.txt ",
                                 dir_ / "home", names(), log_));
  // The template's CR LF is kept, unlike the bare LF of the plain message text. The quoted line
  // brings a CR LF of its own, and the one behind $QTXT$ follows it, which gives two at the end.
  EXPECT_EQ(testing_support::readFile(dir_ / "home/MSGTEXT.TXT"),
            "Von: Hans Muster (2:246/500.1)\r\n> Hallo\r\n\r\n");
}

// A template that cannot be used does not stop the program: the reason is logged, the body is
// written in its place and the result is still true.
TEST_F(PrepareMessageText, MissingOrRefusedTemplateGivesTheMessageText) {
  testing_support::makeDirectories(dir_ / "home");
  testing_support::makeDirectories(dir_ / "user");
  // The file really exists and could be filled, so that only the refusal of its name can keep its
  // text out of MSGTEXT.TXT.
  testing_support::writeFile(dir_ / "geheim.txt", "$ABS$ darf das nicht lesen\n");
  struct Case {
    const char* name;
    std::string argument;
    std::string logged;
  };
  const Case cases[] = {
      {"missing", "prog;fehlt.txt",
       "\n! 01 Mar 09:05:07 SX  ! Kann nicht " + std::string("öffnen"_cp.view()) + ": " +
           (dir_ / "user/fehlt.txt") + " (Datei nicht vorhanden?!)"},
      {"climbing out of the user directory", "prog;../geheim.txt",
       "\n! 01 Mar 09:05:07 SX    ! Datei '../geheim.txt' abgelehnt: kein zul" +
           std::string("ässiger Dateiname"_cp.view())},
      {"absolute path elsewhere", "prog;" + (dir_ / "geheim.txt"),
       "\n! 01 Mar 09:05:07 SX    ! Datei '" + (dir_ / "geheim.txt") + "' abgelehnt: liegt au" +
           std::string("ßerhalb des Benutzerverzeichnisses"_cp.view())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t before = logText().size();
    ASSERT_TRUE(
        prepareMessageText(messageContext("Hallo\r"), c.argument, dir_ / "home", names(), log_));
    EXPECT_EQ(testing_support::readFile(dir_ / "home/MSGTEXT.TXT"), "Hallo\n");
    EXPECT_EQ(logText().substr(before), c.logged);
  }
}

// The directory "fehlt" is never created, so the temporary file cannot be written. The log names
// MSGTEXT.TXT, the final path, and the false result tells the caller not to start the program.
TEST_F(PrepareMessageText, HomeDirectoryNotWritable) {
  EXPECT_FALSE(
      prepareMessageText(messageContext("Hallo\r"), "prog", dir_ / "fehlt", names(), log_));
  EXPECT_EQ(logText(), "\n! 01 Mar 09:05:07 SX    Kann '" + (dir_ / "fehlt/MSGTEXT.TXT") +
                           "' nicht erstellen.");
}

using RunCommand = ProgramTest;

// Blanks are the only places where words are split, so "hi\ntouch" stays one argument and "|"
// becomes an argument of its own. The first case differs: its text is cut at the ';', which leaves
// just "hi".
TEST_F(RunCommand, MetacharactersReachTheProgramAsTextAndStartNothingElse) {
  // The script puts each argument in brackets, which makes the word borders visible, and writes
  // them to "args" in its own directory, found through $0.
  std::string record = script("record", "printf '[%s]' \"$@\" > \"$(dirname \"$0\")/args\"\n");
  // This file is never created by the test; if it appears, a "touch" in some argument was carried
  // out.
  const std::string victim = dir_ / "victim";
  struct Case {
    const char* name;
    std::string argument;
    std::string arguments;  // as the program got them
  };
  const Case cases[] = {
      {"';' ends the command text (a template name follows)", record + " hi; touch " + victim,
       "[hi]"},
      {"pipe", record + " hi | touch " + victim, "[hi][|][touch][" + victim + "]"},
      {"and", record + " && touch " + victim, "[&&][touch][" + victim + "]"},
      {"background", record + " & touch " + victim, "[&][touch][" + victim + "]"},
      {"command substitution", record + " $(touch " + victim + ")", "[$(touch][" + victim + ")]"},
      {"backticks", record + " `touch " + victim + "`", "[`touch][" + victim + "`]"},
      {"variables are not expanded", record + " $HOME", "[$HOME]"},
      {"a line break", record + " hi\ntouch " + victim, "[hi\ntouch][" + victim + "]"},
      {"redirection", record + " >" + victim, "[>" + victim + "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a program that failed to write could pass with the arguments left by the case
    // before.
    std::remove((dir_ / "args").c_str());
    EXPECT_EQ(runCommand(c.argument, log_), 0);
    EXPECT_EQ(testing_support::readFile(dir_ / "args"), c.arguments);
    EXPECT_FALSE(testing_support::exists(victim));
  }
}

// The first text is cut at ';' and trimmed to the script and " a  b", whose two blanks give the
// words "a", "" and "b". Each word is logged with a blank behind it, the empty one too. "Starte"
// is logged before the attempt, so it also stands in front of the two failures.
TEST_F(RunCommand, LogsTheWordsAndTheResult) {
  std::string fails = script("fails", "exit 3\n");
  EXPECT_EQ(runCommand(fails + " a  b ;vorlage.txt", log_), 3);
  EXPECT_EQ(runCommand(dir_ / "fehlt/prog.exe /Q", log_), -1);
  // An empty text still gives one word, the empty one, so there is a program name to try; it is
  // logged as "Starte" with two blanks.
  EXPECT_EQ(runCommand("", log_), -1);
  EXPECT_EQ(logText(),
            "\n+ 01 Mar 09:05:07 SX  Starte " + fails + " a  b " +  // two blanks: an empty word
                "\n- 01 Mar 09:05:07 SX  " +
                std::string("Programm beendet. Rückgabewert: 3"_cp.view()) +
                "\n+ 01 Mar 09:05:07 SX  Starte " + (dir_ / "fehlt/prog.exe") + " /Q " +
                "\n! 01 Mar 09:05:07 SX  Programm konnte nicht gestartet werden (nicht gefunden?)" +
                "\n+ 01 Mar 09:05:07 SX  Starte  " +
                "\n! 01 Mar 09:05:07 SX  Programm konnte nicht gestartet werden (nicht gefunden?)");
}

// Standard output goes to /dev/null while it lives, so that a talkative program does not
// flood the test's output.
class SilencedOutput {
 public:
  // The switch is made on the descriptor and not on stdout, because a started program inherits the
  // descriptor. Flushing first sends text already buffered to the real output.
  SilencedOutput() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  // The flush comes before the switch back, so that text buffered in the meantime still goes to
  // /dev/null. The saved descriptor is closed after it has been copied back.
  ~SilencedOutput() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
};

// runCommand waits for the program to end. If its output went into a pipe that nobody emptied, the
// program would block once the pipe was full, and the wait would never end. The second script
// shows that the next start works as usual.
TEST_F(RunCommand, AProgramPrintingMegabytesDoesNotStopTheRun) {
  // The exit value of the pipeline is that of tr, its last command; the doubled backslash reaches
  // the script as '\0'.
  std::string talkative = script("talkative", "head -c 8000000 /dev/zero | tr '\\0' x\n");
  std::string quiet = script("quiet", "exit 0\n");
  {
    // It lives only to the end of this block, so the output is back before the second program
    // runs.
    SilencedOutput silenced;
    EXPECT_EQ(runCommand(talkative, log_), 0);
  }
  EXPECT_EQ(runCommand(quiet, log_), 0);
  EXPECT_EQ(logText(),
            "\n+ 01 Mar 09:05:07 SX  Starte " + talkative + " " + "\n- 01 Mar 09:05:07 SX  " +
                std::string("Programm beendet. Rückgabewert: 0"_cp.view()) +
                "\n+ 01 Mar 09:05:07 SX  Starte " + quiet + " " + "\n- 01 Mar 09:05:07 SX  " +
                std::string("Programm beendet. Rückgabewert: 0"_cp.view()));
}

// The temporary MSGTEXT.TXT of a run that was killed is removed by the next one; that of a
// run still going stays.
TEST_F(PrepareMessageText, TemporaryTextsOfEndedRunsGo) {
  testing_support::makeDirectories(dir_ / "home");
  // The file with this process's own number has to go although the process is alive: the number
  // may have been used by an earlier run.
  const std::string own = std::to_string(platform::currentProcessId());
  // 999999 must be the number of no running process, while 1 is in use on a Unix system.
  // "MSGTEXT.TXT" has no further dot and "ANDERS.TXT.999999" another beginning, so neither fits
  // the searched pattern.
  for (const std::string& name :
       std::vector<std::string>{"MSGTEXT.TXT.999999", "MSGTEXT.TXT." + own, "MSGTEXT.TXT.1",
                                "MSGTEXT.TXT", "ANDERS.TXT.999999"}) {
    testing_support::writeFile(dir_ / ("home/" + name), "x");
  }
  removeStaleMessageText(dir_ / "home/");
  EXPECT_EQ(testing_support::listDirectory(dir_ / "home"),
            (std::vector<std::string>{"ANDERS.TXT.999999", "MSGTEXT.TXT", "MSGTEXT.TXT.1"}));
}

}  // namespace
}  // namespace sievix
