/*
 * Tests decoding, the two report texts and the command line on one small file that sampleFile
 * builds with binaryStatisticsRecord, so the reader is checked against the writer's own output.
 * The cut offsets, kCsv and kTable are all worked out from that sample, and a change to it must be
 * carried into them. Sample times are made from local time and printed as local time, which keeps
 * the expected texts the same in different time zones.
 */
#include "sievix/services/binstats_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "platform/platform.h"
#include "tests/test_support.h"

using namespace ftn::literals;

namespace sievix {
namespace {

using testing_support::TempDir;

const ftn::FtnAddress kSystem{2, 246, 500, 0};
const ftn::FtnAddress kPoint1{2, 246, 500, 1};
const ftn::FtnAddress kPoint2{2, 246, 500, 2};

// Seconds of a local time in March 2026.
std::int64_t march2026(int day, int hour, int minute) {
  // std::tm counts years from 1900 and months from 0, so 126 and 2 mean March 2026. The -1 leaves
  // it to the conversion to find out whether daylight saving time applies.
  std::tm time = testing_support::calendarTime(126, 2, day, hour, minute, 0);
  time.tm_isdst = -1;
  return platform::fromLocalTime(time);
}

// Gives an area one action, whose byte count is the same as the area's. The entry pointer is used
// without a test, so the table needs room for a new area.
void setArea(StatisticsTable& table, std::string_view area, std::int64_t messages,
             std::int64_t bytes, CountedAction action, std::int64_t handled) {
  StatisticsEntry& entry = *statisticsEntryFor(table, area);
  entry.messages = messages;
  entry.bytes = bytes;
  entry.actions[static_cast<std::size_t>(action)] = {handled, bytes};
}

// Three packets: two to point 1 on 5 March (the second without entries), one to point 2
// on 6 March whose area name holds a comma.
std::string sampleFile() {
  StatisticsTable table = makeStatisticsTable(4);
  setArea(table, "POINTS", 3, 3000, CountedAction::kList, 2);
  // Asking again for POINTS gives the entry filled above, so List keeps its 2 while Kill gets 1.
  // That is the {1, 0, 0, 0, 2} expected after decoding.
  statisticsEntryFor(table, "POINTS")->actions[0] = {1, 700};  // one Kill as well
  setArea(table, "GRÜSSE"_cp.view(), 2, 1000, CountedAction::kKopie, 1);
  std::string file = binaryStatisticsRecord(table, kSystem, kPoint1, march2026(5, 12, 0), 5, 4096);
  // An empty table gives a record without an entry list, 28 bytes long.
  file +=
      binaryStatisticsRecord(StatisticsTable{}, kSystem, kPoint1, march2026(5, 13, 30), 4, 2048);
  StatisticsTable other = makeStatisticsTable(4);
  setArea(other, "A,B", 1, 100, CountedAction::kWrite, 1);
  file += binaryStatisticsRecord(other, kSystem, kPoint2, march2026(6, 8, 15), 1, 1000);
  return file;
}

// Makes a view, not a copy, so the string must outlive its use. A temporary passed here lasts
// until the end of the full expression, which is enough for one call.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DecodeBinaryStatistics, RecordsWithAndWithoutEntriesFollowEachOther) {
  const std::string file = sampleFile();
  std::vector<BinstatsRecord> records;
  std::size_t damagedAt = 0;
  ASSERT_EQ(decodeBinaryStatistics(bytesOf(file), records, damagedAt), BinstatsResult::kOk);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].destination, kPoint1);
  EXPECT_EQ(records[0].time, march2026(5, 12, 0));
  EXPECT_EQ(records[0].messages, 5);
  EXPECT_EQ(records[0].size, 4096);
  ASSERT_EQ(records[0].entries.size(), 2u);
  EXPECT_EQ(records[0].entries[0].area, "POINTS");
  EXPECT_EQ(records[0].entries[0].handled,
            (std::array<std::int64_t, kCountedActions>{1, 0, 0, 0, 2}));
  // Index 2 is Kopie, where setArea stored the area's 1000 bytes.
  EXPECT_EQ(records[0].entries[1].handledBytes[2], 1000);
  EXPECT_TRUE(records[1].entries.empty());
  EXPECT_EQ(records[2].origin, kSystem);
  EXPECT_EQ(records[2].entries[0].area, "A,B");
}

// A file cut exactly 28 bytes into a record with entries cannot be told from one whose
// last record has none: the format has no marker for it. Every other cut is found.
TEST(DecodeBinaryStatistics, EveryCutThroughARecordIsDamage) {
  const std::string file = sampleFile();
  // A record with entries takes 30 bytes plus 89 for each entry, here 208; one without takes 28.
  // The third record therefore starts at 236.
  const std::size_t second = 30 + 2 * 89;
  const std::size_t third = second + 28;
  // The lengths at which the file still divides. They must stay in ascending order for the
  // upper_bound below.
  const std::size_t ends[] = {0, 28, second, third, third + 28, file.size()};
  for (std::size_t length = 0; length <= file.size(); ++length) {
    SCOPED_TRACE(length);
    std::vector<BinstatsRecord> records;
    std::size_t damagedAt = 0;
    const bool whole = std::find(std::begin(ends), std::end(ends), length) != std::end(ends);
    EXPECT_EQ(decodeBinaryStatistics(bytesOf(file.substr(0, length)), records, damagedAt),
              whole ? BinstatsResult::kOk : BinstatsResult::kDamaged);
    if (!whole) {
      // Damage is reported at the last good end not beyond the cut. A length of 250 gives 236; a
      // length of 100 gives 28, inside the first record, because its entries no longer fit and the
      // walk goes on right after its header.
      EXPECT_EQ(damagedAt, *(std::upper_bound(std::begin(ends), std::end(ends), length) - 1));
    }
  }
}

TEST(DecodeBinaryStatistics, ForeignFilesAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string packetHeader(58, '\0');
  packetHeader[0] = 1;       // origin node
  packetHeader[4] = '\xEA';  // year 2026
  packetHeader[5] = 0x07;
  packetHeader[18] = 2;  // packet type
  // The 28 letters have the exact length of a record without entries, and are refused because the
  // message count 0x78787878 is above 16777215. The 56 zeros have room for two such records, but a
  // time of 0 lies before 1980.
  const Case cases[] = {
      {"a log", "\r\n+ 05 Mar 14:03:09 SX  Sievix v1.51: Programmstart\r\n+ 05 Mar 14:03:09 SX"},
      {"28 letters", std::string(28, 'x')},
      {"zeros", std::string(56, '\0')},
      {"a packet header", packetHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BinstatsRecord> records;
    std::size_t damagedAt = 0;
    EXPECT_EQ(decodeBinaryStatistics(bytesOf(c.bytes), records, damagedAt),
              BinstatsResult::kDamaged);
    EXPECT_EQ(damagedAt, 0u);
  }
}

// The first packet gives two rows, whose 3000 and 1000 bytes do not add up to its size of 4096.
// The second has no entries, so its single row shows the packet's own 4 messages and 2048 bytes.
const std::string kCsv =
    "time,origin,destination,area,messages,bytes,kill,move,kopie,write,list\n"
    "2026-03-05 12:00:00,2:246/500.0,2:246/500.1,POINTS,3,3000,1,0,0,0,2\n"
    "2026-03-05 12:00:00,2:246/500.0,2:246/500.1,GRÜSSE,2,1000,0,0,1,0,0\n"
    "2026-03-05 13:30:00,2:246/500.0,2:246/500.1,,4,2048,0,0,0,0,0\n"
    "2026-03-06 08:15:00,2:246/500.0,2:246/500.2,\"A,B\",1,100,0,0,0,1,0\n";

// CP437, shown here as UTF-8.
const std::string kTable =
    "BINSTATS svx.bin: 3 PKTs vom 2026-03-05 bis 2026-03-06\n"
    "\n"
    "Datum       Ziel         PKTs    MSGs       kB   Kill   Move  Kopie  Write   List  "
    "Meiste Areas (MSGs)\n"
    "2026-03-05  2:246/500.1     2       9        6      1      0      1      0      2  "
    "POINTS (3), GRÜSSE (2)\n"
    "2026-03-06  2:246/500.2     1       1        0      0      0      0      1      0  "
    "A,B (1)\n"
    "Gesamt                      3      10        6      1      0      1      1      2  "
    "POINTS (3), GRÜSSE (2), A,B (1)\n";

TEST(BinaryStatisticsReport, TablePerDayAndDestinationAndCsvPerArea) {
  const std::string file = sampleFile();
  std::string text;
  ASSERT_EQ(binaryStatisticsReport(bytesOf(file), BinstatsFormat::kTable, "svx.bin", text),
            BinstatsResult::kOk);
  // Point 1 has 5 + 4 = 9 messages and 4096 + 2048 = 6144 bytes, which is 6 kB. Point 2 has 1000
  // bytes and shows 0, while the total of 7144 bytes is cut to 6.
  EXPECT_EQ(ftn::cp437ToUtf8(text), kTable);
  ASSERT_EQ(binaryStatisticsReport(bytesOf(file), BinstatsFormat::kCsv, "svx.bin", text),
            BinstatsResult::kOk);
  EXPECT_EQ(text, kCsv);

  // No bytes at all count as a valid file without records: the table text says so in one line, and
  // the CSV is just its heading.
  ASSERT_EQ(binaryStatisticsReport({}, BinstatsFormat::kTable, "svx.bin", text),
            BinstatsResult::kOk);
  EXPECT_EQ(ftn::cp437ToUtf8(text), "BINSTATS svx.bin: keine Datensätze\n");
  ASSERT_EQ(binaryStatisticsReport({}, BinstatsFormat::kCsv, "svx.bin", text), BinstatsResult::kOk);
  EXPECT_EQ(text, kCsv.substr(0, kCsv.find('\n') + 1));

  // The cut at 250 falls 14 bytes into the third record, too few for a header. The error text is
  // CP437 although CSV was asked for.
  ASSERT_EQ(
      binaryStatisticsReport(bytesOf(file.substr(0, 250)), BinstatsFormat::kCsv, "svx.bin", text),
      BinstatsResult::kDamaged);
  EXPECT_EQ(ftn::cp437ToUtf8(text),
            "Fehler: svx.bin ist keine BINSTATS-Datei oder beschädigt (ab Byte 236)\n");
}

TEST(RunStatisticsReader, PrintsTheReportOrFails) {
  TempDir dir;
  testing_support::writeFile(dir / "svx.bin", sampleFile());
  testing_support::writeFile(dir / "torn.bin", sampleFile().substr(0, 100));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    StatisticsReaderEnd exitCode;
    std::string output;  // as UTF-8
  };
  constexpr StatisticsReaderEnd kShown = StatisticsReaderEnd::kShown;
  constexpr StatisticsReaderEnd kFailed = StatisticsReaderEnd::kFailed;
  const std::string usage = "Aufruf: sievix --stats BINSTATS-Datei [--csv]\n";
  // An empty output stands for the table: its text names the temporary path and is put together in
  // the loop.
  const Case cases[] = {
      {"table", {"--stats", dir / "svx.bin"}, kShown, ""},
      {"csv", {"--stats", dir / "svx.bin", "--csv"}, kShown, kCsv},
      {"damaged file",
       {"--stats", dir / "torn.bin"},
       kFailed,
       "Fehler: " + (dir / "torn.bin") +
           " ist keine BINSTATS-Datei oder beschädigt (ab Byte 28)\n"},
      {"missing file",
       {"--stats", dir / "none.bin", "--csv"},
       kFailed,
       "Fehler: Kann Datei " + (dir / "none.bin") + " nicht öffnen\n"},
      {"no file", {"--stats"}, kFailed, usage},
      {"two files", {"--stats", dir / "svx.bin", dir / "torn.bin"}, kFailed, usage},
      {"unknown option", {"--stats", dir / "svx.bin", "--xml"}, kFailed, usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    const StatisticsReaderEnd exitCode = runStatisticsReader(c.arguments);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(exitCode, c.exitCode);
    // The report names the file as it was given on the command line, so only the part of kTable
    // from its first colon on can be reused.
    const std::string expected =
        c.output.empty() ? "BINSTATS " + (dir / "svx.bin") + kTable.substr(kTable.find(':'))
                         : c.output;
    if (c.output == kCsv) {
      EXPECT_EQ(output, expected);  // always UTF-8
    } else {
      // CP437, or UTF-8 when standard output is a terminal that speaks it.
      EXPECT_TRUE(ftn::cp437ToUtf8(output) == expected || output == expected) << output;
    }
  }
}

}  // namespace
}  // namespace sievix
