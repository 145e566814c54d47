// A run killed while it serves requests to the robot never leaves a half-written filter
// file, and a killed scan serves every request exactly once: its changes, its reply and
// its deletion or mark are one step.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/packet_builder.h"
#include "tests/test_support.h"

using testing_support::Address4D;
using testing_support::HeaderVariant;
using testing_support::TestMessage;

namespace {

// The robot's system and the point whose user sends it requests. The packet header takes these
// constants, while the kludges and the stored header spell the same addresses out as numbers, so
// all three must change together.
const Address4D kSystem{2, 246, 500, 0};
const Address4D kPoint{2, 246, 500, 1};

// Packet and folder requests share these kludges, so the three requests of the second test also
// carry one and the same MSGID and still need a reply each. FMPT names point 1, which a packed
// message's header has no field for.
const std::string kRequestKludges =
    "\x01MSGID: 2:246/500.1 1\r\x01INTL 2:246/500 2:246/500\r\x01"
    "FMPT 1\r";

// The filter file neuCommand() must produce, line for line, with \n where the message has \r. The
// 200 lines come to 3890 bytes, a size to compare with the one a failed check prints.
std::string newFilter() {
  std::string filter;
  for (int i = 0; i < 200; ++i) filter += "Kriterium = Neu " + std::to_string(i) + "\n";
  return filter;
}

std::string neuCommand() {
  std::string body = "%NEU\r";
  for (int i = 0; i < 200; ++i) body += "Kriterium = Neu " + std::to_string(i) + "\r";
  return body;
}

// A stored request of the point 2:246/500.1, written field by field.
std::string storedRequest(const std::string& commands) {
  std::string h;
  // Pads with NULs to the fixed width, and would cut a longer value: "Sievix" becomes 6 bytes and
  // 30 NULs. The offsets noted below hold only because of this.
  auto field = [&h](const std::string& value, std::size_t size) {
    std::string bytes = value;
    bytes.resize(size, '\0');
    h += bytes;
  };
  field("Hans Muster", 36);          // 0 from
  field("Sievix", 36);               // 36 to
  field("geheim", 72);               // 72 subject
  field("05 Mar 26  14:03:09", 20);  // 144 date
  // Thirteen words fill bytes 164 to 189, so the text starts at 190. Destination node 500, net
  // 246, zone 2 and point 0 stand at 166, 174, 176 and 180; the 1 at 182 is the sender's point.
  for (int word : {0, 500, 500, 0, 246, 246, 2, 2, 0, 1, 0, 0x0100, 0}) {
    testing_support::appendWord(h, word);  // 164 ... 188
  }
  return h + kRequestKludges + commands + std::string(1, '\0');
}

void makeHome(const std::string& home, const std::string& settings) {
  testing_support::copyTree(testing_support::sourceFile("tests/fixtures/home"), home);
  testing_support::makeDirectories(home + "/in");
  testing_support::makeDirectories(home + "/netmail");
  std::string config = testing_support::readFile(home + "/sievix.cfg");
  // The settings are appended to the copied configuration, so its last line has to end in a
  // newline, as must each line in `settings`.
  testing_support::writeFile(home + "/sievix.cfg", config + "QUIET = ON\n" + settings);
}

void putNeuPacket(const std::string& home) {
  TestMessage request;
  request.to = "Sievix";
  request.subject = "geheim";
  request.origNode = 500;
  request.destNode = 500;
  request.text = kRequestKludges + neuCommand();
  std::string bytes = testing_support::packetHeader(HeaderVariant::kType2Plus, kPoint, kSystem);
  bytes += testing_support::packedMessage(request) + testing_support::packetEnd();
  testing_support::writeFile(home + "/in/0001ABCD.PKT", bytes);
}

testing_support::ProgramRun runSievix(const std::string& home,
                                      const std::vector<std::string>& arguments, int killAt) {
  std::vector<std::string> environment = {"SIEVIX=" + home, "PKTDIR", "PKTEXT"};
  // With killAt 0 the variable is named without a value, for the runs that must finish; from 1 on,
  // the number picks the change at which the run is killed.
  environment.push_back(killAt == 0 ? "SIEVIX_CRASH_TEST_STEP"
                                    : "SIEVIX_CRASH_TEST_STEP=" + std::to_string(killAt));
  return testing_support::runProgram(SIEVIX_BINARY, arguments, home, environment);
}

TEST(RemoteCrashSafety, FilterFileIsOldOrNewWhereverANeuIsKilled) {
  struct Path {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Path paths[] = {{"request in a packet", {}}, {"request in a netmail folder", {"scan"}}};
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    int killed = 0;
    for (int step = 1; step < 200; ++step) {
      SCOPED_TRACE("killed at change " + std::to_string(step));
      // Each step gets a fresh home, so every kill starts from the same state and only the moment
      // of the kill differs.
      testing_support::TempDir home;
      makeHome(home.path(), "");
      std::string old = testing_support::readFile(home / "p1/FILTER.TXT");
      putNeuPacket(home.path());
      testing_support::writeFile(home / "netmail/1.MSG", storedRequest(neuCommand()));
      testing_support::ProgramRun interrupted = runSievix(home.path(), path.arguments, step);
      if (interrupted.exitCode == 0) break;  // the run made fewer changes than that
      // 137 is the exit code for death by SIGKILL. Anything else but 0 means the run failed in
      // some other way, and checking its files would prove nothing.
      ASSERT_EQ(interrupted.exitCode, 128 + 9) << interrupted.output;
      ++killed;
      std::string filter = testing_support::readFile(home / "p1/FILTER.TXT");
      // Either text is right, since the kill may come before or after the file is replaced; a
      // mixture or a shortened file is not.
      EXPECT_TRUE(filter == old || filter == newFilter()) << filter.size() << " bytes";
      // The next run works on what the killed one left and must finish the job. A %NEU served
      // twice gives the same file, so repeated serving shows only in the %ADD test below.
      ASSERT_EQ(runSievix(home.path(), path.arguments, 0).exitCode, 0);
      EXPECT_EQ(testing_support::readFile(home / "p1/FILTER.TXT"), newFilter());
    }
    // Guards against an empty success: if the kill had no effect, the first run would end with 0
    // and the loop would stop without having checked anything.
    EXPECT_GT(killed, 3);
  }
}

// How often `needle` stands in `haystack`.
int occurrences(const std::string& haystack, const std::string& needle) {
  int count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// The stored messages of the netmail folder addressed to the user: the robot's replies.
int repliesIn(const std::string& folder) {
  int replies = 0;
  for (const std::string& name : testing_support::listDirectory(folder)) {
    // Bytes 36 to 71 hold the addressee. The requests have "Hans Muster" at 0 as sender instead,
    // so they are not counted even where they stay in the folder.
    std::string to = testing_support::readFile(folder + "/" + name).substr(36, 36);
    // The length 12 keeps the closing NUL in the comparison, so a longer name that merely begins
    // with "Hans Muster" does not match.
    if (to.starts_with(std::string("Hans Muster\0", 12))) ++replies;
  }
  return replies;
}

// Three requests: two add a line each with %ADD, one stores a text and one stores another
// and deletes the first. Wherever the scan is killed, after the next scan every line stands
// once in the filter file, the text store holds the second text only, with one record, and
// each request has its one reply.
TEST(RemoteCrashSafety, AKilledScanServesEveryRequestOnce) {
  struct Mode {
    const char* name;
    const char* settings;
  };
  const Mode modes[] = {{"requests deleted", "USER_TXTS = 3\n"},
                        {"requests marked", "USER_TXTS = 3\nKILL_TO_SIEVIX = OFF\n"}};
  // The order matters: the third request deletes the gruss.txt that the first one stores. They are
  // written as 1.MSG to 3.MSG.
  const std::string requests[] = {
      "%ADD\rZeile 1\r%TEXT NEU gruss.txt\rHallo\r",
      "%ADD\rZeile 2\r",
      "%TEXT NEU zwei.txt\rZweiter Text\r%TEXT DEL gruss.txt\r",
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    int killed = 0;
    for (int step = 1; step < 400; ++step) {
      SCOPED_TRACE("killed at change " + std::to_string(step));
      testing_support::TempDir home;
      makeHome(home.path(), mode.settings);
      std::string old = testing_support::readFile(home / "p1/FILTER.TXT");
      for (int i = 1; i <= 3; ++i) {
        testing_support::writeFile(home / ("netmail/" + std::to_string(i) + ".MSG"),
                                   storedRequest(requests[i - 1]));
      }
      testing_support::ProgramRun interrupted = runSievix(home.path(), {"scan"}, step);
      if (interrupted.exitCode == 0) break;
      ASSERT_EQ(interrupted.exitCode, 128 + 9) << interrupted.output;
      ++killed;
      ASSERT_EQ(runSievix(home.path(), {"scan"}, 0).exitCode, 0);
      std::string filter = testing_support::readFile(home / "p1/FILTER.TXT");
      // rfind from position 0 finds `old` only at the very start, so this checks that the earlier
      // filter survived whole and the new lines come behind it.
      ASSERT_EQ(filter.rfind(old, 0), 0u);
      // 0 would mean a lost request, 2 one served again after the kill.
      EXPECT_EQ(occurrences(filter, "Zeile 1\r\n"), 1);
      EXPECT_EQ(occurrences(filter, "Zeile 2\r\n"), 1);
      // The exact list also shows that gruss.txt is gone and that no temporary file of the killed
      // run stayed behind.
      EXPECT_EQ(testing_support::listDirectory(home / "p1"),
                (std::vector<std::string>{"FILTER.TXT", "SVXTXT.DAT", "zwei.txt"}));
      EXPECT_EQ(testing_support::readFile(home / "p1/zwei.txt").rfind("Zweiter Text", 0), 0u);
      std::string index = testing_support::readFile(home / "p1/SVXTXT.DAT");
      // The index may hold the name in either case, so both spellings are added up: one record in
      // all for zwei.txt, none for gruss.txt.
      EXPECT_EQ(occurrences(index, "zwei.txt") + occurrences(index, "ZWEI.TXT"), 1);
      EXPECT_EQ(occurrences(index, "gruss.txt") + occurrences(index, "GRUSS.TXT"), 0);
      EXPECT_EQ(repliesIn(home / "netmail"), 3);
      std::vector<std::string> homeFiles = testing_support::listDirectory(home.path());
      EXPECT_EQ(homeFiles, (std::vector<std::string>{"SIEVIX.LCK", "in", "netmail", "p1",
                                                     "sievix.cfg", "sievix.log"}));
    }
    EXPECT_GT(killed, 6);
    // HasFailure covers the whole test, so a failed check in the first mode also suppresses the
    // second mode's figure.
    if (!HasFailure()) {
      std::printf("[ figures  ] scan, %s: killed at %d changes, every request served once\n",
                  mode.name, killed);
    }
  }
}

}  // namespace
