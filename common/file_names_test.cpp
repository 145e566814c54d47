#include "common/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace ftn {
namespace {

using testing_support::TempDir;
using testing_support::writeFile;

TEST(NextFreeFileName, NumbersAfterCounterOrHighestExistingName) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    int counter;
    const char* extension;
    const char* expected;
    int counterAfter;
  };
  const Case cases[] = {
      {"empty directory", {}, 0, "MSG", "1.MSG", 1},
      {"counter 12 tries 13", {}, 12, "MSG", "13.MSG", 13},
      {"counter's next name taken: directory is scanned",
       {"5.MSG", "13.MSG", "20.MSG"},
       12,
       "MSG",
       "21.MSG",
       21},
      {"highest existing number, any case, other extensions ignored",
       {"1.MSG", "2.MSG", "17.msg", "30.PKT"},
       0,
       "MSG",
       "18.MSG",
       18},
      {"negative counter scans", {"4.MSG"}, -3, "MSG", "5.MSG", 5},
      {"four characters before the dot", {"0001ABCD.PKT"}, 0, "PKT", "2.PKT", 2},
      {"non-numeric name counts as 0", {"ABCD1234.PKT"}, 0, "PKT", "1.PKT", 1},
      {"9999 present", {"9999.MSG"}, 0, "MSG", "10000.MSG", 10000},
      {"names above 9999 are skipped until free",
       {"9999.MSG", "10000.MSG", "10001.MSG"},
       0,
       "MSG",
       "10002.MSG",
       10002},
      {"five digits read as four", {"12345.MSG"}, 0, "MSG", "1235.MSG", 1235},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const std::string& file : c.existing) writeFile(dir / file, "x");
    int counter = c.counter;
    EXPECT_EQ(nextFreeFileName(dir.path(), c.extension, counter), dir / c.expected);
    EXPECT_EQ(counter, c.counterAfter);
  }
}

TEST(NextFreeFileName, KeepsAnExistingSeparator) {
  TempDir dir;
  int counter = 0;
  EXPECT_EQ(nextFreeFileName(dir.path() + "/", "MSG", counter), dir / "1.MSG");
  counter = 0;
  EXPECT_EQ(nextFreeFileName(dir.path() + "\\", "MSG", counter), dir.path() + "\\1.MSG");
}

TEST(NextFreeFileName, CountsOnAcrossCalls) {
  TempDir dir;
  int counter = 0;
  std::string first = nextFreeFileName(dir.path(), "PKT", counter);
  writeFile(first, "x");
  std::string second = nextFreeFileName(dir.path(), "PKT", counter);
  EXPECT_EQ(first, dir / "1.PKT");
  EXPECT_EQ(second, dir / "2.PKT");
  EXPECT_EQ(nextFreeFileName(dir / "missing", "PKT", counter), dir / "missing/3.PKT");
}

}  // namespace
}  // namespace ftn
