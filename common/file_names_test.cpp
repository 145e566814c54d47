/*
 * Checks the numbering of new packets and stored messages against real directories. Each table
 * case fills a fresh directory with files, asks for one name and compares the whole path, for
 * packets also the counter left behind. The later tests cover a separator that is already there
 * and several calls that share a counter while no file is created between them.
 */
#include "common/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace ftn {
namespace {

using testing_support::TempDir;
using testing_support::writeFile;

TEST(NextFreePacketName, EightHexDigitsAboveTheCounterAndTheHighestName) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    std::uint32_t counter;
    const char* extension;
    const char* expected;
    std::uint32_t counterAfter;
  };
  // The passed-over names fail in different ways: "23" and "123456789" do not have eight digits, G
  // and H are not hexadecimal, and the last two do not end in ".PKT". After FFFFFFFF the search
  // goes on at 1; where 00000001.pkt exists, its folded name equals that of 00000001.PKT, so 2 is
  // given.
  const Case cases[] = {
      {"empty directory", {}, 0, "PKT", "00000001.PKT", 1},
      {"above the highest name",
       {"0001ABCD.PKT", "00000002.PKT"},
       0,
       "PKT",
       "0001ABCE.PKT",
       0x0001ABCE},
      {"names of any case count", {"22d07100.pkt"}, 0, "PKT", "22D07101.PKT", 0x22D07101},
      {"a lower-case extension gives lower-case digits",
       {"22D07100.PKT"},
       0,
       "pkt",
       "22d07101.pkt",
       0x22D07101},
      {"above the counter", {"00000010.PKT"}, 0x100, "PKT", "00000101.PKT", 0x101},
      {"names that are no packet names are passed over",
       {"23.PKT", "ABCDEFGH.PKT", "123456789.PKT", "0000FFFF.BAD", "0000FFFF.PKp.1"},
       0,
       "PKT",
       "00000001.PKT",
       1},
      {"after the last number the lowest free one", {"FFFFFFFF.PKT"}, 0, "PKT", "00000001.PKT", 1},
      {"a free name in any letter case",
       {"FFFFFFFF.PKT", "00000001.pkt"},
       0,
       "PKT",
       "00000002.PKT",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Only the names matter for the numbering; the content is a filler.
    for (const std::string& file : c.existing) writeFile(dir / file, "x");
    // The call changes its counter, so it works on a copy and the table stays constant.
    std::uint32_t counter = c.counter;
    EXPECT_EQ(nextFreePacketName(dir.path(), c.extension, counter), dir / c.expected);
    EXPECT_EQ(counter, c.counterAfter);
  }
}

TEST(NextFreeMessageName, NumbersFromTwoInTheFoldersCase) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    std::uint32_t counter;
    MessageNameCase nameCase;
    const char* expected;
  };
  // The search starts at the largest of the counter, the highest number found and 1, so an empty
  // folder and one with only 1.msg both give 2. With kAsFolder the extension of the highest number
  // decides: 9.msg outweighs 3.MSG. README.MSG holds no number and so has no say in the letter
  // case, which stays lower.
  const Case cases[] = {
      {"empty folder: lower case, never 1", {}, 0, MessageNameCase::kAsFolder, "2.msg"},
      {"the high-water mark 1.msg", {"1.msg"}, 0, MessageNameCase::kAsFolder, "2.msg"},
      {"upper-case folder", {"5.MSG", "17.MSG"}, 0, MessageNameCase::kAsFolder, "18.MSG"},
      {"the newest message decides", {"3.MSG", "9.msg"}, 0, MessageNameCase::kAsFolder, "10.msg"},
      {"lower case set", {"5.MSG"}, 0, MessageNameCase::kLower, "6.msg"},
      {"upper case set", {}, 0, MessageNameCase::kUpper, "2.MSG"},
      {"above the counter", {"5.msg"}, 12, MessageNameCase::kAsFolder, "13.msg"},
      {"the whole number counts", {"12345.msg"}, 0, MessageNameCase::kAsFolder, "12346.msg"},
      {"names that are no numbers are passed over",
       {"README.MSG", "0001ABCD.MSG", "7.PKT"},
       0,
       MessageNameCase::kAsFolder,
       "2.msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const std::string& file : c.existing) writeFile(dir / file, "x");
    std::uint32_t counter = c.counter;
    EXPECT_EQ(nextFreeMessageName(dir.path(), counter, c.nameCase), dir / c.expected);
  }
}

TEST(NextFreeNames, KeepAnExistingSeparator) {
  TempDir dir;
  // The paths are compared as text, so a doubled separator would fail here.
  std::uint32_t counter = 0;
  EXPECT_EQ(nextFreeMessageName(dir.path() + "/", counter, MessageNameCase::kAsFolder),
            dir / "2.msg");
  // The call above left the counter at 2; without the reset the packet would be 00000003.PKT.
  counter = 0;
  EXPECT_EQ(nextFreePacketName(dir.path() + "/", "PKT", counter), dir / "00000001.PKT");
}

// Names given out but not yet created are not given again; a folder that does not exist
// yet is numbered from the counter.
TEST(NextFreeNames, CountOnAcrossCalls) {
  TempDir dir;
  std::uint32_t messages = 0;
  EXPECT_EQ(nextFreeMessageName(dir.path(), messages, MessageNameCase::kAsFolder), dir / "2.msg");
  EXPECT_EQ(nextFreeMessageName(dir.path(), messages, MessageNameCase::kAsFolder), dir / "3.msg");
  // Packets count on their own: with the message counter, now 3, the first packet would be
  // 00000004.PKT.
  std::uint32_t packets = 0;
  EXPECT_EQ(nextFreePacketName(dir.path(), "PKT", packets), dir / "00000001.PKT");
  EXPECT_EQ(nextFreePacketName(dir.path(), "PKT", packets), dir / "00000002.PKT");
  // No files are found here, so the number comes from the counter alone, which the two calls above
  // left at 2.
  EXPECT_EQ(nextFreePacketName(dir / "missing", "PKT", packets), dir / "missing/00000003.PKT");
}

}  // namespace
}  // namespace ftn
