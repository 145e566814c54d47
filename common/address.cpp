#include "common/address.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "common/ftn_vocabulary.h"
#include "common/text.h"

namespace ftn {

namespace {

constexpr std::string_view kOriginAfterCr = "\r * Origin:";
constexpr std::string_view kOriginAfterLf = "\n * Origin:";
constexpr std::string_view kIntlKludge = "\x01INTL";
// Octal here: in "\x01FMPT" the F would belong to the hexadecimal escape.
constexpr std::string_view kFmptKludge = "\001FMPT";
constexpr std::string_view kToptKludge = "\x01TOPT";
// The origin side takes FMPT and INTL values from behind "\x01FMPT " and "\x01INTL ", the
// destination side TOPT and INTL values from behind the five-character names.
constexpr std::size_t kOriginValueOffset = 6;
constexpr std::size_t kDestinationValueOffset = 5;

bool isScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of `c` as a digit of `base`, or -1.
int digitValue(char c, unsigned base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// One "%hi" conversion at `pos`: white space, a sign, then a number in the base its prefix
// gives ("0x" hexadecimal, "0" octal, otherwise decimal), kept modulo 65536 so that no
// length of digits overflows. False (pos unchanged) when no number stands there.
bool scanNumber(std::string_view text, std::size_t& pos, std::uint16_t& value) {
  std::size_t i = pos;
  while (i < text.size() && isScanSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || digitValue(text[i], 10) < 0) return false;
  unsigned base = 10;
  if (text[i] == '0') {
    base = 8;
    ++i;  // the leading 0 is a digit of its own: "0" alone is a number
    if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
      base = 16;
      ++i;
    }
  }
  std::uint32_t result = 0;
  for (int digit = 0; i < text.size() && (digit = digitValue(text[i], base)) >= 0; ++i) {
    result = (result * base + static_cast<std::uint32_t>(digit)) & 0xFFFFU;
  }
  if (negative) result = (0x10000U - result) & 0xFFFFU;
  value = static_cast<std::uint16_t>(result);
  pos = i;
  return true;
}

std::string fallbackNodeAddress(int zone, int net, int node) {
  return formatText("%i:%i/%i", zone, net, node);
}

// The address in the origin line: the text between the last '(' of the whole text (from
// index 1 on) and the first ')' behind it, as written. Nothing when there is no origin line
// or no such pair of parentheses.
std::optional<std::string> originLineAddress(std::string_view text) {
  if (findText(text, kOriginAfterCr) < 0 && findText(text, kOriginAfterLf) < 0) {
    return std::nullopt;
  }
  std::size_t open = text.rfind('(');
  if (open == std::string_view::npos || open < 1) return std::nullopt;
  std::size_t close = text.find(')', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(open + 1, close - open - 1));
}

// The zone at the start of a MSGID value ("2:246/500.0 serial", blanks before it skipped),
// or `fallbackZone` when the value does not begin with a zone: no number, the number 0, no
// ':' behind it, or a number beyond the 16 bits of a zone.
int msgidZone(std::string_view msgid, int fallbackZone) {
  std::size_t i = 0;
  while (i < msgid.size() && msgid[i] == ' ') ++i;
  long zone = 0;
  std::size_t digits = i;
  for (; digits < msgid.size() && msgid[digits] >= '0' && msgid[digits] <= '9'; ++digits) {
    zone = zone * 10 + (msgid[digits] - '0');
    if (zone > 0xFFFF) return fallbackZone;
  }
  if (zone == 0 || digits >= msgid.size() || msgid[digits] != ':') return fallbackZone;
  return static_cast<int>(zone);
}

// What the leading kludge lines say about one end of a netmail; empty parts were absent.
struct KludgeAddress {
  std::string intlPart;
  std::string pointText;
};

// Part of an INTL value "destination origin": before (`origin` false) or behind its first
// blank; empty when it has no blank.
std::string intlPart(std::string_view intl, bool origin) {
  std::size_t blank = intl.find(' ');
  if (blank == std::string_view::npos) return {};
  return std::string(origin ? intl.substr(blank + 1) : intl.substr(0, blank));
}

// The value of a kludge line behind its name; a line too short to hold one gives nothing.
std::string_view kludgeValue(std::string_view line, bool origin) {
  if (origin) return line.substr(std::min(kOriginValueOffset, line.size()));
  return trimBoth(line.substr(std::min(kDestinationValueOffset, line.size())));
}

// Reads the kludge lines from the first one as long as they begin with 0x01: INTL, and
// FMPT for the origin or TOPT for the destination; a later line of a kind replaces an
// earlier one.
KludgeAddress readAddressKludges(std::string_view kludges, bool origin) {
  KludgeAddress found;
  std::string_view line;
  long next = nextLine(kludges, 0, line);
  while (next >= 0 && !line.empty() && line.front() == kKludgeStart) {
    std::string_view value = kludgeValue(line, origin);
    if (startsWithNoCase(line, kIntlKludge)) {
      found.intlPart = intlPart(value, origin);
    } else if (startsWithNoCase(line, origin ? kFmptKludge : kToptKludge)) {
      found.pointText = std::string(value);
    }
    next = nextLine(kludges, static_cast<std::size_t>(next), line);
  }
  return found;
}

// The netmail address of one end: the INTL part, else the MSGID zone with the fallback
// net and node; then ".point" from FMPT/TOPT, or ".0".
std::string netmailAddress(std::string_view kludges, std::string_view msgid, bool origin,
                           int fallbackZone, int fallbackNet, int fallbackNode) {
  KludgeAddress found = readAddressKludges(kludges, origin);
  std::string address = found.intlPart;
  if (address.empty()) {
    address = fallbackNodeAddress(msgidZone(msgid, fallbackZone), fallbackNet, fallbackNode);
  }
  address += '.';
  address += found.pointText.empty() ? std::string("0") : found.pointText;
  return address;
}

}  // namespace

std::string formatAddress(const FtnAddress& address) {
  return formatText("%u:%u/%u.%u", unsigned{address.zone}, unsigned{address.net},
                    unsigned{address.node}, unsigned{address.point});
}

std::string intlKludgeValue(const FtnAddress& to, const FtnAddress& from) {
  return formatText("%u:%u/%u %u:%u/%u", unsigned{to.zone}, unsigned{to.net}, unsigned{to.node},
                    unsigned{from.zone}, unsigned{from.net}, unsigned{from.node});
}

bool isNetmailArea(std::string_view areaName) { return startsWithNoCase(areaName, kNetmailArea); }

bool isNetmailAreaWithCase(std::string_view areaName) { return startsWith(areaName, kNetmailArea); }

bool isExactlyNetmailArea(std::string_view areaName) { return areaName == kNetmailArea; }

bool mentionsNetmailArea(std::string_view areaName) {
  return findTextNoCase(areaName, kNetmailArea) >= 0;
}

int scanAddress(std::string_view text, FtnAddress& address) {
  std::uint16_t* const fields[] = {&address.zone, &address.net, &address.node, &address.point};
  constexpr char kSeparators[] = {':', '/', '.'};
  std::size_t pos = 0;
  int count = 0;
  for (std::uint16_t* field : fields) {
    if (count > 0) {
      if (pos >= text.size() || text[pos] != kSeparators[count - 1]) break;
      ++pos;
    }
    if (!scanNumber(text, pos, *field)) break;
    ++count;
  }
  return count;
}

std::string canonicalAddress(std::string_view text) {
  std::string result(text);
  if (result.find('.') == std::string::npos) result += ".0";
  return result;
}

std::string originAddressOf(std::string_view text, std::string_view kludges,
                            std::string_view areaName, std::string_view msgid, int fallbackZone,
                            int fallbackNet, int fallbackNode) {
  if (isNetmailArea(areaName)) {
    return netmailAddress(kludges, msgid, true, fallbackZone, fallbackNet, fallbackNode);
  }
  if (std::optional<std::string> address = originLineAddress(text)) return *address;
  return fallbackNodeAddress(fallbackZone, fallbackNet, fallbackNode) + ".0";
}

std::string destinationAddressOf(std::string_view, std::string_view kludges,
                                 std::string_view areaName, std::string_view msgid,
                                 int fallbackZone, int fallbackNet, int fallbackNode) {
  if (isNetmailArea(areaName)) {
    return netmailAddress(kludges, msgid, false, fallbackZone, fallbackNet, fallbackNode);
  }
  return fallbackNodeAddress(fallbackZone, fallbackNet, fallbackNode) + ".0";
}

}  // namespace ftn
