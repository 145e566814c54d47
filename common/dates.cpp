#include "common/dates.h"

#include <climits>
#include <cstdio>

#include "common/text.h"
#include "platform/platform.h"

namespace ftn {

namespace {

constexpr std::string_view kMonthNames = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr std::size_t kMonthNameLength = 3;
constexpr int kMonths = 12;
constexpr std::int64_t kSecondsPerDay = 86400;

// Where an FTS date text holds hour, minute and second ("05 Mar 26  14:03:09").
constexpr std::size_t kHourPosition = 11;
constexpr std::size_t kMinutePosition = 14;
constexpr std::size_t kSecondPosition = 17;
constexpr std::size_t kTimeFieldLength = 2;

// Two-digit years up to this one lie in this century, later ones in the last.
constexpr long kLastYearOfThisCentury = 80;

bool isDateSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number as "%d" reads it at `pos` (white space, sign, digits), clamped to int; false and
// pos unchanged when no digits stand there.
bool readNumber(std::string_view text, std::size_t& pos, int& value) {
  std::size_t start = pos;
  while (start < text.size() && isDateSpace(text[start])) ++start;
  std::size_t end = start;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  if (end >= text.size() || !isDigit(text[end])) return false;
  while (end < text.size() && isDigit(text[end])) ++end;
  long number = readInteger(text.substr(start, end - start));
  value = static_cast<int>(number > INT_MAX ? INT_MAX : (number < INT_MIN ? INT_MIN : number));
  pos = end;
  return true;
}

// A word as "%s" reads it at `pos`: white space, then everything up to the next white space.
std::string_view readWord(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && isDateSpace(text[pos])) ++pos;
  std::size_t start = pos;
  while (pos < text.size() && !isDateSpace(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

// The two-digit number at a fixed position, read as atoi does; 0 where the text is shorter.
int fixedField(std::string_view text, std::size_t position) {
  if (position >= text.size()) return 0;
  return static_cast<int>(readInteger(text.substr(position, kTimeFieldLength)));
}

// The calendar fields of an FTS date text as local standard time. Day, month word and year
// are read in turn until one is missing; what is missing counts as 0 (the month as
// January). 0-80 are the years 2000-2080, other years count from 1900.
std::tm dateFields(std::string_view dateText) {
  std::tm fields{};
  std::size_t pos = 0;
  int day = 0;
  int year = 0;
  std::string_view month;
  if (readNumber(dateText, pos, day)) {
    month = readWord(dateText, pos);
    if (!month.empty()) readNumber(dateText, pos, year);
  }
  fields.tm_mday = day;
  fields.tm_mon = monthNumber(month) - 1;
  fields.tm_year = (year >= 0 && year <= kLastYearOfThisCentury) ? year + 100 : year;
  fields.tm_hour = fixedField(dateText, kHourPosition);
  fields.tm_min = fixedField(dateText, kMinutePosition);
  fields.tm_sec = fixedField(dateText, kSecondPosition);
  fields.tm_isdst = 0;
  return fields;
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar, any year).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// Seconds since the epoch of local standard time, as mktime gives them with tm_isdst 0
// (day and time fields out of their range carry over; the month is 0-11). The offset of
// standard time from UTC is asked of the system once per year, as every message of a
// packet would otherwise cost a conversion through the time zone rules.
std::int64_t fromLocalStandardTime(const std::tm& fields) {
  static thread_local std::int64_t offsetYear = INT64_MIN;
  static thread_local std::int64_t offset = 0;
  const std::int64_t year = std::int64_t{fields.tm_year} + 1900;
  const int month = fields.tm_mon + 1;  // dateFields keeps tm_mon in 0-11 (monthNumber)
  const std::int64_t universal =
      (daysFromCivil(year, month, 1) + fields.tm_mday - 1) * kSecondsPerDay +
      std::int64_t{fields.tm_hour} * 3600 + std::int64_t{fields.tm_min} * 60 + fields.tm_sec;
  if (year != offsetYear) {
    std::tm middle{};
    middle.tm_year = static_cast<int>(year - 1900);
    middle.tm_mon = 0;
    middle.tm_mday = 15;
    middle.tm_hour = 12;
    middle.tm_isdst = 0;
    offset =
        platform::fromLocalTime(middle) - (daysFromCivil(year, 1, 15) * kSecondsPerDay + 12 * 3600);
    offsetYear = year;
  }
  return universal + offset;
}

}  // namespace

std::string_view monthName(int monthIndex) {
  int index = ((monthIndex % kMonths) + kMonths) % kMonths;
  return kMonthNames.substr(static_cast<std::size_t>(index) * kMonthNameLength, kMonthNameLength);
}

int monthNumber(std::string_view name) {
  long found = findTextNoCase(kMonthNames, name, 0);
  if (found < 0) return 1;
  return static_cast<int>(found / static_cast<long>(kMonthNameLength)) + 1;
}

FtsDate ftsDate(const std::tm& localTime) {
  int year = localTime.tm_year;
  if (year >= 100) year %= 100;
  std::string text = formatText("%02i %.3s %02i  %02i:%02i:%02i", localTime.tm_mday,
                                monthName(localTime.tm_mon).data(), year, localTime.tm_hour,
                                localTime.tm_min, localTime.tm_sec);
  FtsDate field{};
  setField(field, text);
  return field;
}

FtsDate ftsDateNow() { return ftsDate(platform::localTime(platform::secondsSinceEpoch())); }

long messageAgeDays(std::string_view dateText, std::int64_t now) {
  // A date taken from a fixed field ends at its NUL, as it does for every C string.
  dateText = dateText.substr(0, dateText.find('\0'));
  std::int64_t then = fromLocalStandardTime(dateFields(dateText));
  return static_cast<long>((now - then) / kSecondsPerDay);
}

}  // namespace ftn
