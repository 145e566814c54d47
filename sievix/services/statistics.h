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
// A record counts its entries in 16 bits, so a table never has more entries than that.
inline constexpr int kMaxStatisticsEntries = 65535;

// The actions that are counted, in the order of the binary record. The mailed table shows
// them as Kill, Kopie, Move, Write, List.
enum class CountedAction { kKill, kMove, kKopie, kWrite, kList };
inline constexpr std::size_t kCountedActions = 5;

// The counts of one area. Counts and sizes are summed in 64 bits, so that a long run in
// run mode (Eine_Statistik) never wraps them.
struct StatisticsEntry {
  std::string area;  // at most 40 characters; empty marks an unused entry
  std::int64_t messages = 0;
  std::int64_t bytes = 0;
  struct Count {
    std::int64_t messages = 0;
    std::int64_t bytes = 0;
  };
  std::array<Count, kCountedActions> actions{};  // by CountedAction

  [[nodiscard]] bool used() const { return !area.empty(); }
};

// STATSIZE entries in the order in which areas were first seen; the used ones are the
// leading run of entries with a name.
struct StatisticsTable {
  std::vector<StatisticsEntry> entries;
};

// A table of `size` empty entries: none for 0 or less, at most kMaxStatisticsEntries.
[[nodiscard]] StatisticsTable makeStatisticsTable(int size);
void clearStatisticsTable(StatisticsTable& table);

// The entry of the area (compared over 40 characters, ASCII case ignored), or the first
// unused one, which then takes the area's name cut to 40 characters; nullptr when every
// entry belongs to other areas, and for an empty area name (which would mark the entry
// unused and hand its counts to the next area).
[[nodiscard]] StatisticsEntry* statisticsEntryFor(StatisticsTable& table, std::string_view area);

// Counts one message of `size` bytes for the action in the entry (none: nothing happens).
void countAction(StatisticsEntry* entry, CountedAction action, std::size_t size);

// Six characters: the count in bytes, kB, MB, GB (TB, PB for 64-bit sums beyond that), or
// six blanks for 0 and less. Units are steps of 1024, each division truncating.
[[nodiscard]] std::string formatSize(std::int64_t bytes);

// The statistics table as the mail carries it (box-drawing characters in CP437, CR LF
// line ends): `messages` and `bytes` are the totals that the share of each area refers
// to. The rows of an area are written only in DEBUG mode and when an action handled one
// of its messages; every used area counts in the totals.
[[nodiscard]] std::string statisticsTableText(const StatisticsTable& table, bool debug,
                                              std::int64_t messages, std::int64_t bytes);

// ---- The BINSTATS record -------------------------------------------------------------
//
// A packet record: eight 16-bit address numbers, the time, the packet's message count and
// size; then, only when the table has used entries, their count and the entries. All
// numbers little-endian.
inline constexpr std::size_t kBsOrigZone = 0;
inline constexpr std::size_t kBsOrigNet = 2;
inline constexpr std::size_t kBsOrigNode = 4;
inline constexpr std::size_t kBsOrigPoint = 6;
inline constexpr std::size_t kBsDestZone = 8;
inline constexpr std::size_t kBsDestNet = 10;
inline constexpr std::size_t kBsDestNode = 12;
inline constexpr std::size_t kBsDestPoint = 14;
inline constexpr std::size_t kBsTime = 16;      // seconds since 1970-01-01 00:00 UTC
inline constexpr std::size_t kBsMessages = 20;  // messages read in the packet
inline constexpr std::size_t kBsPacketSize = 24;
inline constexpr std::size_t kBsHeaderSize = 28;  // a record without entries ends here
inline constexpr std::size_t kBsEntryCount = 28;  // 16 bits, present only when not 0
inline constexpr std::size_t kBsEntries = 30;
static_assert(kBsPacketSize + 4 == kBsHeaderSize);
static_assert(kBsEntryCount + 2 == kBsEntries);

// One entry: the area name NUL-padded, then twelve signed 32-bit counts.
inline constexpr std::size_t kBeArea = 0;
inline constexpr std::size_t kBeAreaSize = 41;
inline constexpr std::size_t kBeMessages = 41;
inline constexpr std::size_t kBeBytes = 45;
inline constexpr std::size_t kBeActions = 49;  // count and bytes per CountedAction
inline constexpr std::size_t kBeActionSize = 8;
inline constexpr std::size_t kBeEntrySize = 89;
static_assert(kBeArea + kBeAreaSize == kBeMessages);
static_assert(kBeBytes + 4 == kBeActions);
static_assert(kBeActions + kCountedActions * kBeActionSize == kBeEntrySize);

// The largest value a record's signed 32-bit count holds. A larger sum (bytes beyond
// 2 GiB, which only run mode reaches) is written as this value, never wrapped.
inline constexpr std::int64_t kBsMaxCount = 0x7FFFFFFF;

// One BINSTATS record: the packet's addresses, the time (seconds since 1970, as an
// unsigned 32-bit number: good until 2106), its message count and size, and the used
// entries in table order. Counts are kept between 0 and kBsMaxCount. The record is
// returned whole, so that it is appended with one write.
[[nodiscard]] std::string binaryStatisticsRecord(const StatisticsTable& table,
                                                 const ftn::FtnAddress& origin,
                                                 const ftn::FtnAddress& destination,
                                                 std::int64_t time, std::int64_t messages,
                                                 std::int64_t packetSize);

}  // namespace sievix
