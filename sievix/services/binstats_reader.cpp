/*
 * Decodes the packet records of a BINSTATS file and prints them as a table or as CSV.
 * runStatisticsReader loads the file and hands its bytes to binaryStatisticsReport, which has
 * decodeBinaryStatistics build the record list before either text is made. Decoding takes two
 * passes: RecordSplit first settles where the records end, using the plausibility checks, and only
 * then do the decode functions read the fields, without checks of their own.
 */
#include "sievix/services/binstats_reader.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "common/bytes.h"
#include "common/console.h"
#include "common/cp437.h"
#include "common/text.h"
#include "platform/platform.h"
#include "sievix/services/file_io.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// 1980-01-01 00:00 UTC: no clock of the systems the program ran on goes back further.
constexpr std::int64_t kEarliestTime = 315532800;
// More messages than any packet holds.
constexpr std::int64_t kMaxMessages = 0xFFFFFF;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::size_t kBusiestAreas = 3;
constexpr std::int64_t kKilobyte = 1024;
constexpr std::string_view kCsvHeader =
    "time,origin,destination,area,messages,bytes,kill,move,kopie,write,list\n";

// Takes the four bytes as a signed 32-bit number before widening, so FF FF FF FF becomes -1 and
// not 4294967295. The tests for negative values below depend on this.
std::int64_t signed32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int32_t>(ftn::getU32(bytes, offset));
}

// Needs `at` to be no greater than the size, as the unsigned subtraction would wrap otherwise. The
// time is compared as unsigned, so values past 2038 pass.
bool plausibleHeader(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (bytes.size() - at < kBsHeaderSize) return false;
  std::int64_t messages = signed32(bytes, at + kBsMessages);
  return ftn::getU32(bytes, at + kBsTime) >= kEarliestTime && messages >= 0 &&
         messages <= kMaxMessages && signed32(bytes, at + kBsPacketSize) >= 0;
}

// Expects all kBeEntrySize bytes of an entry. The area name must end with a zero byte inside its
// field, must not be empty and must hold no control characters. Bytes from 0x80 up pass, which
// CP437 names such as GRÜSSE need.
bool plausibleEntry(std::span<const std::uint8_t> entry) {
  std::size_t length = 0;
  while (length < kBeAreaSize && entry[kBeArea + length] != 0) {
    if (entry[kBeArea + length] < kFirstPrintable) return false;
    ++length;
  }
  if (length == 0 || length == kBeAreaSize) return false;
  for (std::size_t offset = kBeMessages; offset < kBeEntrySize; offset += 4) {
    if (signed32(entry, offset) < 0) return false;
  }
  return true;
}

// Where the record at `at` ends when its entries follow its packet size; nothing when the
// bytes there cannot be entries.
std::optional<std::size_t> endWithEntries(std::span<const std::uint8_t> bytes, std::size_t at) {
  if (bytes.size() - at < kBsEntries) return std::nullopt;
  std::size_t count = ftn::getU16(bytes, at + kBsEntryCount);
  // Dividing the room left by the entry size avoids multiplying an unchecked count. With 100 bytes
  // after the count, one entry of 89 fits and a count of 2 is refused.
  if (count == 0 || (bytes.size() - at - kBsEntries) / kBeEntrySize < count) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    if (!plausibleEntry(bytes.subspan(at + kBsEntries + i * kBeEntrySize, kBeEntrySize))) {
      return std::nullopt;
    }
  }
  return at + kBsEntries + count * kBeEntrySize;
}

// How the records divide the file: for every record start reached from the first byte,
// whether the rest of the file divides from there, and whether the record has entries.
class RecordSplit {
 public:
  // One state more than there are bytes: the offset just past the last byte is a position too, the
  // one where a good division ends.
  explicit RecordSplit(std::span<const std::uint8_t> bytes)
      : bytes_(bytes), state_(bytes.size() + 1, State::kUnknown) {}

  // True when the file divides into records from `start` to its end.
  bool divides(std::size_t start) {
    // A depth-first search with its own stack in place of recursion, whose depth would grow with
    // the number of records. Each step leads to a higher offset, so the search ends, and an offset
    // is decided once however many ways lead to it.
    std::vector<std::size_t> pending{start};
    while (!pending.empty()) {
      std::size_t at = pending.back();
      if (state_[at] != State::kUnknown) {
        pending.pop_back();
        continue;
      }
      // settle adds to the stack only when it returns false, so after true the top is still `at`.
      // After false, `at` waits below its successors and is tried again once they are decided.
      if (settle(at, pending)) pending.pop_back();
    }
    return state_[start] == State::kDivides;
  }
  [[nodiscard]] bool withEntries(std::size_t at) const { return entriesUsed_.count(at) != 0; }
  // Follows the choice settle made, so divides must have returned true before. The lookup cannot
  // fail, as a start enters entriesUsed_ only after entriesAt has stored its end.
  [[nodiscard]] std::size_t next(std::size_t at) const {
    return withEntries(at) ? entriesEnd_.at(at) : at + kBsHeaderSize;
  }

  // The first record start on the way from `start` that does not lead on: where a file
  // that does not divide stops making sense.
  [[nodiscard]] std::size_t firstDamage(std::size_t start) {
    // Takes the entries wherever they fit and does not turn back. After divides has failed, this
    // stops short of the end of the file, since a way to the end would have made the file divide.
    std::size_t at = start;
    while (at < bytes_.size() && plausibleHeader(bytes_, at)) {
      std::optional<std::size_t> end = entriesAt(at);
      at = end ? *end : at + kBsHeaderSize;
    }
    return at;
  }

 private:
  enum class State : std::uint8_t { kUnknown, kDivides, kStuck };

  std::optional<std::size_t> entriesAt(std::size_t at) {
    auto known = entriesEnd_.find(at);
    if (known != entriesEnd_.end()) return known->second;
    std::optional<std::size_t> end = endWithEntries(bytes_, at);
    if (end) entriesEnd_[at] = *end;
    return end;
  }

  // Decides the state of `at` once the records after it are decided; otherwise queues them
  // and returns false.
  bool settle(std::size_t at, std::vector<std::size_t>& pending) {
    // The end of the file is the base case, which also makes an empty file a good one with no
    // records.
    if (at == bytes_.size()) {
      state_[at] = State::kDivides;
      return true;
    }
    if (!plausibleHeader(bytes_, at)) {
      state_[at] = State::kStuck;
      return true;
    }
    std::optional<std::size_t> withEntries = entriesAt(at);
    std::size_t without = at + kBsHeaderSize;
    bool waiting = false;
    for (std::optional<std::size_t> next : {withEntries, std::optional<std::size_t>(without)}) {
      if (next && state_[*next] == State::kUnknown) {
        pending.push_back(*next);
        waiting = true;
      }
    }
    if (waiting) return false;
    // Entries win when both readings reach the end. If they fit but lead to a dead end, the record
    // can still count as one without entries, provided the file divides from there.
    if (withEntries && state_[*withEntries] == State::kDivides) {
      entriesUsed_.insert(at);
      state_[at] = State::kDivides;
    } else {
      state_[at] = state_[without] == State::kDivides ? State::kDivides : State::kStuck;
    }
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::vector<State> state_;
  // The end of the record for each start whose entries fit, whether or not that reading is chosen
  // in the end.
  std::unordered_map<std::size_t, std::size_t> entriesEnd_;
  std::unordered_set<std::size_t> entriesUsed_;
};

ftn::FtnAddress decodeAddress(std::span<const std::uint8_t> bytes, std::size_t zone) {
  return ftn::FtnAddress{ftn::getU16(bytes, zone), ftn::getU16(bytes, zone + 2),
                         ftn::getU16(bytes, zone + 4), ftn::getU16(bytes, zone + 6)};
}

BinstatsEntry decodeEntry(std::span<const std::uint8_t> entry) {
  BinstatsEntry decoded;
  decoded.area = ftn::decodeFixedText(entry, kBeArea, kBeAreaSize);
  decoded.messages = signed32(entry, kBeMessages);
  decoded.bytes = signed32(entry, kBeBytes);
  for (std::size_t i = 0; i < kCountedActions; ++i) {
    decoded.handled[i] = signed32(entry, kBeActions + i * kBeActionSize);
    decoded.handledBytes[i] = signed32(entry, kBeActions + i * kBeActionSize + 4);
  }
  return decoded;
}

// Checks nothing: `at` and `withEntries` must come from a RecordSplit whose divides returned true.
BinstatsRecord decodeRecord(std::span<const std::uint8_t> bytes, std::size_t at, bool withEntries) {
  BinstatsRecord record;
  record.origin = decodeAddress(bytes, at + kBsOrigZone);
  record.destination = decodeAddress(bytes, at + kBsDestZone);
  record.time = ftn::getU32(bytes, at + kBsTime);
  record.messages = signed32(bytes, at + kBsMessages);
  record.size = signed32(bytes, at + kBsPacketSize);
  // Without entries the two bytes at kBsEntryCount belong to the next record or lie past the end
  // of the file, so they must not be read.
  if (withEntries) {
    std::size_t count = ftn::getU16(bytes, at + kBsEntryCount);
    for (std::size_t i = 0; i < count; ++i) {
      record.entries.push_back(
          decodeEntry(bytes.subspan(at + kBsEntries + i * kBeEntrySize, kBeEntrySize)));
    }
  }
  return record;
}

// ---- Output ------------------------------------------------------------------------------

std::string localDate(std::int64_t time) {
  // Year first and zero-padded, so that comparing the texts puts the days in order; tableText
  // sorts by them.
  std::tm local = platform::localTime(time);
  return ftn::formatText("%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string localDateTime(std::int64_t time) {
  std::tm local = platform::localTime(time);
  return localDate(time) +
         ftn::formatText(" %02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
}

// Quotes a field only when it holds a comma or a quote, and doubles inner quotes: A,B becomes
// "A,B" and A"B becomes "A""B". Line breaks need no case, because plausibleEntry refuses names
// with control characters.
std::string csvField(std::string_view cp437) {
  std::string text = ftn::cp437ToUtf8(cp437);
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csvRow(const BinstatsRecord& record, std::string_view area, std::int64_t messages,
                   std::int64_t bytes, const std::array<std::int64_t, kCountedActions>& handled) {
  std::string row = localDateTime(record.time) + "," + ftn::formatAddress(record.origin) + "," +
                    ftn::formatAddress(record.destination) + "," + csvField(area);
  row += ftn::formatText(",%lld,%lld", static_cast<long long>(messages),
                         static_cast<long long>(bytes));
  for (std::int64_t count : handled) row += ftn::formatText(",%lld", static_cast<long long>(count));
  return row + "\n";
}

std::string csvText(const std::vector<BinstatsRecord>& records) {
  std::string text(kCsvHeader);
  for (const BinstatsRecord& record : records) {
    // A packet without entries still gets one row, with an empty area, the packet's totals and
    // zeros for the actions. With entries, the rows carry only the areas' numbers, and the
    // packet's own size is not shown.
    if (record.entries.empty()) {
      text += csvRow(record, "", record.messages, record.size, {});
    }
    for (const BinstatsEntry& entry : record.entries) {
      text += csvRow(record, entry.area, entry.messages, entry.bytes, entry.handled);
    }
  }
  return text;
}

// The packets of one day to one destination.
struct DayGroup {
  long packets = 0;
  std::int64_t messages = 0;
  std::int64_t bytes = 0;
  std::array<std::int64_t, kCountedActions> handled{};
  std::map<std::string, std::int64_t> areaMessages;
};

using GroupKey =
    std::tuple<std::string, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t>;

// The totals come from the packet itself, not from its entries. A packet without entries therefore
// counts in messages and bytes but adds nothing to the actions or areas.
void addRecord(DayGroup& group, const BinstatsRecord& record) {
  group.packets += 1;
  group.messages += record.messages;
  group.bytes += record.size;
  for (const BinstatsEntry& entry : record.entries) {
    for (std::size_t i = 0; i < kCountedActions; ++i) group.handled[i] += entry.handled[i];
    group.areaMessages[entry.area] += entry.messages;
  }
}

// The areas with the most messages, "NAME (n)", most first; equal counts by name.
std::string busiestAreas(const DayGroup& group) {
  std::vector<std::pair<std::string, std::int64_t>> areas(group.areaMessages.begin(),
                                                          group.areaMessages.end());
  // The copy comes out of the map in name order, and only a stable sort is sure to keep that order
  // among equal counts.
  std::stable_sort(areas.begin(), areas.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (std::size_t i = 0; i < areas.size() && i < kBusiestAreas; ++i) {
    if (i > 0) text += ", ";
    text += ftn::formatText("%s (%lld)", areas[i].first.c_str(),
                            static_cast<long long>(areas[i].second));
  }
  return text;
}

std::string tableRow(std::string_view date, std::string_view destination, int width,
                     const DayGroup& group) {
  // Bytes are summed first and then cut to whole kB, so 1000 bytes show as 0, and the total row
  // can exceed the sum of the rows above it.
  std::string row = ftn::formatText(
      "%-10.*s  %-*.*s %5ld %7lld %8lld", static_cast<int>(date.size()), date.data(), width,
      static_cast<int>(destination.size()), destination.data(), group.packets,
      static_cast<long long>(group.messages), static_cast<long long>(group.bytes / kKilobyte));
  for (std::int64_t count : group.handled) {
    row += ftn::formatText(" %6lld", static_cast<long long>(count));
  }
  return row + "  " + busiestAreas(group) + "\n";
}

// Gives one row to each local day and full address. The key holds the address as numbers, so node
// 9 comes before node 10, which a sort by text would reverse.
std::string tableText(const std::vector<BinstatsRecord>& records, std::string_view fileName) {
  std::map<GroupKey, DayGroup> groups;
  DayGroup total;
  int width = 4;
  for (const BinstatsRecord& record : records) {
    const ftn::FtnAddress& to = record.destination;
    addRecord(groups[GroupKey(localDate(record.time), to.zone, to.net, to.node, to.point)], record);
    addRecord(total, record);
    width = std::max(width, static_cast<int>(ftn::formatAddress(to).size()));
  }
  std::string name(fileName);
  // Must come before the next text, which reads the first and last group and would find none.
  if (records.empty())
    return ftn::formatText("BINSTATS %s: keine Datensätze\n"_cp.c_str(), name.c_str());
  // The map is ordered by day first, so its first and last keys give the period, whatever the
  // order of the records in the file.
  std::string text = ftn::formatText("BINSTATS %s: %zu PKTs vom %s bis %s\n\n", name.c_str(),
                                     records.size(), std::get<0>(groups.begin()->first).c_str(),
                                     std::get<0>(groups.rbegin()->first).c_str());
  text += ftn::formatText("%-10s  %-*s %5s %7s %8s %6s %6s %6s %6s %6s  %s\n", "Datum", width,
                          "Ziel", "PKTs", "MSGs", "kB", "Kill", "Move", "Kopie", "Write", "List",
                          "Meiste Areas (MSGs)");
  for (const auto& [key, group] : groups) {
    ftn::FtnAddress to{std::get<1>(key), std::get<2>(key), std::get<3>(key), std::get<4>(key)};
    text += tableRow(std::get<0>(key), ftn::formatAddress(to), width, group);
  }
  text += tableRow("Gesamt", "", width, total);
  return text;
}

}  // namespace

BinstatsResult decodeBinaryStatistics(std::span<const std::uint8_t> bytes,
                                      std::vector<BinstatsRecord>& records,
                                      std::size_t& damagedAt) {
  records.clear();
  damagedAt = 0;
  RecordSplit split(bytes);
  // divides must run before next and withEntries, which only read what it has decided.
  if (!split.divides(0)) {
    damagedAt = split.firstDamage(0);
    return BinstatsResult::kDamaged;
  }
  for (std::size_t at = 0; at < bytes.size(); at = split.next(at)) {
    records.push_back(decodeRecord(bytes, at, split.withEntries(at)));
  }
  return BinstatsResult::kOk;
}

BinstatsResult binaryStatisticsReport(std::span<const std::uint8_t> bytes, BinstatsFormat format,
                                      std::string_view fileName, std::string& text) {
  std::vector<BinstatsRecord> records;
  std::size_t damagedAt = 0;
  std::string name(fileName);
  if (decodeBinaryStatistics(bytes, records, damagedAt) != BinstatsResult::kOk) {
    text = ftn::formatText(
        "Fehler: %s ist keine BINSTATS-Datei oder beschädigt (ab Byte %zu)\n"_cp.c_str(),
        name.c_str(), damagedAt);
    return BinstatsResult::kDamaged;
  }
  text = format == BinstatsFormat::kCsv ? csvText(records) : tableText(records, fileName);
  return BinstatsResult::kOk;
}

StatisticsReaderEnd runStatisticsReader(const std::vector<std::string>& arguments) {
  // The word --stats is skipped only in first place; later on it counts as an unknown option.
  std::size_t first = !arguments.empty() && arguments[0] == "--stats" ? 1 : 0;
  std::vector<std::string> files;
  BinstatsFormat format = BinstatsFormat::kTable;
  bool unknown = false;
  for (std::size_t i = first; i < arguments.size(); ++i) {
    if (arguments[i] == "--csv") {
      format = BinstatsFormat::kCsv;
    } else if (ftn::startsWith(arguments[i], "--")) {
      unknown = true;
    } else {
      files.push_back(arguments[i]);
    }
  }
  if (unknown || files.size() != 1) {
    ftn::printConsole("Aufruf: sievix --stats BINSTATS-Datei [--csv]\n");
    return StatisticsReaderEnd::kFailed;
  }
  std::vector<std::uint8_t> bytes;
  if (readWholeFile(files[0], bytes) != FileRead::kOk) {
    ftn::printConsole(
        ftn::formatText("Fehler: Kann Datei %s nicht öffnen\n"_cp.c_str(), files[0].c_str()));
    return StatisticsReaderEnd::kFailed;
  }
  std::string text;
  BinstatsResult result = binaryStatisticsReport(bytes, format, files[0], text);
  // Only a finished CSV report is UTF-8 and is written as it stands. The table and the error text
  // are CP437, even when CSV was asked for, and go through printConsole.
  if (result == BinstatsResult::kOk && format == BinstatsFormat::kCsv) {
    platform::writeStandardOutput(text);
  } else {
    ftn::printConsole(text);
  }
  platform::flushStandardOutput();
  return result == BinstatsResult::kOk ? StatisticsReaderEnd::kShown : StatisticsReaderEnd::kFailed;
}

}  // namespace sievix
