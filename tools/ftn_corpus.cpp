// ftn_corpus: writes FTN packets that look like the mail a node and its points exchange.
//
//   ftn_corpus example <packet dir>
//       the few packets of the example system (examples/): a point's outgoing mail with a
//       request to the robot, echomail and netmail from the uplink to the point, and one
//       packet of a system nobody configured. Always the same bytes.
//   ftn_corpus bench <packet dir> [--megabytes N] [--messages M] [--seed S]
//                    [--from ADDR] [--to ADDR]
//       the throughput corpus: type 2+ packets of a few hundred kilobytes from ADDR to
//       ADDR, echomail in dozens of areas and some netmail, message sizes from about 200
//       bytes to 60 KB with most messages small. It writes until both N MiB and M messages
//       are reached (defaults 100 and 200000). The same seed gives the same bytes.
//
// The packets are written by the small writer below, field by field, on purpose apart
// from the filter's own packet code: a corpus that came out of the reader's twin would
// hide the faults both share. Memory stays at one packet buffer whatever the corpus size.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "common/bytes.h"
#include "common/cp437.h"
#include "platform/platform.h"

namespace {

using namespace ftn::literals;
using Bytes = std::vector<std::uint8_t>;
using ftn::FtnAddress;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr std::uint8_t kKludge = 0x01;  // first byte of a kludge line
constexpr std::uint8_t kCr = 0x0D;      // line end inside message texts

// ---- Appending bytes -------------------------------------------------------------------

void appendText(Bytes& out, std::string_view text) {
  const std::size_t old = out.size();
  out.resize(old + text.size());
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
  std::array<char, 10> digits{};
  auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  appendText(out,
             std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data())));
}

// Eight lower-case hex digits, as MSGID serials are written.
void appendSerial(Bytes& out, std::uint32_t value) {
  constexpr std::string_view kHex = "0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) {
    out.push_back(static_cast<std::uint8_t>(kHex[(value >> shift) & 0xF]));
  }
}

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
  appendAddress(out, FtnAddress{address.zone, address.net, address.node, 0});
}

// ---- Dates -------------------------------------------------------------------------------

struct Stamp {
  int year = 2024;
  int month = 0;  // 0-11
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The 20-byte date field of a packed message: "14 Mar 24  19:02:11" and a NUL.
using DateField = std::array<std::uint8_t, 20>;

DateField ftsDateField(const Stamp& stamp) {
  Bytes text;
  appendTwoDigits(text, stamp.day);
  text.push_back(' ');
  appendText(text, kMonthNames[static_cast<std::size_t>(stamp.month)]);
  text.push_back(' ');
  appendTwoDigits(text, stamp.year % 100);
  appendText(text, "  ");
  appendTwoDigits(text, stamp.hour);
  text.push_back(':');
  appendTwoDigits(text, stamp.minute);
  text.push_back(':');
  appendTwoDigits(text, stamp.second);
  DateField field{};
  std::copy(text.begin(), text.end(), field.begin());  // 19 characters, the rest stays NUL
  return field;
}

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
static_assert(kPktProductData + kPktProductDataSize == kPacketHeaderSize);
static_assert(kPkt22DestDomain + kPktDomainSize == kPktProductData);

constexpr std::uint8_t kProductCode = 0xFE;  // "no product code allocated"
constexpr std::uint8_t kRevisionMajor = 1;
constexpr std::uint8_t kRevisionMinor = 0;
constexpr std::uint16_t kCapabilityType2Plus = 0x0001;

enum class PacketType { kType2, kType2Plus, kType22 };

struct PacketPlan {
  PacketType type = PacketType::kType2Plus;
  FtnAddress origin;
  FtnAddress destination;
  Stamp stamp;
  std::string_view password;  // at most 8 characters are written
  // 2+ only: a point writes origin net 0xFFFF and its net in the auxiliary net field, as
  // older mailers that know no points expect.
  bool pointNetInAuxNet = false;
  std::uint16_t baud = 0;  // type 2 only
};

using HeaderBytes = std::array<std::uint8_t, kPacketHeaderSize>;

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
  if (plan.pointNetInAuxNet && plan.origin.point != 0) {
    ftn::putU16(header, kPktOrigNet, 0xFFFF);
    ftn::putU16(header, kPktAuxNet, plan.origin.net);
  }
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
  putText(header, kPkt22OrigDomain, kPktDomainSize, "fidonet");
  putText(header, kPkt22DestDomain, kPktDomainSize, "fidonet");
}

HeaderBytes encodePacketHeader(const PacketPlan& plan) {
  HeaderBytes header{};
  encodeCommonFields(plan, header);
  if (plan.type == PacketType::kType22) {
    encodeType22Fields(plan, header);
    return header;
  }
  encodeStamp(plan.stamp, header);
  if (plan.type == PacketType::kType2) {
    ftn::putU16(header, kPktBaud, plan.baud);
  } else {
    encodeType2PlusFields(plan, header);
  }
  return header;
}

void startPacket(Bytes& out, const PacketPlan& plan) {
  out.clear();
  const HeaderBytes header = encodePacketHeader(plan);
  out.insert(out.end(), header.begin(), header.end());
}

// Two zero bytes close a packet where the next message header would begin.
constexpr std::size_t kPacketEndSize = 2;

void endPacket(Bytes& out) {
  out.push_back(0);
  out.push_back(0);
}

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
static_assert(kMsgDateTime + kMsgDateTimeSize == kMsgHeaderSize);

constexpr std::uint16_t kAttrPrivate = 0x0001;
constexpr std::uint16_t kAttrCrash = 0x0002;

// The 2D addresses of the packed header: for netmail the writer's and the recipient's
// node (points travel in FMPT/TOPT), for echomail the systems the packet runs between.
struct MessageHeader {
  FtnAddress origin;
  FtnAddress destination;
  std::uint16_t attribute = 0;
  DateField date{};
  std::string_view toName;
  std::string_view fromName;
  std::string_view subject;
};

// The 34 fixed bytes and the three names, each with its NUL. The text follows.
void appendMessageHeader(Bytes& out, const MessageHeader& message) {
  std::array<std::uint8_t, kMsgHeaderSize> fixed{};
  ftn::putU16(fixed, kMsgType, 2);
  ftn::putU16(fixed, kMsgOrigNode, message.origin.node);
  ftn::putU16(fixed, kMsgDestNode, message.destination.node);
  ftn::putU16(fixed, kMsgOrigNet, message.origin.net);
  ftn::putU16(fixed, kMsgDestNet, message.destination.net);
  ftn::putU16(fixed, kMsgAttribute, message.attribute);
  ftn::putU16(fixed, kMsgCost, 0);
  std::copy(message.date.begin(), message.date.end(), fixed.begin() + kMsgDateTime);
  out.insert(out.end(), fixed.begin(), fixed.end());
  for (std::string_view name : {message.toName, message.fromName, message.subject}) {
    appendText(out, name);
    out.push_back(0);
  }
}

// ---- Kludges and control lines -------------------------------------------------------

void appendKludge(Bytes& out, std::string_view name, std::string_view value) {
  out.push_back(kKludge);
  appendText(out, name);
  appendLine(out, value);
}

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

// SEEN-BY and PATH list 2D addresses; the net is written only where it changes. Once a
// line has passed kWrapAt characters the next entry opens a new line, which names its net
// again, so that no line gets longer than kWrapAt + 12 ("65535/65535" and its blank).
class NetNodeLineWriter {
 public:
  NetNodeLineWriter(Bytes& out, std::string_view prefix) : out_(out), prefix_(prefix) {}
  ~NetNodeLineWriter() {
    if (lineStart_ != kNoLine) out_.push_back(kCr);
  }
  NetNodeLineWriter(const NetNodeLineWriter&) = delete;
  NetNodeLineWriter& operator=(const NetNodeLineWriter&) = delete;

  void add(std::uint16_t net, std::uint16_t node) {
    if (lineStart_ != kNoLine && out_.size() - lineStart_ > kWrapAt) {
      out_.push_back(kCr);
      lineStart_ = kNoLine;
    }
    if (lineStart_ == kNoLine) {
      lineStart_ = out_.size();
      appendText(out_, prefix_);
      lastNet_ = -1;
    }
    out_.push_back(' ');
    if (net != lastNet_) {
      appendDecimal(out_, net);
      out_.push_back('/');
      lastNet_ = net;
    }
    appendDecimal(out_, node);
  }

 private:
  static constexpr std::size_t kWrapAt = 64;
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
  Bytes& out_;
  std::string_view prefix_;
  std::size_t lineStart_ = kNoLine;
  int lastNet_ = -1;
};

// ---- Writing packets to disk -----------------------------------------------------------

struct CorpusTotals {
  std::uint64_t packets = 0;
  std::uint64_t messages = 0;
  std::uint64_t bytes = 0;
};

[[nodiscard]] bool writePacketFile(const std::string& directory, std::string_view name,
                                   const Bytes& packet) {
  const std::string path = directory + "/" + std::string(name);
  platform::File file = platform::File::open(path, platform::OpenMode::kCreate);
  if (!file.isOpen()) {
    std::fprintf(stderr, "ftn_corpus: cannot create %s\n", path.c_str());
    return false;
  }
  if (!file.write(packet.data(), packet.size()) || !file.close()) {
    std::fprintf(stderr, "ftn_corpus: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Creates the directory when it is missing (its parent must exist).
[[nodiscard]] bool preparePacketDirectory(const std::string& directory) {
  if (platform::directoryExists(directory) || platform::makeDirectory(directory)) return true;
  std::fprintf(stderr, "ftn_corpus: cannot create the directory %s\n", directory.c_str());
  return false;
}

// ============================================================================================
// The example system: node 2:2426/1000 ("Nordlicht"), its point 2:2426/1000.7 (Petra
// Lange, the configured user), its uplink 2:2426/100, and 2:244/6120, which nobody knows.
// ============================================================================================

constexpr FtnAddress kSystem{2, 2426, 1000, 0};
constexpr FtnAddress kPoint{2, 2426, 1000, 7};
constexpr FtnAddress kUplink{2, 2426, 100, 0};
constexpr FtnAddress kStranger{2, 244, 6120, 0};
constexpr FtnAddress kJuergen{2, 240, 2188, 0};
constexpr FtnAddress kUwe{2, 2432, 300, 0};
constexpr FtnAddress kGuenter{2, 246, 1105, 0};
constexpr FtnAddress kHeike{2, 2437, 47, 3};
constexpr FtnAddress kSpammer{2, 2448, 4010, 0};

enum class MailKind { kEchomail, kNetmail };

struct ExampleMessage {
  MailKind kind = MailKind::kEchomail;
  std::string_view area;  // echomail only
  FtnAddress from;        // the writer's full address
  FtnAddress to;          // netmail only: the recipient's full address
  std::string_view fromName;
  std::string_view toName;
  std::string_view subject;
  Stamp written;
  std::uint32_t msgid = 0;
  std::string_view reply;  // "address serial" of the answered message, or empty
  std::string_view pid;
  std::string_view body;    // lines separated by '\n'
  std::string_view origin;  // echomail: text of the origin line
  std::string_view seenBy;  // echomail: "net/node node net/node ..."
  std::string_view path;    // echomail: same form
  std::string_view via;     // netmail: Via lines without the 0x01, '\n' between them
  std::uint16_t attribute = 0;
};

struct ExamplePacket {
  std::string_view name;
  PacketPlan plan;
  std::span<const ExampleMessage> messages;
};

// A "net/node node ..." list as the writer's SEEN-BY or PATH lines.
void appendNetNodeList(Bytes& out, std::string_view prefix, std::string_view list) {
  NetNodeLineWriter writer(out, prefix);
  std::uint32_t net = 0;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(' '), list.size());
    std::string_view item = list.substr(0, end);
    list.remove_prefix(std::min(end + 1, list.size()));
    std::uint32_t node = 0;
    const std::size_t slash = item.find('/');
    if (slash != std::string_view::npos) {
      std::from_chars(item.data(), item.data() + slash, net);
      item.remove_prefix(slash + 1);
    }
    std::from_chars(item.data(), item.data() + item.size(), node);
    writer.add(static_cast<std::uint16_t>(net), static_cast<std::uint16_t>(node));
  }
}

void appendExampleKludges(Bytes& out, const ExampleMessage& message) {
  if (message.kind == MailKind::kEchomail) {
    appendText(out, "AREA:");
    appendLine(out, message.area);
  } else {
    appendNetmailAddressing(out, message.from, message.to);
  }
  appendMsgid(out, "MSGID:", message.from, message.msgid);
  if (!message.reply.empty()) appendKludge(out, "REPLY: ", message.reply);
  appendKludge(out, "PID: ", message.pid);
  appendKludge(out, "CHRS: ", "IBMPC 2");
}

void appendExampleFooter(Bytes& out, const ExampleMessage& message) {
  if (message.kind == MailKind::kNetmail) {
    appendText(out, "--- ");
    appendLine(out, message.pid);
    std::string_view via = message.via;
    while (!via.empty()) {
      const std::size_t end = std::min(via.find('\n'), via.size());
      appendKludge(out, "Via ", via.substr(0, end));
      via.remove_prefix(std::min(end + 1, via.size()));
    }
    return;
  }
  appendOrigin(out, message.pid, message.origin, message.from);
  appendNetNodeList(out, "SEEN-BY:", message.seenBy);
  out.push_back(kKludge);
  appendNetNodeList(out, "PATH:", message.path);
}

void appendExampleMessage(Bytes& out, const PacketPlan& packet, const ExampleMessage& message) {
  MessageHeader header;
  if (message.kind == MailKind::kNetmail) {
    header.origin = message.from;
    header.destination = message.to;
  } else {
    header.origin = packet.origin;
    header.destination = packet.destination;
  }
  header.attribute = message.attribute;
  header.date = ftsDateField(message.written);
  header.toName = message.toName;
  header.fromName = message.fromName;
  header.subject = message.subject;
  appendMessageHeader(out, header);
  appendExampleKludges(out, message);
  appendLines(out, message.body);
  appendExampleFooter(out, message);
  out.push_back(0);
}

constexpr std::string_view kPetraPid = "Brieftaube 1.21";
constexpr std::string_view kPetraOrigin = "Nordlicht-Point, Hamburg-Altona";

// 0A1B2C01.PKT: the point's outgoing mail to its boss, a request to the robot among it.
constexpr ExampleMessage kPointMail[] = {
    {.kind = MailKind::kNetmail,
     .from = kPoint,
     .to = kSystem,
     .fromName = "Petra Lange",
     .toName = "Sievix",
     .subject = "Kiebitz",
     .written = {2024, 2, 14, 18, 55, 40},
     .msgid = 0x65f34a01,
     .pid = kPetraPid,
     .body = "%SEND FILTER\n%HILFE\n%END\n\n",
     .attribute = kAttrPrivate},
    {.area = "LINUX.GER",
     .from = kPoint,
     .fromName = "Petra Lange",
     .toName = "Uwe Schröder"_cp.view(),
     .subject = "Re: Kernel 6.8 auf altem Thinkpad",
     .written = {2024, 2, 14, 18, 58, 2},
     .msgid = 0x65f34a02,
     .reply = "2:2432/300 65f1c2d0",
     .pid = kPetraPid,
     .body = R"(Hallo Uwe!

Am 13.03.24 schrieb Uwe Schröder an Alle:

 US> Hat jemand schon den 6.8er auf einem T420 laufen? Bei mir bleibt
 US> der Bildschirm nach dem Booten schwarz.

Ja, läuft hier seit einer Woche ohne Murren. Schau mal, ob Du noch den
alten Grafiktreiber in der initrd hast - den musste ich erst rauswerfen.
Danach war alles gut, sogar der Ruhezustand klappt wieder.

Gruß aus Altona,
Petra

)"_cp.view(),
     .origin = kPetraOrigin,
     .seenBy = "2426/1000",
     .path = "2426/1000"},
    {.area = "KOCHEN.GER",
     .from = kPoint,
     .fromName = "Petra Lange",
     .toName = "Alle",
     .subject = "Grünkohl mit Pinkel - Rezept?"_cp.view(),
     .written = {2024, 2, 14, 19, 1, 17},
     .msgid = 0x65f34a03,
     .pid = kPetraPid,
     .body = R"(Moin zusammen,

nächste Woche kommen Gäste aus Süddeutschland, und die wollen unbedingt
"echten norddeutschen Grünkohl". Wer hat ein Rezept, das nicht nach
Großküche schmeckt? Wie lange muss der Kohl ziehen, und kommt bei Euch
Hafergrütze rein oder nicht?

Danke schön und Grüße,
Petra

)"_cp.view(),
     .origin = kPetraOrigin,
     .seenBy = "2426/1000",
     .path = "2426/1000"},
    {.kind = MailKind::kNetmail,
     .from = kPoint,
     .to = kJuergen,
     .fromName = "Petra Lange",
     .toName = "Jürgen Bäcker"_cp.view(),
     .subject = "Treffen in Kiel",
     .written = {2024, 2, 14, 19, 4, 50},
     .msgid = 0x65f34a04,
     .pid = kPetraPid,
     .body = R"(Hallo Jürgen,

bleibt es bei Samstag, dem 23. März, ab 14 Uhr? Ich bringe den alten
Modemkoffer mit, falls Du die Teile noch brauchst.

Tschüß,
Petra

)"_cp.view(),
     .attribute = kAttrPrivate},
};

// 0A1B2C02.PKT: echomail that the uplink routes to the point.
constexpr ExampleMessage kUplinkEchomail[] = {
    {.area = "LINUX.GER",
     .from = kUwe,
     .fromName = "Uwe Schröder"_cp.view(),
     .toName = "Petra Lange",
     .subject = "Re: Kernel 6.8 auf altem Thinkpad",
     .written = {2024, 2, 15, 7, 12, 33},
     .msgid = 0x65f3f0aa,
     .reply = "2:2426/1000.7 65f34a02",
     .pid = "Federkiel 3.0",
     .body = R"(Hallo Petra!

 PL> Ja, läuft hier seit einer Woche ohne Murren. Schau mal, ob Du noch
 PL> den alten Grafiktreiber in der initrd hast - den musste ich erst
 PL> rauswerfen.

Das war's! Treiber raus, initrd neu gebaut, und schon läuft er. Vielen
Dank für den Tipp, das hätte ich allein nie gefunden.

Uwe

)"_cp.view(),
     .origin = "Uwes Bastelkeller - Kiel",
     .seenBy = "240/2188 2426/100 1000 2432/300 2437/47",
     .path = "2432/300 2426/100"},
    {.area = "FIDO.GER",
     .from = kGuenter,
     .fromName = "Günter Weiß"_cp.view(),
     .toName = "Alle",
     .subject = "Nodeliste Tag 075 ist da",
     .written = {2024, 2, 15, 6, 30, 0},
     .msgid = 0x65f3e100,
     .pid = "Federkiel 3.0",
     .body = R"(Hallo Allerseits,

die Nodeliste für Tag 075 liegt in den üblichen Dateiechos. Diesmal
gibt es 14 Änderungen in Region 24, darunter zwei neue Points-Hubs.
Bitte prüft Eure Einträge - wer falsche Flags hat, möge sich bei mir
melden.

Gruß, Günter

)"_cp.view(),
     .origin = "Günters Nodeliste-Ecke (Bremen)"_cp.view(),
     .seenBy = "240/2188 246/1105 2426/100 1000 2432/300",
     .path = "246/1105 2426/100"},
    {.area = "FIDO.GER",
     .from = kSpammer,
     .fromName = "Versand Schnell",
     .toName = "Alle",
     .subject = "Gewinnspiel: Jetzt mitmachen!",
     .written = {2024, 2, 15, 3, 3, 3},
     .msgid = 0x65f3b3b3,
     .pid = "Massenpost 1.0",
     .body = R"(!!! NUR HEUTE !!!

Gewinnen Sie einen nagelneuen Akustikkoppler! Einfach jetzt bestellen
und am großen Gewinnspiel teilnehmen. Rückfragen zwecklos.

)"_cp.view(),
     .origin = "Versandhaus Schnell",
     .seenBy = "2426/100 1000 2448/4010",
     .path = "2448/4010 2426/100"},
    {.area = "KOCHEN.GER",
     .from = kJuergen,
     .fromName = "Jürgen Bäcker"_cp.view(),
     .toName = "Petra Lange",
     .subject = "Re: Grünkohl mit Pinkel - Rezept?"_cp.view(),
     .written = {2024, 2, 15, 8, 44, 10},
     .msgid = 0x65f4057b,
     .reply = "2:2426/1000.7 65f34a03",
     .pid = "Brieftaube 1.21",
     .body = R"(Moin Petra,

 PL> nächste Woche kommen Gäste aus Süddeutschland, und die wollen
 PL> unbedingt "echten norddeutschen Grünkohl". Wer hat ein Rezept, das
 PL> nicht nach Großküche schmeckt? Wie lange muss der Kohl ziehen, und
 PL> kommt bei Euch Hafergrütze rein oder nicht?

Hafergrütze: ja! Zwei Esslöffel, das bindet. Und der Kohl muss mindestens
zwei Stunden ziehen, besser drei. Am nächsten Tag schmeckt er ohnehin am
besten.

Guten Appetit,
Jürgen

)"_cp.view(),
     .origin = "Bäckerei-Box Kiel"_cp.view(),
     .seenBy = "240/2188 2426/100 1000 2432/300",
     .path = "240/2188 2426/100"},
};

// 0A1B2C03.PKT (type 2.2): netmail for the point, routed by the uplink, and one echomail.
constexpr ExampleMessage kUplinkNetmail[] = {
    {.kind = MailKind::kNetmail,
     .from = kJuergen,
     .to = kPoint,
     .fromName = "Jürgen Bäcker"_cp.view(),
     .toName = "Petra Lange",
     .subject = "Re: Treffen in Kiel",
     .written = {2024, 2, 15, 9, 1, 12},
     .msgid = 0x65f409a0,
     .reply = "2:2426/1000.7 65f34a04",
     .pid = "Brieftaube 1.21",
     .body = R"(Hallo Petra,

 PL> bleibt es bei Samstag, dem 23. März, ab 14 Uhr?

Ja, ich freue mich. Den Modemkoffer nehme ich gern, die Teile fehlen mir
tatsächlich noch.

Bis Samstag,
Jürgen

)"_cp.view(),
     .via = "2:240/2188 @20240315.080118.UTC Postbote 2.04\n"
            "2:2426/100 @20240315.081502.UTC Postbote 2.04",
     .attribute = kAttrPrivate},
    {.kind = MailKind::kNetmail,
     .from = kHeike,
     .to = kPoint,
     .fromName = "Heike Brandt",
     .toName = "Petra Lange",
     .subject = "Netzteil für den A500"_cp.view(),
     .written = {2024, 2, 15, 9, 20, 45},
     .msgid = 0x65f40df5,
     .pid = "Federkiel 3.0",
     .body = R"(Hallo Petra,

Du hattest im Amiga-Echo geschrieben, dass Du noch ein Netzteil für den
A500 übrig hast. Wäre das noch zu haben? Porto übernehme ich natürlich.

Viele Grüße aus Lübeck,
Heike

)"_cp.view(),
     .via = "2:2437/47 @20240315.082210.UTC Postbote 2.04\n"
            "2:2426/100 @20240315.083001.UTC Postbote 2.04",
     .attribute = kAttrPrivate | kAttrCrash},
    {.area = "AMIGA.GER",
     .from = kHeike,
     .fromName = "Heike Brandt",
     .toName = "Alle",
     .subject = "Suche Diskettenlaufwerk",
     .written = {2024, 2, 15, 9, 25, 5},
     .msgid = 0x65f40f01,
     .pid = "Federkiel 3.0",
     .body = R"(Hallo zusammen,

mein externes Laufwerk klackert nur noch. Hat jemand ein funktionierendes
übrig? Ich tausche gegen Handbücher oder eine Kiste Disketten.

Heike

)"_cp.view(),
     .origin = "Heikes Retro-Point, Lübeck"_cp.view(),
     .seenBy = "2426/100 1000 2437/47",
     .path = "2437/47 2426/100"},
};

// 0A1B2C04.PKT (type 2): a system that is no configured user writes to the node's sysop.
constexpr ExampleMessage kStrangerMail[] = {
    {.kind = MailKind::kNetmail,
     .from = kStranger,
     .to = kSystem,
     .fromName = "Klaus Dörfler"_cp.view(),
     .toName = "Sysop",
     .subject = "Anfrage Pointnummer",
     .written = {2024, 2, 15, 10, 2, 0},
     .msgid = 0x65f41a2c,
     .pid = "Federkiel 3.0",
     .body = R"(Hallo Sysop,

ich würde gern Point bei Dir werden. Geht das noch, und was brauchst Du
von mir?

Mit freundlichen Grüßen
Klaus Dörfler

)"_cp.view(),
     .attribute = kAttrPrivate},
};

// 0A1B2C05.PKT: the point answers in the evening.
constexpr ExampleMessage kPointEvening[] = {
    {.kind = MailKind::kNetmail,
     .from = kPoint,
     .to = kHeike,
     .fromName = "Petra Lange",
     .toName = "Heike Brandt",
     .subject = "Re: Netzteil für den A500"_cp.view(),
     .written = {2024, 2, 15, 20, 10, 30},
     .msgid = 0x65f4a6c0,
     .reply = "2:2437/47.3 65f40df5",
     .pid = kPetraPid,
     .body = R"(Hallo Heike,

 HB> Wäre das noch zu haben?

Ja, ist noch da. Ich schicke es Dir nächste Woche.

Gruß, Petra

)"_cp.view(),
     .attribute = kAttrPrivate},
    {.area = "AMIGA.GER",
     .from = kPoint,
     .fromName = "Petra Lange",
     .toName = "Heike Brandt",
     .subject = "Re: Suche Diskettenlaufwerk",
     .written = {2024, 2, 15, 20, 14, 2},
     .msgid = 0x65f4a7a2,
     .reply = "2:2437/47.3 65f40f01",
     .pid = kPetraPid,
     .body = R"(Hallo Heike!

 HB> mein externes Laufwerk klackert nur noch.

Oft ist es nur der Lesekopf. Ein Wattestäbchen mit Isopropanol wirkt
Wunder.

Petra

)"_cp.view(),
     .origin = kPetraOrigin,
     .seenBy = "2426/1000",
     .path = "2426/1000"},
};

constexpr ExamplePacket kExamplePackets[] = {
    {"0A1B2C01.PKT",
     {.type = PacketType::kType2Plus,
      .origin = kPoint,
      .destination = kSystem,
      .stamp = {2024, 2, 14, 19, 6, 11},
      .pointNetInAuxNet = true},
     kPointMail},
    {"0A1B2C02.PKT",
     {.type = PacketType::kType2Plus,
      .origin = kUplink,
      .destination = kPoint,
      .stamp = {2024, 2, 15, 9, 0, 4},
      .password = "NORD"},
     kUplinkEchomail},
    {"0A1B2C03.PKT",
     {.type = PacketType::kType22, .origin = kUplink, .destination = kPoint},
     kUplinkNetmail},
    {"0A1B2C04.PKT",
     {.type = PacketType::kType2,
      .origin = kStranger,
      .destination = kSystem,
      .stamp = {2024, 2, 15, 10, 5, 40},
      .baud = 9600},
     kStrangerMail},
    {"0A1B2C05.PKT",
     {.type = PacketType::kType2Plus,
      .origin = kPoint,
      .destination = kSystem,
      .stamp = {2024, 2, 15, 20, 15, 0}},
     kPointEvening},
};

void printTotals(const CorpusTotals& totals) {
  std::printf("ftn_corpus: %llu packets, %llu messages, %llu bytes\n",
              static_cast<unsigned long long>(totals.packets),
              static_cast<unsigned long long>(totals.messages),
              static_cast<unsigned long long>(totals.bytes));
}

int writeExampleCorpus(const std::string& directory) {
  if (!preparePacketDirectory(directory)) return kExitFailed;
  CorpusTotals totals;
  Bytes packet;
  for (const ExamplePacket& example : kExamplePackets) {
    startPacket(packet, example.plan);
    for (const ExampleMessage& message : example.messages) {
      appendExampleMessage(packet, example.plan, message);
    }
    endPacket(packet);
    if (!writePacketFile(directory, example.name, packet)) return kExitFailed;
    totals.packets += 1;
    totals.messages += example.messages.size();
    totals.bytes += packet.size();
  }
  printTotals(totals);
  return kExitOk;
}

// ============================================================================================
// The benchmark corpus: a lot of ordinary mail, the same bytes for the same seed.
// ============================================================================================

// splitmix64: small, fast, and the same sequence with every compiler and library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 <= result < bound; bound > 0.
  std::uint32_t below(std::uint32_t bound) {
    return static_cast<std::uint32_t>(((next() >> 32) * bound) >> 32);
  }
  // low <= result <= high.
  std::uint32_t between(std::uint32_t low, std::uint32_t high) {
    return low + below(high - low + 1);
  }
  bool percent(std::uint32_t chance) { return below(100) < chance; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(static_cast<std::uint32_t>(N))];
  }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[below(static_cast<std::uint32_t>(items.size()))];
  }

 private:
  std::uint64_t state_;
};

// The vocabulary of the corpus, laid out as tables.
// clang-format off
constexpr std::string_view kAreas[] = {
    "FIDO.GER",       "LINUX.GER",     "AMIGA.GER",     "ATARI.GER",      "OS2.GER",
    "DOS.GER",        "WINDOWS.GER",   "MODEM.GER",     "PC.HARDWARE.GER", "PASCAL.GER",
    "C_ECHO.GER",     "BASIC.GER",     "NETZWERK.GER",  "SYSOP.GER",      "POINTS.GER",
    "BBS.GER",        "NODELIST.GER",  "TECHNIK.GER",   "ELEKTRONIK.GER", "HAM.GER",
    "ASTRONOMIE.GER", "KOCHEN.GER",    "GARTEN.GER",    "AQUARIUM.GER",   "TIERE.GER",
    "REISEN.GER",     "FAHRRAD.GER",   "AUTO.GER",      "EISENBAHN.GER",  "FOTO.GER",
    "MUSIK.GER",      "FILM.GER",      "BUECHER.GER",   "SPIELE.GER",     "SCHACH.GER",
    "HUMOR.GER",      "RECHT.GER",     "DATENSCHUTZ.GER", "WETTER.GER",   "SPORT.GER",
    "R24.SYSOP",      "N2426.LOKAL",   "HAMBURG.GER",   "KIEL.LOKAL",     "RETRO.GER",
};

constexpr std::string_view kTopics[] = {
    "Modem wählt nicht mehr"_cp.view(),
    "Nodeliste Tag 075",
    "Suche Treiber für Soundkarte"_cp.view(),
    "Linux auf dem 486er",
    "Festplatte macht Geräusche"_cp.view(),
    "Wetter am Wochenende",
    "Rezept für Rote Grütze"_cp.view(),
    "Fahrradtour an der Elbe",
    "Kompilieren unter OS/2",
    "Pascal-Unit gesucht",
    "Zeitzonen im Netz",
    "Point-Software für Einsteiger"_cp.view(),
    "Mailer legt beim Anruf auf",
    "Bildröhre flimmert"_cp.view(),
    "Gebrauchte Tastatur abzugeben",
    "Urlaub in Dänemark"_cp.view(),
    "Funkuhr geht falsch",
    "Regeln für dieses Echo"_cp.view(),
    "Algen im Aquarium",
    "Teleskop für Anfänger"_cp.view(),
    "Sicherung der Mailbox",
    "Echo-Statistik März"_cp.view(),
    "Neue Points in Hamburg",
    "Kaffeemaschine entkalken",
    "Schachturnier im Netz",
    "Handbuch verloren",
    "Virus auf Diskette",
    "Übertragung zu langsam"_cp.view(),
    "Wer kennt dieses Spiel?",
    "Lötstation empfehlenswert?"_cp.view(),
    "Grüße aus dem Urlaub"_cp.view(),
    "Kaufberatung Drucker",
    "Netzwerkkarte wird nicht erkannt",
    "Geburtstag der Box",
    "Umzug der Mailbox",
    "Bücherflohmarkt in Kiel"_cp.view(),
    "Gebühren für Ferngespräche"_cp.view(),
    "Eisenbahn-Anlage im Keller",
};

constexpr std::string_view kWords[] = {
    "und", "die", "der", "das", "nicht", "ist", "ich", "Du", "wir", "auch", "noch",
    "schon", "aber", "wenn", "dann", "mal", "doch", "eigentlich", "Modem", "Mailbox",
    "Nachricht", "Echo", "Rechner", "Festplatte", "Diskette", "Programm", "Fehler",
    "Größe"_cp.view(), "Übertragung"_cp.view(), "Verbindung", "Netz", "Point", "Node",
    "Sysop", "Leitung", "Telefon", "Gebühren"_cp.view(), "läuft"_cp.view(), "funktioniert",
    "müsste"_cp.view(), "könnte"_cp.view(), "würde"_cp.view(), "wäre"_cp.view(),
    "hätte"_cp.view(), "gestern", "heute", "morgen", "bestimmt", "vielleicht",
    "natürlich"_cp.view(), "übrigens"_cp.view(), "ähnlich"_cp.view(), "Lösung"_cp.view(),
    "Frage", "Antwort", "Zeit", "Woche", "Jahr", "Tag", "Abend", "früher"_cp.view(),
    "später"_cp.view(), "immer", "nie", "oft", "selten", "genau", "richtig", "falsch",
    "schnell", "langsam", "groß"_cp.view(), "klein", "neue", "alte", "gute", "schöne"_cp.view(),
    "Grüße"_cp.view(), "Straße"_cp.view(), "Stück"_cp.view(), "Bücher"_cp.view(),
    "Kühlschrank"_cp.view(), "Öl"_cp.view(), "Übersicht"_cp.view(), "Ärger"_cp.view(),
    "Vorschlag", "Einstellung", "Konfiguration", "Handbuch", "Datei", "Verzeichnis",
    "Treiber", "Speicher", "Bildschirm", "Tastatur", "Drucker", "Kabel", "Stecker", "Strom",
    "Sicherung", "Version", "kaputt", "repariert", "gekauft", "getauscht", "probiert",
    "gefunden", "gelesen", "geschrieben", "geschickt", "bekommen", "gemacht", "bei", "mit",
    "von", "für"_cp.view(), "über"_cp.view(), "unter", "nach", "vor", "zwischen", "ohne",
    "gegen", "durch", "im", "am", "zum", "zur", "ein", "eine", "einen", "kein", "keine",
    "mein", "dein", "sein", "unser", "es", "man", "sie", "er", "hier", "dort", "so", "wie",
    "was", "warum", "weil", "dass", "ob", "oder", "sehr", "ganz", "etwas", "nichts", "alles",
    "viel", "wenig", "mehr", "Baud", "Zmodem", "Paket", "Nodeliste", "Uplink", "Boss",
};

constexpr std::uint8_t kPunctuation[] = {'.', ',', '.', ',', '?', '!', ':'};

constexpr std::string_view kFirstNames[] = {
    "Jürgen"_cp.view(), "Petra", "Uwe", "Günter"_cp.view(), "Heike", "Klaus", "Sabine",
    "Björn"_cp.view(), "Käthe"_cp.view(), "Jörg"_cp.view(), "Monika", "Thomas", "Andrea",
    "Michael", "Birgit", "Frank", "Susanne", "Stefan", "Gisela", "Dirk", "Anke", "Holger",
    "Renate", "Bernd",
};

constexpr std::string_view kLastNames[] = {
    "Müller"_cp.view(), "Schröder"_cp.view(), "Weiß"_cp.view(), "Bäcker"_cp.view(),
    "Köhler"_cp.view(), "Groß"_cp.view(), "Krüger"_cp.view(), "Höfer"_cp.view(),
    "Lange", "Brandt", "Dörfler"_cp.view(), "Schulz", "Hansen", "Petersen", "Jensen",
    "Vogel", "Wagner", "Becker", "Hoffmann", "Schäfer"_cp.view(), "Koch", "Richter",
    "Neumann", "Wolff",
};

constexpr std::string_view kBoxNames[] = {
    "Nordlicht", "Leuchtturm", "Bastelkeller", "Datenhafen", "Rübezahl"_cp.view(),
    "Kaffeeklatsch", "Lötkolben"_cp.view(), "Morsetaste", "Elbblick", "Kombüse"_cp.view(),
    "Sternwarte", "Funkbude", "Dachboden", "Fischkopp", "Schrebergarten", "Zugvogel",
};

constexpr std::string_view kCities[] = {
    "Hamburg", "Kiel", "Lübeck"_cp.view(), "Bremen", "Hannover", "Köln"_cp.view(),
    "München"_cp.view(), "Nürnberg"_cp.view(), "Würzburg"_cp.view(), "Göttingen"_cp.view(),
    "Düsseldorf"_cp.view(), "Münster"_cp.view(), "Osnabrück"_cp.view(), "Flensburg",
    "Rostock", "Leipzig",
};

constexpr std::string_view kEditors[] = {"Brieftaube 1.21", "Federkiel 3.0",
                                         "Schreibstube/2 2.6", "Tintenfass 0.9b"};
constexpr std::string_view kTossers[] = {"Postbote 2.04", "Rohrpost 1.3"};
constexpr std::string_view kGreetings[] = {"Hallo ", "Moin ", "Hi ", "Guten Tag, "};
constexpr std::string_view kClosings[] = {
    "Gruß,"_cp.view(), "Viele Grüße,"_cp.view(), "Tschüß,"_cp.view(), "Bis dann,",
    "Mit freundlichen Grüßen"_cp.view()};

// clang-format on

constexpr std::uint16_t kNets[] = {240, 241, 244, 246, 2426, 2432, 2437, 2448, 2457, 2490};

// A writer of the corpus: where and under which name and program he writes.
struct Person {
  FtnAddress address;
  std::string name;
  std::string firstName;
  std::string origin;
  std::string quotePrefix;  // " JB> "
  std::string_view editor;
};

Person makePerson(Random& rng) {
  Person person;
  person.address =
      FtnAddress{2, rng.pick(kNets), static_cast<std::uint16_t>(rng.between(1, 4999)), 0};
  if (rng.percent(15)) person.address.point = static_cast<std::uint16_t>(rng.between(1, 99));
  const std::string_view first = rng.pick(kFirstNames);
  const std::string_view last = rng.pick(kLastNames);
  person.firstName = std::string(first);
  person.name = person.firstName + " " + std::string(last);
  person.origin = std::string(rng.pick(kBoxNames)) + "-Box " + std::string(rng.pick(kCities));
  person.quotePrefix = std::string(" ") + first.front() + last.front() + "> ";
  person.editor = rng.pick(kEditors);
  return person;
}

// Mail from the whole net, with the same few hundred writers that a real echo has.
constexpr std::size_t kPeople = 400;

struct BenchContext {
  explicit BenchContext(std::uint64_t seed) : rng(seed) {
    people.reserve(kPeople);
    for (std::size_t i = 0; i < kPeople; ++i) people.push_back(makePerson(rng));
  }
  Random rng;
  std::vector<Person> people;
  FtnAddress packetFrom;
  FtnAddress packetTo;
  Bytes footer;                      // the current message's closing lines, reused
  std::string subject;               // the current message's subject, reused
  std::vector<std::uint32_t> nodes;  // net << 16 | node, for SEEN-BY and PATH
};

// Most messages are short; a few are long postings. Short echomail does not get below
// about 400 bytes with its control lines, so the smallest class mostly ends there. The
// shares (in thousandths) give a mean of roughly 600 bytes: the default 200,000 messages
// come to somewhat over 100 MiB, and both limits are reached at about the same time.
struct SizeClass {
  std::uint32_t share;
  std::uint32_t low;
  std::uint32_t high;
};
constexpr SizeClass kSizeClasses[] = {
    {820, 200, 450}, {150, 450, 1200}, {25, 1200, 4000}, {4, 4000, 16000}, {1, 16000, 61000}};
// The text may pass the drawn size by one line; no message exceeds 60 KB.
constexpr std::size_t kMaxMessageSize = 60 * 1024;

std::size_t drawMessageSize(Random& rng) {
  std::uint32_t roll = rng.below(1000);
  for (const SizeClass& size : kSizeClasses) {
    if (roll < size.share) return rng.between(size.low, size.high);
    roll -= size.share;
  }
  return kSizeClasses[0].low;
}

// A date in February or March 2024.
Stamp randomStamp(Random& rng) {
  Stamp stamp;
  const int day = static_cast<int>(rng.below(29 + 31));
  stamp.month = day < 29 ? 1 : 2;
  stamp.day = day < 29 ? day + 1 : day - 29 + 1;
  stamp.hour = static_cast<int>(rng.below(24));
  stamp.minute = static_cast<int>(rng.below(60));
  stamp.second = static_cast<int>(rng.below(60));
  return stamp;
}

void makeSubject(BenchContext& ctx, bool reply) {
  ctx.subject.clear();
  if (reply) ctx.subject = "Re: ";
  ctx.subject += ctx.rng.pick(kTopics);
}

// One line of 50 to 75 characters of words, behind the quote prefix if there is one.
void appendProseLine(Bytes& out, Random& rng, std::string_view prefix) {
  const std::size_t start = out.size();
  appendText(out, prefix);
  const std::size_t width = rng.between(50, 75);
  for (bool first = true; out.size() - start < width; first = false) {
    if (!first) out.push_back(' ');
    appendText(out, rng.pick(kWords));
    if (rng.percent(10)) out.push_back(rng.pick(kPunctuation));
  }
  out.push_back(kCr);
}

// Paragraphs until the output reaches `end` (at least one line). A reply opens with a
// quote of what it answers and quotes again now and then.
void appendBody(Bytes& out, Random& rng, std::size_t end, std::string_view quotePrefix) {
  bool opening = true;
  do {
    if (!quotePrefix.empty() && (opening || rng.percent(45))) {
      opening = false;
      for (std::uint32_t n = rng.between(1, 6); n > 0; --n) {
        appendProseLine(out, rng, quotePrefix);
        if (out.size() >= end) break;
      }
      out.push_back(kCr);
    }
    for (std::uint32_t n = rng.between(2, 7); n > 0; --n) {
      appendProseLine(out, rng, {});
      if (out.size() >= end) break;
    }
    out.push_back(kCr);
  } while (out.size() < end);
}

void appendGreeting(Bytes& out, Random& rng, const Person* addressee) {
  if (addressee == nullptr) {
    appendLine(out, "Hallo Allerseits,");
  } else {
    appendText(out, rng.pick(kGreetings));
    appendText(out, addressee->firstName);
    appendLine(out, rng.percent(50) ? "!" : ",");
  }
  out.push_back(kCr);
}

// Room that the closing lines take after the body; the body stops short of it.
constexpr std::size_t kClosingReserve = 40;

void appendClosing(Bytes& out, Random& rng, const Person& writer) {
  appendLine(out, rng.pick(kClosings));
  appendLine(out, writer.firstName);
  out.push_back(kCr);
}

// Where the body has to stop so that body, closing and footer come to `size` bytes.
std::size_t bodyEnd(std::size_t start, std::size_t size, std::size_t footerSize) {
  const std::size_t end = start + size;
  const std::size_t reserved = footerSize + kClosingReserve;
  return end > start + reserved ? end - reserved : start;
}

std::uint32_t nodeKey(const FtnAddress& address) {
  return static_cast<std::uint32_t>(address.net) << 16 | address.node;
}

void appendNodeLines(Bytes& out, std::string_view prefix, const std::vector<std::uint32_t>& nodes) {
  NetNodeLineWriter writer(out, prefix);
  for (std::uint32_t key : nodes) {
    writer.add(static_cast<std::uint16_t>(key >> 16), static_cast<std::uint16_t>(key & 0xFFFF));
  }
}

// Tear line, origin line, SEEN-BY of the systems the echo reached (sorted, as tossers
// write them), and the PATH it took: writer's node, a hub or two, the packet's sender.
void makeEchomailFooter(BenchContext& ctx, const Person& writer) {
  Bytes& footer = ctx.footer;
  footer.clear();
  appendOrigin(footer, writer.editor, writer.origin, writer.address);
  std::vector<std::uint32_t>& nodes = ctx.nodes;
  nodes.assign({nodeKey(writer.address), nodeKey(ctx.packetFrom), nodeKey(ctx.packetTo)});
  // Most echoes reach a dozen systems or less; the big national ones reach many more.
  const std::uint32_t seenBy =
      ctx.rng.percent(85) ? ctx.rng.between(1, 10) : ctx.rng.between(11, 40);
  for (std::uint32_t n = seenBy; n > 0; --n) {
    nodes.push_back(nodeKey(ctx.rng.pick(ctx.people).address));
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  appendNodeLines(footer, "SEEN-BY:", nodes);
  nodes.assign({nodeKey(writer.address)});
  for (std::uint32_t n = ctx.rng.between(0, 2); n > 0; --n) {
    nodes.push_back(nodeKey(ctx.rng.pick(ctx.people).address));
  }
  nodes.push_back(nodeKey(ctx.packetFrom));
  footer.push_back(kKludge);
  appendNodeLines(footer, "PATH:", nodes);
}

void appendBenchEchomail(Bytes& out, BenchContext& ctx, std::size_t size) {
  Random& rng = ctx.rng;
  const std::size_t start = out.size();
  const Person& writer = rng.pick(ctx.people);
  const Person* addressee = rng.percent(55) ? &rng.pick(ctx.people) : nullptr;
  const bool reply = addressee != nullptr && rng.percent(70);
  makeSubject(ctx, reply);
  appendMessageHeader(out,
                      {ctx.packetFrom, ctx.packetTo, 0, ftsDateField(randomStamp(rng)),
                       addressee != nullptr ? addressee->name : "Alle", writer.name, ctx.subject});
  appendText(out, "AREA:");
  appendLine(out, rng.pick(kAreas));
  appendMsgid(out, "MSGID:", writer.address, static_cast<std::uint32_t>(rng.next()));
  if (reply) appendMsgid(out, "REPLY:", addressee->address, static_cast<std::uint32_t>(rng.next()));
  appendKludge(out, "PID: ", writer.editor);
  if (rng.percent(60)) appendKludge(out, "CHRS: ", "IBMPC 2");
  makeEchomailFooter(ctx, writer);
  appendGreeting(out, rng, addressee);
  appendBody(out, rng, bodyEnd(start, size, ctx.footer.size()),
             reply ? std::string_view(addressee->quotePrefix) : std::string_view());
  appendClosing(out, rng, writer);
  out.insert(out.end(), ctx.footer.begin(), ctx.footer.end());
  out.push_back(0);
}

// "Via 2:2426/100 @20240315.081502.UTC Postbote 2.04": one per system that routed it.
void appendVia(Bytes& out, const FtnAddress& system, const Stamp& stamp, std::string_view tosser) {
  out.push_back(kKludge);
  appendText(out, "Via ");
  appendNodeAddress(out, system);
  appendText(out, " @");
  appendDecimal(out, static_cast<std::uint32_t>(stamp.year));
  for (int value : {stamp.month + 1, stamp.day}) appendTwoDigits(out, value);
  out.push_back('.');
  for (int value : {stamp.hour, stamp.minute, stamp.second}) appendTwoDigits(out, value);
  appendText(out, ".UTC ");
  appendLine(out, tosser);
}

void makeNetmailFooter(BenchContext& ctx, const Person& writer, const Stamp& written) {
  Bytes& footer = ctx.footer;
  footer.clear();
  if (ctx.rng.percent(50)) {
    appendText(footer, "--- ");
    appendLine(footer, writer.editor);
  }
  appendVia(footer, writer.address, written, ctx.rng.pick(kTossers));
  for (std::uint32_t n = ctx.rng.between(0, 2); n > 0; --n) {
    appendVia(footer, ctx.rng.pick(ctx.people).address, written, ctx.rng.pick(kTossers));
  }
}

void appendBenchNetmail(Bytes& out, BenchContext& ctx, std::size_t size) {
  Random& rng = ctx.rng;
  const std::size_t start = out.size();
  const Person& writer = rng.pick(ctx.people);
  const Person& addressee = rng.pick(ctx.people);
  const bool reply = rng.percent(40);
  const Stamp written = randomStamp(rng);
  makeSubject(ctx, reply);
  const std::uint16_t attribute = rng.percent(5) ? kAttrPrivate | kAttrCrash : kAttrPrivate;
  appendMessageHeader(out, {writer.address, addressee.address, attribute, ftsDateField(written),
                            addressee.name, writer.name, ctx.subject});
  appendNetmailAddressing(out, writer.address, addressee.address);
  appendMsgid(out, "MSGID:", writer.address, static_cast<std::uint32_t>(rng.next()));
  if (reply) appendMsgid(out, "REPLY:", addressee.address, static_cast<std::uint32_t>(rng.next()));
  appendKludge(out, "PID: ", writer.editor);
  makeNetmailFooter(ctx, writer, written);
  appendGreeting(out, rng, &addressee);
  appendBody(out, rng, bodyEnd(start, size, ctx.footer.size()),
             reply ? std::string_view(addressee.quotePrefix) : std::string_view());
  appendClosing(out, rng, writer);
  out.insert(out.end(), ctx.footer.begin(), ctx.footer.end());
  out.push_back(0);
}

struct BenchOptions {
  std::string directory;
  std::uint64_t megabytes = 100;
  std::uint64_t messages = 200000;
  std::uint64_t seed = 1;
  FtnAddress from{2, 2426, 1000, 7};
  FtnAddress to{2, 2426, 1000, 0};
};

constexpr std::uint32_t kNetmailPercent = 10;
constexpr std::uint32_t kMinPacketSize = 200 * 1024;
constexpr std::uint32_t kMaxPacketSize = 600 * 1024;

// 0x10000001.PKT, 0x10000002.PKT, ...: 8.3 names as mailers give them.
std::string benchPacketName(std::uint64_t index) {
  std::array<char, 16> name{};
  std::snprintf(name.data(), name.size(), "%08llX.PKT",
                static_cast<unsigned long long>((0x10000000 + index) & 0xFFFFFFFF));
  return std::string(name.data());
}

PacketPlan benchPacketPlan(const BenchOptions& options, std::uint64_t index) {
  PacketPlan plan;
  plan.type = PacketType::kType2Plus;
  plan.origin = options.from;
  plan.destination = options.to;
  // One packet a minute from 1 April 2024 on, as a busy uplink would send them.
  plan.stamp.month = 3;
  plan.stamp.day = static_cast<int>(1 + index / 1440 % 28);
  plan.stamp.hour = static_cast<int>(index / 60 % 24);
  plan.stamp.minute = static_cast<int>(index % 60);
  return plan;
}

[[nodiscard]] bool corpusComplete(const BenchOptions& options, const CorpusTotals& totals) {
  return totals.bytes >= options.megabytes * 1024 * 1024 && totals.messages >= options.messages;
}

// Fills one packet up to a size of a few hundred kilobytes, or less when the corpus is
// complete before that; `totals` counts the messages as they go in.
void fillBenchPacket(Bytes& packet, BenchContext& ctx, const BenchOptions& options,
                     CorpusTotals& totals) {
  const std::size_t packetSize = ctx.rng.between(kMinPacketSize, kMaxPacketSize);
  const std::uint64_t bytesBefore = totals.bytes;  // the packets written before this one
  do {
    const std::size_t size = drawMessageSize(ctx.rng);
    if (ctx.rng.percent(kNetmailPercent)) {
      appendBenchNetmail(packet, ctx, size);
    } else {
      appendBenchEchomail(packet, ctx, size);
    }
    totals.messages += 1;
    totals.bytes = bytesBefore + packet.size() + kPacketEndSize;
  } while (packet.size() < packetSize && !corpusComplete(options, totals));
}

int writeBenchCorpus(const BenchOptions& options) {
  if (!preparePacketDirectory(options.directory)) return kExitFailed;
  BenchContext ctx(options.seed);
  ctx.packetFrom = options.from;
  ctx.packetTo = options.to;
  Bytes packet;
  packet.reserve(kMaxPacketSize + 2 * kMaxMessageSize);
  CorpusTotals totals;
  while (!corpusComplete(options, totals)) {
    const PacketPlan plan = benchPacketPlan(options, totals.packets);
    startPacket(packet, plan);
    const std::uint64_t bytesBefore = totals.bytes;
    fillBenchPacket(packet, ctx, options, totals);
    endPacket(packet);
    totals.bytes = bytesBefore + packet.size();
    if (!writePacketFile(options.directory, benchPacketName(totals.packets + 1), packet)) {
      return kExitFailed;
    }
    totals.packets += 1;
  }
  printTotals(totals);
  return kExitOk;
}

// The nodelist of the benchmark's zone: every net the corpus writers live in, with their
// nodes 1-2999 except every tenth, so that lookups find listed and unlisted nodes; one
// node in twenty is Down, Hold or Pvt. About 27,000 lines, as large as a real zone.
int writeBenchNodelist(const std::string& path) {
  Random rng(20261216);
  std::string text = ";A FidoNet Nodelist for the benchmark -- Day number 350 : 00000\r\n";
  text += "Zone,2,Europe,Somewhere,Zone_Coordinator,-Unpublished-,300,CM,IBN\r\n";
  long lines = 1;
  for (std::uint16_t net : kNets) {
    text += "Host," + std::to_string(net) + ",Net_" + std::to_string(net) +
            ",City,Host_Sysop,-Unpublished-,300,CM,IBN\r\n";
    ++lines;
    for (int node = 1; node < 3000; ++node) {
      if (node % 10 == 0) continue;
      static constexpr std::string_view kStatus[] = {"Down", "Hold", "Pvt"};
      std::string_view keyword = rng.percent(5) ? rng.pick(kStatus) : std::string_view();
      text += std::string(keyword) + "," + std::to_string(node) + ",Box_" + std::to_string(node) +
              ",City,Sysop_" + std::to_string(node) + ",-Unpublished-,300,CM,XA,V34,IBN\r\n";
      ++lines;
    }
  }
  text += "\x1A";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "ftn_corpus: cannot write %s\n", path.c_str());
    return kExitFailed;
  }
  std::printf("ftn_corpus: nodelist of %ld lines\n", lines);
  return kExitOk;
}

constexpr const char* kUsage =
    "usage: ftn_corpus example <packet dir>\n"
    "       ftn_corpus nodelist <file>\n"
    "       ftn_corpus bench <packet dir> [--megabytes N] [--messages M] [--seed S]\n"
    "                        [--from ADDR] [--to ADDR]\n";

[[nodiscard]] bool parseNumber(std::string_view text, std::uint64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// zone:net/node or zone:net/node.point; a zone is required.
[[nodiscard]] bool parseAddress(std::string_view text, FtnAddress& address) {
  address = FtnAddress{};
  return ftn::scanAddress(text, address) >= 3 && address.zone != 0;
}

[[nodiscard]] bool parseBenchOption(std::string_view name, std::string_view value,
                                    BenchOptions& options) {
  if (name == "--megabytes") return parseNumber(value, options.megabytes);
  if (name == "--messages") return parseNumber(value, options.messages);
  if (name == "--seed") return parseNumber(value, options.seed);
  if (name == "--from") return parseAddress(value, options.from);
  if (name == "--to") return parseAddress(value, options.to);
  return false;
}

// args[0] is "bench", args[1] the directory, then option and value pairs.
[[nodiscard]] bool parseBenchOptions(const std::vector<std::string_view>& args,
                                     BenchOptions& options) {
  options.directory = std::string(args[1]);
  for (std::size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size() || !parseBenchOption(args[i], args[i + 1], options)) {
      std::fprintf(stderr, "ftn_corpus: bad option '%.*s'\n%s", static_cast<int>(args[i].size()),
                   args[i].data(), kUsage);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "example") return writeExampleCorpus(std::string(args[1]));
  if (args.size() == 2 && args[0] == "nodelist") return writeBenchNodelist(std::string(args[1]));
  if (args.size() >= 2 && args[0] == "bench") {
    BenchOptions options;
    if (!parseBenchOptions(args, options)) return kExitUsage;
    return writeBenchCorpus(options);
  }
  std::fputs(kUsage, stderr);
  return kExitUsage;
}
