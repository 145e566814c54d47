// Sievix between a real mailer and a real tosser: a node and its point on 127.0.0.1, each
// with Debian's binkd (mailer) and crashmail (tosser), hooked up as README.md's "Hooking it
// up" says. The node tosses prepared echomail and netmail (a packet of the tests' builder
// and a real packet of 1994) and sends it to the point as plain packets; the point's binkd
// runs the batch through its exec directive: "sievix scan", then "sievix -2 crashmail
// TOSS". The point's user kills, copies with a copy origin address (a packet of copies),
// lists, answers with Write and asks for reports; MAXMSGS splits; the node's sysop asks the
// robot for his filter file. Then crashmail SCAN and a second poll carry Sievix's netmail to
// the node, whose crashmail tosses it. Every wait is bounded, so a hung peer fails the test.
// Skipped where binkd or crashmail is not installed (scripts/setup.sh installs them).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace {

using testing_support::Address4D;
using testing_support::HeaderVariant;
using testing_support::TestMessage;

// The longest a step may take: a poll with its batch, a toss.
constexpr int kStepSeconds = 15;

const Address4D kUplink{2, 2426, 1, 0};
const Address4D kNode{2, 2426, 1000, 0};
const Address4D kPoint{2, 2426, 1000, 7};

// The program's path: in PATH or in the directories of system programs (binkd lies in
// /usr/sbin, which is not in every PATH); empty when it is not installed.
std::string findProgram(const std::string& name) {
  std::vector<std::string> directories;
  if (const char* path = std::getenv("PATH")) {
    std::string list = path;
    for (std::size_t start = 0, end = 0; start <= list.size(); start = end + 1) {
      end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) directories.push_back(list.substr(start, end - start));
    }
  }
  for (const char* system : {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin"}) {
    directories.push_back(system);
  }
  for (const std::string& directory : directories) {
    std::string candidate = directory + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string directoryOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// A TCP port on 127.0.0.1 that nobody listens on just now; 0 when none could be had.
int freePort() {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(socket);
  return port;
}

// Waits until something accepts connections on the port, at most `seconds`.
bool acceptsWithin(int port, int seconds) {
  for (int tick = 0; tick <= seconds * 50; ++tick) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    if (connected) return true;
    ::usleep(20'000);
  }
  return false;
}

// ---- The mail the node receives from its uplink ------------------------------------------

TestMessage echomail(const std::string& area, int serial, const std::string& to,
                     const std::string& from, const std::string& subject, const std::string& text) {
  TestMessage message;
  message.origNet = kUplink.net;
  message.origNode = kUplink.node;
  message.destNet = kNode.net;
  message.destNode = kNode.node;
  message.to = to;
  message.from = from;
  message.subject = subject;
  message.text = "AREA:" + area + "\r\x01MSGID: 2:2426/1 " + std::to_string(10000000 + serial) +
                 "\r" + text + "\r--- Testprogramm\r * Origin: Uplink (2:2426/1)\r" +
                 "SEEN-BY: 2426/1\r\x01PATH: 2426/1\r";
  return message;
}

// A netmail to the point, from `from` at 2:2426/<node>.
TestMessage netmail(int node, int serial, const std::string& to, const std::string& from,
                    const std::string& subject, const std::string& text) {
  TestMessage message;
  message.origNet = kNode.net;
  message.origNode = node;
  message.destNet = kNode.net;
  message.destNode = kNode.node;
  message.attribute = 0x0001;  // private
  message.to = to;
  message.from = from;
  message.subject = subject;
  message.text = "\x01INTL 2:2426/1000 2:2426/" + std::to_string(node) + "\r\x01TOPT 7\r" +
                 "\x01MSGID: 2:2426/" + std::to_string(node) + " " +
                 std::to_string(20000000 + serial) + "\r" + text + "\r";
  return message;
}

// The uplink's packet to the node, with the packet password of their link.
std::string uplinkPacket() {
  const std::vector<TestMessage> messages = {
      echomail("FIDO.GER", 1, "All", "Uwe Schroeder", "Hallo Leute", "Ein Text."),
      echomail("FIDO.GER", 2, "Petra Lange", "Uwe Schroeder", "Re: Treffen", "Bis Samstag."),
      echomail("FIDO.GER", 3, "Petra Lange", "Versand Schnell", "Gewinnspiel: Jetzt!",
               "Jetzt bestellen."),
      echomail("LINUX.GER", 4, "All", "Heike Brandt", "Kernel 6.8", "Laeuft."),
      echomail("LINUX.GER", 5, "Petra Lange", "Heike Brandt", "Re: Thinkpad", "Geht gut."),
      echomail("LINUX.GER", 6, "All", "Versand Schnell", "Gewinnspiel 2", "Kaufen!"),
      echomail("LINUX.GER", 7, "All", "Juergen Baecker", "Distribution", "Debian."),
      netmail(1000, 1, "Petra Lange", "Bernd Boss", "Frage zum Treffen", "Kommst du?"),
      netmail(1000, 2, "Sievix", "Bernd Boss", "Kranich", "%SEND FILTER"),
      netmail(1, 3, "Petra Lange", "Uwe Schroeder", "Privat", "Hallo Petra"),
  };
  std::string bytes =
      testing_support::packetHeader(HeaderVariant::kType2Plus, kUplink, kNode, "TEST");
  bytes.replace(26, 8, std::string("UPLINK\0\0", 8));  // 26 packet password
  for (const TestMessage& message : messages) bytes += testing_support::packedMessage(message);
  return bytes + testing_support::packetEnd();
}

// ---- Stored messages, as the tossers leave them -----------------------------------------

struct Stored {
  std::string name;
  std::string from;
  std::string to;
  std::string subject;
  Address4D destination;
  std::string msgid;  // the value of the MSGID kludge; empty without one
  std::string text;   // everything behind the header
};

std::string fieldAt(const std::string& bytes, std::size_t offset, std::size_t size) {
  std::string field = bytes.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

int wordAt(const std::string& bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) |
         (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// The stored messages (*.msg in any case) of a folder; a folder that does not exist has none.
std::vector<Stored> storedMessages(const std::string& folder) {
  std::vector<Stored> messages;
  if (!std::filesystem::is_directory(folder)) return messages;
  for (const std::string& name : testing_support::listDirectory(folder)) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower.size() < 4 || lower.substr(lower.size() - 4) != ".msg") continue;
    std::string bytes = testing_support::readFile(folder + "/" + name);
    if (bytes.size() < 190) continue;
    Stored message;
    message.name = name;
    message.from = fieldAt(bytes, 0, 36);
    message.to = fieldAt(bytes, 36, 36);
    message.subject = fieldAt(bytes, 72, 72);
    message.destination = {wordAt(bytes, 176), wordAt(bytes, 174), wordAt(bytes, 166),
                           wordAt(bytes, 180)};
    message.text = bytes.substr(190);
    std::size_t msgid = message.text.find("\x01MSGID: ");
    if (msgid != std::string::npos) {
      std::size_t end = message.text.find_first_of("\r\n", msgid);
      message.msgid = message.text.substr(msgid + 8, end - msgid - 8);
    }
    messages.push_back(message);
  }
  return messages;
}

std::vector<std::string> subjectsOf(const std::vector<Stored>& messages) {
  std::vector<std::string> subjects;
  for (const Stored& message : messages) subjects.push_back(message.subject);
  std::sort(subjects.begin(), subjects.end());
  return subjects;
}

long countMsgid(const std::vector<Stored>& messages, const std::string& msgid) {
  return std::count_if(messages.begin(), messages.end(),
                       [&](const Stored& message) { return message.msgid == msgid; });
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// ---- The two systems ----------------------------------------------------------------------

// The text with every "@NAME@" replaced by its value.
std::string filled(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    const std::string key = "@" + name + "@";
    for (std::size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

// What both tossers and both mailers have in common; @SYSTEM@ is the system's directory.
const char* const kCrashmailCommon = R"(SYSOP "@SYSOP@"
LOGFILE "@SYSTEM@/crashmail.log"
LOGLEVEL 6
DUPEFILE "@SYSTEM@/dupes" 200
DUPEMODE BAD
INBOUND "@SYSTEM@/inbound"
OUTBOUND "@SYSTEM@/outbound"
TEMPDIR "@SYSTEM@/temp"
CREATEPKTDIR "@SYSTEM@/temp"
PACKETDIR "@SYSTEM@/outbound"
STATSFILE "@SYSTEM@/stats"
DEFAULTZONE 2
AKA @AKA@
DOMAIN "fidonet"
NETMAIL "NETMAIL" @AKA@ MSG "@SYSTEM@/msg/netmail"
AREA "BAD" @AKA@ MSG "@SYSTEM@/msg/bad"
)";

const char* const kBinkdCommon = R"(log @SYSTEM@/binkd.log
loglevel 6
conlog 0
domain fidonet @SYSTEM@/outbound 2
address @AKA@@fidonet
sysname "@SYSOP@"
sysop "@SYSOP@"
location "Loopback"
nodeinfo 115200,TCP,BINKP
pid-file @SYSTEM@/binkd.pid
inbound @SYSTEM@/inbound
inbound-nonsecure @SYSTEM@/insecure
rescan-delay 1
call-delay 1
)";

// The node tosses its uplink's mail and sends the point its areas.
const char* const kNodeCrashmail = R"(NODE 2:2426/1.0 "" "UPLINK"
NODE 2:2426/1000.7 "" "PUNKT"
ROUTE "2:2426/1000.7" "2:2426/1000.7" 2:2426/1000.0
ROUTE "*:*/*.*" "2:2426/1.0" 2:2426/1000.0
AREA "FIDO.GER" 2:2426/1000.0 MSG "@SYSTEM@/msg/fido.ger"
EXPORT %2:2426/1.0 2:2426/1000.7
AREA "LINUX.GER" 2:2426/1000.0 MSG "@SYSTEM@/msg/linux.ger"
EXPORT %2:2426/1.0 2:2426/1000.7
AREA "ROBOTS.49" 2:2426/1000.0 MSG "@SYSTEM@/msg/robots.49"
EXPORT 2:2426/1000.7
)";

const char* const kNodeBinkd = R"(iport @PORT@
bindaddr 127.0.0.1
temp-inbound @SYSTEM@/temp
node 2:2426/1000.7 - PUNKT
)";

// The point's tosser: ALLOWKILLSENT deletes what Sievix wrote (KillSent) once it is
// exported, or its mail to the point's own user would be kept twice; the areas of the
// copies take mail from the node but send it nowhere ('@': write-only), so that copies are
// not sent back up.
const char* const kPointCrashmail = R"(NODE 2:2426/1000.0 "" "PUNKT"
ALLOWKILLSENT
ROUTE "*:*/*.*" "2:2426/1000.0" 2:2426/1000.7
AREA "FIDO.GER" 2:2426/1000.7 MSG "@SYSTEM@/msg/fido.ger"
EXPORT %2:2426/1000.0
AREA "LINUX.GER" 2:2426/1000.7 MSG "@SYSTEM@/msg/linux.ger"
EXPORT %2:2426/1000.0
AREA "ROBOTS.49" 2:2426/1000.7 MSG "@SYSTEM@/msg/robots.49"
EXPORT %2:2426/1000.0
AREA "PERSOENLICH" 2:2426/1000.7 MSG "@SYSTEM@/msg/persoenlich"
EXPORT @2:2426/1000.0
AREA "ARCHIV" 2:2426/1000.7 MSG "@SYSTEM@/msg/archiv"
EXPORT @2:2426/1000.0
)";

const char* const kPointBinkd = R"(node 2:2426/1000 127.0.0.1:@PORT@ PUNKT
exec "@SYSTEM@/after-mail" *.pkt
)";

// README.md's batch, and two lines of the test that note the exit codes.
const char* const kBatch = R"(#!/bin/sh
# after-mail: filter the packets that came in, answer the robot's netmail, toss
PATH=@PATH@; export PATH
CMCONFIGFILE=@SYSTEM@/crashmail.prefs; export CMCONFIGFILE
SIEVIX=@SYSTEM@/sievix/; export SIEVIX
cd "$SIEVIX" || exit 1
sievix scan
echo "scan $?" >> @SYSTEM@/exit-codes
sievix -2 crashmail TOSS
echo "toss $?" >> @SYSTEM@/exit-codes
)";

// The point's Sievix: the relative paths are taken in the home, where the batch changes to.
const char* const kSievixConfiguration = R"(LOGFILE = sievix.log
PKTDIR = @SYSTEM@/inbound/
NMDIR = @SYSTEM@/msg/netmail/,2
AKA = 2:2426/1000.7
MAXMSGS = 3
Eine_Statistik = 1
USER = 2:2426/1000.7, Kiebitz, users/petra/, Petra Lange, 2:2426/1000
USER = 2:2426/1000, Kranich, users/boss/, Bernd Boss
)";

// The README's example: kill ads (BREAK: nothing else happens to them), then copy.
const std::vector<std::string> kPetrasFilter = {
    "Send_Log = -3",
    "",
    "Kriterium = Werbung",
    "Brett = ALLE",
    "Optionen = BREAK",
    "Aktion = Kill",
    "Suche_nach = BET:\"*Gewinnspiel*\"",
    "",
    "Kriterium = Antworten an mich",
    "Brett = *.GER",
    "Aktion = Kopie PERSOENLICH, List",
    "Suche_nach = EMP:\"Petra Lange\"",
    "",
    "Kriterium = Roboter",
    "Brett = ROBOTS.49",
    "Aktion = Kopie ARCHIV",
    "Suche_nach = \"*\"",
    "",
    "Kriterium = Fragen beantworten",
    "Brett = NetMail",
    "Aktion = Write ANTWORT.TXT",
    "Suche_nach = ABS:\"Bernd Boss\", BET:\"Frage*\"",
};

class Chain {
 public:
  Chain(std::string binkd, std::string crashmail, int port)
      : binkd_(std::move(binkd)), crashmail_(std::move(crashmail)), port_(port) {}

  std::string path(const std::string& relative) const { return dir_ / relative; }

  void setUp() {
    for (const char* system : {"node", "point"}) {
      for (const char* directory : {"inbound", "insecure", "outbound", "temp", "msg/netmail",
                                    "msg/bad", "msg/fido.ger", "msg/linux.ger", "msg/robots.49"}) {
        testing_support::makeDirectories(path(system) + "/" + directory);
      }
    }
    for (const char* directory :
         {"msg/persoenlich", "msg/archiv", "sievix/users/petra", "sievix/users/boss"}) {
      testing_support::makeDirectories(path("point/") + directory);
    }
    write("node", "crashmail.prefs", std::string(kCrashmailCommon) + kNodeCrashmail);
    write("node", "binkd.cfg", std::string(kBinkdCommon) + kNodeBinkd);
    write("point", "crashmail.prefs", std::string(kCrashmailCommon) + kPointCrashmail);
    write("point", "binkd.cfg", std::string(kBinkdCommon) + kPointBinkd);
    write("point", "after-mail", kBatch);
    std::filesystem::permissions(path("point/after-mail"), std::filesystem::perms::owner_all);
    write("point", "sievix/sievix.cfg", kSievixConfiguration);
    write("point", "sievix/SIEVIX.HLP", "Hilfe\r\n");
    write("point", "sievix/users/petra/FILTER.TXT", crlf(kPetrasFilter));
    write("point", "sievix/users/petra/ANTWORT.TXT", "Hallo $ABS$,\r\nich komme.\r\n");
    write("point", "sievix/users/boss/FILTER.TXT",
          crlf({"Kriterium = Nichts", "Suche_nach = BET:\"nie\""}));
  }

  // Runs a program of one of the systems in its directory, at most kStepSeconds.
  testing_support::ProgramRun run(const std::string& system, const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& environment = {}) {
    std::vector<std::string> clean = {"SIEVIX", "PKTDIR", "PKTEXT", "CMCONFIGFILE"};
    clean.insert(clean.end(), environment.begin(), environment.end());
    testing_support::StartedProgram started = testing_support::startGroup(
        program, arguments, path(system), clean, path(system + "/output.txt"));
    testing_support::ProgramRun result;
    if (!testing_support::finishWithin(started, kStepSeconds, result)) {
      ADD_FAILURE() << program << " did not end within " << kStepSeconds << " s";
      result.exitCode = -2;
    }
    return result;
  }

  testing_support::ProgramRun crashmail(const std::string& system,
                                        const std::vector<std::string>& arguments) {
    return run(system, crashmail_, arguments,
               {"CMCONFIGFILE=" + path(system + "/crashmail.prefs")});
  }

  // The point calls its node, sends and receives; at the end of the session binkd runs the
  // batch when packets came in.
  testing_support::ProgramRun poll() {
    return run("point", binkd_, {"-p", "-P", "2:2426/1000", path("point/binkd.cfg")});
  }

  // The node's mailer, answering calls until it is stopped.
  bool startNodeMailer() {
    nodeMailer_.emplace(testing_support::startGroup(binkd_, {"-s", path("node/binkd.cfg")},
                                                    path("node"), {}, path("node/binkd.out")));
    return acceptsWithin(port_, kStepSeconds);
  }
  void stopNodeMailer() {
    if (nodeMailer_) testing_support::stopWithin(*nodeMailer_, 5);
  }

 private:
  void write(const std::string& system, const std::string& name, const std::string& text) {
    const bool node = system == "node";
    const std::string programs = directoryOf(SIEVIX_BINARY) + ":" + directoryOf(crashmail_);
    testing_support::writeFile(path(system + "/" + name),
                               filled(text, {{"SYSTEM", path(system)},
                                             {"SYSOP", node ? "Bernd Boss" : "Petra Lange"},
                                             {"AKA", node ? "2:2426/1000.0" : "2:2426/1000.7"},
                                             {"PORT", std::to_string(port_)},
                                             {"PATH", programs + ":/usr/bin:/bin"}}));
  }

  testing_support::TempDir dir_;
  std::string binkd_;
  std::string crashmail_;
  int port_;
  std::optional<testing_support::StartedProgram> nodeMailer_;  // killed, when left running
};

struct AreaCase {
  const char* name;
  const char* folder;
  std::vector<std::string> subjects;  // sorted
};

TEST(Peers, MailFlowsFromTheNodeThroughSievixIntoThePointsTosserAndBack) {
  const std::string binkd = findProgram("binkd");
  const std::string crashmail = findProgram("crashmail");
  if (binkd.empty() || crashmail.empty()) {
    GTEST_SKIP() << "binkd or crashmail is not installed (scripts/setup.sh installs them)";
  }
  const int port = freePort();
  ASSERT_NE(port, 0);
  Chain chain(binkd, crashmail, port);
  chain.setUp();

  // The node tosses its uplink's packet and a real echomail packet of 1994 (the latter from
  // a system it does not know, hence NOSECURITY) in one run: crashmail names its outbound
  // packets by the second, and a second run in the same second would overwrite the first's.
  testing_support::writeFile(chain.path("node/inbound/0000abcd.pkt"), uplinkPacket());
  testing_support::writeFile(
      chain.path("node/inbound/5e1f0049.pkt"),
      testing_support::readFile(testing_support::referenceFile("ifmail-1994-echomail.pkt")));
  testing_support::ProgramRun toss = chain.crashmail("node", {"TOSS", "NOSECURITY"});
  ASSERT_EQ(toss.exitCode, 0) << toss.output;

  ASSERT_TRUE(chain.startNodeMailer()) << "the node's binkd does not listen";
  testing_support::ProgramRun poll = chain.poll();
  ASSERT_EQ(poll.exitCode, 0) << poll.output;
  // binkd ran the batch: Sievix, then the toss, both without error.
  EXPECT_EQ(testing_support::readFile(chain.path("point/exit-codes")), "scan 0\ntoss 0\n")
      << testing_support::readFile(chain.path("point/binkd.log"));
  std::string sievixLog = testing_support::readFile(chain.path("point/sievix/sievix.log"));
  EXPECT_NE(sievixLog.find("- Splitte PKT"), std::string::npos) << sievixLog;
  EXPECT_NE(sievixLog.find("Bearbeite Anforderung von Bernd Boss"), std::string::npos);
  // Every packet was tossed: the original, the parts and the packet of copies.
  EXPECT_TRUE(testing_support::listDirectory(chain.path("point/inbound")).empty())
      << testing_support::readFile(chain.path("point/crashmail.log"));

  // The netmail Sievix wrote, as it lies in the point's folder before the tosser scans it.
  std::vector<Stored> written;
  for (const Stored& message : storedMessages(chain.path("point/msg/netmail"))) {
    if (message.text.find("\x01PID: Sievix") != std::string::npos) written.push_back(message);
  }
  EXPECT_EQ(written.size(), 5u);  // the answer, the robot's reply, log, statistics, list

  testing_support::ProgramRun scan = chain.crashmail("point", {"SCAN"});
  ASSERT_EQ(scan.exitCode, 0) << scan.output;
  poll = chain.poll();
  ASSERT_EQ(poll.exitCode, 0) << poll.output;
  toss = chain.crashmail("node", {"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.output;
  chain.stopNodeMailer();

  const AreaCase cases[] = {
      {"point FIDO.GER: the ad killed", "point/msg/fido.ger", {"Hallo Leute", "Re: Treffen"}},
      {"point LINUX.GER: the ad killed, the parts tossed",
       "point/msg/linux.ger",
       {"Distribution", "Kernel 6.8", "Re: Thinkpad"}},
      {"point ROBOTS.49: the real packet",
       "point/msg/robots.49",
       {"New FIDO Net-files at O'Hacker's site"}},
      {"point PERSOENLICH: copies from the packet of copies; the ad to the user was not copied",
       "point/msg/persoenlich",
       {"Re: Thinkpad", "Re: Treffen"}},
      {"point ARCHIV: the copy of the real echomail",
       "point/msg/archiv",
       {"New FIDO Net-files at O'Hacker's site"}},
      {"point netmail: mail to the point and Sievix's reports to its user, once each",
       "point/msg/netmail",
       {"Frage zum Treffen", "Privat", "Sievix LOG-File", "Sievix Nachrichtenliste",
        "Sievix Statistik"}},
      {"point BAD: nothing", "point/msg/bad", {}},
      {"node netmail: Sievix's answer and the robot's reply",
       "node/msg/netmail",
       {"Anforderungsreport", "Frage zum Treffen"}},
      {"node BAD: nothing", "node/msg/bad", {}},
  };
  for (const AreaCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(subjectsOf(storedMessages(chain.path(c.folder))), c.subjects);
  }

  // Every netmail Sievix wrote arrived once: at the node, or, for the point's own user, in
  // the point's folder (crashmail exports and deletes what is not for the point).
  const std::vector<Stored> atNode = storedMessages(chain.path("node/msg/netmail"));
  const std::vector<Stored> atPoint = storedMessages(chain.path("point/msg/netmail"));
  for (const Stored& message : written) {
    SCOPED_TRACE(message.name + " " + message.subject);
    ASSERT_FALSE(message.msgid.empty());
    bool forThePoint =
        message.destination.point == kPoint.point && message.destination.node == kPoint.node;
    EXPECT_EQ(countMsgid(atNode, message.msgid), forThePoint ? 0 : 1);
    EXPECT_EQ(countMsgid(atPoint, message.msgid), forThePoint ? 1 : 0);
  }
  for (const Stored& message : atNode) {
    SCOPED_TRACE(message.subject);
    if (message.subject == "Anforderungsreport") {
      EXPECT_NE(message.text.find("Kriterium = Nichts"), std::string::npos) << message.text;
    } else {
      EXPECT_NE(message.text.find("Hallo Bernd Boss,\r\nich komme."), std::string::npos)
          << message.text;
    }
  }
}

}  // namespace
