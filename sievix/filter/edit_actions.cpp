#include "sievix/filter/edit_actions.h"

#include <optional>
#include <string>
#include <utility>

#include "common/address.h"
#include "common/cp437.h"
#include "common/ftn_vocabulary.h"
#include "common/text.h"
#include "formats/packet_header.h"
#include "platform/platform.h"
#include "sievix/filter/action_support.h"
#include "sievix/services/body_lines.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::string_view kMsgidKeyword = "MSGID";
constexpr std::string_view kReplyKludgeName = "REPLY:";
constexpr std::string_view kKludgeLineEnd = "\r\n";
constexpr std::size_t kChangeFieldLength = 3;

// Removes every kludge line whose name begins with `name` (ASCII case ignored), with the
// rest of its line and its line end.
void removeKludgeLines(std::string& kludges, std::string_view name) {
  std::string needle(1, ftn::kKludgeStart);
  needle += name;
  std::size_t from = 0;
  for (long found = ftn::findTextNoCase(kludges, needle, from); found >= 0;
       found = ftn::findTextNoCase(kludges, needle, from)) {
    from = static_cast<std::size_t>(found);
    std::size_t end = kludges.find('\r', from);
    end = end == std::string::npos ? kludges.size() : end + 1;
    if (end < kludges.size() && kludges[end] == '\n') ++end;
    kludges.erase(from, end - from);
  }
}

// A Change value: the name, and the address behind its first '@', if any.
struct NameAndAddress {
  std::string_view name;
  std::optional<ftn::FtnAddress> address;
};

// False when the value has an '@' but no zone:net/node behind it (logged).
bool splitNameAddress(std::string_view value, NameAndAddress& parts, ActionContext& context) {
  parts.name = value;
  std::size_t at = value.find('@');
  if (at == std::string_view::npos) return true;
  ftn::FtnAddress address;
  std::string_view text = value.substr(at + 1);
  if (ftn::scanAddress(text, address) < 3) {
    logActionError(context, ftn::formatText(
                                "  ! Change: Adresse '%s' nicht lesbar, nichts geändert"_cp.c_str(),
                                cString(text).c_str()));
    return false;
  }
  parts.name = value.substr(0, at);
  parts.address = address;
  return true;
}

std::uint16_t zoneOf(std::string_view address) {
  ftn::FtnAddress parsed;
  ftn::scanAddress(address, parsed);
  return parsed.zone;
}

std::string intlLine(const ftn::FtnAddress& to, const ftn::FtnAddress& from) {
  return "\x01INTL " + ftn::intlKludgeValue(to, from) + "\r\n";
}

// The point kludge (TOPT or FMPT) and INTL replaced by the given lines. Nothing changes
// when the kludge text would grow beyond its limit (logged); false then.
bool replaceAddressKludges(ftn::MessageBody& body, std::string_view pointKludge,
                           std::uint16_t point, const std::string& intl, ActionContext& context) {
  std::string kludges = body.kludges;
  removeKludgeLines(kludges, pointKludge);
  kludges += ftn::formatText("\x01%s %u\r\n", cString(pointKludge).c_str(), unsigned{point});
  removeKludgeLines(kludges, "INTL");
  kludges += intl;
  if (kludges.size() > ftn::kMaxKludgeTextLength) {
    logActionError(context, "  ! Kludges zu lang, Change nicht ausgeführt"_cp.view());
    return false;
  }
  body.kludges = std::move(kludges);
  return true;
}

void changeRecipient(std::string_view value, FilterMessage& message, MessageFacts& facts,
                     ActionContext& context) {
  NameAndAddress parts;
  if (!splitNameAddress(value, parts, context)) return;
  ftn::PackedMessage& header = message.header;
  if (parts.address) {
    const ftn::FtnAddress& to = *parts.address;
    if (isNetmail(message.body)) {
      ftn::FtnAddress from{zoneOf(senderAddress(message, facts)),
                           static_cast<std::uint16_t>(header.origNet),
                           static_cast<std::uint16_t>(header.origNode), 0};
      if (!replaceAddressKludges(message.body, "TOPT", to.point, intlLine(to, from), context)) {
        return;
      }
    }
    header.destNet = to.net;
    header.destNode = to.node;
  }
  ftn::setField(header.toUserName, parts.name);
}

// The address in the parentheses of the last origin line becomes the new one. A text that
// would get too long for the message stays as it is (logged).
void rewriteOriginAddress(FilterMessage& message, const ftn::FtnAddress& address,
                          ActionContext& context) {
  std::string_view text = message.body.text.view();
  long origin = findLastOriginLine(text);
  if (origin < 0) return;
  std::size_t open = text.rfind('(');
  if (open == std::string_view::npos || open < static_cast<std::size_t>(origin)) return;
  std::size_t close = text.find(')', open);
  if (close == std::string_view::npos) return;
  std::string written = ftn::formatAddress(address);
  std::size_t replaced = close - open - 1;
  if (text.substr(open + 1, replaced) == written) return;
  if (text.size() - replaced + written.size() > context.environment.maxTextSize) {
    logActionError(context, "Nachricht zu groß zum Bearbeiten!"_cp.view());
    return;
  }
  message.body.text.edit().replace(open + 1, replaced, written);
}

void changeSender(std::string_view value, FilterMessage& message, MessageFacts& facts,
                  ActionContext& context) {
  NameAndAddress parts;
  if (!splitNameAddress(value, parts, context)) return;
  ftn::PackedMessage& header = message.header;
  if (parts.address) {
    const ftn::FtnAddress& from = *parts.address;
    if (isNetmail(message.body)) {
      ftn::FtnAddress to{zoneOf(recipientAddress(message, facts)),
                         static_cast<std::uint16_t>(header.destNet),
                         static_cast<std::uint16_t>(header.destNode), 0};
      if (!replaceAddressKludges(message.body, "FMPT", from.point, intlLine(to, from), context)) {
        return;
      }
    } else {
      rewriteOriginAddress(message, from, context);
    }
    header.origNet = from.net;
    header.origNode = from.node;
  }
  ftn::setField(header.fromUserName, parts.name);
}

// A MSGID made of the sender address, which also becomes the header's origin net and
// node. A message that has a MSGID keeps it: replies to it must still find it.
void addMsgid(FilterMessage& message, MessageFacts& facts, ActionContext& context) {
  if (!message.body.msgid.empty()) {
    if (context.environment.debugLines()) {
      logMessage(context.log, LogClass::kDetail,
                 "  MSGID schon vorhanden, bleibt unverändert"_cp.view());
    }
    return;
  }
  ftn::PackedMessage& header = message.header;
  ftn::FtnAddress address{ftn::packetOriginAddress(message.packet).zone,
                          static_cast<std::uint16_t>(header.origNet),
                          static_cast<std::uint16_t>(header.origNode), 0};
  ftn::scanAddress(senderAddress(message, facts), address);
  header.origNet = address.net;
  header.origNode = address.node;
  message.body.msgid = " " + ftn::makeMsgid(context.msgid, address.zone, address.net, address.node,
                                            address.point, platform::secondsSinceEpoch());
}

}  // namespace

// One "Re:" and one "Re^n:" prefix go: 'RE: Re^2: x' becomes 'x', 'Re: Re: x' 'Re: x'.
void deleteReplyPrefix(ftn::PackedMessage& header) {
  std::string subject(ftn::fieldText(header.subject));
  if (ftn::startsWithNoCase(subject, "Re:")) {
    subject.erase(0, 3);
    ftn::trimBoth(subject);
  }
  if (ftn::startsWithNoCase(subject, "Re^")) {
    if (subject.size() > 4 && subject[4] == ':') {
      subject.erase(0, 5);
    } else if (subject.size() > 5 && subject[5] == ':') {
      subject.erase(0, 6);
    }
    ftn::trimBoth(subject);
  }
  ftn::setField(header.subject, subject);
}

// MSGID and REPLY are held apart from the other kludges: "MSGID" clears the MSGID; the
// REPLY goes when its kludge line would match like the others do.
void deleteKludge(std::string_view argument, ftn::MessageBody& body) {
  if (ftn::startsWithNoCase(argument, kMsgidKeyword)) {
    body.msgid.clear();
    return;
  }
  if (!body.reply.empty() &&
      ftn::startsWithNoCase(std::string(kReplyKludgeName) + body.reply, argument)) {
    body.reply.clear();
  }
  removeKludgeLines(body.kludges, argument);
}

void changeField(std::string_view argument, FilterMessage& message, MessageFacts& facts,
                 ActionContext& context) {
  std::string_view field = argument.substr(0, kChangeFieldLength);
  std::string_view value = ftn::trimLeft(argument.substr(field.size()));
  if (ftn::equalsNoCase(field, "EMP")) {
    changeRecipient(value, message, facts, context);
  } else if (ftn::equalsNoCase(field, "ABS")) {
    changeSender(value, message, facts, context);
  } else if (ftn::equalsNoCase(field, "BET")) {
    ftn::setField(message.header.subject, value);
  } else {
    logActionError(context, ftn::formatText("  ! Change '%s': erwartet EMP, ABS oder BET",
                                            cString(argument).c_str()));
  }
}

void addKludge(std::string_view argument, FilterMessage& message, MessageFacts& facts,
               ActionContext& context) {
  if (ftn::startsWithNoCase(argument, kMsgidKeyword)) {
    addMsgid(message, facts, context);
    return;
  }
  std::string& kludges = message.body.kludges;
  if (kludges.size() + 1 + argument.size() + kKludgeLineEnd.size() > ftn::kMaxKludgeTextLength) {
    logActionError(
        context, ftn::formatText("  ! Kludges zu lang, ADD_KLUDGE '%s' nicht ausgeführt"_cp.c_str(),
                                 cString(argument).c_str()));
    return;
  }
  kludges += ftn::kKludgeStart;
  kludges += argument;
  kludges += kKludgeLineEnd;
}

}  // namespace sievix
