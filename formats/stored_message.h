// Stored messages (*.MSG): the 190-byte header and the message attribute bits with their
// three-letter names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/write_result.h"
#include "platform/platform.h"

namespace ftn {

inline constexpr std::size_t kSmFromUserName = 0;  // 36 bytes
inline constexpr std::size_t kSmToUserName = 36;   // 36 bytes
inline constexpr std::size_t kSmSubject = 72;      // 72 bytes
inline constexpr std::size_t kSmDateTime = 144;    // 20 bytes
inline constexpr std::size_t kSmTimesRead = 164;
inline constexpr std::size_t kSmDestNode = 166;
inline constexpr std::size_t kSmOrigNode = 168;
inline constexpr std::size_t kSmCost = 170;
inline constexpr std::size_t kSmOrigNet = 172;
inline constexpr std::size_t kSmDestNet = 174;
inline constexpr std::size_t kSmDestZone = 176;
inline constexpr std::size_t kSmOrigZone = 178;
inline constexpr std::size_t kSmDestPoint = 180;
inline constexpr std::size_t kSmOrigPoint = 182;
inline constexpr std::size_t kSmReplyTo = 184;
inline constexpr std::size_t kSmAttribute = 186;
inline constexpr std::size_t kSmNextReply = 188;
inline constexpr std::size_t kStoredHeaderSize = 190;
static_assert(kSmNextReply + 2 == kStoredHeaderSize);

// Message attribute bits, shared with the attribute word of packed messages.
enum AttributeBits : std::uint16_t {
  kAttrPrivate = 0x0001,        // PRV
  kAttrCrash = 0x0002,          // CRA
  kAttrReceived = 0x0004,       // RCD
  kAttrSent = 0x0008,           // SNT
  kAttrFileAttached = 0x0010,   // FA
  kAttrInTransit = 0x0020,      // ITR
  kAttrOrphan = 0x0040,         // ORP
  kAttrKillSent = 0x0080,       // K/S
  kAttrLocal = 0x0100,          // LCL
  kAttrHold = 0x0200,           // HLD
  kAttrUnused = 0x0400,         // 007
  kAttrFileRequest = 0x0800,    // FRQ
  kAttrReturnReceipt = 0x1000,  // RRQ
  kAttrIsReceipt = 0x2000,      // IRR
  kAttrAuditRequest = 0x4000,   // AR
  kAttrFileUpdate = 0x8000,     // FUR
};

struct StoredMessageHeader {
  std::array<char, 36> fromUserName{};  // at most 35 characters
  std::array<char, 36> toUserName{};    // at most 35 characters
  std::array<char, 72> subject{};       // at most 71 characters
  std::array<char, 20> dateTime{};      // at most 19 characters
  std::uint16_t timesRead = 0;
  std::uint16_t destNode = 0;
  std::uint16_t origNode = 0;
  std::uint16_t cost = 0;
  std::uint16_t origNet = 0;
  std::uint16_t destNet = 0;
  std::uint16_t destZone = 0;
  std::uint16_t origZone = 0;
  std::uint16_t destPoint = 0;
  std::uint16_t origPoint = 0;
  std::uint16_t replyTo = 0;
  std::uint16_t attribute = 0;
  std::uint16_t nextReply = 0;
};

// Decodes as many fields as `bytes` holds (a short file leaves the rest empty or 0); each
// string is cut to its field less one and NUL-terminated.
[[nodiscard]] StoredMessageHeader decodeStoredMessageHeader(std::span<const std::uint8_t> bytes);
// The 190 bytes; the three names and the subject are padded with zero bytes behind their NUL.
[[nodiscard]] std::array<std::uint8_t, kStoredHeaderSize> encodeStoredMessageHeader(
    const StoredMessageHeader& header);

// Reads the header from the current position; a short file gives empty fields.
void readStoredMessageHeader(platform::File& file, StoredMessageHeader& header);
// Writes the 190 bytes.
[[nodiscard]] WriteResult writeStoredMessageHeader(const StoredMessageHeader& header,
                                                   platform::File& file);

struct AttributeFlags {
  std::uint16_t word = 0;
  // Fewer names were recognised than the text's length suggests (one per four
  // characters): some of the names are no attribute names.
  bool suspicious = false;
};

// The attribute word of a list of names (PRV, CRA, K/S, ...), each found anywhere in the
// text with case; ORG is accepted and sets nothing.
[[nodiscard]] AttributeFlags parseAttributeFlags(std::string_view text);

}  // namespace ftn
