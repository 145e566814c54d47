// The input is a BINSTATS file as `sievix --stats` reads it: its records, the table and the
// CSV text. A file that is read must divide into its records exactly, and both reports
// must come out of it.
#include "sievix/services/binstats_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  std::vector<sievix::BinstatsRecord> records;
  std::size_t damagedAt = 0;
  const sievix::BinstatsResult result = sievix::decodeBinaryStatistics(input, records, damagedAt);
  if (result == sievix::BinstatsResult::kDamaged) {
    if (damagedAt >= size && size > 0) __builtin_trap();  // damage lies inside the file
    return 0;
  }
  std::size_t length = 0;
  for (const sievix::BinstatsRecord& record : records) {
    length += record.entries.empty()
                  ? sievix::kBsHeaderSize
                  : sievix::kBsEntries + record.entries.size() * sievix::kBeEntrySize;
    if (record.messages < 0 || record.size < 0) __builtin_trap();
  }
  if (length != size) __builtin_trap();
  std::string text;
  for (sievix::BinstatsFormat format :
       {sievix::BinstatsFormat::kTable, sievix::BinstatsFormat::kCsv}) {
    if (sievix::binaryStatisticsReport(input, format, "fuzz.bin", text) !=
            sievix::BinstatsResult::kOk ||
        text.empty()) {
      __builtin_trap();
    }
  }
  return 0;
}
