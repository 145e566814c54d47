/*
 * Checks the statistics functions against exact expected output: size strings, entry lookup and
 * counting, the mailed table and the binary record. sampleTable, kHead and kTotals belong
 * together, because two tests render the same table and differ only in the debug rows between head
 * and totals. Table text comes out in CP437 and is converted to UTF-8 before it is compared with
 * the literals here. Records are compared byte by byte, so a change of field order, width or
 * rounding shows up as a failure.
 */
#include "sievix/services/statistics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

TEST(FormatSize, SixCharactersInStepsOf1024) {
  struct Case {
    const char* name;
    std::int64_t bytes;
    const char* expected;
  };
  // The unit changes as soon as the number would need a fifth digit, not at 1024: 9999 stays in
  // bytes, while 10000 / 1024 truncates to 9 kB. 20000000 gives 19531 kB, still too long, so it is
  // divided again to 19 MB.
  const Case cases[] = {
      {"nothing", 0, "      "},
      {"less than nothing", -5, "      "},
      {"one byte", 1, "   1 B"},
      {"largest byte count", 9999, "9999 B"},
      {"first kilobytes", 10000, "   9kB"},
      {"five megabytes in kB", 5 * 1024 * 1024, "5120kB"},
      {"twenty million", 20000000, "  19MB"},
      {"three gigabytes", std::int64_t{3} << 30, "3072MB"},
      {"twenty terabytes of a run", std::int64_t{20} << 40, "  20TB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatSize(c.bytes), c.expected);
  }
}

// The order of calls matters: the two entries must both be taken before the lookup of FIDO.GER can
// find the table full. The pointers lead into the table's vector, so they hold only as long as it
// is not resized.
TEST(StatisticsEntryFor, AreasTakeEntriesInTheOrderFirstSeen) {
  StatisticsTable table = makeStatisticsTable(2);
  StatisticsEntry* points = statisticsEntryFor(table, "POINTS");
  ASSERT_EQ(points, &table.entries[0]);
  EXPECT_EQ(statisticsEntryFor(table, "points"), points);  // ASCII case ignored
  // Compared over 40 characters: names that differ only behind them share an entry.
  const std::string long1 = std::string(40, 'A') + "1";
  StatisticsEntry* first = statisticsEntryFor(table, long1);
  ASSERT_EQ(first, &table.entries[1]);
  EXPECT_EQ(first->area, std::string(40, 'A'));
  EXPECT_EQ(statisticsEntryFor(table, std::string(40, 'A') + "2"), first);
  EXPECT_EQ(statisticsEntryFor(table, "FIDO.GER"), nullptr);  // table full
  EXPECT_EQ(statisticsEntryFor(table, ""), nullptr);

  countAction(points, CountedAction::kKopie, 120);
  countAction(points, CountedAction::kKopie, 30);
  countAction(nullptr, CountedAction::kKill, 10);
  EXPECT_EQ(points->actions[static_cast<std::size_t>(CountedAction::kKopie)].messages, 2);
  EXPECT_EQ(points->actions[static_cast<std::size_t>(CountedAction::kKopie)].bytes, 150);

  clearStatisticsTable(table);
  EXPECT_FALSE(table.entries[0].used());
  // Index 2 is kKopie, the action that held 2 messages and 150 bytes before the clearing. The
  // entries themselves must remain, since they are still indexed here.
  EXPECT_EQ(table.entries[0].actions[2].messages, 0);
  EXPECT_TRUE(makeStatisticsTable(0).entries.empty());
  EXPECT_TRUE(makeStatisticsTable(-3).entries.empty());
}

// Overwrites the action's sums instead of adding to them as countAction does, so a test can set
// any sums without counting message by message.
void count(StatisticsEntry& entry, CountedAction action, std::int64_t messages,
           std::int64_t bytes) {
  entry.actions[static_cast<std::size_t>(action)] = {messages, bytes};
}

// POINTS (first seen) and a long echo both hold 3000 bytes; the echo has more messages
// and comes first. The third area was touched by no action.
StatisticsTable sampleTable() {
  StatisticsTable table = makeStatisticsTable(5);
  StatisticsEntry& points = *statisticsEntryFor(table, "POINTS");
  points.messages = 2;
  points.bytes = 3000;
  count(points, CountedAction::kKopie, 2, 3000);
  count(points, CountedAction::kList, 1, 1200);
  StatisticsEntry& echo = *statisticsEntryFor(table, "FIDO.GER.TECHNIK.DISKUSSION");
  echo.messages = 3;
  echo.bytes = 3000;
  count(echo, CountedAction::kKill, 1, 1000);
  count(echo, CountedAction::kMove, 1, 999);
  count(echo, CountedAction::kWrite, 3, 3000);
  // Adds 1 message and 0 bytes, which makes the totals 2 + 3 + 1 = 6 messages and 3000 + 3000 + 0
  // = 6000 bytes. The tests pass these as 6 and 6000; they must be changed together with the
  // areas.
  StatisticsEntry& quiet = *statisticsEntryFor(table, "QUIET");
  quiet.messages = 1;
  quiet.bytes = 0;
  return table;
}

constexpr const char* kHead =
    "╔══════════════════════╦═════════╤════════╦══════╤══════╤══════╤══════╤══════╗\r\n"
    "║ Area                 ║  Größe  │  MSGs  ║ KILL │KOPIE │ MOVE │WRITE │ LIST ║\r\n"
    "╠══════════════════════╬═════════╪════════╬══════╪══════╪══════╪══════╪══════╣\r\n";
// The second row holds the average size, 6000 / 6 = 1000, and the bytes per action. The third
// holds each action's share of the 6 messages, truncated: 1 of 6 is 16 %, not 17 %.
constexpr const char* kTotals =
    "╠══════════════════════╬═════════╪════════╬══════╪══════╪══════╪══════╪══════╣\r\n"
    "║ Gesamt               ║  6000 B │     6  ║   1  │   2  │   1  │   3  │   1  ║\r\n"
    "║                      ║φ 1000 B │        ║1000 B│3000 B│ 999 B│3000 B│1200 B║\r\n"
    "║                      ║         │        ║  16 %│  33 %│  16 %│  50 %│  16 %║\r\n"
    "╚══════════════════════╩═════════╧════════╩══════╧══════╧══════╧══════╧══════╝\r\n";

TEST(StatisticsTableText, WithoutDebugOnlyHeadTotalsAndBottom) {
  EXPECT_EQ(ftn::cp437ToUtf8(statisticsTableText(sampleTable(), false, 6, 6000)),
            std::string(kHead) + kTotals);
}

// Within an area, an action's share refers to that area's own messages: Kill has 1 of 3, so 33 %.
// The area's shares refer to the totals: POINTS has 2 of 6 messages, 33 %. QUIET gets no rows even
// in debug mode, and the long name is cut to 20 characters.
TEST(StatisticsTableText, DebugRowsByBytesThenMessagesForAreasAnActionTouched) {
  const std::string expected =
      std::string(kHead) +
      "║ FIDO.GER.TECHNIK.DIS ║  3000 B │     3  ║   1  │      │   1  │   3  │      ║\r\n"
      "║                      ║φ 1000 B │        ║1000 B│      │ 999 B│3000 B│      ║\r\n"
      "║                      ║    50 % │    50 %║  33 %│      │  33 %│ 100 %│      ║\r\n"
      "╟──────────────────────╫─────────┼────────╫──────┼──────┼──────┼──────┼──────╢\r\n"
      "║ POINTS               ║  3000 B │     2  ║      │   2  │      │      │   1  ║\r\n"
      "║                      ║φ 1500 B │        ║      │3000 B│      │      │1200 B║\r\n"
      "║                      ║    50 % │    33 %║      │ 100 %│      │      │  50 %║\r\n" +
      kTotals;
  const std::string text = statisticsTableText(sampleTable(), true, 6, 6000);
  EXPECT_EQ(ftn::cp437ToUtf8(text), expected);
  // Measured on the CP437 text, where a box character is one byte; in UTF-8 the same line would be
  // longer than 78 bytes.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    EXPECT_EQ(end - start, 78u) << "line at " << start;
    start = end + 2;
  }
}

// Both totals are 0, so neither may be used as a divisor. The byte share stays blank while the
// message share reads 0 %; Kill still shows 100 %, as it refers to the area's single message.
TEST(StatisticsTableText, NoByteTotalLeavesTheByteShareBlank) {
  StatisticsTable table = makeStatisticsTable(1);
  StatisticsEntry& area = *statisticsEntryFor(table, "A");
  area.messages = 1;
  count(area, CountedAction::kKill, 1, 0);
  const std::string text = ftn::cp437ToUtf8(statisticsTableText(table, true, 0, 0));
  EXPECT_NE(text.find("║                      ║         │     0 %║ 100 %│"), std::string::npos);
}

// ---- BINSTATS records --------------------------------------------------------------------

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  // Converting to unsigned bytes keeps values such as 0xF6 comparable with the expected numbers
  // even where char is signed.
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

const ftn::FtnAddress kOrigin{2, 246, 500, 0};
const ftn::FtnAddress kDestination{2, 246, 500, 1};

// Ten unused entries and a table with no entries at all must give the same length: the entry count
// is left out, not written as 0. The time, 0xB2D05E00, exceeds the signed 32-bit range and must
// still keep all its bits.
TEST(BinaryStatisticsRecord, WithoutUsedEntriesIs28Bytes) {
  const std::vector<std::uint8_t> expected = {
      0x02, 0x00, 0xF6, 0x00, 0xF4, 0x01, 0x00, 0x00,  // origin 2:246/500.0
      0x02, 0x00, 0xF6, 0x00, 0xF4, 0x01, 0x01, 0x00,  // destination 2:246/500.1
      0x00, 0x5E, 0xD0, 0xB2,                          // time 3000000000 (after 2038)
      0x07, 0x00, 0x00, 0x00,                          // 7 messages
      0x10, 0x27, 0x00, 0x00,                          // 10000 bytes
  };
  const StatisticsTable table = makeStatisticsTable(10);
  EXPECT_EQ(bytesOf(binaryStatisticsRecord(table, kOrigin, kDestination, 3000000000, 7, 10000)),
            expected);
  EXPECT_EQ(binaryStatisticsRecord(StatisticsTable{}, kOrigin, kDestination, 0, 0, 0).size(), 28u);
}

TEST(BinaryStatisticsRecord, UsedEntriesFollowInTableOrderAndSumsStopAtTheLargestCount) {
  StatisticsTable table = makeStatisticsTable(3);
  StatisticsEntry& points = *statisticsEntryFor(table, "POINTS");
  points.messages = 2;
  points.bytes = std::int64_t{3} << 30;  // 3 GiB: beyond a signed 32-bit count
  // Each action gets different numbers, so two actions swapped in the record would be noticed.
  // Move stands before Kopie here, unlike in the columns of the mailed table.
  count(points, CountedAction::kKill, 1, 100);
  count(points, CountedAction::kMove, 2, 200);
  count(points, CountedAction::kKopie, 3, 300);
  count(points, CountedAction::kWrite, 4, 400);
  count(points, CountedAction::kList, 5, 500);

  std::vector<std::uint8_t> expected = {
      0x02, 0x00, 0xF6, 0x00, 0xF4, 0x01, 0x00, 0x00,  // origin 2:246/500.0
      0x02, 0x00, 0xF6, 0x00, 0xF4, 0x01, 0x01, 0x00,  // destination 2:246/500.1
      0x40, 0xE2, 0x01, 0x00,                          // time 123456
      0x02, 0x00, 0x00, 0x00,                          // 2 messages
      0xFF, 0xFF, 0xFF, 0x7F,                          // packet size 2^31 - 1 (cut from more)
      0x01, 0x00,                                      // one used entry
      'P',  'O',  'I',  'N',  'T',  'S',               // area name,
  };
  expected.resize(expected.size() + 35, 0);  // NUL-padded to 41 bytes
  const std::vector<std::uint8_t> counts = {
      0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F,  // messages, bytes (cut)
      0x01, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00,  // Kill 1, 100 bytes
      0x02, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00,  // Move 2, 200 bytes
      0x03, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00,  // Kopie 3, 300 bytes
      0x04, 0x00, 0x00, 0x00, 0x90, 0x01, 0x00, 0x00,  // Write 4, 400 bytes
      0x05, 0x00, 0x00, 0x00, 0xF4, 0x01, 0x00, 0x00,  // List 5, 500 bytes
  };
  expected.insert(expected.end(), counts.begin(), counts.end());
  // The packet size of 5 GiB, like the area's 3 GiB, lies beyond 2147483647 and must end as FF FF
  // FF 7F rather than wrap.
  EXPECT_EQ(bytesOf(binaryStatisticsRecord(table, kOrigin, kDestination, 123456, 2,
                                           std::int64_t{5} << 30)),
            expected);
  // 30 bytes up to and including the entry count, then one entry: 41 for the name, 8 for messages
  // and bytes, and 5 * 8 for the actions.
  EXPECT_EQ(expected.size(), 30u + 89u);
}

}  // namespace
}  // namespace sievix
