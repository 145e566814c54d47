// The text store of a user directory: SVXTXT.DAT, an index of 37-byte records (owner and
// name, in the order the texts were stored, no header), and one text file per record in
// the same directory. A directory shared by several users holds the records of all of them.
// The index and the stored texts are written whole beside their place (file_io.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sievix {

// One record of SVXTXT.DAT.
inline constexpr std::size_t kTsOwner = 0;  // 24 bytes: sender address, NUL-padded
inline constexpr std::size_t kTsOwnerSize = 24;
inline constexpr std::size_t kTsName = 24;  // 13 bytes: file name, NUL-padded
inline constexpr std::size_t kTsNameSize = 13;
inline constexpr std::size_t kTextStoreRecordSize = 37;
static_assert(kTsName + kTsNameSize == kTextStoreRecordSize);
static_assert(kTsOwner + kTsOwnerSize == kTsName);

inline constexpr std::size_t kMaxOwnerLength = kTsOwnerSize - 1;    // 23
inline constexpr std::size_t kMaxTextNameLength = kTsNameSize - 1;  // 12

inline constexpr std::string_view kTextIndexName = "SVXTXT.DAT";
inline constexpr std::string_view kTextIndexTemporaryName = "SVXTXT.TMP";
inline constexpr std::string_view kTextTemporaryName = "SVXTXT.NEW";

struct TextStoreRecord {
  std::array<char, kTsOwnerSize> owner{};  // at most 23 characters
  std::array<char, kTsNameSize> name{};    // at most 12 characters
};

// Each string is taken up to its first NUL, at most its field less one.
[[nodiscard]] TextStoreRecord decodeTextStoreRecord(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::array<std::uint8_t, kTextStoreRecordSize> encodeTextStoreRecord(
    const TextStoreRecord& record);

[[nodiscard]] TextStoreRecord makeTextStoreRecord(std::string_view owner, std::string_view name);

// The whole records of an index file's bytes; a damaged tail shorter than a record is
// left out (and is gone when the index is written again).
[[nodiscard]] std::vector<TextStoreRecord> decodeTextStore(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::string encodeTextStore(const std::vector<TextStoreRecord>& records);

enum class StoreRead {
  kOk,
  kMissing,  // no index file (yet)
  kFailed,   // the file exists but could not be read
};

// Reads <directory>SVXTXT.DAT.
[[nodiscard]] StoreRead readTextStore(const std::string& directory,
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
