// FTS date texts and message ages.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string_view>

namespace ftn {

// "Jan" ... "Dec" for the month index 0-11 (other indexes are brought into that range).
[[nodiscard]] std::string_view monthName(int monthIndex);

// 1-12 for a three-letter English month name (ASCII case and umlaut folding as
// findTextNoCase); a name that is not found gives 1.
[[nodiscard]] int monthNumber(std::string_view name);

// An FTS date field: 19 characters and a NUL, "05 Mar 26  14:03:09".
using FtsDate = std::array<char, 20>;

[[nodiscard]] FtsDate ftsDate(const std::tm& localTime);
[[nodiscard]] FtsDate ftsDateNow();

// Whole days from the FTS date text to `now` (seconds since the epoch), truncated towards
// zero; a date in the future gives 0 or a negative number. The date is taken as local
// standard time; years 0-80 are 2000-2080, 81-99 are 1981-1999.
[[nodiscard]] long messageAgeDays(std::string_view dateText, std::int64_t now);

}  // namespace ftn
