// Per-area statistics of the messages a user's packets carry and of what the actions did
// with them: the table mailed to the user ("Sievix Statistik") and the binary record per
// packet appended to the BINSTATS file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"

namespace sievix {

inline constexpr std::size_t kMaxStatisticsAreaLength = 40;

// The actions that are counted, in the order of the table's columns and of the record.
enum class CountedAction { kKill, kMove, kKopie, kWrite, kList };

// The counts of one area. Sizes are summed in 64 bits; the binary record keeps the low 32
// bits of each, as its layout gives them.
struct StatisticsEntry {
  std::string area;  // at most 40 characters; empty marks an unused entry
  std::int64_t messages = 0;
  std::int64_t bytes = 0;
  struct Count {
    std::int64_t messages = 0;
    std::int64_t bytes = 0;
  };
  std::array<Count, 5> actions{};  // by CountedAction

  [[nodiscard]] bool used() const { return !area.empty(); }
};

// STATSIZE entries in the order in which areas were first seen.
struct StatisticsTable {
  std::vector<StatisticsEntry> entries;
};

// A table of `size` empty entries (none for 0 or less).
[[nodiscard]] StatisticsTable makeStatisticsTable(int size);
void clearStatisticsTable(StatisticsTable& table);

// The entry of the area (compared over 40 characters, ASCII case ignored), or the first
// unused one, which then takes the area's name; nullptr when every entry belongs to other
// areas.
[[nodiscard]] StatisticsEntry* statisticsEntryFor(StatisticsTable& table, std::string_view area);

// Counts one message of `size` bytes for the action in the entry (none: nothing happens).
void countAction(StatisticsEntry* entry, CountedAction action, std::size_t size);

// Six characters: the count in bytes, kB, MB or GB, or six blanks for 0.
[[nodiscard]] std::string formatSize(std::int64_t bytes);

// The statistics table as the mail carries it (box-drawing characters, CR LF line ends):
// `messages` and `bytes` are the totals that the percentages refer to. The rows of an area
// are written only in DEBUG mode and when an action handled one of its messages.
[[nodiscard]] std::string statisticsTableText(const StatisticsTable& table, bool debug,
                                              long messages, std::int64_t bytes);

// One BINSTATS record: the packet's addresses, the time, its message count and size, and
// the used entries.
[[nodiscard]] std::string binaryStatisticsRecord(const StatisticsTable& table,
                                                 const ftn::FtnAddress& origin,
                                                 const ftn::FtnAddress& destination,
                                                 std::int64_t time, long messages,
                                                 std::int64_t packetSize);

}  // namespace sievix
