// The input is a nodelist index file. The lookups use the zone and net numbers found in
// its own tables (so that they reach the records) and an address read from its bytes.
#include "common/nodelist_index.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

// The node to look for: the last two bytes, so that inputs can name one of their records.
std::uint16_t nodeOfInput(std::span<const std::uint8_t> input) {
  if (input.size() < 2) return 0;
  return static_cast<std::uint16_t>(input[input.size() - 2] | (input[input.size() - 1] << 8));
}

void lookUpTableNumbers(ftn::NodelistCache& cache, std::uint16_t node) {
  constexpr std::uint32_t kTried = 4;
  for (std::uint32_t z = 0; z < cache.zoneCount && z < kTried; ++z) {
    const ftn::ZoneEntry zone = ftn::decodeZoneEntry(
        {cache.zoneTable.get(), std::size_t{cache.zoneCount} * ftn::kZoneEntrySize},
        std::size_t{z} * ftn::kZoneEntrySize);
    for (std::uint32_t n = 0; n < cache.netCount && n < kTried; ++n) {
      const ftn::NetEntry net = ftn::decodeNetEntry(
          {cache.netTable.get(), std::size_t{cache.netCount} * ftn::kNetEntrySize},
          std::size_t{n} * ftn::kNetEntrySize);
      int flags = 0;
      const ftn::NodeLookup result = ftn::findNode(cache, {zone.zone, net.net, node, 0}, flags);
      if (result == ftn::NodeLookup::kIndexNotOpenable) __builtin_trap();
      if (result != ftn::NodeLookup::kListed && flags != 0) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  ftn::NodelistCache cache;
  if (ftn::loadNodelistIndex(cache, platform::File::fromMemory(input)) != ftn::IndexLoad::kLoaded) {
    return 0;
  }
  lookUpTableNumbers(cache, nodeOfInput(input));
  std::string text;
  for (std::size_t i = 0; i < size && i < 32; ++i) text += static_cast<char>(data[i]);
  int flags = 0;
  (void)ftn::findNode(cache, ftn::readIndexAddress(text), flags);
  return 0;
}
