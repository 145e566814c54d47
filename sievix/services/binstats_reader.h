// Reading the BINSTATS file back for the sysop: `sievix --stats FILE` prints the recorded
// packets as a table per day and destination, `sievix --stats FILE --csv` as CSV rows for
// a spreadsheet or a plot. The file is only read.
//
// A record has no marker of its own: one without entries ends after its packet size, and
// the next record begins where the entry count would stand. The reader therefore takes
// the file as a whole: it must divide into records from its first byte to its last, each
// plausible (written after 1979, at most 16777215 messages, no negative count, entries
// with a printable area name of 1-40 characters). Where a count of entries fits as well as
// the start of the next record, the entries are taken. A file that cannot be divided so is
// damaged or no BINSTATS file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/address.h"
#include "sievix/services/statistics.h"

namespace sievix {

struct BinstatsEntry {
  std::string area;
  std::int64_t messages = 0;
  std::int64_t bytes = 0;
  std::array<std::int64_t, kCountedActions> handled{};  // messages, by CountedAction
  std::array<std::int64_t, kCountedActions> handledBytes{};
};

struct BinstatsRecord {
  ftn::FtnAddress origin;
  ftn::FtnAddress destination;
  std::int64_t time = 0;  // seconds since 1970
  std::int64_t messages = 0;
  std::int64_t size = 0;  // the packet's size in bytes
  std::vector<BinstatsEntry> entries;
};

enum class BinstatsResult { kOk, kDamaged };

// All records of the file. On kDamaged `damagedAt` is the offset of the first record that
// cannot be read (the records before it would be readable) and `records` is empty.
[[nodiscard]] BinstatsResult decodeBinaryStatistics(std::span<const std::uint8_t> bytes,
                                                    std::vector<BinstatsRecord>& records,
                                                    std::size_t& damagedAt);

enum class BinstatsFormat { kTable, kCsv };

// The table (CP437, LF line ends) or the CSV text (UTF-8) of the file's records; times are
// local. On kDamaged `text` is the error line (CP437), naming `fileName`.
[[nodiscard]] BinstatsResult binaryStatisticsReport(std::span<const std::uint8_t> bytes,
                                                    BinstatsFormat format,
                                                    std::string_view fileName, std::string& text);

enum class StatisticsReaderEnd {
  kShown,   // the file's records were printed
  kFailed,  // a wrong command line, a file that cannot be read, a damaged or foreign file
};

// `sievix --stats FILE [--csv]`: `arguments` are the command-line arguments after the
// program name ("--stats" first, or left out). Prints to standard output; the driver turns
// the result into the exit code.
[[nodiscard]] StatisticsReaderEnd runStatisticsReader(const std::vector<std::string>& arguments);

}  // namespace sievix
