/*
 * Compiles small texts and whole nodelists through real files in temporary directories and checks
 * the outcome at two levels. compileText stops after compileNodelist and returns the tables and
 * decoded records, while compileToIndex goes on through writeIndex to the finished bytes. For
 * whole nodelists, listedNodes reads the same text by a separate route and expectEveryNodeListed
 * looks its nodes up in the index, so the compiler isn't measured against itself. Both compile
 * helpers close the record file before reading it back, because File buffers its writes.
 */
#include "knotix/nodelist_compiler.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/nodelist_index.h"
#include "tests/test_support.h"

namespace ftn {
// Readable failure messages for the index records.
void PrintTo(const ZoneEntry& entry, std::ostream* out) {
  *out << "{zone " << entry.zone << ", first net " << entry.firstNet << "}";
}
// GoogleTest finds PrintTo through the argument's namespace, so these overloads must stay in ftn
// beside the types they print.
void PrintTo(const NetEntry& entry, std::ostream* out) {
  *out << "{net " << entry.net << ", offset " << entry.nodeOffset << "}";
}
void PrintTo(const NodeRecord& record, std::ostream* out) {
  *out << "{node " << record.node << ", flags " << record.flags << "}";
}
}  // namespace ftn

namespace knotix {
namespace {

using testing_support::TempDir;

// Holds copies of the tables, so it outlives the CompileState and the temporary directory of
// compileText.
struct Compiled {
  std::vector<ftn::ZoneEntry> zones;
  std::vector<ftn::NetEntry> nets;
  std::vector<ftn::NodeRecord> records;
  long lineCount = 0;
};

// Compiles the nodelist text as a file and returns the tables and the record file.
Compiled compileText(std::string_view text) {
  TempDir directory;
  testing_support::writeFile(directory / "NODELIST.001", text);
  platform::File records =
      platform::File::open(directory / "knotix.tmp", platform::OpenMode::kCreate);
  CompileState state(records);
  platform::File nodelist =
      platform::File::open(directory / "NODELIST.001", platform::OpenMode::kRead);
  ftn::TextReader reader(nodelist);
  compileNodelist(reader, state);
  // Closing writes out what is still buffered; a small record file would otherwise read back as
  // empty.
  EXPECT_TRUE(records.close());
  EXPECT_FALSE(state.writeFailed);
  const std::vector<std::uint8_t> bytes = testing_support::readBytes(directory / "knotix.tmp");
  Compiled compiled{state.zones, state.nets, {}, state.lineCount};
  // Decodes whole 4-byte records only. The check after the loop catches a partial one at the end.
  for (std::size_t offset = 0; offset + 4 <= bytes.size(); offset += 4) {
    compiled.records.push_back(ftn::decodeNodeRecord(bytes, offset));
  }
  EXPECT_EQ(bytes.size() % 4, 0u);
  // Net offsets are taken from nodeOffset, so it must agree with what really reached the file.
  EXPECT_EQ(state.nodeOffset, bytes.size());
  return compiled;
}

// The index of the nodelist files, compiled in order, as the run writes it.
std::vector<std::uint8_t> compileToIndex(const std::vector<std::string>& nodelists) {
  TempDir directory;
  platform::File records =
      platform::File::open(directory / "knotix.tmp", platform::OpenMode::kCreate);
  // One state serves all the nodelists, so tables and offsets carry on from one file to the next,
  // as if their lines stood in a single file.
  CompileState state(records);
  for (const std::string& path : nodelists) {
    platform::File nodelist = platform::File::open(path, platform::OpenMode::kRead);
    EXPECT_TRUE(nodelist.isOpen()) << path;
    ftn::TextReader reader(nodelist);
    compileNodelist(reader, state);
  }
  EXPECT_TRUE(records.close());
  platform::File index =
      platform::File::open(directory / "knotix.dat", platform::OpenMode::kCreate);
  // writeIndex needs the records open for reading from their start, hence a second File after the
  // first is closed.
  platform::File recordsIn =
      platform::File::open(directory / "knotix.tmp", platform::OpenMode::kRead);
  EXPECT_TRUE(writeIndex(index, state, recordsIn));
  // The index must be closed before its bytes are read back, and close() also reports a write that
  // failed late.
  EXPECT_TRUE(index.close());
  return testing_support::readBytes(directory / "knotix.dat");
}

// Each row gives the exact tables for a short text. In the last one, "Zone,1", "Host,105" and
// "Zone,2" write one 4-byte record each, so the nets start at 0, 4 and 8, and zone 2 begins at net
// 3.
TEST(NodelistCompileLine, EntriesAndRecordsByKeyword) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<ftn::ZoneEntry> zones;
    std::vector<ftn::NetEntry> nets;
    std::vector<ftn::NodeRecord> records;
    long lineCount;
  };
  const Case cases[] = {
      {"zone, host, node, hold",
       "Zone,2,Europe,B,X,1,300\r\nHost,246,Rhein,K,Y,2,300\r\n,500,Foo,K,Z,3,300\r\n"
       "Hold,501,Bar,K,W,4,300\r\n",
       {{2, 1}},
       {{2, 0}, {246, 4}},
       {{0, 0}, {0, 0}, {500, 0}, {501, ftn::kNodeHold}},
       4},
      {"every flag keyword, region as a net",
       "Region,24,G\r\nHub,1,a\r\nPvt,2,b\r\nHold,3,c\r\nDown,4,d\r\n",
       {},
       {{24, 0}},
       {{0, 0}, {1, ftn::kNodeHub}, {2, ftn::kNodePvt}, {3, ftn::kNodeHold}, {4, ftn::kNodeDown}},
       5},
      {"keywords ignore case, fields are trimmed",
       "ZONE , 3 ,x\r\n host\t,712,y\r\n  ,\t100 ,z\r\nhUb,200\r\n",
       {{3, 1}},
       {{3, 0}, {712, 4}},
       {{0, 0}, {0, 0}, {100, 0}, {200, ftn::kNodeHub}},
       4},
      {"other keywords only count",
       "Boss,2:246/500\r\nPoint,1,p\r\nZones,3,x\r\nHostname,4,y\r\nHolder,5,z\r\n",
       {},
       {},
       {},
       5},
      {"numbers read as %hu, none as 0",
       ",70000,big\r\n,-1,negative\r\n,abc,none\r\n,12abc,digits first\r\n",
       {},
       {},
       {{4464, 0}, {65535, 0}, {0, 0}, {12, 0}},
       4},
      {"second zone's first net follows the first zone's nets",
       "Zone,1\r\nHost,105\r\nZone,2\r\n",
       {{1, 1}, {2, 3}},
       {{1, 0}, {105, 4}, {2, 8}},
       {{0, 0}, {0, 0}, {0, 0}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Compiled compiled = compileText(c.text);
    EXPECT_EQ(compiled.zones, c.zones);
    EXPECT_EQ(compiled.nets, c.nets);
    EXPECT_EQ(compiled.records, c.records);
    EXPECT_EQ(compiled.lineCount, c.lineCount);
  }
}

// Three lines count: the Host line, node 7 and node 8. The two comments, the second piece of the
// long line and the text after the 0x1A mark must leave no record and no count.
TEST(CompileNodelist, CommentsEndOfFileMarkAndLongLines) {
  // A node line of 159 characters comes in two pieces; the second would read as a node
  // line of its own (",9999,..."), but it is the rest of the flags.
  std::string longLine = ",7,Long_Flags," + std::string(145, 'X');
  // The prefix has 14 characters, and 14 + 145 = 159 fills one piece exactly, so ",9999,IBN" is
  // sure to begin the next piece.
  ASSERT_EQ(longLine.size(), 159u);
  longLine += ",9999,IBN\r\n";
  const std::string text = ";A header comment\r\nHost,246,Rhein\r\n;S comment\r\n" + longLine +
                           ",8,Plain\n"  // a bare LF ends a line too
                           "\x1A,9,behind the end mark\r\n";
  const Compiled compiled = compileText(text);
  EXPECT_EQ(compiled.records, (std::vector<ftn::NodeRecord>{{0, 0}, {7, 0}, {8, 0}}));
  EXPECT_EQ(compiled.lineCount, 3);
}

// The longest line below the limit must give one record and leave its successor alone. If
// compileNodelist still took itself to be inside a long line, node 8 would be missing.
TEST(CompileNodelist, LineOf158CharactersIsWhole) {
  std::string line = ",7,Flags," + std::string(149, 'X');
  ASSERT_EQ(line.size(), 158u);
  const Compiled compiled = compileText("Host,246\r\n" + line + "\r\n,8,Next\r\n");
  EXPECT_EQ(compiled.records, (std::vector<ftn::NodeRecord>{{0, 0}, {7, 0}, {8, 0}}));
  EXPECT_EQ(compiled.lineCount, 3);
}

// ---- Whole nodelists against an independent reading of their lines ----------------------

struct ListedNode {
  ftn::FtnAddress address;
  // An int, to be compared with the int that findNode fills in.
  int flags;
  // Cut to 60 characters by listedNodes; it only names the node in failure messages.
  std::string line;
};

// The flags of a keyword that lists a node, or -1 for other lines.
int flagsOfKeyword(const std::string& keyword) {
  // The map compares case exactly, unlike the compiler, so just these spellings enter the expected
  // list.
  const std::map<std::string, int> keywords = {{"Zone", 0},
                                               {"Region", 0},
                                               {"Host", 0},
                                               {"", 0},
                                               {"Hold", ftn::kNodeHold},
                                               {"Down", ftn::kNodeDown},
                                               {"Hub", ftn::kNodeHub},
                                               {"Pvt", ftn::kNodePvt}};
  auto found = keywords.find(keyword);
  return found == keywords.end() ? -1 : found->second;
}

// The nodes a sysop reads from the nodelist: Zone, Region and Host lines list their
// coordinator as node 0 and set the net for the lines below. Only the first appearance of
// a zone, of a net in its zone and of a node in its net is what a lookup finds.
std::vector<ListedNode> listedNodes(const std::string& text) {
  std::vector<ListedNode> nodes;
  std::set<int> zones;
  std::set<std::pair<int, int>> nets;
  std::set<std::tuple<int, int, int>> seen;
  int zone = 0, net = 0;
  // Both start false, so node lines before the first Zone line, or under a repeated zone or net,
  // are left out.
  bool zoneReachable = false, netReachable = false;
  // Without an end mark find() gives npos, and substr then keeps the whole text.
  std::istringstream in(text.substr(0, text.find('\x1A')));
  for (std::string line; std::getline(in, line);) {
    // getline removes the '\n' but leaves the '\r' of a CRLF line end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    const std::string keyword = line.substr(0, line.find(','));
    const int flags = flagsOfKeyword(keyword);
    if (flags < 0) continue;
    const std::size_t second = line.find(',') + 1;
    // A line with a known keyword must hold a number in its second field, as std::stoi throws when
    // it finds no digits.
    const int number = std::stoi(line.substr(second, line.find(',', second) - second));
    if (keyword == "Zone") {
      zone = number;
      // insert() reports false for a zone seen before, which makes the nets below it unreachable
      // until a new zone starts.
      zoneReachable = zones.insert(zone).second;
    }
    const bool coordinator = keyword == "Zone" || keyword == "Region" || keyword == "Host";
    if (coordinator) {
      net = number;
      // A zone that can't be reached never enters its nets in the set. If "Host,105" appears twice
      // in a zone, the second is refused and the nodes below it are skipped.
      netReachable = zoneReachable && nets.insert({zone, net}).second;
    }
    const int node = coordinator ? 0 : number;
    // The order matters: nodes of an unreachable net must not enter the set of seen nodes.
    if (!netReachable || !seen.insert({zone, net, node}).second) continue;
    nodes.push_back({{static_cast<std::uint16_t>(zone), static_cast<std::uint16_t>(net),
                      static_cast<std::uint16_t>(node), 0},
                     flags,
                     line.substr(0, 60)});
  }
  return nodes;
}

// Looks each node up twice, as itself and as its point 1, because a point must be found through
// its node. The index is loaded once into a cache that serves all the lookups.
void expectEveryNodeListed(const std::vector<std::uint8_t>& index,
                           const std::vector<ListedNode>& nodes) {
  ftn::NodelistCache cache;
  ASSERT_EQ(ftn::loadNodelistIndex(cache, platform::File::fromMemory(index)),
            ftn::IndexLoad::kLoaded);
  for (const ListedNode& node : nodes) {
    // Starts at -1, so a lookup that leaves the flags untouched can't pass for flags of 0.
    int flags = -1;
    ftn::FtnAddress point = node.address;
    point.point = 1;
    ASSERT_EQ(ftn::findNode(cache, node.address, flags), ftn::NodeLookup::kListed) << node.line;
    EXPECT_EQ(flags, node.flags) << node.line;
    ASSERT_EQ(ftn::findNode(cache, point, flags), ftn::NodeLookup::kListed) << node.line;
  }
}

TEST(CompileNodelist, SampleNodelistListsEveryNodeLine) {
  const std::string path = testing_support::sourceFile("knotix/testdata/NODELIST.042");
  const std::vector<std::uint8_t> index = compileToIndex({path});
  const std::vector<ListedNode> nodes = listedNodes(testing_support::readFile(path));
  // Fixing the count guards the loop over the nodes: if listedNodes returned nothing, that check
  // would pass without a single lookup.
  ASSERT_EQ(nodes.size(), 36u);
  expectEveryNodeListed(index, nodes);

  const char* const unlisted[] = {
      "1:102/105.0",  // left the net (comment line only)
      "1:102/1.0",    // a node of net 103, not of 102
      "2:102/1.0",    // net 102 is in zone 1
      "3:246/500.0",  // node 246 of zone 3 is in net 712, net 246 is in zone 2
      "2:246/502.0", "2:25/1.0", "4:1/0.0", "1:10/100.0", "2:240/300.0",
  };
  ftn::NodelistCache cache;
  ASSERT_EQ(ftn::loadNodelistIndex(cache, platform::File::fromMemory(index)),
            ftn::IndexLoad::kLoaded);
  for (const char* address : unlisted) {
    int flags = -1;
    EXPECT_EQ(ftn::findNode(cache, ftn::readIndexAddress(address), flags),
              ftn::NodeLookup::kNotListed)
        << address;
    // A failed lookup must also set the flags to 0, not leave the -1 from above.
    EXPECT_EQ(flags, 0);
  }
}

TEST(CompileNodelist, RealNodelistsListEveryNodeLine) {
  for (const char* name : {"NODELIST.122", "Z2DAILY.067"}) {
    SCOPED_TRACE(name);
    const std::string path = testing_support::referenceFile(name);
    const std::vector<ListedNode> nodes = listedNodes(testing_support::readFile(path));
    // As with the sample, this keeps an empty or badly read list from passing unnoticed;
    // compilation and lookup then cover all the listed nodes.
    EXPECT_GT(nodes.size(), 1000u);
    expectEveryNodeListed(compileToIndex({path}), nodes);
  }
}

TEST(CompileNodelist, RealNodelistsSpotChecks) {
  struct Case {
    const char* nodelist;
    const char* address;
    ftn::NodeLookup result;
    int flags;
  };
  // Expected values are written by hand from the nodelist lines, so they hold even if listedNodes
  // and the compiler shared a mistake. Several rows use one node number in two places: 148 is
  // listed in net 201 but not in region 20.
  const Case cases[] = {
      {"NODELIST.122", "2:2/0.0", ftn::NodeLookup::kListed, 0},  // Zone,2,Eur_(122),...
      {"NODELIST.122", "2:201/148.0", ftn::NodeLookup::kListed,
       ftn::kNodePvt},                                              // Pvt,148 below Host,201
      {"NODELIST.122", "2:20/228.0", ftn::NodeLookup::kListed, 0},  // ,228,HAM-BOX below Region,20
      {"NODELIST.122", "2:20/148.0", ftn::NodeLookup::kNotListed, 0},  // Pvt,148 is in net 201
      {"NODELIST.122", "2:203/6.0", ftn::NodeLookup::kListed,
       ftn::kNodeHold},  // Hold,6,Umlaut_experiment
      {"NODELIST.122", "2:248/2004.0", ftn::NodeLookup::kListed,
       ftn::kNodeDown},                                               // Down,2004,Happy_Arts
      {"NODELIST.122", "1:1/1.0", ftn::NodeLookup::kListed, 0},       // ,1,FidoNews_Editor
      {"NODELIST.122", "1:203/6.0", ftn::NodeLookup::kNotListed, 0},  // net 203 is in zone 2
      {"Z2DAILY.067", "2:240/2100.0", ftn::NodeLookup::kListed,
       ftn::kNodeHub},                                               // Hub,2100,Kruemel_Boks!
      {"Z2DAILY.067", "2:240/2120.0", ftn::NodeLookup::kListed, 0},  // ,2120,R.D.S
      {"Z2DAILY.067", "2:246/2000.0", ftn::NodeLookup::kListed,
       ftn::kNodeHub},                                          // Hub,2000 below Host,246
      {"Z2DAILY.067", "3:3/0.0", ftn::NodeLookup::kListed, 0},  // Zone,3,Australia_NZ_PNG
      {"Z2DAILY.067", "2:246/9999.0", ftn::NodeLookup::kNotListed, 0},
  };
  TempDir directory;
  for (const char* name : {"NODELIST.122", "Z2DAILY.067"}) {
    // The index is stored under the nodelist's own name, so a row can name its file directly and
    // each nodelist is compiled just once.
    testing_support::writeFile(directory / name,
                               compileToIndex({testing_support::referenceFile(name)}));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nodelist) + " " + c.address);
    // A fresh cache per row makes each lookup load its index anew, with nothing carried over from
    // the row before.
    ftn::NodelistCache cache;
    int flags = -1;
    EXPECT_EQ(ftn::nodelistLookup(cache, directory / c.nodelist, c.address, flags), c.result);
    EXPECT_EQ(flags, c.flags);
  }
}

// Writes to /dev/full fail for lack of space. The 3000 records make only 12000 bytes, less than
// the 64 KiB buffer, so the failure shows first when writeIndex seeks back and the buffer is
// drained.
TEST(NodelistWriteIndex, FailedWriteIsReported) {
  if (!testing_support::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir directory;
  platform::File records =
      platform::File::open(directory / "knotix.tmp", platform::OpenMode::kCreate);
  CompileState state(records);
  for (int i = 0; i < 3000; ++i) compileLine(",1,node\r\n", state);
  ASSERT_TRUE(records.close());
  platform::File full = platform::File::open("/dev/full", platform::OpenMode::kReadWrite);
  ASSERT_TRUE(full.isOpen());
  platform::File recordsIn =
      platform::File::open(directory / "knotix.tmp", platform::OpenMode::kRead);
  // Either call may report the failure; close() runs only if writeIndex claimed success.
  EXPECT_FALSE(writeIndex(full, state, recordsIn) && full.close());
}

}  // namespace
}  // namespace knotix
