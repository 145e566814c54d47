/*
 * Checks the month names, the writing of FTS dates and the ages in days read back from such texts,
 * mostly through tables of named cases. localFields turns calendar values into a std::tm, and
 * fixedNow builds from it the one moment the table of ages is measured against. Both that moment
 * and the date texts count as local standard time, so the expected ages hold in whatever zone the
 * tests run.
 */
#include "common/dates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/text.h"
#include "platform/platform.h"

namespace ftn {
namespace {

TEST(MonthName, NamesTheTwelveMonths) {
  const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(monthName(i), names[i]);
  EXPECT_EQ(monthName(12), "Jan");
  // -1 % 12 is -1 in C++; adding 12 and taking the remainder again gives index 11.
  EXPECT_EQ(monthName(-1), "Dec");
}

TEST(MonthNumber, FindsTheNameInTheMonthString) {
  struct Case {
    const char* name;
    std::string_view month;
    int expected;
  };
  // The name may match anywhere in the joined month string, and the index is divided by 3: "bMa"
  // stands at index 5, so 5 / 3 + 1 gives 2. "March" is not found because "Apr" follows "Mar"
  // there, and a failed search gives 1.
  const Case cases[] = {
      {"first", "Jan", 1},
      {"lower case", "dec", 12},
      {"upper case", "SEP", 9},
      {"unknown name", "xyz", 1},
      {"empty name", "", 1},
      {"across a boundary: month where the match begins", "bMa", 2},
      {"longer than a name", "March", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(monthNumber(c.month), c.expected);
  }
}

// Takes the full year and a month of 1-12; tm_isdst stays 0, which means standard time.
std::tm localFields(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return fields;
}

TEST(FtsDate, WritesNineteenCharactersAndNul) {
  struct Case {
    const char* name;
    std::tm time;
    std::string_view expected;
  };
  // Only two digits of the year survive: 2100 has tm_year 200, which is written as 00.
  const Case cases[] = {
      {"2026", localFields(2026, 3, 5, 14, 3, 9), "05 Mar 26  14:03:09"},
      {"1999", localFields(1999, 12, 31, 23, 59, 59), "31 Dec 99  23:59:59"},
      {"2100", localFields(2100, 1, 1, 0, 0, 0), "01 Jan 00  00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FtsDate date = ftsDate(c.time);
    EXPECT_EQ(std::string_view(date.data()), c.expected);
    EXPECT_EQ(date[19], '\0');
  }
}

// Noon of 1 March 2024, local standard time: the half day keeps the whole days of the
// cases below from moving when the zone's offset changed by less than 12 hours since.
std::int64_t fixedNow() {
  std::tm noon = localFields(2024, 3, 1, 12, 0, 0);
  noon.tm_isdst = 0;
  return platform::fromLocalTime(noon);
}

TEST(MessageAgeDays, CountsWholeDaysToNow) {
  struct Case {
    const char* name;
    std::string_view date;
    long expected;
  };
  using namespace std::string_view_literals;
  // Half days are cut off towards zero: 1 January 2080 lies 20393.5 days ahead and gives -20393. A
  // missing year counts as 2000 and a missing day as 0, so the empty text means 31 December 1999,
  // 61 days before 1 March 2000: 8766 + 61 = 8827.
  const Case cases[] = {
      {"99 is 1999", "01 Jan 99  00:00:00", 9191},
      {"05 is 2005", "01 Jan 05  00:00:00", 6999},
      {"81 is 1981", "31 Dec 81  00:00:00", 15401},
      {"80 is 2080, truncated towards zero", "01 Jan 80  00:00:00", -20393},
      {"three digits count from 1900", "01 Mar 105  00:00:00", 6940},
      {"one minute ago", "01 Mar 24  11:59:00", 0},
      {"one day and one minute ago", "29 Feb 24  11:59:00", 1},
      {"one second short of a day", "29 Feb 24  12:00:01", 0},
      {"future", "02 Mar 24  12:00:00", -1},
      {"month name ignores case", "01 mAR 05  00:00:00", 6940},
      {"text ends at its NUL", "01 Mar\0 99  00:00:00"sv, 8766},
      {"empty text is day 0 of January 2000", "", 8827},
      {"garbage reads nothing", "garbage", 8827},
      {"day only", "05", 8822},
      {"day and month only", "05 Mar", 8762},
      {"time cut short", "01 Mar 24  1", 0},
  };
  const std::int64_t now = fixedNow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(messageAgeDays(c.date, now), c.expected);
  }
}

TEST(MessageAgeDays, DateWrittenOneMinuteAgoIsZeroDaysOld) {
  const std::int64_t now = platform::secondsSinceEpoch();
  // The text holds local time but is read back as standard time. With a summer time of one hour it
  // seems to lie 59 minutes ahead, which still truncates to 0 days.
  FtsDate date = ftsDate(platform::localTime(now - 60));
  EXPECT_EQ(messageAgeDays(fieldText(date), now), 0);
  EXPECT_EQ(messageAgeDays(fieldText(ftsDateNow()), platform::secondsSinceEpoch()), 0);
}

TEST(MessageAgeDays, EveryPrefixIsReadWithinItsBounds) {
  const std::string full = "29 Feb 24  11:59:00";
  // Most prefixes mean some other date, so their ages are dropped and only the reading itself is
  // tried, from the empty text to all 19 characters.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE(length);
    // An exact heap copy, so that a read behind the text is caught by the sanitizer.
    auto copy = std::make_unique<char[]>(length);
    full.copy(copy.get(), length);
    (void)messageAgeDays(std::string_view(copy.get(), length), fixedNow());
  }
  EXPECT_EQ(messageAgeDays(full, fixedNow()), 1);
}

}  // namespace
}  // namespace ftn
