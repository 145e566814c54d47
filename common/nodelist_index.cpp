#include "common/nodelist_index.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <utility>

#include "common/bytes.h"

namespace ftn {

// ---- Entries and records -------------------------------------------------------------------

ZoneEntry decodeZoneEntry(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return {getU16(bytes, offset + kZoneEntryZone), getU32(bytes, offset + kZoneEntryFirstNet)};
}

void encodeZoneEntry(const ZoneEntry& entry, std::span<std::uint8_t> bytes, std::size_t offset) {
  putU16(bytes, offset + kZoneEntryZone, entry.zone);
  putU16(bytes, offset + kZoneEntryReserved, 0);
  putU32(bytes, offset + kZoneEntryFirstNet, entry.firstNet);
}

NetEntry decodeNetEntry(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return {getU16(bytes, offset + kNetEntryNet), getU32(bytes, offset + kNetEntryNodeOffset)};
}

void encodeNetEntry(const NetEntry& entry, std::span<std::uint8_t> bytes, std::size_t offset) {
  putU16(bytes, offset + kNetEntryNet, entry.net);
  putU16(bytes, offset + kNetEntryReserved, 0);
  putU32(bytes, offset + kNetEntryNodeOffset, entry.nodeOffset);
}

NodeRecord decodeNodeRecord(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return {getU16(bytes, offset + kNodeRecordNode), getU16(bytes, offset + kNodeRecordFlags)};
}

void encodeNodeRecord(const NodeRecord& record, std::span<std::uint8_t> bytes, std::size_t offset) {
  putU16(bytes, offset + kNodeRecordNode, record.node);
  putU16(bytes, offset + kNodeRecordFlags, record.flags);
}

// ---- Address text ------------------------------------------------------------------------

namespace {

bool isScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool scanUnsignedShort(std::string_view text, std::size_t& position, std::uint16_t& value) {
  std::size_t at = position;
  while (at < text.size() && isScanSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const std::size_t digits = at;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t number = 0;
  bool overflow = false;
  for (; at < text.size() && isDigit(text[at]); ++at) {
    const std::uint64_t digit = static_cast<std::uint8_t>(text[at]) - std::uint8_t{'0'};
    if (number > (kMax - digit) / 10) overflow = true;
    number = overflow ? kMax : number * 10 + digit;
  }
  if (at == digits) return false;
  if (negative && !overflow) number = 0 - number;  // unsigned negation, as strtoul does
  value = static_cast<std::uint16_t>(number & 0xFFFF);
  position = at;
  return true;
}

FtnAddress readIndexAddress(std::string_view text) {
  FtnAddress address;
  std::uint16_t* const parts[] = {&address.zone, &address.net, &address.node, &address.point};
  const char separators[] = {':', '/', '.'};
  std::size_t position = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) {
      if (position >= text.size() || text[position] != separators[i - 1]) break;
      ++position;
    }
    if (!scanUnsignedShort(text, position, *parts[i])) break;
  }
  return address;
}

// ---- Loading -----------------------------------------------------------------------------

namespace {

std::uint64_t nodeKey(std::uint32_t netIndex, std::uint16_t node) {
  return (std::uint64_t{netIndex} << 16) | node;
}

// The file range [begin, end) of the records of the net entry `index` in a file of `size`
// bytes: from its node offset to the next entry's (the last one's to the end of the file).
// False when the range does not hold whole records inside the file.
bool netRecords(const NodelistCache& cache, std::uint64_t size, std::uint32_t index,
                std::uint64_t& begin, std::uint64_t& end) {
  std::span<const std::uint8_t> nets(cache.netTable.get(),
                                     std::size_t{cache.netCount} * kNetEntrySize);
  const NetEntry entry = decodeNetEntry(nets, std::size_t{index} * kNetEntrySize);
  std::uint64_t endOffset = size - cache.nodeBase;
  if (index + 1 < cache.netCount) {
    endOffset = decodeNetEntry(nets, std::size_t{index + 1} * kNetEntrySize).nodeOffset;
    if (endOffset == 0) return false;
  }
  if (endOffset < entry.nodeOffset || entry.nodeOffset % kNodeRecordSize != 0 ||
      endOffset % kNodeRecordSize != 0) {
    return false;
  }
  begin = std::uint64_t{cache.nodeBase} + entry.nodeOffset;
  end = std::uint64_t{cache.nodeBase} + endOffset;
  if (end > size) return false;
  return true;
}

bool readExactly(platform::File& file, std::uint8_t* destination, std::size_t count) {
  return file.read(destination, count) == count;
}

// Allocates `bytes` bytes and fills them from the file's current position.
IndexLoad readTable(platform::File& file, std::uint64_t bytes,
                    std::unique_ptr<std::uint8_t[]>& table) {
  table.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
  if (!table) return IndexLoad::kNoMemory;
  if (!readExactly(file, table.get(), static_cast<std::size_t>(bytes))) return IndexLoad::kDamaged;
  return IndexLoad::kLoaded;
}

// Header, zone table, net count and net table; the cache keeps the tables. The caller
// has checked that the file holds at least an empty index.
IndexLoad readTables(platform::File& file, std::uint64_t size, NodelistCache& cache) {
  std::array<std::uint8_t, kIndexHeaderSize> header{};
  if (!readExactly(file, header.data(), header.size())) return IndexLoad::kDamaged;
  const std::uint32_t netTableOffset = getU32(header, kIndexNetTableOffset);
  cache.nodeBase = getU32(header, kIndexNodeBase);
  cache.zoneCount = getU32(header, kIndexZoneCount);
  if (netTableOffset > size || cache.nodeBase > size) return IndexLoad::kDamaged;
  // A valid index ends with whole records.
  if ((size - cache.nodeBase) % kNodeRecordSize != 0) return IndexLoad::kDamaged;

  const std::uint64_t zoneBytes = std::uint64_t{cache.zoneCount} * kZoneEntrySize;
  if (kIndexEmptySize + zoneBytes > size) return IndexLoad::kDamaged;
  if (IndexLoad result = readTable(file, zoneBytes, cache.zoneTable); result != IndexLoad::kLoaded)
    return result;

  std::array<std::uint8_t, kIndexNetCountSize> netCount{};
  if (!readExactly(file, netCount.data(), netCount.size())) return IndexLoad::kDamaged;
  cache.netCount = getU32(netCount, 0);
  const std::uint64_t netBytes = std::uint64_t{cache.netCount} * kNetEntrySize;
  if (kIndexEmptySize + zoneBytes + netBytes > size) return IndexLoad::kDamaged;
  return readTable(file, netBytes, cache.netTable);
}

// Every net's records, sorted by net entry and node, each node with the flags of its first
// record in the net: a lookup then reads no file and searches no net record by record. A
// net whose records do not lie whole in the file gets none and is marked so in netWhole
// (its lookup reports the damage).
IndexLoad readNodes(platform::File& file, std::uint64_t size, NodelistCache& cache) {
  std::unique_ptr<std::uint8_t[]> records;
  const std::uint64_t recordBytes = size - cache.nodeBase;
  if (!file.seek(cache.nodeBase)) return IndexLoad::kDamaged;
  if (IndexLoad result = readTable(file, recordBytes, records); result != IndexLoad::kLoaded)
    return result;
  std::span<const std::uint8_t> all(records.get(), static_cast<std::size_t>(recordBytes));
  cache.netWhole.assign(cache.netCount, false);
  for (std::uint32_t i = 0; i < cache.netCount; ++i) {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    if (!netRecords(cache, size, i, begin, end)) continue;
    cache.netWhole[i] = true;
    for (std::uint64_t at = begin - cache.nodeBase; at < end - cache.nodeBase;
         at += kNodeRecordSize) {
      const NodeRecord record = decodeNodeRecord(all, static_cast<std::size_t>(at));
      cache.nodes.push_back({nodeKey(i, record.node), record.flags});
    }
  }
  std::stable_sort(
      cache.nodes.begin(), cache.nodes.end(),
      [](const NodelistCache::Node& a, const NodelistCache::Node& b) { return a.key < b.key; });
  cache.nodes.erase(std::unique(cache.nodes.begin(), cache.nodes.end(),
                                [](const NodelistCache::Node& a, const NodelistCache::Node& b) {
                                  return a.key == b.key;
                                }),
                    cache.nodes.end());
  return IndexLoad::kLoaded;
}

}  // namespace

IndexLoad loadNodelistIndex(NodelistCache& cache, platform::File file) {
  cache = NodelistCache{};
  const std::int64_t size = file.size();
  if (size < 0) return IndexLoad::kNotOpenable;
  if (static_cast<std::uint64_t>(size) < kIndexEmptySize) return IndexLoad::kDamaged;
  IndexLoad result = readTables(file, static_cast<std::uint64_t>(size), cache);
  if (result == IndexLoad::kLoaded)
    result = readNodes(file, static_cast<std::uint64_t>(size), cache);
  if (result != IndexLoad::kLoaded) {
    cache = NodelistCache{};
    return result;
  }
  cache.loaded = true;
  return IndexLoad::kLoaded;
}

// ---- Lookup ------------------------------------------------------------------------------

namespace {

std::span<const std::uint8_t> zoneTable(const NodelistCache& cache) {
  return {cache.zoneTable.get(), std::size_t{cache.zoneCount} * kZoneEntrySize};
}

std::span<const std::uint8_t> netTable(const NodelistCache& cache) {
  return {cache.netTable.get(), std::size_t{cache.netCount} * kNetEntrySize};
}

// The net entries [first, end) of the first zone entry with the zone number.
// NodeLookup::kListed when found, NodeLookup::kNotListed, or kIndexDamaged.
NodeLookup findZoneNets(const NodelistCache& cache, std::uint16_t zone, std::uint32_t& first,
                        std::uint32_t& end) {
  std::span<const std::uint8_t> zones = zoneTable(cache);
  for (std::uint32_t i = 0; i < cache.zoneCount; ++i) {
    const ZoneEntry entry = decodeZoneEntry(zones, std::size_t{i} * kZoneEntrySize);
    if (entry.zone != zone) continue;
    if (entry.firstNet == 0) return NodeLookup::kNotListed;
    std::uint32_t next = cache.netCount + 1;
    if (i + 1 < cache.zoneCount) {
      next = decodeZoneEntry(zones, std::size_t{i + 1} * kZoneEntrySize).firstNet;
      if (next == 0) return NodeLookup::kIndexDamaged;
    } else if (cache.netCount == 0) {
      return NodeLookup::kIndexDamaged;
    }
    first = entry.firstNet - 1;
    end = next - 1;
    if (first > end || end > cache.netCount) return NodeLookup::kIndexDamaged;
    return NodeLookup::kListed;
  }
  return NodeLookup::kNotListed;
}

// The first net among [first, last) with the net number. NodeLookup::kListed when found (`index`
// then names its entry), NodeLookup::kNotListed, or kIndexDamaged when its records do not lie
// whole in the file.
NodeLookup findNet(const NodelistCache& cache, std::uint32_t first, std::uint32_t last,
                   std::uint16_t net, std::uint32_t& index) {
  std::span<const std::uint8_t> nets = netTable(cache);
  for (std::uint32_t i = first; i < last; ++i) {
    if (decodeNetEntry(nets, std::size_t{i} * kNetEntrySize).net != net) continue;
    if (!cache.netWhole[i]) return NodeLookup::kIndexDamaged;
    index = i;
    return NodeLookup::kListed;
  }
  return NodeLookup::kNotListed;
}

// The first record of the node among the records of the net entry `index`.
NodeLookup searchRecords(const NodelistCache& cache, std::uint32_t index, std::uint16_t node,
                         int& flags) {
  const std::uint64_t key = nodeKey(index, node);
  auto found = std::lower_bound(
      cache.nodes.begin(), cache.nodes.end(), key,
      [](const NodelistCache::Node& entry, std::uint64_t wanted) { return entry.key < wanted; });
  if (found == cache.nodes.end() || found->key != key) return NodeLookup::kNotListed;
  flags = found->flags;
  return NodeLookup::kListed;
}

}  // namespace

NodeLookup findNode(NodelistCache& cache, const FtnAddress& address, int& flags) {
  flags = 0;
  if (!cache.loaded) return NodeLookup::kIndexNotOpenable;
  std::uint32_t firstNet = 0;
  std::uint32_t endNet = 0;
  NodeLookup result = findZoneNets(cache, address.zone, firstNet, endNet);
  if (result != NodeLookup::kListed) return result;
  std::uint32_t net = 0;
  result = findNet(cache, firstNet, endNet, address.net, net);
  if (result != NodeLookup::kListed) return result;
  return searchRecords(cache, net, address.node, flags);
}

NodeLookup nodelistLookup(NodelistCache& cache, std::string_view indexPath,
                          std::string_view addressText, int& flags) {
  flags = 0;
  if (!cache.loaded) {
    platform::File file = platform::File::open(indexPath, platform::OpenMode::kRead);
    if (!file.isOpen()) return NodeLookup::kIndexNotOpenable;
    switch (loadNodelistIndex(cache, std::move(file))) {
      case IndexLoad::kLoaded:
        break;
      case IndexLoad::kNotOpenable:
        return NodeLookup::kIndexNotOpenable;
      case IndexLoad::kNoMemory:
        return NodeLookup::kIndexNoMemory;
      case IndexLoad::kDamaged:
        return NodeLookup::kIndexDamaged;
    }
  }
  return findNode(cache, readIndexAddress(addressText), flags);
}

}  // namespace ftn
