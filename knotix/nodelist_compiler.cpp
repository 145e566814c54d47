/*
 * Turns nodelist lines into zone and net tables in memory and a stream of node records on disk,
 * then joins them into one index. compileNodelist hands whole lines to compileLine, which picks by
 * keyword what to add to the shared CompileState. Its nodeOffset ties each net to its records, so
 * lines must be compiled in nodelist order. writeIndex comes last, once the record file is
 * complete and open for reading.
 */
#include "knotix/nodelist_compiler.h"

#include <array>
#include <limits>
#include <optional>

#include "common/bytes.h"
#include "common/text.h"

namespace knotix {

namespace {

struct LineFields {
  std::string_view keyword;
  std::uint16_t number = 0;
};

// The first two comma-separated fields, each trimmed; the number as "%hu" reads it.
LineFields splitLine(std::string_view line) {
  // Without a comma the whole line is the keyword and the number stays 0, so a bare "Zone" counts
  // as zone 0.
  LineFields fields;
  const long comma = ftn::findText(line, ",");
  if (comma < 0) {
    fields.keyword = ftn::trimBoth(line);
    return fields;
  }
  const std::size_t keywordEnd = static_cast<std::size_t>(comma);
  fields.keyword = ftn::trimBoth(line.substr(0, keywordEnd));
  std::string_view rest = line.substr(keywordEnd + 1);
  const long next = ftn::findText(rest, ",");
  if (next >= 0) rest = rest.substr(0, static_cast<std::size_t>(next));
  std::size_t position = 0;
  // Only leading digits matter, so "12abc" gives 12, and 70000 wraps to 70000 - 65536 = 4464. The
  // reset makes a failed scan give 0 whatever it left in the field.
  if (!ftn::scanUnsignedShort(ftn::trimBoth(rest), position, fields.number)) fields.number = 0;
  return fields;
}

// The flags of a node line's keyword; nothing for keywords that make no node record here.
std::optional<std::uint16_t> nodeLineFlags(std::string_view keyword) {
  struct Keyword {
    std::string_view name;
    std::uint16_t flags;
  };
  // The empty name stands for lines that begin with a comma, the plain nodes. Names must match in
  // full, so "Holder" isn't taken for "Hold".
  static constexpr Keyword kNodeKeywords[] = {
      {"", 0},
      {"Hub", ftn::kNodeHub},
      {"Pvt", ftn::kNodePvt},
      {"Hold", ftn::kNodeHold},
      {"Down", ftn::kNodeDown},
  };
  for (const Keyword& entry : kNodeKeywords) {
    if (ftn::equalsNoCase(keyword, entry.name)) return entry.flags;
  }
  // Differs from flags of 0, which still make a record.
  return std::nullopt;
}

void writeRecord(CompileState& state, const ftn::NodeRecord& record) {
  std::array<std::uint8_t, ftn::kNodeRecordSize> bytes{};
  ftn::encodeNodeRecord(record, bytes, 0);
  // A failure is only noted and compiling goes on; the flag is never cleared here, so one look at
  // it after the run is enough.
  if (!state.records.write(bytes.data(), bytes.size())) state.writeFailed = true;
  state.nodeOffset += ftn::kNodeRecordSize;
}

// A net entry for the coordinator's net, whose record (node 0) comes first.
void startNet(CompileState& state, std::uint16_t net) {
  // The offset must be taken before the record is written, as it points at that record. "Zone,2"
  // then "Host,246" give nets at offsets 0 and 4.
  state.nets.push_back({net, state.nodeOffset});
  writeRecord(state, {0, 0});
}

}  // namespace

void compileLine(std::string_view line, CompileState& state) {
  ++state.lineCount;
  const LineFields fields = splitLine(line);
  if (ftn::equalsNoCase(fields.keyword, "Zone")) {
    // Net numbers count from 1, and this one is taken before startNet adds the zone's own net.
    // With two nets already present, the new zone's first net is 3.
    const auto firstNet = static_cast<std::uint32_t>(state.nets.size() + 1);
    state.zones.push_back({fields.number, firstNet});
    startNet(state, fields.number);
  } else if (ftn::equalsNoCase(fields.keyword, "Region") ||
             ftn::equalsNoCase(fields.keyword, "Host")) {
    startNet(state, fields.number);
  } else if (std::optional<std::uint16_t> flags = nodeLineFlags(fields.keyword)) {
    writeRecord(state, {fields.number, *flags});
  }
}

void compileNodelist(ftn::TextReader& reader, CompileState& state) {
  std::string line;
  bool inLongLine = false;
  while (reader.readLine(line, ftn::kMaxLineLength)) {
    const bool remainder = inLongLine;
    // Updated before the skip below, so a line of three or more pieces stays skipped up to the
    // piece that ends in '\n'. The remainder of a long comment is dropped the same way.
    inLongLine = line.back() != '\n';
    if (remainder || line.front() == ';') continue;
    compileLine(line, state);
  }
}

namespace {

// The net table offset and the node base, written as placeholders and patched at the end.
constexpr std::size_t kPatchedOffsetsSize = ftn::kIndexNodeBase + 4;

bool writeBytes(platform::File& file, const std::vector<std::uint8_t>& bytes) {
  return file.write(bytes.data(), bytes.size());
}

std::vector<std::uint8_t> encodeZoneEntries(const std::vector<ftn::ZoneEntry>& zones) {
  std::vector<std::uint8_t> bytes(zones.size() * ftn::kZoneEntrySize);
  for (std::size_t i = 0; i < zones.size(); ++i) {
    ftn::encodeZoneEntry(zones[i], bytes, i * ftn::kZoneEntrySize);
  }
  return bytes;
}

std::vector<std::uint8_t> encodeCount(std::size_t count) {
  std::vector<std::uint8_t> bytes(4);
  ftn::putU32(bytes, 0, static_cast<std::uint32_t>(count));
  return bytes;
}

std::vector<std::uint8_t> encodeNetEntries(const std::vector<ftn::NetEntry>& nets) {
  std::vector<std::uint8_t> bytes(nets.size() * ftn::kNetEntrySize);
  for (std::size_t i = 0; i < nets.size(); ++i) {
    ftn::encodeNetEntry(nets[i], bytes, i * ftn::kNetEntrySize);
  }
  return bytes;
}

bool copyRecords(platform::File& records, platform::File& index) {
  std::array<std::uint8_t, 4096> block{};
  for (;;) {
    const std::size_t count = records.read(block.data(), block.size());
    if (count > 0 && !index.write(block.data(), count)) return false;
    // A short block means the end or a read error, and failed() tells which. A record file of 8192
    // bytes takes two full blocks and then a read of 0.
    if (count < block.size()) return !records.failed();
  }
}

// The current position of the index as a 32-bit offset; false when it cannot be told or
// does not fit.
bool noteOffset(platform::File& index, std::uint32_t& offset) {
  const std::int64_t position = index.tell();
  if (position < 0 || position > std::numeric_limits<std::uint32_t>::max()) return false;
  offset = static_cast<std::uint32_t>(position);
  return true;
}

}  // namespace

bool writeIndex(platform::File& index, const CompileState& state, platform::File& records) {
  std::uint32_t netTableOffset = 0;
  std::uint32_t nodeBase = 0;
  // The order of these calls is the file layout: each noteOffset must stand directly before the
  // table or records it locates. Pending bytes count in tell(), so no flush is needed in between.
  if (!writeBytes(index, std::vector<std::uint8_t>(kPatchedOffsetsSize, 0)) ||
      !writeBytes(index, encodeCount(state.zones.size())) ||
      !writeBytes(index, encodeZoneEntries(state.zones)) ||
      !writeBytes(index, encodeCount(state.nets.size())) || !noteOffset(index, netTableOffset) ||
      !writeBytes(index, encodeNetEntries(state.nets)) || !noteOffset(index, nodeBase) ||
      !copyRecords(records, index)) {
    return false;
  }
  std::array<std::uint8_t, kPatchedOffsetsSize> offsets{};
  ftn::putU32(offsets, ftn::kIndexNetTableOffset, netTableOffset);
  ftn::putU32(offsets, ftn::kIndexNodeBase, nodeBase);
  // The flush brings buffered write errors out here, before the result is returned.
  return index.seek(0) && index.write(offsets.data(), offsets.size()) && index.flush();
}

}  // namespace knotix
