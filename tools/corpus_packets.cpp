/*
 * Builds FidoNet packets in a byte buffer and writes them to disk. startPacket empties the buffer
 * and lays down the packet header; each message then goes in as appendMessageHeader, control lines
 * and text, and endPacket closes the packet. The buffer is all that the append functions share,
 * and each adds at its end, so the order of calls is the order of bytes. The finished buffer goes
 * to writePacketFile, whose directory must exist by then.
 */
#include "tools/corpus_packets.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "platform/platform.h"

namespace corpus {

// ---- Appending bytes -------------------------------------------------------------------

void appendText(Bytes& out, std::string_view text) {
  // The text must not be a view into the same buffer, because resize may move the bytes it points
  // to.
  const std::size_t old = out.size();
  out.resize(old + text.size());
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!text.empty()) std::memcpy(out.data() + old, text.data(), text.size());
}

void appendLine(Bytes& out, std::string_view text) {
  appendText(out, text);
  out.push_back(kCr);
}

// A text written with '\n' between its lines goes out with CR line ends.
void appendLines(Bytes& out, std::string_view text) {
  for (char c : text) out.push_back(c == '\n' ? kCr : static_cast<std::uint8_t>(c));
}

void appendDecimal(Bytes& out, std::uint32_t value) {
  // Ten characters hold the largest 32-bit value, 4294967295, so to_chars cannot run out of room
  // and its error code needs no check.
  std::array<char, 10> digits{};
  auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  appendText(out,
             std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data())));
}

// Eight lower-case hex digits, as MSGID serials are written.
void appendSerial(Bytes& out, std::uint32_t value) {
  constexpr std::string_view kHex = "0123456789abcdef";
  // Goes from the highest four bits to the lowest, so leading zeros are kept: 0x1A2B becomes
  // "00001a2b".
  for (int shift = 28; shift >= 0; shift -= 4) {
    out.push_back(static_cast<std::uint8_t>(kHex[(value >> shift) & 0xF]));
  }
}

// Keeps the last two digits only, so 7 gives "07" and 123 gives "23". The value must not be
// negative, or the characters would not be digits.
void appendTwoDigits(Bytes& out, int value) {
  out.push_back(static_cast<std::uint8_t>('0' + value / 10 % 10));
  out.push_back(static_cast<std::uint8_t>('0' + value % 10));
}

// zone:net/node, and ".point" only for a point: the form of MSGID and origin lines.
void appendAddress(Bytes& out, const FtnAddress& address) {
  appendDecimal(out, address.zone);
  out.push_back(':');
  appendDecimal(out, address.net);
  out.push_back('/');
  appendDecimal(out, address.node);
  if (address.point != 0) {
    out.push_back('.');
    appendDecimal(out, address.point);
  }
}

// zone:net/node, the form of INTL.
void appendNodeAddress(Bytes& out, const FtnAddress& address) {
  // A point of 0 makes appendAddress leave out the ".point" part, so 2:5020/1.7 comes out as
  // 2:5020/1.
  appendAddress(out, FtnAddress{address.zone, address.net, address.node, 0});
}

// ---- Dates -------------------------------------------------------------------------------

DateField ftsDateField(const Stamp& stamp) {
  Bytes text;
  appendTwoDigits(text, stamp.day);
  text.push_back(' ');
  // The month indexes the table unchecked and must be 0-11.
  appendText(text, kMonthNames[static_cast<std::size_t>(stamp.month)]);
  text.push_back(' ');
  appendTwoDigits(text, stamp.year % 100);
  appendText(text, "  ");
  appendTwoDigits(text, stamp.hour);
  text.push_back(':');
  appendTwoDigits(text, stamp.minute);
  text.push_back(':');
  appendTwoDigits(text, stamp.second);
  // Zero-filled first, because the copy does not write the closing NUL. The text has a fixed
  // length as long as every month name has three letters; a longer one would push it towards the
  // end of the 20 bytes.
  DateField field{};
  std::copy(text.begin(), text.end(), field.begin());  // 19 characters, the rest stays NUL
  return field;
}

namespace {

// ---- Packet header ---------------------------------------------------------------------
// One 58-byte layout, three readings of it. The offsets name the field of the variant
// that uses them; the 2.2 names say where that variant differs.

constexpr std::size_t kPktOrigNode = 0;
constexpr std::size_t kPktDestNode = 2;
constexpr std::size_t kPktYear = 4;  // 2.2: origin point
constexpr std::size_t kPkt22OrigPoint = 4;
constexpr std::size_t kPktMonth = 6;  // 2.2: destination point
constexpr std::size_t kPkt22DestPoint = 6;
constexpr std::size_t kPktDay = 8;  // 2.2: 8 reserved bytes up to 15
constexpr std::size_t kPktHour = 10;
constexpr std::size_t kPktMinute = 12;
constexpr std::size_t kPktSecond = 14;
constexpr std::size_t kPktBaud = 16;  // 2.2: sub-version, 2
constexpr std::size_t kPktType = 18;
constexpr std::size_t kPktOrigNet = 20;  // 2+ from a point: 0xFFFF, net in kPktAuxNet
constexpr std::size_t kPktDestNet = 22;
constexpr std::size_t kPktProductCode = 24;
constexpr std::size_t kPktRevision = 25;
constexpr std::size_t kPktPassword = 26;
constexpr std::size_t kPktPasswordSize = 8;
constexpr std::size_t kPktOrigZone = 34;
constexpr std::size_t kPktDestZone = 36;
constexpr std::size_t kPktAuxNet = 38;  // 2.2: origin domain, 8 bytes
constexpr std::size_t kPkt22OrigDomain = 38;
constexpr std::size_t kPktCapWordCopy = 40;
constexpr std::size_t kPktProductCodeHigh = 42;
constexpr std::size_t kPktRevisionMinor = 43;
constexpr std::size_t kPktCapWord = 44;
constexpr std::size_t kPktOrigZone2 = 46;  // 2.2: destination domain, 8 bytes
constexpr std::size_t kPkt22DestDomain = 46;
constexpr std::size_t kPktDomainSize = 8;
constexpr std::size_t kPktDestZone2 = 48;
constexpr std::size_t kPktOrigPoint = 50;
constexpr std::size_t kPktDestPoint = 52;
constexpr std::size_t kPktProductData = 54;  // left zero: the filter's mark goes here
constexpr std::size_t kPktProductDataSize = 4;
constexpr std::size_t kPacketHeaderSize = 58;
// The two checks tie the hand-written offsets together: the product data must end the header, and
// the second 2.2 domain must end where the product data begins (46 + 8 = 54).
static_assert(kPktProductData + kPktProductDataSize == kPacketHeaderSize);
static_assert(kPkt22DestDomain + kPktDomainSize == kPktProductData);

constexpr std::uint8_t kProductCode = 0xFE;  // "no product code allocated"
constexpr std::uint8_t kRevisionMajor = 1;
constexpr std::uint8_t kRevisionMinor = 0;
constexpr std::uint16_t kCapabilityType2Plus = 0x0001;

using HeaderBytes = std::array<std::uint8_t, kPacketHeaderSize>;

// Cuts the text at the field size and adds no NUL: a password of 8 characters fills its field,
// while a shorter one leaves the zeros already in the header.
void putText(HeaderBytes& header, std::size_t offset, std::size_t size, std::string_view text) {
  for (std::size_t i = 0; i < size && i < text.size(); ++i) {
    header[offset + i] = static_cast<std::uint8_t>(text[i]);
  }
}

// The fields every variant has in the same place.
void encodeCommonFields(const PacketPlan& plan, HeaderBytes& header) {
  ftn::putU16(header, kPktOrigNode, plan.origin.node);
  ftn::putU16(header, kPktDestNode, plan.destination.node);
  ftn::putU16(header, kPktType, 2);
  ftn::putU16(header, kPktOrigNet, plan.origin.net);
  ftn::putU16(header, kPktDestNet, plan.destination.net);
  header[kPktProductCode] = kProductCode;
  header[kPktRevision] = kRevisionMajor;
  putText(header, kPktPassword, kPktPasswordSize, plan.password);
  ftn::putU16(header, kPktOrigZone, plan.origin.zone);
  ftn::putU16(header, kPktDestZone, plan.destination.zone);
}

// Writes the month as Stamp holds it, 0 for January, and the year in full. Not for 2.2, where the
// first two of these fields hold the points.
void encodeStamp(const Stamp& stamp, HeaderBytes& header) {
  ftn::putU16(header, kPktYear, static_cast<std::uint32_t>(stamp.year));
  ftn::putU16(header, kPktMonth, static_cast<std::uint32_t>(stamp.month));
  ftn::putU16(header, kPktDay, static_cast<std::uint32_t>(stamp.day));
  ftn::putU16(header, kPktHour, static_cast<std::uint32_t>(stamp.hour));
  ftn::putU16(header, kPktMinute, static_cast<std::uint32_t>(stamp.minute));
  ftn::putU16(header, kPktSecond, static_cast<std::uint32_t>(stamp.second));
}

// The 2+ tail: capability word (and its byte-swapped copy), zones and points.
void encodeType2PlusFields(const PacketPlan& plan, HeaderBytes& header) {
  // For a point at net 5020 the origin net becomes 0xFFFF and the auxiliary net 5020. This
  // overwrites what encodeCommonFields wrote, so it has to run after it. In all other cases the
  // auxiliary net stays zero; the point number itself is written below either way.
  if (plan.pointNetInAuxNet && plan.origin.point != 0) {
    ftn::putU16(header, kPktOrigNet, 0xFFFF);
    ftn::putU16(header, kPktAuxNet, plan.origin.net);
  }
  // The capability word 0x0001 with its two bytes swapped; a change to kCapabilityType2Plus has to
  // be made here as well.
  ftn::putU16(header, kPktCapWordCopy, 0x0100);
  header[kPktProductCodeHigh] = 0;
  header[kPktRevisionMinor] = kRevisionMinor;
  ftn::putU16(header, kPktCapWord, kCapabilityType2Plus);
  ftn::putU16(header, kPktOrigZone2, plan.origin.zone);
  ftn::putU16(header, kPktDestZone2, plan.destination.zone);
  ftn::putU16(header, kPktOrigPoint, plan.origin.point);
  ftn::putU16(header, kPktDestPoint, plan.destination.point);
}

// 2.2 keeps the points where 2 and 2+ keep the year and month, and has no date at all.
void encodeType22Fields(const PacketPlan& plan, HeaderBytes& header) {
  ftn::putU16(header, kPkt22OrigPoint, plan.origin.point);
  ftn::putU16(header, kPkt22DestPoint, plan.destination.point);
  ftn::putU16(header, kPktBaud, 2);  // the sub-version that makes it 2.2
  // Seven characters in a field of eight, so one zero byte follows the domain.
  putText(header, kPkt22OrigDomain, kPktDomainSize, "fidonet");
  putText(header, kPkt22DestDomain, kPktDomainSize, "fidonet");
}

HeaderBytes encodePacketHeader(const PacketPlan& plan) {
  // Starts from zeros, and the encoders rely on it: fields that a variant does not write, such as
  // the reserved bytes of 2.2 or everything from offset 38 on in type 2, go out as zero.
  HeaderBytes header{};
  encodeCommonFields(plan, header);
  // Returns before encodeStamp, which would overwrite the points at offsets 4 and 6 with the year
  // and month.
  if (plan.type == PacketType::kType22) {
    encodeType22Fields(plan, header);
    return header;
  }
  encodeStamp(plan.stamp, header);
  if (plan.type == PacketType::kType2) {
    // Only type 2 takes the baud rate from the plan; in 2+ the field stays zero, and in 2.2 it
    // holds the sub-version.
    ftn::putU16(header, kPktBaud, plan.baud);
  } else {
    encodeType2PlusFields(plan, header);
  }
  return header;
}

}  // namespace

// Discards whatever the buffer held, so one buffer can serve packet after packet, provided the
// last one has been written out.
void startPacket(Bytes& out, const PacketPlan& plan) {
  out.clear();
  const HeaderBytes header = encodePacketHeader(plan);
  out.insert(out.end(), header.begin(), header.end());
}

// Call once, after the last message. The zeros stand where a further message would have its type,
// 2, and so tell a reader that none follows. They do not replace the NUL that ends the last
// message's text, which the caller appends.
void endPacket(Bytes& out) {
  out.push_back(0);
  out.push_back(0);
}

namespace {

// ---- Packed message header ---------------------------------------------------------------

constexpr std::size_t kMsgType = 0;
constexpr std::size_t kMsgOrigNode = 2;
constexpr std::size_t kMsgDestNode = 4;
constexpr std::size_t kMsgOrigNet = 6;
constexpr std::size_t kMsgDestNet = 8;
constexpr std::size_t kMsgAttribute = 10;
constexpr std::size_t kMsgCost = 12;
constexpr std::size_t kMsgDateTime = 14;
constexpr std::size_t kMsgDateTimeSize = 20;
constexpr std::size_t kMsgHeaderSize = 34;
// The date is the last fixed field, so 14 + 20 must give the header size; the copy in
// appendMessageHeader relies on this to stay inside its array.
static_assert(kMsgDateTime + kMsgDateTimeSize == kMsgHeaderSize);

}  // namespace

// The 34 fixed bytes and the three names, each with its NUL. The text follows.
void appendMessageHeader(Bytes& out, const MessageHeader& message) {
  std::array<std::uint8_t, kMsgHeaderSize> fixed{};
  // The message type, the same 2 for all packet variants. Only node and net of the addresses are
  // written below; zones and points have to travel in control lines.
  ftn::putU16(fixed, kMsgType, 2);
  ftn::putU16(fixed, kMsgOrigNode, message.origin.node);
  ftn::putU16(fixed, kMsgDestNode, message.destination.node);
  ftn::putU16(fixed, kMsgOrigNet, message.origin.net);
  ftn::putU16(fixed, kMsgDestNet, message.destination.net);
  ftn::putU16(fixed, kMsgAttribute, message.attribute);
  ftn::putU16(fixed, kMsgCost, 0);
  std::copy(message.date.begin(), message.date.end(), fixed.begin() + kMsgDateTime);
  out.insert(out.end(), fixed.begin(), fixed.end());
  // The order is fixed: recipient, sender, subject. Nothing but the NUL separates them and no
  // length is checked, so a NUL inside a name would shift all that follows.
  for (std::string_view name : {message.toName, message.fromName, message.subject}) {
    appendText(out, name);
    out.push_back(0);
  }
}

// ---- Kludges and control lines -------------------------------------------------------

void appendKludge(Bytes& out, std::string_view name, std::string_view value) {
  // Nothing is put between name and value, so the name must bring its own separator: "PID: " with
  // its blank, not "PID:".
  out.push_back(kKludge);
  appendText(out, name);
  appendLine(out, value);
}

// Unlike appendKludge this adds the blank after the name itself. "MSGID:" with 2:5020/1.7 and
// serial 0x1A gives "MSGID: 2:5020/1.7 0000001a".
void appendMsgid(Bytes& out, std::string_view name, const FtnAddress& address,
                 std::uint32_t serial) {
  out.push_back(kKludge);
  appendText(out, name);
  out.push_back(' ');
  appendAddress(out, address);
  out.push_back(' ');
  appendSerial(out, serial);
  out.push_back(kCr);
}

// INTL always, FMPT and TOPT for the points at either end: the netmail addressing that
// lets a message cross zones and reach points behind their boss.
void appendNetmailAddressing(Bytes& out, const FtnAddress& from, const FtnAddress& to) {
  out.push_back(kKludge);
  appendText(out, "INTL ");
  // INTL names the destination first, the reverse of the parameter order. Mail from 2:5020/1.7 to
  // 2:5030/2 gives "INTL 2:5030/2 2:5020/1", then "FMPT 7" and no TOPT.
  appendNodeAddress(out, to);
  out.push_back(' ');
  appendNodeAddress(out, from);
  out.push_back(kCr);
  if (from.point != 0) {
    out.push_back(kKludge);
    appendText(out, "FMPT ");
    appendDecimal(out, from.point);
    out.push_back(kCr);
  }
  if (to.point != 0) {
    out.push_back(kKludge);
    appendText(out, "TOPT ");
    appendDecimal(out, to.point);
    out.push_back(kCr);
  }
}

// Writes two lines, the tear line and the origin line with the address in brackets at its end. An
// empty tear text still leaves "--- " with its blank.
void appendOrigin(Bytes& out, std::string_view tear, std::string_view origin,
                  const FtnAddress& address) {
  appendText(out, "--- ");
  appendLine(out, tear);
  appendText(out, " * Origin: ");
  appendText(out, origin);
  appendText(out, " (");
  appendAddress(out, address);
  appendLine(out, ")");
}

// ---- Writing packets to disk -----------------------------------------------------------

[[nodiscard]] bool writePacketFile(const std::string& directory, std::string_view name,
                                   const Bytes& packet) {
  const std::string path = directory + "/" + std::string(name);
  platform::File file = platform::File::open(path, platform::OpenMode::kCreate);
  if (!file.isOpen()) {
    std::fprintf(stderr, "ftn_corpus: cannot create %s\n", path.c_str());
    return false;
  }
  // A file counts as written only when the close succeeds too; after a failed write, close is not
  // called here.
  if (!file.write(packet.data(), packet.size()) || !file.close()) {
    std::fprintf(stderr, "ftn_corpus: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Creates the directory when it is missing (its parent must exist).
[[nodiscard]] bool preparePacketDirectory(const std::string& directory) {
  // An existing directory is accepted as it is, and files already in it are left alone.
  if (platform::directoryExists(directory) || platform::makeDirectory(directory)) return true;
  std::fprintf(stderr, "ftn_corpus: cannot create the directory %s\n", directory.c_str());
  return false;
}

void printTotals(const CorpusTotals& totals) {
  // The casts make the arguments match %llu, since the type behind uint64_t differs between
  // platforms.
  std::printf("ftn_corpus: %llu packets, %llu messages, %llu bytes\n",
              static_cast<unsigned long long>(totals.packets),
              static_cast<unsigned long long>(totals.messages),
              static_cast<unsigned long long>(totals.bytes));
}

}  // namespace corpus
