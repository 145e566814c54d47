/*
 * Reads, builds and writes the fixed header at the start of a packet, kept as raw bytes with each
 * field reached by its offset. A header that is read gets normalised at once, and the address
 * functions rely on that. A new packet starts with newPacketHeader and createPacket, then takes
 * its messages, and endPacket closes the sequence. The processing mark is derived from an AKA and
 * kept in the product data field, where a later run can recognise it.
 */
#include "formats/packet_header.h"

#include <algorithm>
#include <span>

#include "common/bytes.h"
#include "common/file_names.h"

namespace ftn {

namespace {

constexpr std::uint16_t kPointOrigNet = 0xFFFF;  // origin net of a 2+ point
constexpr std::uint16_t kSubVersion22 = 2;       // word at offset 16 of a type 2.2 header
constexpr std::uint16_t kPacketType2 = 2;
constexpr std::uint16_t kCapabilityWord = 0x0001;
// The capability word with its two bytes exchanged; a new header carries both forms.
constexpr std::uint16_t kCapabilityWordSwapped = 0x0100;
constexpr ProcessingMark kMarkWithoutAka = {'S', 'I', 'E', 'V'};

// Copies text into a byte field the way strncpy does: up to its first NUL and at most the
// field's size, the rest of the field zero. Password, product data and the mark are all
// handled as such strings by the other systems that read them.
template <typename Byte>
void copyStringField(std::span<std::uint8_t> field, std::span<const Byte> text) {
  std::size_t length = std::min(text.size(), field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // At the first NUL the length shrinks to the current index, so this byte and all later ones
    // become zero: "ab", NUL, "cd" in a field of 8 gives "ab" and six zeros. The test of i comes
    // first because text may be shorter than the field. A text that fills the field leaves no
    // closing NUL.
    if (i < length && text[i] == 0) length = i;
    field[i] = i < length ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

// A string_view does not match the template's span parameter by deduction, so this overload makes
// the conversion.
void copyStringField(std::span<std::uint8_t> field, std::string_view text) {
  copyStringField(field, std::span<const char>(text));
}

std::span<std::uint8_t> productDataField(PacketHeader& header) {
  return std::span<std::uint8_t>(header.bytes).subspan(kPktProductData, kPktProductDataSize);
}

void setDate(PacketHeader& header, const std::tm& localTime) {
  // Years since 1900 of 80 or less are taken as 20xx, as the packets' readers expect.
  int year = localTime.tm_year + (localTime.tm_year <= 80 ? 2000 : 1900);
  setHeaderWord(header, kPktYear, static_cast<std::uint16_t>(year));
  // The month goes in as std::tm counts it, with January as 0.
  setHeaderWord(header, kPktMonth, static_cast<std::uint16_t>(localTime.tm_mon));
  setHeaderWord(header, kPktDay, static_cast<std::uint16_t>(localTime.tm_mday));
  setHeaderWord(header, kPktHour, static_cast<std::uint16_t>(localTime.tm_hour));
  setHeaderWord(header, kPktMinute, static_cast<std::uint16_t>(localTime.tm_min));
  setHeaderWord(header, kPktSecond, static_cast<std::uint16_t>(localTime.tm_sec));
}

}  // namespace

std::uint16_t headerWord(const PacketHeader& header, std::size_t offset) {
  return getU16(header.bytes, offset);
}

void setHeaderWord(PacketHeader& header, std::size_t offset, std::uint16_t value) {
  putU16(header.bytes, offset, value);
}

// The word that holds the baud rate in other headers tells the type here, so newPacketHeader has
// to set it to 0.
bool isType22(const PacketHeader& header) { return headerWord(header, kPktBaud) == kSubVersion22; }

HeaderRead readPacketHeader(platform::File& file, PacketHeader& header) {
  // After a short read the header may hold part of the bytes and is not normalised, so its content
  // must not be used.
  if (file.read(header.bytes.data(), kPacketHeaderSize) != kPacketHeaderSize) {
    return HeaderRead::kShort;
  }
  normalisePacketHeader(header);
  return HeaderRead::kRead;
}

// Changes the header itself, so writing it out later gives the normalised words and not those that
// were read. Running it a second time changes nothing more.
void normalisePacketHeader(PacketHeader& header) {
  if (headerWord(header, kPktOrigNet) == kPointOrigNet) {
    setHeaderWord(header, kPktOrigNet, headerWord(header, kPktAuxNet));
  }
  // A type 2.2 header is left alone because its zones are read from the first pair of fields. In
  // other headers a zero origin zone in the second pair means that the pair is unused, so both
  // zones are replaced, the destination's too.
  if (!isType22(header) && headerWord(header, kPktOrigZone2) == 0) {
    setHeaderWord(header, kPktOrigZone2, headerWord(header, kPktOrigZone));
    setHeaderWord(header, kPktDestZone2, headerWord(header, kPktDestZone));
  }
}

WriteResult writePacketHeader(const PacketHeader& header, platform::File& file) {
  return file.write(header.bytes.data(), kPacketHeaderSize) ? WriteResult::kWritten
                                                            : WriteResult::kFailed;
}

std::string packetPassword(const PacketHeader& header) {
  std::string password;
  // A password that fills the whole field has no NUL behind it, so the field's size ends the loop
  // as well.
  for (std::size_t i = 0; i < kPktPasswordSize; ++i) {
    std::uint8_t byte = header.bytes[kPktPassword + i];
    if (byte == 0) break;
    password += static_cast<char>(byte);
  }
  return password;
}

// Needs a normalised header: before that, the net of a 2+ point is still 0xFFFF and the second
// zone pair may be empty. Type 2.2 keeps its points at other offsets and uses the first zone pair.
FtnAddress packetOriginAddress(const PacketHeader& header) {
  bool type22 = isType22(header);
  return FtnAddress{headerWord(header, type22 ? kPktOrigZone : kPktOrigZone2),
                    headerWord(header, kPktOrigNet), headerWord(header, kPktOrigNode),
                    headerWord(header, type22 ? kPkt22OrigPoint : kPktOrigPoint)};
}

FtnAddress packetDestinationAddress(const PacketHeader& header) {
  bool type22 = isType22(header);
  return FtnAddress{headerWord(header, type22 ? kPktDestZone : kPktDestZone2),
                    headerWord(header, kPktDestNet), headerWord(header, kPktDestNode),
                    headerWord(header, type22 ? kPkt22DestPoint : kPktDestPoint)};
}

// Only the first AKA counts, and each part is reduced to its low byte. For 2:246/500.3 the mark is
// 2, 246, 244, 3, since 500 - 256 = 244.
ProcessingMark processingMark(const std::vector<std::string>& akas) {
  if (akas.empty()) return kMarkWithoutAka;
  FtnAddress aka;  // an AKA without point (or cut short) keeps 0 in the parts not read
  (void)scanAddress(akas.front(), aka);
  return ProcessingMark{
      static_cast<std::uint8_t>(aka.zone & 0xFF), static_cast<std::uint8_t>(aka.net & 0xFF),
      static_cast<std::uint8_t>(aka.node & 0xFF), static_cast<std::uint8_t>(aka.point & 0xFF)};
}

bool carriesProcessingMark(const PacketHeader& header, const ProcessingMark& mark) {
  // A mark whose first byte is zero (an AKA in zone 256, 512, …) is an empty string, which
  // every packet with empty product data would seem to carry: no packet carries it.
  if (mark[0] == 0) return false;
  // Compared as strings: the first difference decides, a zero byte in both ends it.
  for (std::size_t i = 0; i < kPktProductDataSize; ++i) {
    std::uint8_t field = header.bytes[kPktProductData + i];
    // An AKA such as 2:246/256.5 gives the mark 2, 246, 0, 5, but setProcessingMark stores 2, 246,
    // 0, 0. The comparison ends with a match at the shared zero, so the 5 that was never stored
    // does no harm.
    if (field != mark[i]) return false;
    if (field == 0) return true;
  }
  return true;
}

// Replaces the whole product data field: what stood behind a shorter mark is zeroed.
void setProcessingMark(PacketHeader& header, const ProcessingMark& mark) {
  copyStringField(productDataField(header), std::span<const std::uint8_t>(mark));
}

PacketHeader newPacketHeader(const FtnAddress& origin, const FtnAddress& destination,
                             std::string_view password, std::string_view productData,
                             const std::tm& localTime) {
  PacketHeader header;
  setHeaderWord(header, kPktOrigNode, origin.node);
  setHeaderWord(header, kPktDestNode, destination.node);
  setDate(header, localTime);
  setHeaderWord(header, kPktBaud, 0);
  setHeaderWord(header, kPktType, kPacketType2);
  setHeaderWord(header, kPktOrigNet, origin.net);
  setHeaderWord(header, kPktDestNet, destination.net);
  // A password longer than the field is cut to its size without notice, and a shorter one is
  // filled up with zeros.
  copyStringField(std::span<std::uint8_t>(header.bytes).subspan(kPktPassword, kPktPasswordSize),
                  password);
  setHeaderWord(header, kPktOrigZone, origin.zone);
  setHeaderWord(header, kPktDestZone, destination.zone);
  setHeaderWord(header, kPktAuxNet, destination.net);
  setHeaderWord(header, kPktCapWordCopy, kCapabilityWordSwapped);
  setHeaderWord(header, kPktCapWord, kCapabilityWord);
  // The zones are written a second time because packetOriginAddress and packetDestinationAddress
  // read this pair for a header that is not type 2.2.
  setHeaderWord(header, kPktOrigZone2, origin.zone);
  setHeaderWord(header, kPktDestZone2, destination.zone);
  setHeaderWord(header, kPktOrigPoint, origin.point);
  setHeaderWord(header, kPktDestPoint, destination.point);
  copyStringField(productDataField(header), productData);
  return header;
}

PacketCreation createPacket(std::string_view directory, std::uint32_t& counter,
                            const PacketHeader& header, platform::File& file, std::string& path) {
  // The path is set before the file is opened, so the caller can name it in both failure cases.
  // With kHeaderNotWritten the file exists and is still open, and dealing with it is left to the
  // caller.
  path = nextFreePacketName(directory, "PKT", counter);
  file = platform::File::open(path, platform::OpenMode::kCreate);
  if (!file.isOpen()) return PacketCreation::kNotCreatable;
  return writePacketHeader(header, file) == WriteResult::kWritten
             ? PacketCreation::kCreated
             : PacketCreation::kHeaderNotWritten;
}

// The zero word stands where the type word of another message would be, which tells a reader that
// no more follow. It must therefore be the last thing written to the packet.
WriteResult endPacket(platform::File& file) {
  constexpr std::uint8_t kEnd[kPacketEndSize] = {0, 0};
  return file.write(kEnd, kPacketEndSize) ? WriteResult::kWritten : WriteResult::kFailed;
}

}  // namespace ftn
