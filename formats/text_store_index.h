// SVXTXT.DAT, the index of the texts users store by netmail: 37-byte records (owner and
// name, in the order the texts were stored, no header). Each record names a text file in
// the same directory; a directory shared by several users holds the records of all of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ftn {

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

// The owner a record is stored under: the sender address cut to 23 characters.
[[nodiscard]] std::string textOwnerOf(std::string_view senderAddress);

}  // namespace ftn
