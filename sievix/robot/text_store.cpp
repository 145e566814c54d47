/*
 * Reads the index of a user's directory into records and decides which names a stored text may
 * bear. textNameOf only shortens a requested name and may return one that is unusable, so its
 * result has to pass isAcceptableTextName before it becomes a file.
 */
#include "sievix/robot/text_store.h"

#include <cstdint>
#include <span>

#include "common/text.h"

namespace sievix {

namespace {

// The store's own files and the names of temporary files beside them.
constexpr std::string_view kStoreFiles[] = {kTextIndexName, kTextIndexTemporaryName,
                                            kTextTemporaryName};

}  // namespace

StoreRead readTextStore(RobotFiles& files, const std::string& directory,
                        std::vector<TextStoreRecord>& records) {
  // Emptied first, so a missing or unreadable index leaves no records from an earlier call.
  records.clear();
  std::string bytes;
  switch (files.read(directory + std::string(kTextIndexName), bytes)) {
    case FileRead::kOk:
      break;
    case FileRead::kMissing:
      return StoreRead::kMissing;
    case FileRead::kUnreadable:
      return StoreRead::kFailed;
  }
  records = decodeTextStore(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return StoreRead::kOk;
}

std::string textNameOf(std::string_view requested) {
  // The path goes before the cut; the other way round "../../etc/passwd" would end as "pa".
  std::size_t last = requested.find_last_of("\\/:");
  if (last != std::string_view::npos) requested.remove_prefix(last + 1);
  return std::string(ftn::cut(requested, kMaxTextNameLength));
}

bool isAcceptableTextName(std::string_view name, const std::vector<std::string>& reserved) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxTextNameLength) {
    return false;
  }
  for (char c : name) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and umlauts
    // would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '/' || c == ':') return false;
  }
  for (std::string_view own : kStoreFiles) {
    if (ftn::equalsNoCase(name, own)) return false;
  }
  for (const std::string& taken : reserved) {
    if (ftn::equalsNoCase(name, taken)) return false;
  }
  return true;
}

}  // namespace sievix
