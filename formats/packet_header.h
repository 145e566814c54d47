// The 58-byte header of an FTN packet in its three variants (type 2, 2+ and 2.2), the
// processing mark, and the start and end of new packets.
//
// The header is kept as its raw 58 bytes and every field is read and written through the
// offsets below, little-endian, so the layout never depends on the compiler. Nothing here
// logs; callers write the log lines that the results call for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "formats/write_result.h"
#include "platform/platform.h"

namespace ftn {

// Field offsets. Where the variants differ, the name says whose field it is.
inline constexpr std::size_t kPktOrigNode = 0;
inline constexpr std::size_t kPktDestNode = 2;
inline constexpr std::size_t kPktYear = 4;  // type 2.2: origin point
inline constexpr std::size_t kPkt22OrigPoint = 4;
inline constexpr std::size_t kPktMonth = 6;  // type 2.2: destination point
inline constexpr std::size_t kPkt22DestPoint = 6;
inline constexpr std::size_t kPktDay = 8;  // type 2.2: reserved 8 bytes
inline constexpr std::size_t kPktHour = 10;
inline constexpr std::size_t kPktMinute = 12;
inline constexpr std::size_t kPktSecond = 14;
inline constexpr std::size_t kPktBaud = 16;  // type 2.2: sub-version (2)
inline constexpr std::size_t kPktType = 18;
inline constexpr std::size_t kPktOrigNet = 20;  // 0xFFFF from a 2+ point: see kPktAuxNet
inline constexpr std::size_t kPktDestNet = 22;
inline constexpr std::size_t kPktProductCode = 24;  // 1 byte
inline constexpr std::size_t kPktRevision = 25;     // 1 byte
inline constexpr std::size_t kPktPassword = 26;     // 8 bytes
inline constexpr std::size_t kPktPasswordSize = 8;
inline constexpr std::size_t kPktOrigZone = 34;
inline constexpr std::size_t kPktDestZone = 36;
inline constexpr std::size_t kPktAuxNet = 38;       // type 2.2: origin domain (8 bytes)
inline constexpr std::size_t kPktCapWordCopy = 40;  // byte-swapped capability word
inline constexpr std::size_t kPktProductCodeHigh = 42;
inline constexpr std::size_t kPktRevisionMinor = 43;
inline constexpr std::size_t kPktCapWord = 44;
inline constexpr std::size_t kPktOrigZone2 = 46;  // type 2.2: destination domain (8 bytes)
inline constexpr std::size_t kPktDestZone2 = 48;
inline constexpr std::size_t kPktOrigPoint = 50;
inline constexpr std::size_t kPktDestPoint = 52;
inline constexpr std::size_t kPktProductData = 54;  // 4 bytes; holds the processing mark
inline constexpr std::size_t kPktProductDataSize = 4;
inline constexpr std::size_t kPacketHeaderSize = 58;
static_assert(kPktProductData + kPktProductDataSize == kPacketHeaderSize);

// The two zero bytes that end a packet, and the size of a packet that holds no message.
inline constexpr std::size_t kPacketEndSize = 2;
inline constexpr std::size_t kEmptyPacketSize = kPacketHeaderSize + kPacketEndSize;

struct PacketHeader {
  std::array<std::uint8_t, kPacketHeaderSize> bytes{};
};

[[nodiscard]] std::uint16_t headerWord(const PacketHeader& header, std::size_t offset);
void setHeaderWord(PacketHeader& header, std::size_t offset, std::uint16_t value);

// Type 2.2 when the word at offset 16 is 2; every other header is type 2 or 2+ alike.
[[nodiscard]] bool isType22(const PacketHeader& header);

enum class HeaderRead {
  kRead,
  kShort,  // fewer than 58 bytes: the file holds no packet header
};

// Reads 58 bytes from the current position and normalises them.
[[nodiscard]] HeaderRead readPacketHeader(platform::File& file, PacketHeader& header);

// An origin net of 0xFFFF (a 2+ point) is replaced by the auxiliary net; a type 2/2+
// header without zones at 46/48 gets them from 34/36.
void normalisePacketHeader(PacketHeader& header);

// Writes the 58 bytes.
[[nodiscard]] WriteResult writePacketHeader(const PacketHeader& header, platform::File& file);

// The packet's addresses, for its variant: type 2.2 takes zones from 34/36 and points from
// 4/6; types 2 and 2+ take zones from 46/48 and points from 50/52.
[[nodiscard]] FtnAddress packetOriginAddress(const PacketHeader& header);
[[nodiscard]] FtnAddress packetDestinationAddress(const PacketHeader& header);

// The password field (offsets 26-33) as text: up to its first zero byte, at most 8 bytes.
[[nodiscard]] std::string packetPassword(const PacketHeader& header);

// The processing mark: "SIEV" without AKA, otherwise the low bytes of the first AKA's
// zone, net, node and point. Compared and copied as a string of at most four characters.
using ProcessingMark = std::array<std::uint8_t, kPktProductDataSize>;
[[nodiscard]] ProcessingMark processingMark(const std::vector<std::string>& akas);
[[nodiscard]] bool carriesProcessingMark(const PacketHeader& header, const ProcessingMark& mark);
void setProcessingMark(PacketHeader& header, const ProcessingMark& mark);

// The header of a new packet made at `localTime`: all three variants' zone and point
// fields filled, capability word 0x0001, the password cut to 8 and the product data to 4.
[[nodiscard]] PacketHeader newPacketHeader(const FtnAddress& origin, const FtnAddress& destination,
                                           std::string_view password, std::string_view productData,
                                           const std::tm& localTime);

enum class PacketCreation {
  kCreated,
  kNotCreatable,      // `file` is not open
  kHeaderNotWritten,  // created, but its header could not be written
};

// Creates the next free packet ("0000001F.PKT", nextFreePacketName with `counter`) in
// `directory` and writes the header. `path` receives the name in every case.
[[nodiscard]] PacketCreation createPacket(std::string_view directory, std::uint32_t& counter,
                                          const PacketHeader& header, platform::File& file,
                                          std::string& path);

// Writes the two zero bytes that end a packet.
[[nodiscard]] WriteResult endPacket(platform::File& file);

}  // namespace ftn
