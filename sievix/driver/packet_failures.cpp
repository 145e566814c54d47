/*
 * Keeps a list of packet paths with counts that is stored as text in the lock file and armed as
 * the crash note. The list read by readPacketFailures orders a directory's names and is the base
 * for each note. Arming works on a copy, so the list in memory and the lock file change only
 * through forgetPacketFailure.
 */
#include "sievix/driver/packet_failures.h"

#include <algorithm>
#include <cstdint>

#include "common/text.h"

namespace sievix {

namespace {

// The oldest entries give way when the record would outgrow the crash note.
constexpr std::size_t kMaxEntries = 32;

// Entries are compared as exact text, so the path must go through the same absolutePath as when
// armPacketFailure stored it.
std::vector<PacketFailure>::const_iterator find(const PacketFailures& failures,
                                                std::string_view path) {
  std::string absolute = platform::absolutePath(path);
  return std::find_if(failures.entries.begin(), failures.entries.end(),
                      [&](const PacketFailure& entry) { return entry.path == absolute; });
}

// The record written whole from the start of the lock file, the rest cut off.
void writeRecord(const PacketFailures& failures, platform::File& lock) {
  std::string text = encodePacketFailures(failures);
  // The cut comes after a successful write. Without it a shorter record would leave the tail of
  // the old one behind, to be read as further lines.
  if (lock.seek(0) && lock.write(text)) {
    static_cast<void>(lock.truncate(static_cast<std::int64_t>(text.size())));
  }
  static_cast<void>(lock.flush());
}

}  // namespace

PacketFailures decodePacketFailures(std::string_view text) {
  PacketFailures failures;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its newline. Then nothing is left; npos + 1 would wrap to 0 and the
    // loop would never end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::size_t blank = line.find(' ');
    // Only the first blank separates, so a path may hold blanks itself.
    if (blank == std::string_view::npos || blank + 1 >= line.size()) continue;
    long count = ftn::readInteger(line.substr(0, blank));
    if (count <= 0) continue;
    failures.entries.push_back({static_cast<int>(count), std::string(line.substr(blank + 1))});
  }
  return failures;
}

std::string encodePacketFailures(const PacketFailures& failures) {
  std::string text;
  for (const PacketFailure& entry : failures.entries) {
    text += std::to_string(entry.count) + " " + entry.path + "\n";
  }
  return text;
}

int failureCount(const PacketFailures& failures, std::string_view path) {
  auto entry = find(failures, path);
  return entry == failures.entries.end() ? 0 : entry->count;
}

void deferFailedPackets(const PacketFailures& failures, const std::string& directory,
                        std::vector<std::string>& names) {
  if (failures.entries.empty()) return;
  // Directory and name are simply joined, so the directory must end with its separator.
  std::stable_partition(names.begin(), names.end(), [&](const std::string& name) {
    return failureCount(failures, directory + name) == 0;
  });
}

PacketFailures readPacketFailures(platform::File& lock) {
  std::int64_t size = lock.size();
  if (size <= 0 || !lock.seek(0)) return {};
  std::string text(static_cast<std::size_t>(std::min<std::int64_t>(size, 1 << 20)), '\0');
  text.resize(lock.read(text.data(), text.size()));
  return decodePacketFailures(text);
}

void armPacketFailure(const PacketFailures& failures, std::string_view path,
                      const platform::File& lock) {
  PacketFailures armed = failures;
  std::string absolute = platform::absolutePath(path);
  auto entry = std::find_if(armed.entries.begin(), armed.entries.end(),
                            [&](const PacketFailure& known) { return known.path == absolute; });
  if (entry != armed.entries.end()) {
    // A known packet keeps its place and a new one goes to the end, so erasing from the front
    // drops the entries added first: with 32 entries, a new packet pushes out the first.
    entry->count += 1;
  } else {
    armed.entries.push_back({1, absolute});
  }
  while (armed.entries.size() > kMaxEntries) armed.entries.erase(armed.entries.begin());
  std::string note = encodePacketFailures(armed);
  while (note.size() > platform::kMaxCrashNote && armed.entries.size() > 1) {
    armed.entries.erase(armed.entries.begin());
    note = encodePacketFailures(armed);
  }
  platform::setCrashNote(lock, note);
}

void forgetPacketFailure(PacketFailures& failures, std::string_view path, platform::File& lock) {
  // Disarmed before the lookup, so that a packet without an entry is disarmed too.
  platform::setCrashNote(lock, {});
  auto entry = find(failures, path);
  if (entry == failures.entries.end()) return;
  failures.entries.erase(entry);
  writeRecord(failures, lock);
}

}  // namespace sievix
