/*
 * Runs the EXE action against a real shell script in a temporary tree and judges it by the files
 * the script leaves behind. The script copies MSGTEXT.TXT to "seen" and its arguments to "args",
 * so a test can tell what was there at the start and whether there was a start at all. The log is
 * compared as well.
 */
#include "sievix/filter/exe_action.h"

#include <filesystem>
#include <string>

#include "common/cp437.h"
#include "sievix/filter/action_test_fixture.h"

using namespace ftn::literals;

namespace sievix {
namespace {

class ExeAction : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    testing_support::makeDirectories(dir_ / "bin");
    // The program keeps what MSGTEXT.TXT held when it ran, and its arguments.
    program_ = dir_ / "bin/answer";
    // Each argument is printed in brackets, so the borders between arguments show: '/Q' alone
    // gives '[/Q]', and a wrong split would look different.
    testing_support::writeFile(
        program_, "#!/bin/sh\ncat '" + (dir_ / "home/MSGTEXT.TXT") + "' > '" + (dir_ / "seen") +
                      "'\nprintf '[%s]' \"$@\" > '" + (dir_ / "args") + "'\n");
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  }

  // True when the program was started.
  bool run(const std::string& argument) {
    // The context needs a name because runExeAction takes it by non-const reference.
    ActionContext actionContext = context();
    return runExeAction(argument, 3, filterMessage_, facts_, actionContext);
  }

  std::string program_;
};

TEST_F(ExeAction, TemplateFilledIntoMsgtextThenTheProgramStarted) {
  environment_.exeMode = true;
  environment_.exeFilters = {dir_ / "bin/*"};
  testing_support::writeFile(dir_ / "user/antwort.txt", "$ABS$ ($ABSADR$) an $EMPADR$:\n$TXT$\n");
  EXPECT_TRUE(run("  " + program_ + " /Q;antwort.txt"));
  const std::string filled =
      "Otto Sender (2:240/7.0) an 2:246/500.1:\r\nHallo Hans,\r\nbis morgen.\r\n"
      "-+- GoldED\r\n\r\n";
  // Equal contents here and in "seen" prove that the file was complete before the program ran. The
  // template's bare LF comes out as CR LF.
  EXPECT_EQ(testing_support::readFile(dir_ / "home/MSGTEXT.TXT"), filled);
  EXPECT_EQ(testing_support::readFile(dir_ / "seen"), filled);
  EXPECT_EQ(testing_support::readFile(dir_ / "args"), "[/Q]");
  EXPECT_EQ(logText(), "\n+ 01 Mar 09:05:07 SX  Starte " + program_ + " /Q " +
                           "\n- 01 Mar 09:05:07 SX  " +
                           std::string("Programm beendet. Rückgabewert: 0"_cp.view()));
}

TEST_F(ExeAction, RefusedCommandWritesAndStartsNothing) {
  environment_.exeMode = true;
  // The filter names another directory, so the same mode that permits the command above refuses it
  // here.
  environment_.exeFilters = {dir_ / "andere/*"};
  EXPECT_FALSE(run(program_ + " /Q"));
  EXPECT_FALSE(testing_support::exists(dir_ / "home/MSGTEXT.TXT"));
  EXPECT_FALSE(testing_support::exists(dir_ / "args"));
  EXPECT_EQ(logText(), "\n! 01 Mar 09:05:07 SX    '" + program_ + " /Q" +
                           std::string("' ist als nicht ausführbar konfiguriert!"_cp.view()));
}

TEST_F(ExeAction, APermittedCommandRunsExactlyItsProgram) {
  environment_.exeMode = true;
  // The '*' admits whatever parameters follow, so all four commands get past the permission check
  // and only the way of starting decides what happens.
  environment_.exeFilters = {dir_ / "bin/answer *"};
  const std::string victim = dir_ / "victim";
  for (const std::string& argument :
       {program_ + " hi; touch " + victim, program_ + " hi && touch " + victim,
        program_ + " hi | touch " + victim, program_ + " hi `touch " + victim + "`"}) {
    SCOPED_TRACE(argument);
    EXPECT_TRUE(run(argument));
    EXPECT_TRUE(testing_support::exists(dir_ / "args"));
    EXPECT_FALSE(testing_support::exists(victim));
  }
  // The file holds the last command's arguments: the backticks arrive as plain characters, and
  // 'touch' is a parameter, not a second program.
  EXPECT_EQ(testing_support::readFile(dir_ / "args"), "[hi][`touch][" + victim + "`]");
  // Behind ';' stands a template name: it is not found, and the message text is written.
  EXPECT_NE(logText().find("! Kann nicht " + std::string("öffnen"_cp.view()) + ": " +
                           (dir_ / "user/touch ") + victim),
            std::string::npos);
}

}  // namespace
}  // namespace sievix
