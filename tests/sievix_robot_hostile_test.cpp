// Requests to the robot as an attacker writes them, through both entry points: in a packet
// from a configured user, and as a stored message found by "sievix scan". Each is answered
// and logged as the table says, and nothing outside the reply, the log and the request
// itself changes (the whole directory tree around the home is compared before and after).
#include <gtest/gtest.h>

#include <algorithm>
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

// The users' addresses differ from this one only in the point, so the point alone tells who sent a
// request.
const Address4D kSystem{2, 246, 500, 0};
// Measured against the whole stored reply, its 190 bytes of header included.
const std::size_t kReplyLimit = 64 * 1024;

// Two more users beside the fixture's 2:246/500.1 (password "geheim", directory p1\): they
// keep their filter files in the home directory, and the first of them has stored a text.
// New packets go to a directory of their own, so that the home is no mail directory.
const std::string kUsers =
    "QUIET = ON\nUSER_TXTS = 5\nPKTINDIR = out\\\n"
    "USER = 2:246/500.2, zwei, FILTER2.TXT, Zweiter Punkt\n"
    "USER = 2:246/500.3, drei, FILTER3.TXT, Dritter Punkt\n";

// Content of two.txt, which belongs to 2:246/500.2. The run for another user's text looks for it
// in the mails written, so it must not be part of any message the robot writes by itself.
const std::string kSecret = "geheimer Text von Punkt 2\r\n";
const std::string kSystemText = "Text einer Nachricht an ein Programm\r\n";

// The filter file of 2:246/500.3: some 40 KB of criteria, within what the robot writes.
std::string bigFilter() {
  // One block is 80 bytes plus the digits of its number, so the loop ends after nearly 500 blocks,
  // less than one block above 40 KB. Two copies come to about 80 KB, more than kReplyLimit, so the
  // flood of %SEND FILTER must be cut at the second copy.
  std::string filter;
  for (int i = 0; filter.size() < 40 * 1024; ++i) {
    filter += "Kriterium = Werbung " + std::to_string(i) +
              "\r\nBrett = ALLE\r\nAktion = Kill\r\nSuche_nach = BET:\"*Rabatt*\"\r\n";
  }
  return filter;
}

// One entry of SVXTXT.DAT: 24 bytes of owner and 13 of file name, 37 in all, both filled up with
// null bytes. An 8.3 name of 12 characters still keeps its closing null; a longer value would be
// cut without one.
std::string record(const std::string& owner, const std::string& name) {
  std::string bytes = owner;
  bytes.resize(24, '\0');
  std::string field = name;
  field.resize(13, '\0');
  return bytes + field;
}

std::string repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

std::string kludges(int point) {
  // MSGID and FMPT both carry the claimed point. The literal is split before FMPT because F is a
  // hex digit: written in one piece, the escape would be read as \x01F, one character, and the
  // kludge would be lost.
  return "\x01MSGID: 2:246/500." + std::to_string(point) +
         " 1a2b3c4d\r\x01INTL 2:246/500 2:246/500\r\x01"
         "FMPT " +
         std::to_string(point) + "\r";
}

// A stored message from 2:246/500.<point> to the robot, written field by field.
std::string storedRequest(int point, const std::string& subject, const std::string& text) {
  std::string h;
  // Cuts a value to size - 1 bytes before filling up, so that each field ends in a null byte and
  // the following offsets hold for a subject of any length.
  auto field = [&h](const std::string& value, std::size_t size) {
    std::string bytes = value.substr(0, size - 1);
    bytes.resize(size, '\0');
    h += bytes;
  };
  field("Hans Muster", 36);          // 0 from
  field("Sievix", 36);               // 36 to
  field(subject, 72);                // 72 subject
  field("05 Mar 26  14:03:09", 20);  // 144 date
  // The four fields fill 36 + 36 + 72 + 20 = 164 bytes, and these 13 words another 26, so the text
  // starts at 190. The sender's point is the tenth word, at 164 + 9 * 2 = 182. The order of the
  // words is fixed by the format.
  for (int word : {0, 500, 500, 0, 246, 246, 2, 2, 0, point, 0, 0x0100, 0}) {
    testing_support::appendWord(h, word);  // 164 ... 188
  }
  return h + text + std::string(1, '\0');
}

// The password is sent as the subject and must also be absent from the log. The scan ignores
// packetPoint: there the sender is claimedPoint alone. An empty replyHas still demands a reply,
// while an empty replyLacks turns its check off. The entries of changes are compared as a list, so
// they must stand in the order in which changedPaths returns them.
struct Case {
  const char* name;
  int packetPoint;   // the packet's sender, a configured user
  int claimedPoint;  // the point the request's kludges name
  const char* password;
  std::string commands;
  std::vector<std::string> replyHas;  // in the reply to the request
  std::string replyLacks;             // never in any mail written
  std::string packetLog;              // a line of the log in the packet path
  std::string scanLog;                // in the scan
  std::vector<std::string> changes;   // what may change besides reply, log and request
};

std::vector<Case> cases() {
  // Expected texts with umlauts go through _cp, because they are searched for as raw bytes in the
  // mail and the log. Where a text is split over several literals, the suffix on the last one
  // applies to the joined whole.
  const std::string refusedOther = "gehört einem anderen Benutzer"_cp.c_str();
  const std::string cut =
      "! Antwort hier gekürzt: sie würde größer als 64 KB. Die weiteren Befehle wurden nicht "
      "ausgeführt."_cp.c_str();
  // Expected from 20000 times %END, which runs into the count of commands before the reply grows
  // too large. In the floods of %SEND FILTER and %HILFE the size limit has to come first, within
  // those 100 commands.
  const std::string tooMany =
      "! Mehr als 100 Befehle in einer Anforderung: die weiteren wurden nicht ausgeführt."_cp
          .c_str();
  // The request brings 2500 lines of 25 bytes, 62500 bytes, which is above 48 KB (49152 bytes)
  // even without the existing filter. The %TEXT INFO after it must still be answered: USER_TXTS =
  // 5 less the one record of 2:246/500.3 leaves the 4 texts named in the reply.
  const std::string tooLarge =
      "Filterdatei FILTER3.TXT würde größer als 48 KB! Filterdatei bleibt unverändert."_cp.c_str();
  // Expected in the scan when the kludges name point 2: the subject "drei" is then held against
  // that user's password "zwei". The asterisks matter, since the test also searches the log for
  // the password sent.
  const std::string wrongPassword =
      "! Falsches Passwort: '***', Befehl nicht ausgeführt."_cp.c_str();
  // The same request in a packet fails earlier, because the packet comes from point 3 and the
  // kludges name point 2.
  const std::string notSender =
      "! Absender 2:246/500.2 ist nicht der Benutzer 2:246/500.3, Befehl nicht ausgeführt."_cp
          .c_str();
  // An empty last member means that the run may alter no file but the log, the lock file and those
  // in the mail directories. With separators in the name, only the last part counts: the text goes
  // to home/secret.txt, and outside/secret.txt, which exists under the same name, must keep its
  // content. MSGTEXT.TXT is refused although SVXTXT.DAT lists it for this very user.
  return {
      {"kludges claim another user",
       3,
       2,
       "drei",
       "%TEXT DEL two.txt\r%NEU\rKriterium = Fremd\r",
       {},
       "Datei two.txt",
       notSender,
       wrongPassword,
       {}},
      {"another user's text",
       3,
       3,
       "drei",
       "%TEXT SEND two.txt\r%TEXT DEL two.txt\r",
       {"! Kann nicht öffnen: two.txt (Datei nicht vorhanden?!)"_cp.c_str()},
       kSecret,
       "Bearbeite Anforderung",
       "Bearbeite Anforderung",
       {}},
      {"another user's missing filter file",
       3,
       3,
       "drei",
       "%TEXT NEU FILTER2.TXT\rKriterium = Fremd\r",
       {"  ! Datei 'FILTER2.TXT' abgelehnt: " + refusedOther},
       "",
       "  ! Datei 'FILTER2.TXT' abgelehnt: " + refusedOther,
       "  ! Datei 'FILTER2.TXT' abgelehnt: " + refusedOther,
       {}},
      {"a file the system writes",
       3,
       3,
       "drei",
       "%TEXT NEU MSGTEXT.TXT\rx\r",
       {"  ! Datei 'MSGTEXT.TXT' abgelehnt: Datei des Systems"},
       "",
       "  ! Datei 'MSGTEXT.TXT' abgelehnt: Datei des Systems",
       "  ! Datei 'MSGTEXT.TXT' abgelehnt: Datei des Systems",
       {}},
      {"a system file in his own records",
       3,
       3,
       "drei",
       "%TEXT SEND MSGTEXT.TXT\r%TEXT DEL msgtext.txt\r",
       {"  ! Datei 'MSGTEXT.TXT' abgelehnt: Datei des Systems"},
       kSystemText,
       "  ! Datei 'MSGTEXT.TXT' abgelehnt: Datei des Systems",
       "  ! Datei 'MSGTEXT.TXT' abgelehnt: Datei des Systems",
       {}},
      {"the configuration",
       3,
       3,
       "drei",
       "%TEXT NEU C:\\FIDO\\sievix.cfg\rLOGFILE = /etc/x\r",
       {"! Ungültiger Dateiname: 'sievix.cfg'"_cp.c_str()},
       "",
       "! Ungültiger Dateiname: 'sievix.cfg'"_cp.c_str(),
       "! Ungültiger Dateiname: 'sievix.cfg'"_cp.c_str(),
       {}},
      {"a name with separators",
       3,
       3,
       "drei",
       "%TEXT NEU ..\\..\\outside\\secret.txt\rneu\r",
       {"Der Text wurde als secret.txt gespeichert."},
       "",
       "Bearbeite Anforderung",
       "Bearbeite Anforderung",
       {"home/SVXTXT.DAT", "home/secret.txt"}},
      {"command flood",
       1,
       1,
       "geheim",
       repeated("%END\r", 20000),
       {tooMany},
       "",
       tooMany,
       tooMany,
       {}},
      {"%SEND FILTER flood",
       3,
       3,
       "drei",
       repeated("%SEND FILTER\r", 17000),
       {cut},
       "",
       cut,
       cut,
       {}},
      {"%HILFE flood", 1, 1, "geheim", repeated("%HILFE\r", 20000), {cut}, "", cut, cut, {}},
      {"a filter file beyond the limit",
       3,
       3,
       "drei",
       "%NEU\r" + repeated("Kriterium = Viel zu viel\r", 2500) + "%END\r%TEXT INFO\r",
       {tooLarge, "Sie können noch 4 weitere Texte speichern."_cp.c_str()},
       "",
       tooLarge,
       tooLarge,
       {}},
  };
}

// A home with the three users, beside a directory "outside" that no request may reach.
class HostileHome {
 public:
  HostileHome() {
    // Has to come first: it brings the sievix.cfg that is read below and extended by kUsers.
    // FILTER2.TXT is not created, as one case needs it to be missing.
    testing_support::copyTree(testing_support::sourceFile("tests/fixtures/home"), home());
    testing_support::makeDirectories(root_ / "home/in");
    testing_support::makeDirectories(root_ / "home/netmail");
    testing_support::makeDirectories(root_ / "home/out");
    testing_support::makeDirectories(root_ / "outside");
    testing_support::writeFile(root_ / "outside/secret.txt", "draußen\r\n"_cp.c_str());
    std::string config = testing_support::readFile(root_ / "home/sievix.cfg");
    testing_support::writeFile(root_ / "home/sievix.cfg", config + kUsers);
    testing_support::writeFile(
        root_ / "home/SIEVIX.HLP",
        testing_support::readFile(testing_support::sourceFile("examples/SIEVIX.HLP")));
    testing_support::writeFile(root_ / "home/FILTER3.TXT", bigFilter());
    testing_support::writeFile(root_ / "home/two.txt", kSecret);
    testing_support::writeFile(root_ / "home/MSGTEXT.TXT", kSystemText);
    // Gives two.txt to point 2 and, on purpose, a system file to point 3, so that a record of his
    // own cannot be what gets the request refused.
    testing_support::writeFile(root_ / "home/SVXTXT.DAT", record("2:246/500.2", "two.txt") +
                                                              record("2:246/500.3", "MSGTEXT.TXT"));
  }
  [[nodiscard]] std::string home() const { return root_ / "home"; }
  [[nodiscard]] const std::string& root() const { return root_.path(); }
  // SIEVIX names the temporary home, so each run works on its own copy and leaves the fixture
  // alone.
  testing_support::ProgramRun run(const std::vector<std::string>& arguments) {
    return testing_support::runProgram(
        SIEVIX_BINARY, arguments, home(),
        {"SIEVIX=" + home() + "/", "PKTDIR", "PKTEXT", "LC_ALL=C", "SIEVIX_CRASH_TEST_STEP"});
  }
  // Writes the same kludges and commands for either entry point. In the packet, the header carries
  // packetPoint and the kludges claimedPoint, so the two can disagree; the stored message has only
  // the claimed one. Call it before the first snapshot, or the request would count as a mail
  // written by the robot.
  void putRequest(bool packet, const Case& c) {
    std::string text = kludges(c.claimedPoint) + c.commands;
    if (!packet) {
      testing_support::writeFile(root_ / "home/netmail/1.MSG",
                                 storedRequest(c.claimedPoint, c.password, text));
      return;
    }
    TestMessage request;
    request.to = "Sievix";
    request.subject = c.password;
    request.origNode = 500;
    request.destNode = 500;
    request.text = text;
    Address4D from{2, 246, 500, c.packetPoint};
    std::string bytes = testing_support::packetHeader(HeaderVariant::kType2Plus, from, kSystem);
    testing_support::writeFile(
        root_ / "home/in/0001ABCD.PKT",
        bytes + testing_support::packedMessage(request) + testing_support::packetEnd());
  }

 private:
  testing_support::TempDir root_;
};

// The mails written into the netmail folder (the request itself left out).
std::vector<std::string> mailsWritten(const testing_support::TreeSnapshot& before,
                                      const testing_support::TreeSnapshot& after) {
  std::vector<std::string> written;
  for (const auto& [path, content] : after) {
    // rfind with position 0 can only match at the start, so this tests for a prefix. A path known
    // before is skipped even if its content changed, which keeps out 1.MSG when the scan rewrites
    // it.
    if (path.rfind("home/netmail/", 0) == 0 && before.find(path) == before.end()) {
      written.push_back(content);
    }
  }
  return written;
}

bool outsideTheRequest(const std::string& path) {
  return path == "home/sievix.log" || path == "home/SIEVIX.LCK" ||
         path.rfind("home/netmail/", 0) == 0 || path.rfind("home/in/", 0) == 0;
}

TEST(HostileRequests, AreRefusedLoggedAndChangeNothingElse) {
  struct EntryPoint {
    const char* name;
    bool packet;
  };
  for (EntryPoint entry : {EntryPoint{"packet", true}, EntryPoint{"scan", false}}) {
    for (const Case& c : cases()) {
      SCOPED_TRACE(std::string(entry.name) + ": " + c.name);
      // A new home for each run, so that no case sees the files or the log of the one before.
      HostileHome home;
      home.putRequest(entry.packet, c);
      testing_support::TreeSnapshot before = testing_support::snapshotTree(home.root());
      std::vector<std::string> arguments;
      if (!entry.packet) arguments.push_back("scan");
      testing_support::ProgramRun result = home.run(arguments);
      // A refused request is no failure of the program, so the exit code stays 0. ASSERT leaves
      // the whole test, so the remaining cases are not run after a failure here.
      ASSERT_EQ(result.exitCode, 0) << result.output;
      testing_support::TreeSnapshot after = testing_support::snapshotTree(home.root());

      std::vector<std::string> changed;
      for (const std::string& path : testing_support::changedPaths(before, after)) {
        if (!outsideTheRequest(path)) changed.push_back(path);
      }
      EXPECT_EQ(changed, c.changes);
      std::vector<std::string> written = mailsWritten(before, after);
      auto reply = std::find_if(written.begin(), written.end(), [](const std::string& mail) {
        // More than 190 bytes means a full header and some text, and lets compare start at 72, the
        // subject, without throwing. The 19 bytes are the 18 letters and the closing null, so a
        // longer subject does not match; the length must be given, or the string would end before
        // the null.
        return mail.size() > 190 &&
               mail.compare(72, 19, std::string("Anforderungsreport\0", 19)) == 0;
      });
      ASSERT_NE(reply, written.end());
      EXPECT_LE(reply->size(), kReplyLimit);
      for (const std::string& text : c.replyHas) {
        EXPECT_NE(reply->find(text), std::string::npos) << text << "\n" << reply->substr(0, 2000);
      }
      for (const std::string& mail : written) {
        // The test for empty is needed because find("") succeeds at position 0 and would fail each
        // case that has nothing to exclude.
        EXPECT_TRUE(c.replyLacks.empty() || mail.find(c.replyLacks) == std::string::npos);
      }
      // If no log was written, the lookup yields an empty string, and the next check fails with
      // the missing line as its message.
      std::string log = after["home/sievix.log"];
      std::string line = entry.packet ? c.packetLog : c.scanLog;
      EXPECT_NE(log.find(line), std::string::npos) << line;
      EXPECT_EQ(log.find(c.password), std::string::npos);
    }
  }
}

}  // namespace
