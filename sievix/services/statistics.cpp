/*
 * Counts messages, bytes and actions per area, and turns the counts into a boxed text table or a
 * binary record. A table has a fixed number of entries filled from the front, and the first unused
 * one marks the end for lookup, sorting and encoding alike. Callers get an entry from
 * statisticsEntryFor, add messages and bytes to it themselves, and pass it to countAction for each
 * action. The text sorts pointers to the entries and sums them into a totals row, while the record
 * keeps table order. Clearing empties the entries for the next round but keeps their number.
 */
#include "sievix/services/statistics.h"

#include <algorithm>
#include <span>

#include "common/bytes.h"
#include "common/cp437.h"
#include "common/text.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::size_t kAreaColumnWidth = 20;
constexpr std::int64_t kSizeStep = 1024;
// Four digits are what the %4lld in formatSize has room for; with the two-character unit a size is
// six characters wide, like an action cell.
constexpr std::int64_t kLargestShownSize = 9999;
// Indexed by the number of divisions in formatSize. The largest 64-bit value needs five and
// becomes 8191 PB, so the index stays in range.
constexpr std::string_view kSizeUnits[] = {" B", "kB", "MB", "GB", "TB", "PB"};

// The actions in the order of the table's columns.
constexpr CountedAction kTableColumns[kCountedActions] = {
    CountedAction::kKill, CountedAction::kKopie, CountedAction::kMove, CountedAction::kWrite,
    CountedAction::kList};

// The column widths of 22, 9, 8 and five times 6 are repeated in the row formats below, so a
// changed column means changing the borders and all three rows.
constexpr auto kHead =
    "╔══════════════════════╦═════════╤════════╦══════╤══════╤══════╤══════╤══════╗\r\n"
    "║ Area                 ║  Größe  │  MSGs  ║ KILL │KOPIE │ MOVE │WRITE │ LIST ║\r\n"_cp;
constexpr auto kHeadEnd =
    "╠══════════════════════╬═════════╪════════╬══════╪══════╪══════╪══════╪══════╣\r\n"_cp;
constexpr auto kAreaSeparator =
    "╟──────────────────────╫─────────┼────────╫──────┼──────┼──────┼──────┼──────╢\r\n"_cp;
constexpr auto kBottom =
    "╚══════════════════════╩═════════╧════════╩══════╧══════╧══════╧══════╧══════╝\r\n"_cp;

const StatisticsEntry::Count& actionCount(const StatisticsEntry& entry, CountedAction action) {
  return entry.actions[static_cast<std::size_t>(action)];
}

// Whole percent, truncated; 0 when there is nothing to refer to.
long long percent(std::int64_t part, std::int64_t whole) {
  // Multiplying first keeps the fraction until the division: 2 of 3 gives 200 / 3 = 66, where
  // dividing first would give 0.
  return whole > 0 ? static_cast<long long>(part * 100 / whole) : 0;
}

// The five action cells of a row: `filled` for a count above 0, else blanks; the last cell
// closes the row with "║".
template <typename Cell>
void appendActionCells(std::string& out, const StatisticsEntry& entry, Cell filled) {
  for (std::size_t i = 0; i < kCountedActions; ++i) {
    const StatisticsEntry::Count& count = actionCount(entry, kTableColumns[i]);
    out += count.messages > 0 ? filled(count) : std::string("      ");
    out += i + 1 < kCountedActions ? "│"_cp.view() : "║\r\n"_cp.view();
  }
}

void appendCountRow(std::string& out, std::string_view name, const StatisticsEntry& entry) {
  std::string area(ftn::cut(name, kAreaColumnWidth));
  out += ftn::formatText("║ %-20s ║  %s │%6lld  ║"_cp.c_str(), area.c_str(),
                         formatSize(entry.bytes).c_str(), static_cast<long long>(entry.messages));
  appendActionCells(out, entry, [](const StatisticsEntry::Count& count) {
    return ftn::formatText("%4lld  ", static_cast<long long>(count.messages));
  });
}

void appendSizeRow(std::string& out, const StatisticsEntry& entry) {
  // An entry without messages would divide by zero; its average of 0 shows as blanks. 4000 bytes
  // in 5 messages give " 800 B".
  std::int64_t average = entry.messages > 0 ? entry.bytes / entry.messages : 0;
  out += ftn::formatText("║                      ║φ %s │        ║"_cp.c_str(),
                         formatSize(average).c_str());
  for (std::size_t i = 0; i < kCountedActions; ++i) {
    // No test of the count is needed, as formatSize returns six blanks for 0 bytes.
    out += formatSize(actionCount(entry, kTableColumns[i]).bytes);
    out += i + 1 < kCountedActions ? "│"_cp.view() : "║\r\n"_cp.view();
  }
}

void appendActionShares(std::string& out, const StatisticsEntry& entry) {
  appendActionCells(out, entry, [&entry](const StatisticsEntry::Count& count) {
    // The base is the entry's own message count, not the packet's: 1 killed of 5 gives "  20 %".
    return ftn::formatText(" %3lld %%", percent(count.messages, entry.messages));
  });
}

// The third row of an area: its share of the bytes and of the messages, and the share of
// its messages that each action handled.
void appendShareRow(std::string& out, const StatisticsEntry& entry, std::int64_t messages,
                    std::int64_t bytes) {
  // Without a byte total the cell stays blank instead of showing 0 %.
  if (bytes > 0) {
    out += ftn::formatText("║                      ║   %3lld %% │"_cp.c_str(),
                           percent(entry.bytes, bytes));
  } else {
    out += "║                      ║         │"_cp.view();
  }
  out += ftn::formatText("   %3lld %%║"_cp.c_str(), percent(entry.messages, messages));
  appendActionShares(out, entry);
}

bool hasActions(const StatisticsEntry& entry) {
  return std::any_of(entry.actions.begin(), entry.actions.end(),
                     [](const StatisticsEntry::Count& count) { return count.messages > 0; });
}

void addTo(StatisticsEntry& totals, const StatisticsEntry& entry) {
  totals.messages += entry.messages;
  totals.bytes += entry.bytes;
  for (std::size_t i = 0; i < kCountedActions; ++i) {
    totals.actions[i].messages += entry.actions[i].messages;
    totals.actions[i].bytes += entry.actions[i].bytes;
  }
}

// The used entries by falling byte count, then falling message count, then first seen.
std::vector<const StatisticsEntry*> rowOrder(const StatisticsTable& table) {
  // The pointers lead into table.entries, so they hold only while that vector is not resized.
  std::vector<const StatisticsEntry*> order;
  for (const StatisticsEntry& entry : table.entries) {
    if (!entry.used()) break;
    order.push_back(&entry);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    if (a->bytes != b->bytes) return a->bytes > b->bytes;
    return a->messages > b->messages;
  });
  return order;
}

std::uint32_t recordCount(std::int64_t value) {
  // Clamped before the cast, because a negative count would otherwise wrap to a huge one: -1 would
  // become 4294967295.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, kBsMaxCount));
}

// `bytes` is the window of a single entry, so offsets count from its start. Each action takes a
// message count and, four bytes on, a byte count, in the order of the enum and not of the text
// table's columns.
void encodeEntry(std::span<std::uint8_t> bytes, const StatisticsEntry& entry) {
  ftn::encodeFixedText(bytes, kBeArea, kBeAreaSize, ftn::cut(entry.area, kMaxStatisticsAreaLength));
  ftn::putU32(bytes, kBeMessages, recordCount(entry.messages));
  ftn::putU32(bytes, kBeBytes, recordCount(entry.bytes));
  for (std::size_t i = 0; i < kCountedActions; ++i) {
    std::size_t offset = kBeActions + i * kBeActionSize;
    ftn::putU32(bytes, offset, recordCount(entry.actions[i].messages));
    ftn::putU32(bytes, offset + 4, recordCount(entry.actions[i].bytes));
  }
}

}  // namespace

// A size of 0 or less gives an empty table, for which each lookup returns null and nothing is
// counted.
StatisticsTable makeStatisticsTable(int size) {
  StatisticsTable table;
  if (size > 0)
    table.entries.resize(static_cast<std::size_t>(std::min(size, kMaxStatisticsEntries)));
  return table;
}

void clearStatisticsTable(StatisticsTable& table) {
  for (StatisticsEntry& entry : table.entries) entry = StatisticsEntry{};
}

StatisticsEntry* statisticsEntryFor(StatisticsTable& table, std::string_view area) {
  // Cut before comparing, so names that agree up to the maximum length share an entry. Case is
  // ignored too, and the spelling seen first is kept.
  area = ftn::cut(area, kMaxStatisticsAreaLength);
  if (area.empty()) return nullptr;
  for (StatisticsEntry& entry : table.entries) {
    if (!entry.used()) {
      // Claiming an entry sets only its name; the counts are left to the caller.
      entry.area = area;
      return &entry;
    }
    if (ftn::equalsNoCase(entry.area, area)) return &entry;
  }
  // Reached when the table is full: areas already in it are still found, but a new one is not
  // counted.
  return nullptr;
}

void countAction(StatisticsEntry* entry, CountedAction action, std::size_t size) {
  // Null is accepted so that a lookup's result can be passed on unchecked. Only the action's
  // counts grow here, not the entry's own messages and bytes.
  if (entry == nullptr) return;
  StatisticsEntry::Count& count = entry->actions[static_cast<std::size_t>(action)];
  count.messages += 1;
  count.bytes += static_cast<std::int64_t>(size);
}

std::string formatSize(std::int64_t bytes) {
  std::int64_t value = bytes;
  std::size_t unit = 0;
  // 9999 stays "9999 B", while 10000 is divided once and truncated to "   9kB". A division leaves
  // at least 9, so only an input of 0 or less reaches the blanks below.
  while (value > kLargestShownSize) {
    value /= kSizeStep;
    unit += 1;
  }
  if (value <= 0) return std::string(6, ' ');
  std::string text = ftn::formatText("%4lld", static_cast<long long>(value));
  text += kSizeUnits[unit];
  return text;
}

// `messages` and `bytes` are only the bases for the shares in the area rows, so without `debug`
// they do not affect the text.
std::string statisticsTableText(const StatisticsTable& table, bool debug, std::int64_t messages,
                                std::int64_t bytes) {
  std::string out(kHead.view());
  out += kHeadEnd.view();
  StatisticsEntry totals;
  bool first = true;
  for (const StatisticsEntry* entry : rowOrder(table)) {
    // Added before the skip below, so the totals include areas whose rows are not shown.
    addTo(totals, *entry);
    if (!debug || !hasActions(*entry)) continue;
    if (!first) out += kAreaSeparator.view();
    first = false;
    appendCountRow(out, entry->area, *entry);
    appendSizeRow(out, *entry);
    appendShareRow(out, *entry, messages, bytes);
  }
  out += kHeadEnd.view();
  appendCountRow(out, "Gesamt", totals);
  appendSizeRow(out, totals);
  // The totals row has no share of bytes or messages, only the share of all counted messages that
  // each action handled.
  out += "║                      ║         │        ║"_cp.view();
  appendActionShares(out, totals);
  out += kBottom.view();
  return out;
}

std::string binaryStatisticsRecord(const StatisticsTable& table, const ftn::FtnAddress& origin,
                                   const ftn::FtnAddress& destination, std::int64_t time,
                                   std::int64_t messages, std::int64_t packetSize) {
  std::size_t used = 0;
  while (used < table.entries.size() && table.entries[used].used()) ++used;
  used = std::min<std::size_t>(used, kMaxStatisticsEntries);
  // A record without entries ends at kBsHeaderSize, and the entry count is written only when there
  // are entries. The vector starts zeroed, so bytes not set below are 0.
  std::vector<std::uint8_t> bytes(used > 0 ? kBsEntries + used * kBeEntrySize : kBsHeaderSize);
  ftn::putU16(bytes, kBsOrigZone, origin.zone);
  ftn::putU16(bytes, kBsOrigNet, origin.net);
  ftn::putU16(bytes, kBsOrigNode, origin.node);
  ftn::putU16(bytes, kBsOrigPoint, origin.point);
  ftn::putU16(bytes, kBsDestZone, destination.zone);
  ftn::putU16(bytes, kBsDestNet, destination.net);
  ftn::putU16(bytes, kBsDestNode, destination.node);
  ftn::putU16(bytes, kBsDestPoint, destination.point);
  // The field has 32 unsigned bits, so a time outside that range is held at the nearest end
  // instead of wrapping.
  ftn::putU32(bytes, kBsTime,
              static_cast<std::uint32_t>(std::clamp<std::int64_t>(time, 0, 0xFFFFFFFF)));
  ftn::putU32(bytes, kBsMessages, recordCount(messages));
  ftn::putU32(bytes, kBsPacketSize, recordCount(packetSize));
  if (used > 0) {
    ftn::putU16(bytes, kBsEntryCount, static_cast<std::uint32_t>(used));
    for (std::size_t i = 0; i < used; ++i) {
      encodeEntry(std::span(bytes).subspan(kBsEntries + i * kBeEntrySize, kBeEntrySize),
                  table.entries[i]);
    }
  }
  // The string is a byte container that may hold zero bytes, so use its size and do not treat it
  // as C text.
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace sievix
