/*
 * Runs whole requests against a temporary directory and compares the reply mail, the log and the
 * files left behind with exact text. The fixture lays out a home directory with one user, serve
 * builds the robot from the fixture's members and passes the request to processRemoteRequest, and
 * replyText cuts the mail down to what the user reads. replyMessage expects exactly one mail, so a
 * test that serves again and reads the reply has to empty the netmail folder first. Three further
 * tests call the command recogniser, the block copier and sayTextFile directly.
 */
#include "sievix/robot/robot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "common/msgid.h"
#include "common/text.h"
#include "formats/stored_message.h"
#include "platform/platform.h"
#include "sievix/robot/commands.h"
#include "sievix/robot/error_report.h"
#include "sievix/robot/reply.h"
#include "sievix/robot/robot_files.h"
#include "sievix/robot/text_store.h"
#include "sievix/runtime/confinement.h"
#include "sievix/runtime/log.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using namespace ftn::literals;
using testing_support::TempDir;
using std::string_literals::operator""s;

// The tests count on this layout: a setting ahead of the first criterion, 14 bytes with its CR LF;
// a comment and an empty line inside the first criterion; a second criterion whose keyword is in
// capitals. Changing a line here changes the files expected after %DEL, %PASSIV and %SEND_LOG.
const std::string kFilter =
    "Send_Log = 2\r\n"
    "Kriterium = Werbung\r\n"
    "Brett = ALLE\r\n"
    ";Werbung fliegt raus\r\n"
    "Suche_nach = Betreff: Rabatt\r\n"
    "\r\n"
    "KRITERIUM = Spam\r\n"
    "Brett = NetMail\r\n"
    "Suche_nach = Betreff: Gewinn\r\n";
const std::string kHelp = "Sievix-Hilfe\r\n%NEU ersetzt die Filterdatei.\r\n";
// Ends without the zero byte that closes a reply; reply() adds it, and the test of the bounds
// counts it apart.
const std::string kEndOfReply =
    "\r\n\r\nHilfe zu Sievix: Befehl '%HILFE'.\r\n--- Sievix v1.51ß2"_cp.view().data();

// The rule under a heading is as long as the heading: 20 characters before the command and 2
// behind it, so %END gets 26. 0xC4 is the single horizontal line of CP437, 0xCD in replyHead the
// double one.
std::string heading(std::string_view line) {
  return "\r\n\r\nBearbeite Kommando '" + std::string(line) + "':\r\n" +
         std::string(22 + line.size(), '\xC4') + "\r\n";
}

std::string replyHead() { return "Anforderungsreport\r\n" + std::string(18, '\xCD'); }

// A reply as the user reads it: the head, the given text and the tail.
std::string reply(std::string_view commands) {
  return replyHead() + std::string(commands) + kEndOfReply + std::string(1, '\0');
}

// The home directory with the user's own directory p1, a help file and one netmail folder.
class RemoteRequestTest : public ::testing::Test {
 protected:
  // The log time is fixed so that log lines can be compared word for word. The mail context keeps
  // pointers to log_ and msgid_, which live as long as the fixture.
  void SetUp() override {
    testing_support::makeDirectories(dir_ / "netmail");
    testing_support::makeDirectories(dir_ / "p1");
    testing_support::writeFile(dir_ / "p1/FILTER.TXT", kFilter);
    testing_support::writeFile(dir_ / "SIEVIX.HLP", kHelp);
    log_.now = testing_support::fixedLogTime;
    log_.file = platform::File::open(dir_ / "sievix.log", platform::OpenMode::kAppend);
    mail_.netmailFolders = {{dir_ / "netmail/", 2}};
    mail_.log = &log_;
    mail_.msgid = &msgid_;
    request_.senderAddress = "2:246/500.1";
    request_.destinationAddress = "2:246/500.0";
    request_.senderName = "Hans Muster";
    request_.subject = "geheim";
    request_.msgid = " 2:246/500.1 1a2b3c4d";
    request_.filterPath = dir_ / "p1/FILTER.TXT";
    request_.password = "geheim";
    request_.userDirectory = dir_ / "p1/";
    request_.textLimit = 2;
    request_.systemAddresses = {"2:246/1.0", "2:246/500.0"};
    request_.reservedNames = {"sievix.log"};
  }

  // Serves the request for the user of its sender address, as the scan does, or for
  // `user_` when it is set, as a packet of that user does.
  unsigned serve(const std::string& body) {
    // The request holds a view of the body. The copy in the fixture keeps that view valid after
    // serve returns, when the caller's string may be gone.
    body_ = body;
    request_.body = body_;
    request_.userAddress = user_.empty() ? request_.senderAddress : user_;
    Configuration config;
    config.homeDirectory = home_;
    config.netmailFolders = mail_.netmailFolders;
    // The robot keeps references to the policy and the home directory but its own copy of the
    // limits. The policy can be a local because the robot does not outlive this call, and a test
    // must set limits_ before it calls serve.
    ConfinementPolicy policy = makeConfinementPolicy(config, {});
    Robot robot{mail_, log_, *files_, home_, policy, limits_};
    return processRemoteRequest(robot, request_);
  }

  std::vector<std::string> replies() { return testing_support::listDirectory(dir_ / "netmail"); }

  // The whole stored message of the only reply.
  std::string replyMessage() {
    std::vector<std::string> names = replies();
    EXPECT_EQ(names.size(), 1u);
    // The empty string keeps names[0] from being read on an empty list; the expectation above has
    // failed by then.
    return names.empty() ? std::string()
                         : testing_support::readFile(dir_ / ("netmail/" + names[0]));
  }

  // The reply's text behind its kludges.
  std::string replyText() {
    // The literal is split because a C right after \x01 would be read as a further hex digit.
    std::string message = replyMessage();
    std::string chrs =
        "\x01"
        "CHRS: IBMPC 2\r\n";
    std::size_t at = message.find(chrs);
    return at == std::string::npos ? message : message.substr(at + chrs.size());
  }

  std::string logText() {
    // Lines may still wait in the file object's buffer, while the test reads the file by its name.
    // The log grows across the requests of one test.
    log_.file.flush();
    return testing_support::readFile(dir_ / "sievix.log");
  }
  std::string filter() { return testing_support::readFile(dir_ / "p1/FILTER.TXT"); }

  TempDir dir_;
  // Built from dir_, so it must stay declared behind it: members are initialised in the order of
  // declaration.
  std::string home_ = dir_.path() + "/";
  DiskFiles disk_;
  RobotFiles* files_ = &disk_;
  RobotLimits limits_;
  std::string user_;
  Log log_;
  ftn::MsgidSerialState msgid_;
  MailContext mail_;
  RemoteRequest request_;
  std::string body_;
};

// ---- Reply, destination and password ----------------------------------------------------

TEST_F(RemoteRequestTest, ReplyToTheSenderAnswersTheRequest) {
  // %END runs but sets neither bit, so an outcome of 0 is no sign of a refusal.
  EXPECT_EQ(serve("%END\r"), 0u);
  std::string message = replyMessage();
  // Stops the test before the decoder is given a header's length of bytes that a short or empty
  // message does not have.
  ASSERT_GT(message.size(), ftn::kStoredHeaderSize);
  ftn::StoredMessageHeader header = ftn::decodeStoredMessageHeader(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(message.data()), ftn::kStoredHeaderSize));
  EXPECT_EQ(ftn::fieldText(header.fromUserName), "Sievix v1.51ß2"_cp.view());
  EXPECT_EQ(ftn::fieldText(header.toUserName), "Hans Muster");
  EXPECT_EQ(ftn::fieldText(header.subject), "Anforderungsreport");
  EXPECT_EQ(header.origNode, 500);
  EXPECT_EQ(header.destPoint, 1);
  EXPECT_EQ(header.attribute, kDefaultNetmailAttributes);
  EXPECT_NE(message.find("\x01REPLY: 2:246/500.1 1a2b3c4d\r\n"), std::string::npos);
  EXPECT_EQ(replyText(), reply(heading("%END")));
  EXPECT_NE(
      logText().find("\n+ 01 Mar 09:05:07 SX    Bearbeite Anforderung von Hans Muster: '***'"),
      std::string::npos);
}

TEST_F(RemoteRequestTest, RequestToAnotherSystemGetsNoReplyAndChangesNothing) {
  // Differs from the system's second address in the point alone, so the point counts in the
  // comparison.
  request_.destinationAddress = "2:246/500.7";
  EXPECT_EQ(serve("%NEU\rKriterium = X\r"), 0u);
  EXPECT_TRUE(replies().empty());
  EXPECT_EQ(filter(), kFilter);
  EXPECT_EQ(logText(),
            "\n! 01 Mar 09:05:07 SX  Nachricht an Sievix, 2:246/500.7 von 2:246/500.1 nicht an "
            "System-Aka gerichtet");
}

TEST_F(RemoteRequestTest, PasswordComparesItsFirstEightCharactersWithoutCase) {
  struct Case {
    const char* name;
    const char* password;
    const char* subject;
    bool accepted;
  };
  // A password of six letters is met by 'geheim bitte schnell', so words behind it do not count,
  // while 'geh' is too short. Of 'geheimnis' the eight characters 'geheimni' are enough. The
  // umlauts are bytes outside ASCII and are not folded, so ü and Ü differ. With no password
  // configured the request is refused.
  const Case cases[] = {
      {"same", "geheim", "geheim", true},
      {"other case", "geheim", "GeHeIm", true},
      {"words behind it", "geheim", "geheim bitte schnell", true},
      {"blanks around it", "geheim", "  geheim  ", true},
      {"first letters only", "geheim", "geh", false},
      {"one letter wrong", "geheim", "geheIn", false},
      {"umlaut is no ASCII letter", "grün", "GRÜN", false},
      {"eight of a longer password", "geheimnis", "GEHEIMNI", true},
      {"no password configured", "", "irgendwas", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "netmail");
    testing_support::makeDirectories(dir_ / "netmail");
    request_.password = c.password;
    request_.subject = c.subject;
    unsigned outcome = serve("%NEU\rKriterium = X\r");
    EXPECT_EQ(outcome, c.accepted ? unsigned{kFilterChanged} : 0u);
    EXPECT_EQ(filter() == kFilter, !c.accepted);
    // An accepted case has overwritten the filter file, and the next case compares with the
    // original again.
    testing_support::writeFile(dir_ / "p1/FILTER.TXT", kFilter);
  }
}

TEST_F(RemoteRequestTest, RefusalsCarryTheHelpFileAndNeverThePassword) {
  struct Case {
    const char* name;
    const char* subject;
    std::string replyText;
    std::string logLine;
  };
  const std::string wrong = "! Falsches Passwort: '***', Befehl nicht ausgeführt."_cp.view().data();
  // A refusal has neither the report heading nor the help hint of a normal reply. It consists of
  // the reason, the help file and the tear line, so it is not built with reply().
  const Case cases[] = {
      {"empty subject", "   ",
       "Im Betreff der Nachricht wurde kein Passwort angegeben.\r\n" + kHelp +
           "\r\n--- Sievix v1.51ß2"_cp.view().data(),
       "\n! 01 Mar 09:05:07 SX    Kein Passwort angegeben!"},
      {"wrong password", "Geheim0815", wrong + kHelp + "\r\n--- Sievix v1.51ß2"_cp.view().data(),
       "\n! 01 Mar 09:05:07 SX  " + wrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "netmail");
    testing_support::makeDirectories(dir_ / "netmail");
    // The configured password and the wrong one are made of the same two parts in swapped order.
    // The searches for '0815' and 'Geheim' further down thus find a leak of the first by its
    // digits and of the second by either half.
    request_.password = "0815geheim";
    request_.subject = c.subject;
    EXPECT_EQ(serve("%NEU\rKriterium = X\r%TEXT NEU a\rx\r"), 0u);
    EXPECT_EQ(replyText(), c.replyText + std::string(1, '\0'));
    EXPECT_NE(logText().find(c.logLine), std::string::npos);
    EXPECT_EQ(filter(), kFilter);
    EXPECT_FALSE(testing_support::exists(dir_ / "p1/SVXTXT.DAT"));
  }
  // The reply is that of the last case, while the log covers both.
  for (const std::string& text : {replyMessage(), logText()}) {
    EXPECT_EQ(text.find("0815"), std::string::npos);
    EXPECT_EQ(text.find("Geheim"), std::string::npos);
  }
}

TEST_F(RemoteRequestTest, MissingHelpFileIsReported) {
  std::filesystem::remove(dir_ / "SIEVIX.HLP");
  // The command counts as run even though its file is missing: the bit does not tell that content
  // was found.
  EXPECT_EQ(serve("%HILFE\r"), unsigned{kContentSent});
  std::string line = "! Kann nicht öffnen: "_cp.view().data() + dir_.path() +
                     "/SIEVIX.HLP (Datei nicht vorhanden?!)";
  EXPECT_EQ(replyText(), reply(heading("%HILFE") + line));
  EXPECT_NE(logText().find("\n! 01 Mar 09:05:07 SX  " + line), std::string::npos);
}

TEST_F(RemoteRequestTest, ImportRecordInFipsMode) {
  testing_support::makeDirectories(dir_ / "fips");
  mail_.fipsDirectory = dir_ / "fips/";
  EXPECT_EQ(serve("%END\r"), 0u);
  std::string record = testing_support::readFile(dir_ / "fips/SIEVIX.IMP");
  // The first two flag lines end in LF, the lines behind them in CR LF. The zero byte of the reply
  // stays in the record ahead of @EndText, since the sum is a std::string and is compared in its
  // full length.
  EXPECT_EQ(record,
            "SendDirect\nPrivateMail\nClearMsgText\r\nArea NETMAIL\r\nFrom Sievix v1.51ß2\r\n"
            "FromAdr 2:246/500.0\r\nTo Hans Muster\r\nToAdr 2:246/500.1\r\n"
            "Subject Anforderungsreport\r\n@BeginText\r\n"_cp.view()
                    .data() +
                reply(heading("%END")) + "\r\n@EndText\r\nWriteMail\r\n");
}

// ---- Command words and the command loop --------------------------------------------------

TEST(RecogniseCommand, FirstCharactersInAnyCaseInTableOrder) {
  struct Case {
    const char* line;
    int textLimit;
    RemoteCommand expected;
  };
  // A command is known by its first characters, so '%NEUE DATEI' is %NEU and '%ENDE' is %END, but
  // '%SEND FILTE' is one letter short. A leading blank or a missing '%' makes the line unknown.
  // The %TEXT commands need a limit above 0; both 0 and -1 turn them off.
  const Case cases[] = {
      {"%SEND FILTER", 0, RemoteCommand::kSendFilter},
      {"%send filter bitte", 0, RemoteCommand::kSendFilter},
      {"%SEND FILTE", 0, RemoteCommand::kUnknown},
      {"%neu", 0, RemoteCommand::kNew},
      {"%NEUE DATEI", 0, RemoteCommand::kNew},
      {"%ADDIERE", 0, RemoteCommand::kAdd},
      {"%Del Werbung", 0, RemoteCommand::kDelete},
      {"%PASSIV x", 0, RemoteCommand::kPassive},
      {"%aktiv x", 0, RemoteCommand::kActive},
      {"%SEND_LOG 5", 0, RemoteCommand::kSendLog},
      {"%send_stat=3", 0, RemoteCommand::kSendStat},
      {"%SEND_STA", 0, RemoteCommand::kUnknown},
      {"%TEXT NEU a", 1, RemoteCommand::kTextNew},
      {"%text info", 1, RemoteCommand::kTextInfo},
      {"%TEXT DEL a", 1, RemoteCommand::kTextDelete},
      {"%TEXT SEND a", 1, RemoteCommand::kTextSend},
      {"%TEXT INFO", 0, RemoteCommand::kUnknown},
      {"%TEXT SEND a", -1, RemoteCommand::kUnknown},
      {"%HILFE", 0, RemoteCommand::kHelp},
      {"%help me", 0, RemoteCommand::kHelp},
      {"%HELLO", 0, RemoteCommand::kUnknown},
      {"%END", 0, RemoteCommand::kEnd},
      {"%ENDE", 0, RemoteCommand::kEnd},
      {"NEU", 0, RemoteCommand::kUnknown},
      {" %NEU", 0, RemoteCommand::kUnknown},
      {"%", 0, RemoteCommand::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(recogniseCommand(c.line, c.textLimit), c.expected);
  }
}

TEST_F(RemoteRequestTest, CommandLoopPassesOverEmptyAndKludgeLinesAndEndsAtTearLines) {
  struct Case {
    const char* name;
    std::string body;
    std::string commands;
  };
  // Lines are trimmed before they are judged, so a tab alone counts as empty and the LF of a CR LF
  // pair vanishes from the front of the next line. The heading shows the command as typed, without
  // its blanks. A line needs its closing CR to be run, which is why '%HILFE' at the very end has
  // no effect.
  const Case cases[] = {
      {"only %END", "%END\r", heading("%END")},
      {"blanks trimmed, empty and kludge lines", "\r  %end  \r\r\x01Via x\r\t\r", heading("%end")},
      {"tear line", "%END\r---\r%HILFE\r", heading("%END")},
      {"tear line with text", "%END\r  --- GoldED\r%HILFE\r", heading("%END")},
      {"two dashes and 0xFF", "%END\r--\xFF\r%HILFE\r", heading("%END")},
      {"a last line without CR is no line", "%END\r%HILFE", heading("%END")},
      {"unknown", "Hallo Sievix\r", heading("Hallo Sievix") + "Unbekannter Befehl: 'Hallo Sievix'"},
      {"CR LF", "%END\r\n%END\r\n", heading("%END") + heading("%END")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "netmail");
    testing_support::makeDirectories(dir_ / "netmail");
    // The outcome checks the tear lines too: a %HILFE run behind one would set kContentSent.
    EXPECT_EQ(serve(c.body), 0u);
    EXPECT_EQ(replyText(), reply(c.commands));
  }
  EXPECT_NE(logText().find("\n! 01 Mar 09:05:07 SX  Unbekannter Befehl: 'Hallo Sievix'"),
            std::string::npos);
}

TEST_F(RemoteRequestTest, OverlongCommandLinesComeInPiecesOf158) {
  // Command lines are cut at 158 characters, so 300 give 158 and 142. The second piece is taken as
  // a command of its own and gets its own heading.
  std::string line = "%XYZ" + std::string(296, 'x');  // 300 characters
  EXPECT_EQ(serve(line + "\r"), 0u);
  std::string first = line.substr(0, 158);
  std::string second = line.substr(158, 142);
  EXPECT_EQ(replyText(), reply(heading(first) + "Unbekannter Befehl: '" + first + "'" +
                               heading(second) + "Unbekannter Befehl: '" + second + "'"));
}

// ---- Filter file commands ----------------------------------------------------------------

TEST_F(RemoteRequestTest, NeuReplacesTheFilterAndSendFilterSendsItBack) {
  // Inside a filter block the empty line and the kludge line are dropped. %END closes the block
  // and is then run by the loop as a command, so it has a heading of its own.
  unsigned outcome =
      serve("%NEU\rKriterium = A\rBrett = ALLE\r\r\x01PID: x\rAktion = Kill\r%END\r%SEND FILTER\r");
  EXPECT_EQ(outcome, unsigned{kFilterChanged | kContentSent});
  // %NEU writes LF line ends, and %SEND FILTER turns them into CR LF for the mail.
  EXPECT_EQ(filter(), "Kriterium = A\nBrett = ALLE\nAktion = Kill\n");
  EXPECT_EQ(replyText(), reply(heading("%NEU") +
                               "Die alte Filterdatei wurde durch die zugeschickte neue ersetzt." +
                               heading("%END") + heading("%SEND FILTER") +
                               "Kriterium = A\r\nBrett = ALLE\r\nAktion = Kill\r\n"));
  EXPECT_FALSE(testing_support::exists(dir_ / "p1/FILTER.TXT.TMP"));
}

TEST_F(RemoteRequestTest, BlocksEndAtTheNextCommandAtTearLinesAndAtTheEnd) {
  struct Case {
    const char* name;
    std::string body;
    std::string filter;
    std::string commands;
  };
  const std::string replaced = "Die alte Filterdatei wurde durch die zugeschickte neue ersetzt.";
  const std::string appended =
      "Das neue Kriterium wurde an die Filterdatei angehängt."_cp.view().data();
  // A '%' command both ends the block and is run itself; a tear line ends the whole request, so
  // the %HILFE behind it stays unrun. The end of the body also closes a block, without %END. %ADD
  // writes CR LF here because the old file has it.
  const Case cases[] = {
      {"next command ends the block", "%NEU\rA\r%HILFE\r", "A\n",
       heading("%NEU") + replaced + heading("%HILFE") + kHelp},
      {"tear line ends block and request", "%NEU\rA\r--- x\r%HILFE\r", "A\n",
       heading("%NEU") + replaced},
      {"end of body, no %END", "%NEU\rA\rB\r", "A\nB\n", heading("%NEU") + replaced},
      {"add to the old file", "%ADD\rKriterium = Neu\r", kFilter + "Kriterium = Neu\r\n",
       heading("%ADD") + appended},
      {"addiere counts as add", "%addiere\rC\r%end\r", kFilter + "C\r\n",
       heading("%addiere") + appended + heading("%end")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "netmail");
    testing_support::makeDirectories(dir_ / "netmail");
    testing_support::writeFile(dir_ / "p1/FILTER.TXT", kFilter);
    // Masks the other bit, which the case with %HILFE sets as well.
    EXPECT_EQ(serve(c.body) & kFilterChanged, unsigned{kFilterChanged});
    EXPECT_EQ(filter(), c.filter);
    EXPECT_EQ(replyText(), reply(c.commands));
  }
}

TEST_F(RemoteRequestTest, LongLinesArriveWhole) {
  // 19 characters and 381 make 400, well beyond the 158 at which a command line is cut. Lines of a
  // block must not suffer this cut: in 'piece' the second part would begin with %NEU, and taking
  // it for a command would end the block.
  std::string line400 = "Suche_nach = Text: " + std::string(381, 'q');
  std::string line158 = std::string(157, 'k') + "!";   // a line of exactly 158 characters
  std::string piece = std::string(158, 'p') + "%NEU";  // a '%' inside a long line is no command
  serve("%NEU\r" + line400 + "\r" + line158 + "\rnext\r" + piece + "\r");
  EXPECT_EQ(filter(), line400 + "\n" + line158 + "\nnext\n" + piece + "\n");
}

TEST_F(RemoteRequestTest, AddBeginsALineOfItsOwnInTheFilesLineEnds) {
  // The last line has no line end, so one is added before the new text; otherwise both would run
  // together. The replies pile up in the folder here, which does not matter because none is read.
  testing_support::writeFile(dir_ / "p1/FILTER.TXT", "Kriterium = Alt\r\nAktion = Kill");
  serve("%ADD\rKriterium = Neu\r");
  EXPECT_EQ(filter(), "Kriterium = Alt\r\nAktion = Kill\r\nKriterium = Neu\r\n");
  // 0x1A is the old end-of-file mark. It has to go before text is added, or a reader that stops
  // there would not see the new criterion.
  testing_support::writeFile(dir_ / "p1/FILTER.TXT", "Kriterium = Alt\r\n\x1A");
  serve("%ADD\rKriterium = Neu\r");
  EXPECT_EQ(filter(), "Kriterium = Alt\r\nKriterium = Neu\r\n");
  testing_support::writeFile(dir_ / "p1/FILTER.TXT", "Kriterium = Alt\n");
  serve("%ADD\rKriterium = Neu\r");
  EXPECT_EQ(filter(), "Kriterium = Alt\nKriterium = Neu\n");
}

TEST_F(RemoteRequestTest, DelRemovesEveryCriterionThatNamesTheArgument) {
  // "Spam" holds an 'a' in any case, "Werbung" does not.
  EXPECT_EQ(serve("%DEL A\r"), unsigned{kFilterChanged});
  // The first criterion stays although 'ALLE', 'raus' and 'Rabatt' hold an 'a': the argument is
  // looked for in the Kriterium line alone. The empty line belongs to that criterion and stays
  // too.
  EXPECT_EQ(filter(),
            "Send_Log = 2\r\n"
            "Kriterium = Werbung\r\n"
            "Brett = ALLE\r\n"
            ";Werbung fliegt raus\r\n"
            "Suche_nach = Betreff: Rabatt\r\n"
            "\r\n");
  EXPECT_EQ(replyText(), reply(heading("%DEL A") + "Kriterium gelöscht: A\n"_cp.view().data()));
  // Every criterion's first line holds "Kriterium", so 'r' names them all.
  std::filesystem::remove_all(dir_ / "netmail");
  testing_support::makeDirectories(dir_ / "netmail");
  testing_support::writeFile(dir_ / "p1/FILTER.TXT", kFilter);
  serve("%DEL r\r");
  // The setting stands ahead of the first criterion, so it belongs to none and survives.
  EXPECT_EQ(filter(), "Send_Log = 2\r\n");
  std::string deleted = "Kriterium gelöscht: r\n"_cp.view().data();
  EXPECT_EQ(replyText(), reply(heading("%DEL r") + deleted + deleted));
}

TEST_F(RemoteRequestTest, CriterionCommandsThatFindNothingOrLackTheirArgument) {
  struct Case {
    const char* body;
    unsigned outcome;
    std::string commands;
  };
  const std::string missing =
      "Kein Kriterium angegeben, %DEL nicht ausgeführt.\r\nFormat: %DEL <Kriterium>"_cp.view()
          .data();
  // kFilterChanged tells that the file was written, not that its content differs: a search without
  // a hit sets it and leaves the same bytes. Without an argument the command stops before that and
  // yields 0. Blanks behind %PASSIV are trimmed and do not count as an argument.
  const Case cases[] = {
      {"%DEL Nirgends\r", kFilterChanged,
       heading("%DEL Nirgends") + "Kriterium nicht gefunden: 'Nirgends'\n"},
      {"%DEL\r", 0, heading("%DEL") + missing},
      {"%PASSIV   \r", 0, heading("%PASSIV") + missing},
      {"%SEND_STAT\r", 0, heading("%SEND_STAT") + missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::filesystem::remove_all(dir_ / "netmail");
    testing_support::makeDirectories(dir_ / "netmail");
    EXPECT_EQ(serve(c.body), c.outcome);
    EXPECT_EQ(replyText(), reply(c.commands));
    EXPECT_EQ(filter(), kFilter);
  }
  EXPECT_NE(logText().find("\n! 01 Mar 09:05:07 SX  " + missing), std::string::npos);
}

TEST_F(RemoteRequestTest, PassivAndAktivGiveBackTheFile) {
  EXPECT_EQ(serve("%PASSIV werbung\r"), unsigned{kFilterChanged});
  // Lines of the criterion get the mark ';PASSIV:', even the empty one, but the line that is a
  // comment already is left alone. That keeps the two kinds apart, so %AKTIV can take the mark off
  // again and give back the file byte for byte.
  EXPECT_EQ(filter(),
            "Send_Log = 2\r\n"
            ";PASSIV:Kriterium = Werbung\r\n"
            ";PASSIV:Brett = ALLE\r\n"
            ";Werbung fliegt raus\r\n"
            ";PASSIV:Suche_nach = Betreff: Rabatt\r\n"
            ";PASSIV:\r\n"
            "KRITERIUM = Spam\r\n"
            "Brett = NetMail\r\n"
            "Suche_nach = Betreff: Gewinn\r\n");
  EXPECT_EQ(replyText(), reply(heading("%PASSIV werbung") + "Kriterium passiv: werbung\n"));
  std::filesystem::remove_all(dir_ / "netmail");
  testing_support::makeDirectories(dir_ / "netmail");
  EXPECT_EQ(serve("%AKTIV Werbung\r"), unsigned{kFilterChanged});
  EXPECT_EQ(filter(), kFilter);
  EXPECT_EQ(replyText(), reply(heading("%AKTIV Werbung") + "Kriterium aktiv: Werbung\n"));
}

// A filter file written in UTF-8 is read as CP437, the commands (which come in CP437) work
// on that, and the file is written back in UTF-8, its byte-order mark kept.
TEST_F(RemoteRequestTest, RewritingCommandsKeepAUtf8FileUtf8) {
  // Plain literals are UTF-8 here, while the requests are spelled in CP437: 0x81 is ü, 0xE1 ß and
  // 0x99 Ö. Some literals are split before an e, which would otherwise be read as a further hex
  // digit.
  const std::string utf8 = "Kriterium = Grüße\r\nBrett = ALLE\r\nKriterium = Spam\r\n";
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string file;
    std::string body;  // CP437
    std::string written;
  };
  // The file found on the disk decides the encoding of what is written, and %NEU follows it as
  // well although it replaces the whole content. A new setting goes behind an empty line and has
  // no line end of its own.
  const Case cases[] = {
      {"%ADD", utf8, "%ADD\rKriterium = M\x81ll\r", utf8 + "Kriterium = Müll\r\n"},
      {"%ADD behind a byte-order mark", bom + utf8, "%ADD\rKriterium = M\x81ll\r",
       bom + utf8 + "Kriterium = Müll\r\n"},
      {"%PASSIV finds the criterion by its CP437 name", utf8,
       "%PASSIV Gr\x81\xE1"
       "e\r",
       ";PASSIV:Kriterium = Grüße\r\n;PASSIV:Brett = ALLE\r\nKriterium = Spam\r\n"},
      {"%DEL", bom + utf8,
       "%DEL gr\x81\xE1"
       "e\r",
       bom + "Kriterium = Spam\r\n"},
      {"%SEND_LOG", utf8, "%SEND_LOG 3\r", utf8 + "\r\nSend_Log = 3"},
      {"%NEU", utf8, "%NEU\rKriterium = \x99l\r", "Kriterium = Öl\n"},
      {"a CP437 file stays CP437",
       "Kriterium = Gr\x81\xE1"
       "e\r\n",
       "%ADD\rKriterium = M\x81ll\r",
       "Kriterium = Gr\x81\xE1"
       "e\r\nKriterium = M\x81ll\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::writeFile(dir_ / "p1/FILTER.TXT", c.file);
    EXPECT_EQ(serve(c.body), unsigned{kFilterChanged});
    EXPECT_EQ(filter(), c.written);
  }
  // %SEND FILTER sends the UTF-8 file in CP437.
  testing_support::writeFile(dir_ / "p1/FILTER.TXT", bom + utf8);
  std::filesystem::remove_all(dir_ / "netmail");
  testing_support::makeDirectories(dir_ / "netmail");
  serve("%SEND FILTER\r");
  EXPECT_NE(replyText().find("Kriterium = Grüße\r\nBrett = ALLE\r\n"_cp.view()), std::string::npos);
}

TEST_F(RemoteRequestTest, SendLogAndSendStatSetTheirValue) {
  serve("%SEND_LOG =5\r%SEND_STAT 3\r");
  // An argument that brings its own '=' is taken over as it is, hence 'Send_Log =5', while '3'
  // gets ' = ' in front. substr(14) leaves out the old line 'Send_Log = 2' with its CR LF; the new
  // value stands in its place, and the setting that was missing goes to the end.
  EXPECT_EQ(filter(), "Send_Log =5\r\n" + kFilter.substr(14) + "\r\nSend_Stat = 3");
  EXPECT_EQ(replyText(),
            reply(heading("%SEND_LOG =5") + "Wert geändert auf '=5'"_cp.view().data() +
                  heading("%SEND_STAT 3") + "Neues Kommando hinzugefügt."_cp.view().data()));
}

TEST_F(RemoteRequestTest, FilterThatCannotBeWrittenStaysAsItWas) {
  // A directory in the place of the temporary file: it cannot be created, and the block's
  // lines are read as commands.
  testing_support::makeDirectories(dir_ / "p1/FILTER.TXT.TMP");
  // When the new file cannot be begun, %NEU does not take its block, so 'A' is tried as a command.
  // Beyond the size limit, tested further down, the block is passed over instead.
  EXPECT_EQ(serve("%NEU\rA\r%DEL Spam\r"), 0u);
  EXPECT_EQ(filter(), kFilter);
  std::string cannot = "! Kann nicht öffnen: "_cp.view().data();
  std::string neu = cannot + request_.filterPath + " (Datei nicht vorhanden?!)";
  std::string del = cannot + request_.filterPath + ".TMP (Datei nicht vorhanden?!)";
  EXPECT_EQ(replyText(), reply(heading("%NEU") + neu + heading("A") + "Unbekannter Befehl: 'A'" +
                               heading("%DEL Spam") + del));
  // A filter path that is a directory: written beside, the rename fails, nothing changes.
  std::filesystem::remove_all(dir_ / "netmail");
  testing_support::makeDirectories(dir_ / "netmail");
  std::filesystem::remove(dir_ / "p1/FILTER.TXT.TMP");
  // The temporary name is now p1.TMP in the home directory, which can be created, so the failure
  // comes at a later step and gives a different message.
  request_.filterPath = dir_ / "p1";
  EXPECT_EQ(serve("%NEU\rA\r"), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "p1"));
  EXPECT_EQ(filter(), kFilter);
  EXPECT_NE(replyText().find("Fehler beim Schreiben von " + dir_.path() +
                             "/p1! Filterdatei bleibt unverändert."_cp.view().data()),
            std::string::npos);
}

TEST_F(RemoteRequestTest, CriteriaAndSettingsAreTheLinesTheParserTakesForThem) {
  // A search text that holds the words "Kriterium" or "Send_Log" begins no criterion and
  // sets nothing.
  const std::string file =
      "Kriterium = A\r\n"
      "Suche_nach = TXT:\"*Kriterium B*\"\r\n"
      "Kriterium = C\r\n"
      "Suche_nach = TXT:\"*Send_Log*\"\r\n";
  struct Case {
    const char* command;
    std::string filter;
    std::string replied;
  };
  // '%DEL B' must not hit the words 'Kriterium B' in the search text of A. '%DEL A' takes that
  // search line along with A and stops at 'Kriterium = C'. %SEND_LOG finds the words in a search
  // text but no setting, so it adds a new line.
  const Case cases[] = {
      {"%DEL B", file, "Kriterium nicht gefunden: 'B'\n"},
      {"%DEL A",
       "Kriterium = C\r\n"
       "Suche_nach = TXT:\"*Send_Log*\"\r\n",
       "Kriterium gelöscht: A\n"_cp.view().data()},
      {"%PASSIV A",
       ";PASSIV:Kriterium = A\r\n"
       ";PASSIV:Suche_nach = TXT:\"*Kriterium B*\"\r\n"
       "Kriterium = C\r\n"
       "Suche_nach = TXT:\"*Send_Log*\"\r\n",
       "Kriterium passiv: A\n"},
      {"%SEND_LOG 3", file + "\r\nSend_Log = 3", "Neues Kommando hinzugefügt."_cp.view().data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::filesystem::remove_all(dir_ / "netmail");
    testing_support::makeDirectories(dir_ / "netmail");
    testing_support::writeFile(dir_ / "p1/FILTER.TXT", file);
    EXPECT_EQ(serve(std::string(c.command) + "\r"), unsigned{kFilterChanged});
    EXPECT_EQ(filter(), c.filter);
    EXPECT_EQ(replyText(), reply(heading(c.command) + c.replied));
  }
}

// ---- Bounds of a request -----------------------------------------------------------------

TEST_F(RemoteRequestTest, RequestsDoBoundedWork) {
  limits_.commands = 3;
  limits_.replyBytes = 2048;
  limits_.filterBytes = 600;
  std::string big;
  // Ten lines of 16 bytes and 26 of 17 make 602 bytes, so one copy alone exceeds the filter limit
  // of 600, and four copies, 2408 bytes, exceed the reply limit of 2048.
  for (int i = 0; big.size() < 590; ++i) big += "Kriterium = K" + std::to_string(i) + "\r\n";
  std::string tooMany =
      "! Mehr als 3 Befehle in einer Anforderung: die weiteren wurden nicht ausgeführt."_cp.view()
          .data();
  std::string cut = "! Antwort hier gekürzt: sie würde größer als 2 KB."_cp.view().data();
  std::string notRun = " Die weiteren Befehle wurden nicht ausgeführt."_cp.view().data();
  // The messages give a limit in whole kilobytes, rounded down: 2048 bytes read as 2 KB, 600 as 0
  // KB.
  std::string tooLarge = "Filterdatei " + request_.filterPath +
                         " würde größer als 0 KB! Filterdatei bleibt unverändert."_cp.view().data();
  struct Case {
    const char* name;
    std::string filter;
    std::string body;
    std::vector<std::string> inReply;  // in this order
    std::string filterAfter;
  };
  // Empty and kludge lines do not count as commands, so three %END run before the stop. The note
  // on commands left unrun appears when %DEL follows the cut, and not when %SEND FILTER was the
  // last. A %NEU that is too large still passes over its block: the reply goes straight on to
  // %END, and the three commands of that body just fit the bound.
  const Case cases[] = {
      {"more commands than allowed",
       kFilter,
       "%END\r\r\x01kludge\r%END\r%END\r%HILFE\r%HILFE\r",
       {heading("%END") + heading("%END") + heading("%END") + "\r\n\r\n" + tooMany},
       kFilter},
      {"reply full, commands left",
       big + big + big + big,
       "%SEND FILTER\r%DEL K1\r",
       {heading("%SEND FILTER") + "Kriterium = K0\r\n", cut + notRun},
       big + big + big + big},
      {"reply full by the last command",
       big + big + big + big,
       "%SEND FILTER\r",
       {"\r\n\r\n" + cut + "\r\n\r\nHilfe zu Sievix"},
       big + big + big + big},
      {"%NEU beyond the filter limit",
       kFilter,
       "%NEU\r" + big + big + "%END\r%DEL Spam\r",
       {heading("%NEU") + tooLarge + heading("%END") + heading("%DEL Spam") +
        "Kriterium gelöscht: Spam"_cp.view().data()},
       kFilter.substr(0, kFilter.find("KRITERIUM = Spam"))},
      {"%ADD beyond the filter limit",
       big,
       "%ADD\rKriterium = Noch eins\r%END\r",
       {heading("%ADD") + tooLarge + heading("%END")},
       big},
      {"%PASSIV beyond the filter limit",
       big,
       "%PASSIV K\r",
       {heading("%PASSIV K") + tooLarge},
       big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "netmail");
    testing_support::makeDirectories(dir_ / "netmail");
    testing_support::writeFile(dir_ / "p1/FILTER.TXT", c.filter);
    static_cast<void>(serve(c.body));
    std::string message = replyMessage();
    // The bound covers the whole stored message, header and kludges included, not the visible text
    // alone.
    EXPECT_LE(message.size(), limits_.replyBytes);
    std::string text = replyText();
    std::size_t at = 0;
    for (const std::string& part : c.inReply) {
      // Each search starts where the last part was found, which enforces the order. After a miss
      // the position is npos, and the parts that follow fail too.
      at = text.find(part, at);
      EXPECT_NE(at, std::string::npos) << part;
    }
    // The closing lines must be whole and last, however full the reply: their start plus their
    // length plus the zero byte gives the size of the text.
    EXPECT_EQ(text.find("\r\n\r\nHilfe zu Sievix") + kEndOfReply.size() + 1, text.size());
    EXPECT_EQ(filter(), c.filterAfter);
  }
  std::string log = logText();
  // Log entries begin with a line feed, so the last has none behind it and one is added. Searching
  // for 'cut' with a line feed finds the entry that lacks the note on commands left.
  for (const std::string& line : {tooMany, cut + notRun, cut + "\n", tooLarge}) {
    EXPECT_NE((log + "\n").find("SX  " + line), std::string::npos) << line;
  }
}

// ---- Whose request ------------------------------------------------------------------------

TEST_F(RemoteRequestTest, CommandsActOnlyForTheUserWhosePasswordTheyCarry) {
  struct Case {
    const char* claimed;  // the sender address of the request's kludges
    bool served;
  };
  // The first claim differs in the point, the second in the node; the password is right in each
  // case, so the address alone decides. The accepted claim comes last because it rewrites the
  // filter file, which nothing restores between the cases.
  const Case cases[] = {{"2:246/500.2", false}, {"2:246/501.1", false}, {"2:246/500.1", true}};
  user_ = "2:246/500.1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claimed);
    std::filesystem::remove_all(dir_ / "netmail");
    testing_support::makeDirectories(dir_ / "netmail");
    request_.senderAddress = c.claimed;
    EXPECT_EQ(serve("%NEU\rKriterium = X\r%TEXT NEU a\rb\r"),
              c.served ? unsigned{kFilterChanged | kContentSent} : 0u);
    EXPECT_EQ(filter() == kFilter, !c.served);
    EXPECT_EQ(testing_support::exists(dir_ / "p1/a"), c.served);
    std::string message = replyMessage();
    ASSERT_GT(message.size(), ftn::kStoredHeaderSize);
    ftn::StoredMessageHeader header = ftn::decodeStoredMessageHeader(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(message.data()), ftn::kStoredHeaderSize));
    EXPECT_EQ(header.destPoint, 1);  // the reply goes to the user, whatever the kludges said
    if (c.served) continue;
    std::string refused =
        "! Absender " + std::string(c.claimed) +
        " ist nicht der Benutzer 2:246/500.1, Befehl nicht ausgeführt."_cp.view().data();
    EXPECT_EQ(replyText(),
              refused + "\r\n--- Sievix v1.51ß2"_cp.view().data() + std::string(1, '\0'));
    EXPECT_NE(logText().find("SX  " + refused), std::string::npos);
  }
}

// ---- The files seam ------------------------------------------------------------------------

// Changes held back in memory, as an implementation that publishes them later holds them:
// the disk is never changed, and every read sees what was changed before (names compared
// without regard to case).
class HeldFiles : public RobotFiles {
 public:
  FileRead read(const std::string& path, std::string& content) override {
    // A name can be in three states: without an entry the disk answers, an entry without a value
    // means removed, and an entry with text is the content.
    auto held = held_.find(folded(path));
    if (held == held_.end()) return disk_.read(path, content);
    if (!held->second) return FileRead::kMissing;
    content = *held->second;
    return FileRead::kOk;
  }
  bool exists(const std::string& path) override {
    auto held = held_.find(folded(path));
    return held == held_.end() ? disk_.exists(path) : held->second.has_value();
  }
  FileWrite replace(const std::string& path, std::string_view content) override {
    held_[folded(path)] = std::string(content);
    return FileWrite::kWritten;
  }
  FileWrite create(const std::string& path, std::string_view content) override {
    if (exists(path)) return FileWrite::kExists;
    return replace(path, content);
  }
  bool remove(const std::string& path) override {
    if (!exists(path)) return false;
    // An empty entry is stored rather than the entry erased, because erasing it would let the file
    // on the disk show through again.
    held_[folded(path)] = std::nullopt;
    return true;
  }

 private:
  static std::string folded(std::string path) {
    for (char& c : path) c = ftn::foldAscii(c);
    return path;
  }
  std::map<std::string, std::optional<std::string>> held_;
  DiskFiles disk_;
};

TEST_F(RemoteRequestTest, EveryFileGoesThroughTheSeamAndReadsSeeItsChanges) {
  HeldFiles held;
  files_ = &held;
  testing_support::TreeSnapshot before = testing_support::snapshotTree(dir_ / "p1");
  // Later steps depend on earlier ones: 'gruss' is refused because 'Gruss' is held already, %TEXT
  // INFO finds the list empty after %TEXT DEL, and the last %SEND FILTER shows the line that %ADD
  // put behind the held new file.
  EXPECT_EQ(serve("%NEU\rKriterium = Neu\rUnsinn = 1\r%END\r%SEND FILTER\r"
                  "%TEXT NEU Gruss\rHallo\r%END\r%TEXT NEU gruss\r%END\r%TEXT SEND Gruss\r"
                  "%TEXT DEL Gruss\r%TEXT INFO\r%ADD\rKriterium = Dazu\r%END\r%SEND FILTER\r"),
            unsigned{kFilterChanged | kContentSent});
  EXPECT_EQ(testing_support::snapshotTree(dir_ / "p1"), before);
  std::string text = replyText();
  // The list's elements must share one type, so the plain literals carry the suffix s. Each part
  // is searched from the start, which leaves their order unchecked.
  for (const std::string& part :
       {heading("%SEND FILTER") + "Kriterium = Neu\r\nUnsinn = 1\r\n",
        "Der Text wurde als Gruss gespeichert."s,
        "Eine Datei des Namens '" + dir_.path() + "/p1/gruss' existiert schon."s,
        heading("%TEXT SEND Gruss") + "Hallo\r\n", "Datei Gruss geloescht."s,
        heading("%TEXT INFO") + "Verfügbare Dateien für Write-Funktion:\r\n"_cp.view().data() +
            "--------------------------------------\r\n\r\n",
        heading("%SEND FILTER") + "Kriterium = Neu\r\nUnsinn = 1\r\nKriterium = Dazu\r\n"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // The error report checks the file as the seam holds it.
  std::filesystem::remove_all(dir_ / "netmail");
  testing_support::makeDirectories(dir_ / "netmail");
  ErrorReportRequest report{request_.filterPath, "2:246/500.1", "2:246/500.0", "Hans Muster",
                            kDefaultNetmailAttributes};
  sendFilterErrorReport(mail_, log_, filterCheckThrough(held, log_), report);
  EXPECT_NE(replyText().find("Unbekanntes Schlüsselwort 'Unsinn' in Zeile 2"_cp.view()),
            std::string::npos);
  EXPECT_EQ(filter(), kFilter);
}

// ---- The text store ----------------------------------------------------------------------

TEST_F(RemoteRequestTest, TextsAreStoredListedSentAndDeleted) {
  // A stored text keeps its empty line and its tear line, where a filter block would drop the one
  // and end at the other; the kludge line is dropped in both. $NAME$ comes back unreplaced.
  // Sending and deleting find the name in another letter case, and sending after the deletion
  // fails.
  unsigned outcome = serve(
      "%TEXT NEU Gruss\rHallo $NAME$,\r\r\x01PID: x\r--- Tear\r%END\r%TEXT INFO\r"
      "%TEXT SEND gruss\r%TEXT DEL GRUSS\r%TEXT SEND Gruss\r");
  EXPECT_EQ(outcome, unsigned{kContentSent});
  std::string stored =
      "Der Text wurde als Gruss gespeichert.\nSie können noch 1 weitere Texte speichern."_cp.view()
          .data();
  std::string listed =
      "Verfügbare Dateien für Write-Funktion:\r\n--------------------------------------\r\n"
      "Gruss\r\n\r\nSie können noch 1 weitere Texte speichern."_cp.view()
          .data();
  EXPECT_EQ(
      replyText(),
      reply(heading("%TEXT NEU Gruss") + stored + heading("%END") + heading("%TEXT INFO") + listed +
            heading("%TEXT SEND gruss") + "Hallo $NAME$,\r\n\r\n--- Tear\r\n" +
            heading("%TEXT DEL GRUSS") + "Datei Gruss geloescht." + heading("%TEXT SEND Gruss") +
            "! Kann nicht öffnen: Gruss (Datei nicht vorhanden?!)"_cp.view().data()));
  EXPECT_FALSE(testing_support::exists(dir_ / "p1/Gruss"));
  // The index stays behind as an empty file when its last record goes.
  EXPECT_EQ(testing_support::readFile(dir_ / "p1/SVXTXT.DAT"), "");
  EXPECT_NE(logText().find("\n+ 01 Mar 09:05:07 SX  Datei Gruss geloescht."), std::string::npos);
}

TEST_F(RemoteRequestTest, IndexRecordsAreThirtySevenBytes) {
  serve("%TEXT NEU ..\\tmp\\Brief.TXT\rText\r");
  // A record is the owner's address padded with zero bytes to 24, then the name padded to 13:
  // 'Brief.TXT' has 9 characters and gets 4 zero bytes. Of the path given, the last part alone is
  // used, so nothing is created in tmp.
  std::string expected = "2:246/500.1";
  expected.resize(24, '\0');
  expected += std::string("Brief.TXT", 9) + std::string(4, '\0');
  EXPECT_EQ(testing_support::readFile(dir_ / "p1/SVXTXT.DAT"), expected);
  EXPECT_EQ(testing_support::readFile(dir_ / "p1/Brief.TXT"), "Text\n");
  EXPECT_FALSE(testing_support::exists(dir_ / "tmp"));
}

TEST_F(RemoteRequestTest, TextLimitAndExistingNames) {
  // Two texts use up the limit of 2. Their names share a beginning, so that deleting AB would
  // expose a comparison that stops at the shorter name.
  serve("%TEXT NEU A\ra\r%TEXT NEU AB\rab\r");
  std::filesystem::remove_all(dir_ / "netmail");
  testing_support::makeDirectories(dir_ / "netmail");
  EXPECT_EQ(serve("%TEXT NEU C\rc\r%TEXT INFO\r"), unsigned{kContentSent});
  std::string full =
      "Sie dürfen leider keine weiteren Texte mehr speichern.\r\nLöschen Sie zunächst einen alten Text."_cp
          .view()
          .data();
  std::string list =
      "Verfügbare Dateien für Write-Funktion:\r\n--------------------------------------\r\n"
      "A\r\nAB\r\n\r\n"_cp.view()
          .data();
  // A refused %TEXT NEU leaves its block to the loop, so 'c' is tried as a command.
  EXPECT_EQ(replyText(), reply(heading("%TEXT NEU C") + full + heading("c") +
                               "Unbekannter Befehl: 'c'" + heading("%TEXT INFO") + list + full));
  // Deleting AB leaves A alone; a name that exists is refused.
  std::filesystem::remove_all(dir_ / "netmail");
  testing_support::makeDirectories(dir_ / "netmail");
  // The deletion frees a place, so '%TEXT NEU a' fails over the name and not over the limit; 'a'
  // meets the stored 'A' without regard to case.
  serve("%TEXT DEL ab\r%TEXT NEU a\rx\r");
  EXPECT_TRUE(testing_support::exists(dir_ / "p1/A"));
  EXPECT_FALSE(testing_support::exists(dir_ / "p1/AB"));
  std::string exists =
      "Eine Datei des Namens '" + dir_.path() +
      "/p1/a' existiert schon.\r\nBitte wählen Sie einen anderen Dateinamen."_cp.view().data();
  EXPECT_NE(
      replyText().find(exists + "\r\nSie können noch 1 weitere Texte speichern."_cp.view().data()),
      std::string::npos);
  EXPECT_EQ(testing_support::readFile(dir_ / "p1/A"), "a\n");
}

TEST_F(RemoteRequestTest, TextsOfOneUserAreInvisibleToAnother) {
  // The one address is the beginning of the other, and both users share the directory and the
  // index. Comparing just the shorter length would give 2:246/5.10 the text of 2:246/5.1.
  request_.senderAddress = "2:246/5.1";
  serve("%TEXT NEU Mein\rgeheim\r");
  request_.senderAddress = "2:246/5.10";
  std::filesystem::remove_all(dir_ / "netmail");
  testing_support::makeDirectories(dir_ / "netmail");
  serve("%TEXT INFO\r%TEXT SEND Mein\r%TEXT DEL Mein\r");
  std::string text = replyText();
  EXPECT_EQ(text.find("geheim"), std::string::npos);
  EXPECT_NE(text.find("Sie können noch 2 weitere Texte speichern."_cp.view()), std::string::npos);
  EXPECT_EQ(testing_support::readFile(dir_ / "p1/Mein"), "geheim\n");
  EXPECT_EQ(testing_support::readFile(dir_ / "p1/SVXTXT.DAT").size(), kTextStoreRecordSize);
}

TEST_F(RemoteRequestTest, TextNamesNeverLeaveTheStore) {
  testing_support::writeFile(dir_ / "sievix.cfg", "LOGFILE = sievix.log\r\n");
  request_.userDirectory = dir_.path() + "/";             // a user without a directory of his own
  request_.reservedNames = {"sievix.log", "sievix.cfg"};  // as the driver names them
  struct Case {
    const char* name;
    const char* command;
    const char* reply;
  };
  // The path is stripped before the name is judged, so 'C:\FIDO\SIEVIX.CFG' is refused as
  // 'SIEVIX.CFG'. The help file, the filter file's name and the store's two files are refused
  // although reservedNames does not list them.
  const Case cases[] = {
      {"parent directory", "%TEXT NEU ..", "! Ungültiger Dateiname: '..'"_cp.c_str()},
      {"path ending in a separator", "%TEXT NEU ..\\", "! Ungültiger Dateiname: ''"_cp.c_str()},
      {"the configuration", "%TEXT NEU C:\\FIDO\\SIEVIX.CFG",
       "! Ungültiger Dateiname: 'SIEVIX.CFG'"_cp.c_str()},
      {"the help file", "%TEXT NEU sievix.hlp", "! Ungültiger Dateiname: 'sievix.hlp'"_cp.c_str()},
      {"the filter file's name", "%TEXT NEU filter.txt",
       "! Ungültiger Dateiname: 'filter.txt'"_cp.c_str()},
      {"the log", "%TEXT NEU SIEVIX.LOG", "! Ungültiger Dateiname: 'SIEVIX.LOG'"_cp.c_str()},
      {"the store's index", "%TEXT NEU svxtxt.dat",
       "! Ungültiger Dateiname: 'svxtxt.dat'"_cp.c_str()},
      {"the store's temporary file", "%TEXT NEU SVXTXT.TMP",
       "! Ungültiger Dateiname: 'SVXTXT.TMP'"_cp.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_ / "netmail");
    testing_support::makeDirectories(dir_ / "netmail");
    // kContentSent is set although nothing was stored, since a %TEXT command ran. The refused
    // command does not take its block, so the line behind it is tried as a command and reported as
    // unknown.
    EXPECT_EQ(serve(std::string(c.command) + "\rLOGFILE = /etc/x\r"), unsigned{kContentSent});
    std::string expected = std::string(c.reply) +
                           "Sie können noch 2 weitere Texte speichern."_cp.view().data() +
                           heading("LOGFILE = /etc/x") + "Unbekannter Befehl: 'LOGFILE = /etc/x'";
    EXPECT_NE(replyText().find(expected), std::string::npos);
  }
  EXPECT_EQ(testing_support::readFile(dir_ / "sievix.cfg"), "LOGFILE = sievix.log\r\n");
  EXPECT_EQ(testing_support::readFile(dir_ / "SIEVIX.HLP"), kHelp);
  EXPECT_FALSE(testing_support::exists(dir_ / "FILTER.TXT"));
  EXPECT_FALSE(testing_support::exists(dir_ / "SVXTXT.DAT"));
  // A long name is cut to twelve characters, a drive letter is dropped.
  std::filesystem::remove_all(dir_ / "netmail");
  testing_support::makeDirectories(dir_ / "netmail");
  serve("%TEXT NEU " + std::string(100, 'n') + "\rx\r%TEXT NEU D:kurz\ry\r");
  EXPECT_EQ(testing_support::readFile(dir_ / std::string(12, 'n')), "x\n");
  EXPECT_EQ(testing_support::readFile(dir_ / "kurz"), "y\n");
}

TEST_F(RemoteRequestTest, RecordsNamingSystemFilesAreNeverFollowed) {
  // An index that a damaged or foreign program left with such names.
  std::vector<TextStoreRecord> records = {makeTextStoreRecord("2:246/500.1", "FILTER.TXT"),
                                          makeTextStoreRecord("2:246/500.1", "..")};
  testing_support::writeFile(dir_ / "p1/SVXTXT.DAT", encodeTextStore(records));
  serve("%TEXT SEND filter.txt\r%TEXT DEL FILTER.TXT\r%TEXT DEL ..\r");
  EXPECT_EQ(filter(), kFilter);
  EXPECT_EQ(replyText().find("Kriterium = Werbung"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "p1"));
}

// ---- Text blocks and files into mail -------------------------------------------------------

TEST(CopyTextBlock, ModesAndEnds) {
  struct Case {
    const char* name;
    std::string body;
    BlockMode mode;
    std::string copied;
    std::size_t next;  // where the ending line begins (body size at the end)
    bool requestEnded;
  };
  // next counts bytes from the start of the body: in the first row %END begins at 5, in the second
  // %X at 12. A last line without CR is left out, as 'b' is in the fourth row. The long kludge
  // line is dropped whole, so no piece of it gets into the filter.
  const Case cases[] = {
      {"ends at a % line", "a\r\rb\r%END\rc\r", BlockMode::kFilter, "a\nb\n", 5, false},
      {"text keeps empty and tear lines", "a\r\r--- x\r\x01K\r%X\r", BlockMode::kText,
       "a\n\n--- x\n", 12, false},
      {"filter tear line ends the request", "a\r---\rb\r", BlockMode::kFilter, "a\n", 2, true},
      {"end of the body", "a\rb", BlockMode::kText, "a\n", 3, true},
      {"indented % is text", " %a\r", BlockMode::kFilter, " %a\n", 4, true},
      {"over-long kludge left out whole", "\x01" + std::string(200, 'k') + "\rz\r",
       BlockMode::kFilter, "z\n", 204, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string copied;
    BlockEnd end = copyTextBlock(c.body, 0, copied, c.mode);
    EXPECT_EQ(copied, c.copied);
    EXPECT_EQ(end.requestEnded, c.requestEnded);
    // Once the request has ended there is no line to go on with, so next is not checked.
    if (!c.requestEnded) {
      EXPECT_EQ(end.next, c.next);
    }
  }
}

TEST(SayTextFile, LinesEndWithCrLfAndComeInPiecesOf159) {
  // 170 characters come as 159 and 11, each piece with a line end of its own. The default limit of
  // Reply is the largest size there is, so nothing is cut.
  std::string text = "eins\r\nzwei\n" + std::string(170, 'x') + "\n";
  Reply reply;
  sayTextFile(reply, text);
  EXPECT_EQ(reply.mail.bytes,
            "eins\r\nzwei\r\n" + std::string(159, 'x') + "\r\n" + std::string(11, 'x') + "\r\n");
}

// ---- Error report ------------------------------------------------------------------------

TEST_F(RemoteRequestTest, ErrorReportMailsTheCheckedFilesErrorLinesOnce) {
  // These stand for the buffers of a packet in progress. They must be back in place after the
  // report and still be empty; otherwise the check's lines would land in the packet's mails as
  // well.
  ErrorReportBuffer packetReport;
  std::string packetLogMail;
  log_.taps.errorReport = &packetReport;
  log_.taps.logMail = &packetLogMail;
  std::string checked;
  // Gives one error twice, a progress line and a second error. The mail is expected to hold two
  // lines: the repeated error once and the other one, without the leading blanks and without the
  // progress line.
  FilterCheck check = [&](const std::string& path) {
    checked = path;
    logMessage(log_, LogClass::kError, "  Unbekanntes Schlüsselwort in Zeile 3"_cp.view());
    logMessage(log_, LogClass::kProgress, "  nur Fortschritt");
    logMessage(log_, LogClass::kError, "  Unbekanntes Schlüsselwort in Zeile 3"_cp.view());
    logMessage(log_, LogClass::kError, "Kriterium ohne Aktion");
  };
  ErrorReportRequest request{request_.filterPath, "2:246/500.1", "2:246/500.0", "Hans Muster",
                             kDefaultNetmailAttributes};
  sendFilterErrorReport(mail_, log_, check, request);
  EXPECT_EQ(checked, request_.filterPath);
  EXPECT_EQ(log_.taps.errorReport, &packetReport);
  EXPECT_EQ(log_.taps.logMail, &packetLogMail);
  EXPECT_EQ(packetReport.text, "");
  EXPECT_EQ(packetLogMail, "");
  std::string message = replyMessage();
  // The subject field starts at 72 in a stored message, behind two names of 36 bytes each; 14
  // takes in the zero byte that ends the word.
  EXPECT_EQ(message.substr(72, 14), std::string("Fehlerbericht\0", 14));
  EXPECT_EQ(message.find("\x01REPLY"), std::string::npos);
  EXPECT_EQ(replyText(),
            "Unbekanntes Schlüsselwort in Zeile 3\r\nKriterium ohne Aktion\r\n"_cp.view().data() +
                kEndOfReply);

  // A check without error lines sends nothing.
  std::filesystem::remove_all(dir_ / "netmail");
  testing_support::makeDirectories(dir_ / "netmail");
  sendFilterErrorReport(
      mail_, log_, [](const std::string&) {}, request);
  EXPECT_TRUE(replies().empty());
}

}  // namespace
}  // namespace sievix
