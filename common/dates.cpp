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
  std::int64_t then = platform::fromLocalTime(dateFields(dateText));
  return static_cast<long>((now - then) / kSecondsPerDay);
}

}  // namespace ftn
