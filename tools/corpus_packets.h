// The small packet writer of ftn_corpus: bytes appended field by field, on purpose apart
// from the filter's own packet code (a corpus that came out of the reader's twin would
// hide the faults both share), and the packet files written to disk.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "common/ftn_vocabulary.h"

namespace corpus {

using Bytes = std::vector<std::uint8_t>;
using ftn::FtnAddress;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr auto kKludge = static_cast<std::uint8_t>(ftn::kKludgeStart);
constexpr std::uint8_t kCr = 0x0D;  // line end inside message texts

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

// Two zero bytes close a packet where the next message header would begin.
constexpr std::size_t kPacketEndSize = 2;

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

struct CorpusTotals {
  std::uint64_t packets = 0;
  std::uint64_t messages = 0;
  std::uint64_t bytes = 0;
};

void appendText(Bytes& out, std::string_view text);

void appendLine(Bytes& out, std::string_view text);

// A text written with '\n' between its lines goes out with CR line ends.
void appendLines(Bytes& out, std::string_view text);

void appendDecimal(Bytes& out, std::uint32_t value);

// Eight lower-case hex digits, as MSGID serials are written.
void appendSerial(Bytes& out, std::uint32_t value);

void appendTwoDigits(Bytes& out, int value);

// zone:net/node, and ".point" only for a point: the form of MSGID and origin lines.
void appendAddress(Bytes& out, const FtnAddress& address);

// zone:net/node, the form of INTL.
void appendNodeAddress(Bytes& out, const FtnAddress& address);

DateField ftsDateField(const Stamp& stamp);

void startPacket(Bytes& out, const PacketPlan& plan);

void endPacket(Bytes& out);

// The 34 fixed bytes and the three names, each with its NUL. The text follows.
void appendMessageHeader(Bytes& out, const MessageHeader& message);

void appendKludge(Bytes& out, std::string_view name, std::string_view value);

void appendMsgid(Bytes& out, std::string_view name, const FtnAddress& address,
                 std::uint32_t serial);

// INTL always, FMPT and TOPT for the points at either end: the netmail addressing that
// lets a message cross zones and reach points behind their boss.
void appendNetmailAddressing(Bytes& out, const FtnAddress& from, const FtnAddress& to);

void appendOrigin(Bytes& out, std::string_view tear, std::string_view origin,
                  const FtnAddress& address);

[[nodiscard]] bool writePacketFile(const std::string& directory, std::string_view name,
                                   const Bytes& packet);

// Creates the directory when it is missing (its parent must exist).
[[nodiscard]] bool preparePacketDirectory(const std::string& directory);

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

// The closing line of a command: packets, messages and bytes written.
void printTotals(const CorpusTotals& totals);

}  // namespace corpus
