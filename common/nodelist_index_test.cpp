/*
 * Tests the nodelist index reader against small indexes held as bytes, from loading through to the
 * answer for an address. Most tests build an index with buildIndex, or alter kExampleIndex, and
 * pass it to lookUp, which loads it into a fresh cache and returns result and flags as one Answer.
 * Two tests go through nodelistLookup and a real file instead, because they check what a cache
 * keeps between calls. The last one covers the address reader alone and compares it with sscanf.
 */
#include "common/nodelist_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace ftn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The index of the nodelist 'Zone,2,…' 'Host,246,…' ',500,…' 'Hold,501,…', field by field.
const Bytes kExampleIndex = {
    24,   0, 0, 0,  // net table offset: 12 + 8 x 1 zone + 4
    40,   0, 0, 0,  // node base: 24 + 8 x 2 nets
    1,    0, 0, 0,  // Z = 1
    2,    0, 0, 0,  // zone 2, 2 zero bytes
    1,    0, 0, 0,  // first-net value 1: net entry 0
    2,    0, 0, 0,  // N = 2
    2,    0, 0, 0,  // net 2 (the zone's own net), 2 zero bytes
    0,    0, 0, 0,  // node offset 0
    246,  0, 0, 0,  // net 246, 2 zero bytes
    4,    0, 0, 0,  // node offset 4
    0,    0, 0, 0,  // record: node 0 (zone coordinator), flags 0
    0,    0, 0, 0,  // record: node 0 (host), flags 0
    0xF4, 1, 0, 0,  // record: node 500, flags 0
    0xF5, 1, 1, 0,  // record: node 501, flags 0x0001 (Hold)
};

// Result and flags are compared together, so a listed node with wrong flags fails just as a wrong
// result does.
struct Answer {
  NodeLookup result;
  int flags;
  friend bool operator==(const Answer&, const Answer&) = default;
};

// GoogleTest finds this function by its name and argument type and uses it in failure messages;
// without it an Answer would show up as raw bytes.
void PrintTo(const Answer& answer, std::ostream* out) {
  *out << "{result " << static_cast<int>(answer.result) << ", flags " << answer.flags << "}";
}

// Loads the bytes as an index file and looks the address up.
Answer lookUp(const Bytes& index, std::string_view address) {
  // A new cache for each call makes each lookup load the index again, so no case can be answered
  // from the tables of an earlier one.
  NodelistCache cache;
  // The -1 would surface in the Answer if findNode reported a listed node without setting its
  // flags.
  int flags = -1;
  // Stands whenever loading fails, whatever the reason, so a DamagedTables case may be caught by
  // the loader or by findNode and still expect the same Answer.
  NodeLookup result = NodeLookup::kIndexDamaged;
  if (loadNodelistIndex(cache, platform::File::fromMemory(index)) == IndexLoad::kLoaded) {
    result = findNode(cache, readIndexAddress(address), flags);
  }
  return {result, result == NodeLookup::kListed ? flags : 0};
}

// An index from tables, written here byte by byte (independently of the encoder).
struct TestIndex {
  // The three tables are written out as given, with no check that they agree with each other; the
  // damage tests rely on this to build indexes whose offsets contradict the file.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> zones;    // zone, first-net value
  std::vector<std::pair<std::uint16_t, std::uint32_t>> nets;     // net, node offset
  std::vector<std::pair<std::uint16_t, std::uint16_t>> records;  // node, flags
};

// Keeps the low 16 bits, low byte first: 500 is 0x01F4 and becomes F4 01.
void appendU16(Bytes& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void appendU32(Bytes& bytes, std::uint32_t value) {
  appendU16(bytes, value & 0xFFFF);
  appendU16(bytes, value >> 16);
}

Bytes buildIndex(const TestIndex& tables) {
  Bytes bytes;
  // 16 is the 12-byte header plus the 4-byte net count that stands between zone and net entries.
  // One zone gives 24, and two nets then put the node base at 24 + 16 = 40.
  const auto netTable = static_cast<std::uint32_t>(16 + 8 * tables.zones.size());
  appendU32(bytes, netTable);
  appendU32(bytes, static_cast<std::uint32_t>(netTable + 8 * tables.nets.size()));
  appendU32(bytes, static_cast<std::uint32_t>(tables.zones.size()));
  for (auto [zone, firstNet] : tables.zones) {
    // A zone number fits in 16 bits, so writing it as 32 bits also supplies the two reserved zero
    // bytes after it. The net numbers below work the same way.
    appendU32(bytes, zone);
    appendU32(bytes, firstNet);
  }
  appendU32(bytes, static_cast<std::uint32_t>(tables.nets.size()));
  for (auto [net, offset] : tables.nets) {
    appendU32(bytes, net);
    appendU32(bytes, offset);
  }
  for (auto [node, flags] : tables.records) {
    appendU16(bytes, node);
    appendU16(bytes, flags);
  }
  return bytes;
}

struct LookupCase {
  const char* address;
  Answer expected;
};

// Loads the index once per case; the trace puts the address into the failure message, since all
// cases share one EXPECT_EQ line.
void expectAnswers(const Bytes& index, std::initializer_list<LookupCase> cases) {
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(lookUp(index, c.address), c.expected);
  }
}

// Ties the two sources of test data together: the hand-written bytes vouch for buildIndex, which
// the later tests depend on.
TEST(NodelistIndex, ExampleFixtureMatchesTheBuilder) {
  const Bytes built =
      buildIndex({{{2, 1}}, {{2, 0}, {246, 4}}, {{0, 0}, {0, 0}, {500, 0}, {501, 1}}});
  EXPECT_EQ(built, kExampleIndex);
}

// Node 500 is listed in net 246 but not in net 2, because the sorted keys include the net entry.
// Text without a leading number reads as 0:0/0.0, and the example has no zone 0.
TEST(NodelistLookup, AnswersNodesCoordinatorsAndPoints) {
  expectAnswers(kExampleIndex,
                {
                    {"2:246/500.0", {NodeLookup::kListed, 0}},
                    {"2:246/501.0", {NodeLookup::kListed, kNodeHold}},
                    {"2:246/502.0", {NodeLookup::kNotListed, 0}},
                    {"2:246/500.7", {NodeLookup::kListed, 0}},
                    {"2:2/0.0", {NodeLookup::kListed, 0}},    // zone coordinator
                    {"2:246/0.0", {NodeLookup::kListed, 0}},  // host
                    {"2:2/500.0", {NodeLookup::kNotListed, 0}},
                    {"2:247/500.0", {NodeLookup::kNotListed, 0}},
                    {"1:246/500.0", {NodeLookup::kNotListed, 0}},
                    {"2:246/501", {NodeLookup::kListed, kNodeHold}},  // no point part
                    {"not an address", {NodeLookup::kNotListed, 0}},
                });
}

// Nodes 1 to 4 carry the flag values 1, 2, 4 and 8, so a mix-up between two flags cannot go
// unnoticed.
TEST(NodelistLookup, FlagsOfEveryKeyword) {
  const Bytes index =
      buildIndex({{{2, 1}}, {{2, 0}, {240, 4}}, {{0, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 8}}});
  expectAnswers(index, {
                           {"2:240/1.0", {NodeLookup::kListed, kNodeHold}},
                           {"2:240/2.0", {NodeLookup::kListed, kNodeDown}},
                           {"2:240/3.0", {NodeLookup::kListed, kNodeHub}},
                           {"2:240/4.0", {NodeLookup::kListed, kNodePvt}},
                       });
}

// First-net values 1 and 3 give zone 1 the net entries 0 and 1, and zone 2 the entries 2 and 3.
// Net 246 therefore exists in the file but must stay invisible from zone 1.
TEST(NodelistLookup, SearchesOnlyTheNetsOfTheZone) {
  // Zone,1 / Host,105 / ,1 / Zone,2 / Host,246 / ,1
  const Bytes index = buildIndex({{{1, 1}, {2, 3}},
                                  {{1, 0}, {105, 4}, {2, 12}, {246, 16}},
                                  {{0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {1, 0}}});
  expectAnswers(index, {
                           {"1:246/1.0", {NodeLookup::kNotListed, 0}},
                           {"1:2/0.0", {NodeLookup::kNotListed, 0}},
                           {"2:246/1.0", {NodeLookup::kListed, 0}},
                           {"1:105/1.0", {NodeLookup::kListed, 0}},
                           {"1:1/0.0", {NodeLookup::kListed, 0}},
                           {"2:105/1.0", {NodeLookup::kNotListed, 0}},
                       });
}

// The search stops at the first entry for zone 2, which covers net entries 0 and 1. Node 2 sits
// under net entry 3 and is never reached.
TEST(NodelistLookup, ARepeatedZoneIsSearchedThroughItsFirstEntry) {
  // Two nodelists with zone 2: Zone,2 / Host,246 / ,1, then Zone,2 / Host,246 / ,2.
  const Bytes index = buildIndex({{{2, 1}, {2, 3}},
                                  {{2, 0}, {246, 4}, {2, 12}, {246, 16}},
                                  {{0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {2, 0}}});
  expectAnswers(index, {
                           {"2:246/1.0", {NodeLookup::kListed, 0}},
                           {"2:246/2.0", {NodeLookup::kNotListed, 0}},
                       });
}

TEST(NodelistLookup, EmptyIndexListsNobody) {
  // These 16 bytes are the shortest file the loader accepts. Its node base equals the file size,
  // which is allowed and means there are no records.
  const Bytes empty = {16, 0, 0, 0,   // net table offset
                       16, 0, 0, 0,   // node base
                       0,  0, 0, 0,   // Z = 0
                       0,  0, 0, 0};  // N = 0
  expectAnswers(empty, {{"2:246/500.0", {NodeLookup::kNotListed, 0}},
                        {"0:0/0.0", {NodeLookup::kNotListed, 0}}});
}

// The order matters: zone 3 comes first here. A zone with nets followed by a zone with first-net
// value 0 counts as damage, because the end of its nets is then unknown.
TEST(NodelistLookup, AZoneWithoutNetsIsNotListed) {
  // A first-net value of 0 marks a zone without nets; the next zone still works.
  const Bytes index = buildIndex({{{3, 0}, {2, 1}}, {{2, 0}}, {{0, 0}}});
  expectAnswers(index,
                {{"3:3/0.0", {NodeLookup::kNotListed, 0}}, {"2:2/0.0", {NodeLookup::kListed, 0}}});
}

TEST(NodelistLookup, DamagedTablesGiveDamage) {
  struct Case {
    const char* name;
    Bytes index;
    const char* address;
  };
  Bytes hugeZoneCount = kExampleIndex;
  // The loader multiplies this count by 8 in 64 bits, so the product cannot wrap round to a small
  // size that would pass the check.
  hugeZoneCount[8] = hugeZoneCount[9] = hugeZoneCount[10] = hugeZoneCount[11] = 0xFF;
  Bytes hugeNetCount = kExampleIndex;
  hugeNetCount[22] = 0x10;  // N = 0x100002
  Bytes nodeBaseBeyondEnd = kExampleIndex;
  // The example is 56 bytes long, so 57 is the first node base to lie past its end; 56 would still
  // be accepted.
  nodeBaseBeyondEnd[4] = 57;
  Bytes netTableBeyondEnd = kExampleIndex;
  // Raises the net table offset from 24 to 280.
  netTableBeyondEnd[1] = 1;
  Bytes partialRecord = kExampleIndex;
  // Leaves 17 bytes after the node base, which is not a multiple of the 4-byte record size.
  partialRecord.push_back(7);
  // The first five cases already fail in loadNodelistIndex. The others load, and findNode reports
  // the damage for the zone or net asked for. With first-net value 5 and one net, for example, the
  // range would start at entry 4 and end at 1.
  const Case cases[] = {
      {"zone count beyond the file", hugeZoneCount, "2:246/500.0"},
      {"net count beyond the file", hugeNetCount, "2:246/500.0"},
      {"node base beyond the file", nodeBaseBeyondEnd, "2:246/500.0"},
      {"net table offset beyond the file", netTableBeyondEnd, "2:246/500.0"},
      {"records end in a partial record", partialRecord, "2:246/500.0"},
      {"next zone has first-net value 0", buildIndex({{{2, 1}, {3, 0}}, {{2, 0}}, {{0, 0}}}),
       "2:2/0.0"},
      {"last zone but no nets", buildIndex({{{2, 1}}, {}, {{0, 0}}}), "2:2/0.0"},
      {"first-net value beyond the net table", buildIndex({{{2, 5}}, {{2, 0}}, {{0, 0}}}),
       "2:2/0.0"},
      {"zone's nets end before they begin",
       buildIndex({{{1, 2}, {2, 1}}, {{1, 0}, {2, 4}}, {{0, 0}, {0, 0}}}), "1:1/0.0"},
      {"next net's node offset is 0",
       buildIndex({{{2, 1}}, {{2, 4}, {246, 0}}, {{0, 0}, {0, 0}, {500, 0}}}), "2:2/0.0"},
      {"next net's records begin before this net's",
       buildIndex({{{2, 1}}, {{2, 8}, {246, 4}}, {{0, 0}, {0, 0}, {0, 0}}}), "2:2/0.0"},
      {"last net's records begin beyond the file",
       buildIndex({{{2, 1}}, {{2, 0}, {246, 64}}, {{0, 0}, {0, 0}}}), "2:246/0.0"},
      {"net's records end beyond the file",
       buildIndex({{{2, 1}}, {{2, 0}, {246, 64}}, {{0, 0}, {0, 0}}}), "2:2/0.0"},
      {"node offset within a record", buildIndex({{{2, 1}}, {{2, 0}, {246, 2}}, {{0, 0}, {0, 0}}}),
       "2:246/0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra parentheses keep the preprocessor from splitting the braced Answer at its comma.
    EXPECT_EQ(lookUp(c.index, c.address), (Answer{NodeLookup::kIndexDamaged, 0}));
  }
}

// Cutting the file hurts a middle net and the last net differently. A middle net's end is fixed by
// the next node offset, so losing part of it is damage; the last net ends wherever the file does
// and merely gets shorter.
TEST(NodelistLookup, EveryTruncationIsDamageOrAnswersOnlyFromWhatIsLeft) {
  // Zone,2 / Host,246 / ,500 / Hold,501 / Host,247 / Down,9; the records begin at 48.
  const Bytes index = buildIndex({{{2, 1}},
                                  {{2, 0}, {246, 4}, {247, 16}},
                                  {{0, 0}, {0, 0}, {500, 0}, {501, 1}, {0, 0}, {9, 2}}});
  const std::size_t nodeBase = 16 + 8 + 3 * 8;
  struct Case {
    const char* address;
    Answer whole;
    std::size_t netStart;   // where the net's records begin
    std::size_t netEnd;     // where they end; the last net's at the file end
    std::size_t recordEnd;  // where the node's record ends
  };
  // The 0 as netEnd of net 247 keeps the "reaches past" test below from ever applying to the last
  // net.
  const Case cases[] = {{"2:2/0.0", {NodeLookup::kListed, 0}, 48, 52, 52},
                        {"2:246/500.0", {NodeLookup::kListed, 0}, 52, 64, 60},
                        {"2:246/501.0", {NodeLookup::kListed, kNodeHold}, 52, 64, 64},
                        {"2:247/9.0", {NodeLookup::kListed, kNodeDown}, 64, 0, 72}};
  // The offsets in the cases are written by hand for exactly this layout, so a different size
  // would make them meaningless.
  ASSERT_EQ(index.size(), 72u);
  for (const Case& c : cases) EXPECT_EQ(lookUp(index, c.address), c.whole) << c.address;
  for (std::size_t length = 0; length < index.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    const Bytes prefix(index.begin(), index.begin() + static_cast<long>(length));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.address);
      Answer expected = c.whole;
      // At length 60 the record of node 500 is still complete, yet the answer is damage, because
      // net 246 should run to 64. At 64 or 68 net 247 is accepted without node 9, which gives
      // kNotListed.
      if (length < nodeBase || length % 4 != 0 || c.netStart > length || c.netEnd > length) {
        expected = {NodeLookup::kIndexDamaged,
                    0};  // tables cut, a record cut, or the net reaches past
      } else if (c.recordEnd > length) {
        expected = {NodeLookup::kNotListed, 0};  // the last net simply ends earlier
      }
      EXPECT_EQ(lookUp(prefix, c.address), expected);
    }
  }
}

TEST(NodelistLookup, MissingIndexIsNotOpenableAndTriedAgain) {
  testing_support::TempDir directory;
  const std::string path = directory / "knotix.dat";
  NodelistCache cache;
  int flags = -1;
  EXPECT_EQ(nodelistLookup(cache, path, "2:246/500.0", flags), NodeLookup::kIndexNotOpenable);
  // The failed open must leave the cache unloaded; otherwise the lookup after writeFile would not
  // find the file.
  EXPECT_EQ(nodelistLookup(cache, path, "2:246/501.0", flags), NodeLookup::kIndexNotOpenable);
  testing_support::writeFile(path, kExampleIndex);
  EXPECT_EQ(nodelistLookup(cache, path, "2:246/501.0", flags), NodeLookup::kListed);
  EXPECT_EQ(flags, kNodeHold);
  EXPECT_EQ(nodelistLookup(cache, path, "2:246/502.0", flags), NodeLookup::kNotListed);
  // The previous lookup left kNodeHold here, so 0 shows that flags are reset for a node that is
  // not listed.
  EXPECT_EQ(flags, 0);
}

TEST(NodelistLookup, DamagedIndexOnDiskIsTriedAgain) {
  testing_support::TempDir directory;
  const std::string path = directory / "knotix.dat";
  // With 20 bytes the header is readable, but its net table offset of 24 points past the end. The
  // failed load resets the cache, so the next call reads the repaired file.
  testing_support::writeFile(path, Bytes(kExampleIndex.begin(), kExampleIndex.begin() + 20));
  NodelistCache cache;
  int flags = 0;
  EXPECT_EQ(nodelistLookup(cache, path, "2:246/500.0", flags), NodeLookup::kIndexDamaged);
  testing_support::writeFile(path, kExampleIndex);
  EXPECT_EQ(nodelistLookup(cache, path, "2:246/500.0", flags), NodeLookup::kListed);
}

TEST(NodelistReadAddress, ReadsAsPercentHu) {
  struct Case {
    const char* text;
    FtnAddress expected;
  };
  // White space is skipped before a number but not before a separator. Values wrap modulo 65536,
  // so -1 gives 65535 and 65537 gives 1, and after a part that does not fit the rest stays 0 even
  // if digits follow.
  const Case cases[] = {
      {"2:246/500.0", {2, 246, 500, 0}},
      {"2:246/500", {2, 246, 500, 0}},
      {" 2: 246/\t500. 7", {2, 246, 500, 7}},
      {"2 :246/500.0", {2, 0, 0, 0}},  // the ':' must follow the number directly
      {"+2:-1/65536.65537", {2, 65535, 0, 1}},
      {"2:246/500.0xyz", {2, 246, 500, 0}},
      {"2:x/500.0", {2, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"99999999999999999999999:1/2.3", {65535, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readIndexAddress(c.text), c.expected);
    // The C library's own reading agrees, fields not read being 0.
    unsigned short parts[4] = {0, 0, 0, 0};
    // sscanf leaves the fields after the first mismatch untouched, so the zeros set above stand
    // for them in the comparison.
    std::sscanf(c.text, "%hu:%hu/%hu.%hu", &parts[0], &parts[1], &parts[2], &parts[3]);
    EXPECT_EQ(readIndexAddress(c.text), (FtnAddress{parts[0], parts[1], parts[2], parts[3]}));
  }
}

}  // namespace
}  // namespace ftn
