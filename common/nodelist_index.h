// The nodelist index that Knotix writes and Sievix reads, and the lookup in it.
//
// Layout (all numbers unsigned little-endian):
//   header        net table offset (4), node base (4), zone count Z (4)
//   zone entries  Z x 8 bytes
//   net count N   4 bytes
//   net entries   N x 8 bytes, starting at the net table offset
//   node records  4 bytes each, from the node base to the end of the file
// Entries and records stand in nodelist order. A zone's nets run from its first net entry
// up to the first net entry of the next zone entry; a net's records run from its node
// offset up to the next net entry's node offset (the last net's to the end of the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "platform/platform.h"

namespace ftn {

// ---- Header ------------------------------------------------------------------------------
inline constexpr std::size_t kIndexNetTableOffset = 0;  // file offset of the first net entry
inline constexpr std::size_t kIndexNodeBase = 4;        // file offset of the first node record
inline constexpr std::size_t kIndexZoneCount = 8;       // Z
inline constexpr std::size_t kIndexHeaderSize = 12;     // the zone entries follow
static_assert(kIndexZoneCount + 4 == kIndexHeaderSize);

// The net count N stands between the zone entries and the net entries.
inline constexpr std::size_t kIndexNetCountSize = 4;
// An index without zones and nets: header and net count.
inline constexpr std::size_t kIndexEmptySize = kIndexHeaderSize + kIndexNetCountSize;

// ---- Zone entry --------------------------------------------------------------------------
inline constexpr std::size_t kZoneEntryZone = 0;      // zone number (16 bits)
inline constexpr std::size_t kZoneEntryReserved = 2;  // 2 zero bytes
inline constexpr std::size_t kZoneEntryFirstNet = 4;  // 1 + index of the zone's first net entry
inline constexpr std::size_t kZoneEntrySize = 8;
static_assert(kZoneEntryFirstNet + 4 == kZoneEntrySize);

// ---- Net entry ---------------------------------------------------------------------------
inline constexpr std::size_t kNetEntryNet = 0;         // net number (16 bits)
inline constexpr std::size_t kNetEntryReserved = 2;    // 2 zero bytes
inline constexpr std::size_t kNetEntryNodeOffset = 4;  // first record, counted from the node base
inline constexpr std::size_t kNetEntrySize = 8;
static_assert(kNetEntryNodeOffset + 4 == kNetEntrySize);

// ---- Node record -------------------------------------------------------------------------
inline constexpr std::size_t kNodeRecordNode = 0;   // node number (16 bits)
inline constexpr std::size_t kNodeRecordFlags = 2;  // NodeFlags (16 bits)
inline constexpr std::size_t kNodeRecordSize = 4;
static_assert(kNodeRecordFlags + 2 == kNodeRecordSize);

// The status of a node as its nodelist keyword gives it. A plain node line and every Zone,
// Region and Host line carry none of these.
enum NodeFlags : std::uint16_t {
  kNodeHold = 0x0001,
  kNodeDown = 0x0002,
  kNodeHub = 0x0004,
  kNodePvt = 0x0008,
};

struct ZoneEntry {
  std::uint16_t zone = 0;
  std::uint32_t firstNet = 0;  // 0 means the zone has no nets
  friend bool operator==(const ZoneEntry&, const ZoneEntry&) = default;
};

struct NetEntry {
  std::uint16_t net = 0;
  std::uint32_t nodeOffset = 0;
  friend bool operator==(const NetEntry&, const NetEntry&) = default;
};

struct NodeRecord {
  std::uint16_t node = 0;
  std::uint16_t flags = 0;
  friend bool operator==(const NodeRecord&, const NodeRecord&) = default;
};

// The bytes hold at least one entry (record) at `offset`. Reserved bytes are written as
// zero and ignored when read.
[[nodiscard]] ZoneEntry decodeZoneEntry(std::span<const std::uint8_t> bytes, std::size_t offset);
void encodeZoneEntry(const ZoneEntry& entry, std::span<std::uint8_t> bytes, std::size_t offset);
[[nodiscard]] NetEntry decodeNetEntry(std::span<const std::uint8_t> bytes, std::size_t offset);
void encodeNetEntry(const NetEntry& entry, std::span<std::uint8_t> bytes, std::size_t offset);
[[nodiscard]] NodeRecord decodeNodeRecord(std::span<const std::uint8_t> bytes, std::size_t offset);
void encodeNodeRecord(const NodeRecord& record, std::span<std::uint8_t> bytes, std::size_t offset);

// ---- Lookup ------------------------------------------------------------------------------

// Results of nodelistLookup.
enum class NodeLookup {
  kListed,
  kNotListed,
  kIndexNotOpenable,  // the index file cannot be opened
  kIndexNoMemory,     // its tables cannot be held
  kIndexDamaged,      // it does not hold together
};

// Results of loading the index.
enum class IndexLoad { kLoaded, kNotOpenable, kNoMemory, kDamaged };

// The lookup's state for the run, owned by the caller: the index's zone and net tables and
// its node records in memory, the node base. Filled by the first successful load and kept
// until it goes; the index is not re-read when the file changes meanwhile.
struct NodelistCache {
  bool loaded = false;
  std::uint32_t nodeBase = 0;
  std::uint32_t zoneCount = 0;
  std::uint32_t netCount = 0;
  std::unique_ptr<std::uint8_t[]> zoneTable;  // zoneCount x kZoneEntrySize bytes
  std::unique_ptr<std::uint8_t[]> netTable;   // netCount x kNetEntrySize bytes
  // The nodes of every net: (net entry index << 16 | node), sorted, with the flags of the
  // node's first record in the net.
  struct Node {
    std::uint64_t key = 0;
    std::uint16_t flags = 0;
  };
  std::vector<Node> nodes;
  // Per net entry: true when its records lie whole in the file (a net whose records do not
  // has none among `nodes`).
  std::vector<bool> netWhole;
};

// One number as sscanf's "%hu" reads it, from `position` on: optional white space and
// sign, then decimal digits, taken modulo 65536 (a number beyond 64 bits gives 65535).
// False, with `position` and `value` unchanged, when no digit stands there. The numbers of
// nodelist lines and of the looked-up address are read this way.
[[nodiscard]] bool scanUnsignedShort(std::string_view text, std::size_t& position,
                                     std::uint16_t& value);

// Reads "zone:net/node.point" as sscanf("%hu:%hu/%hu.%hu") does: reading stops at the
// first part that does not fit; the parts not read are 0.
[[nodiscard]] FtnAddress readIndexAddress(std::string_view text);

// Reads the open index `file` into the cache: its tables and node records. kLoaded;
// kNotOpenable when its size cannot be told; kDamaged when the file is too short for its
// header or tables, or a count or offset points past its end; kNoMemory when a table
// cannot be allocated. On failure the cache is left unloaded (and the file closed). Counts
// are checked against the file size before anything is allocated.
[[nodiscard]] IndexLoad loadNodelistIndex(NodelistCache& cache, platform::File file);

// The lookup in a loaded cache: NodeLookup::kListed with `flags` set to the node's NodeFlags,
// NodeLookup::kNotListed, or kIndexDamaged when the tables or the records of the net in question
// are inconsistent with each other or with the file. The point is not used: a point is
// listed when its node is. `flags` is 0 unless the node is listed.
[[nodiscard]] NodeLookup findNode(NodelistCache& cache, const FtnAddress& address, int& flags);

// Loads the index at `indexPath` on first use (kIndexNotOpenable, kIndexNoMemory or
// kIndexDamaged when that fails; the next call then tries again), then looks up the
// address text as findNode does. Once loaded, `indexPath` is not looked at again.
// Prints and logs nothing; reporting is the caller's.
[[nodiscard]] NodeLookup nodelistLookup(NodelistCache& cache, std::string_view indexPath,
                                        std::string_view addressText, int& flags);

}  // namespace ftn
