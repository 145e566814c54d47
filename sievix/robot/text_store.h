// The text store of a user directory: SVXTXT.DAT (formats/text_store_index.h) and one text
// file per record in the same directory, read and written through the robot's files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "formats/text_store_index.h"
#include "sievix/robot/robot_files.h"

namespace sievix {

using ftn::decodeTextStore;
using ftn::decodeTextStoreRecord;
using ftn::encodeTextStore;
using ftn::encodeTextStoreRecord;
using ftn::kMaxOwnerLength;
using ftn::kMaxTextNameLength;
using ftn::kTextIndexName;
using ftn::kTextStoreRecordSize;
using ftn::makeTextStoreRecord;
using ftn::TextStoreRecord;

inline constexpr std::string_view kTextIndexTemporaryName = "SVXTXT.TMP";
inline constexpr std::string_view kTextTemporaryName = "SVXTXT.NEW";

enum class StoreRead {
  kOk,
  kMissing,  // no index file (yet)
  kFailed,   // the file exists but could not be read
};

// Reads <directory>SVXTXT.DAT.
[[nodiscard]] StoreRead readTextStore(RobotFiles& files, const std::string& directory,
                                      std::vector<TextStoreRecord>& records);

// The name a text is stored under: the part of the requested name behind its last '\',
// '/' or ':', cut to 12 characters.
[[nodiscard]] std::string textNameOf(std::string_view requested);

// Whether a name may name a stored text: not empty, not "." or "..", no control
// characters, no path separators or drive colon, at most 12 characters, and none of the
// `reserved` names (the system's own files; ASCII case ignored) nor the store's own files.
[[nodiscard]] bool isAcceptableTextName(std::string_view name,
                                        const std::vector<std::string>& reserved);

}  // namespace sievix
