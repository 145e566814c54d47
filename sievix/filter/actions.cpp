#include "sievix/filter/actions.h"

#include <optional>
#include <utility>

#include "common/address.h"
#include "common/cp437.h"
#include "common/text.h"
#include "common/text_io.h"
#include "formats/packed_message_writer.h"
#include "formats/packet_header.h"
#include "platform/platform.h"
#include "sievix/filter/exe_action.h"
#include "sievix/filter/seenby_path.h"
#include "sievix/filter/write_action.h"
#include "sievix/runtime/version.h"
#include "sievix/services/body_lines.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr char kKludgeStart = '\x01';
constexpr std::string_view kDefaultCopyArea = "SIEVIX";
constexpr std::string_view kNetmailArea = "NetMail";
constexpr std::string_view kMsgidKeyword = "MSGID";
constexpr std::string_view kReplyKludgeName = "REPLY:";
constexpr std::string_view kCopySubjectMark = "K:";
constexpr std::string_view kKludgeLineEnd = "\r\n";
constexpr std::size_t kMaxNameLength = 35;
constexpr std::size_t kMaxSubjectLength = 71;
constexpr std::size_t kChangeFieldLength = 3;
constexpr const char* kCopyNotWritten = "  ! Kopie nach '%s' nicht geschrieben";
constexpr const char* kMoveNotWritten =
    "  ! Kopie nach '%s' nicht geschrieben, Nachricht bleibt im PKT";

constexpr auto& kInfoBox =
    "         ┌────────────┤ Nachricht gefiltert von Sievix ├────────────┐\r\n"
    "         │ Kriterium: %-45s │\r\n"
    "         │ Übereinstimmung mit der %3i. Suche_nach Zeile            │\r\n"
    "         │ Ursprung:  %-45s │\r\n"
    "         └──────────────────────────────────────────────────────────┘\r\n"
    "\r\n"_cp;

void logError(ActionContext& context, std::string_view message) {
  logMessage(context.log, LogClass::kError, message);
}

// A value as "%s" reads it: up to its first NUL. Nothing behind a NUL may reach a message,
// where the NUL would end it early.
std::string_view untilNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string cString(std::string_view text) { return std::string(untilNul(text)); }

// ---- Kopie, Move -----------------------------------------------------------------------

enum class CopyKind { kKopie, kMove };

// The header the copy carries: with CopyMarking 0x01 a Kopie's subject gets "K:" in front;
// a user with a copy origin address sends the copy from its net and node.
ftn::PackedMessage copyHeader(const FilterMessage& message, CopyKind kind,
                              const ActionContext& context) {
  ftn::PackedMessage header = message.header;
  ftn::setField(header.subject, shownSubject(message));
  if (kind == CopyKind::kKopie && (context.copyMarking & kCopyMarkSubject) != 0) {
    ftn::setField(header.subject,
                  std::string(kCopySubjectMark) + std::string(ftn::fieldText(header.subject)));
  }
  if (context.user.copyOrigin.node != 0) {
    header.origNode = context.user.copyOrigin.node;
    header.origNet = context.user.copyOrigin.net;
  }
  return header;
}

// The MSGID the copy carries: a Kopie with CopyMarking 0x02 gets a new serial.
std::string copyMsgid(const FilterMessage& message, CopyKind kind, ActionContext& context) {
  std::string_view msgid = untilNul(message.body.msgid);
  if (msgid.empty() || kind != CopyKind::kKopie || (context.copyMarking & kCopyMarkMsgid) == 0) {
    return std::string(msgid);
  }
  return ftn::renewMsgidSerial(context.msgid, msgid,
                               platform::localTime(platform::secondsSinceEpoch()));
}

void appendLine(std::string& out, std::string_view prefix, std::string_view value) {
  out += prefix;
  out += value;
  out += '\r';
}

// The criterion's options KLUDGE, AREA and INFO tell in the copy where it came from.
void appendOriginNotes(std::string& out, const CriterionHit& hit, const std::string& fromArea) {
  if ((hit.options & kCriterionAreaKludge) != 0)
    appendLine(out,
               "\x01"
               "AREA:",
               fromArea);
  if ((hit.options & kCriterionAreaLine) != 0) appendLine(out, "AREA:", fromArea);
  if ((hit.options & kCriterionInfo) != 0) {
    out += ftn::formatText(kInfoBox.c_str(), cString(hit.name).c_str(), hit.searchLine,
                           fromArea.c_str());
  }
}

// A netmail's text as an echomail carries it: its tear and origin lines defused with '+'
// as their second character, its Via lines left out, every line ended by CR LF. Lines are
// taken whole, however long, and a last line without CR is kept too.
void appendNetmailText(std::string& out, std::string_view text) {
  std::string_view line;
  for (long next = nextWholeLine(text, 0, line); next >= 0;
       next = nextWholeLine(text, static_cast<std::size_t>(next), line)) {
    if (isViaLine(line)) continue;
    out += defusedLine(line);
    out += kKludgeLineEnd;
  }
}

// Tear line, origin line and, with ADD_SEENBY, a SEEN-BY line of the packet's destination
// for a netmail that goes into an echo area.
void appendEchoEnding(std::string& out, const FilterMessage& message, MessageFacts& facts,
                      CopyKind kind, const ActionContext& context) {
  std::string version(kProgramVersion);
  const std::string& sender = senderAddress(message, facts);
  const std::string& origin = context.environment.origin;
  if (!origin.empty()) {
    out += ftn::formatText("\r\n--- %s\r\n * Origin: %s (%s)", version.c_str(),
                           cString(origin).c_str(), sender.c_str());
  } else {
    out += ftn::formatText("\r\n--- %s\r\n * Origin: %s: %s (%s)", version.c_str(), "Aktion",
                           kind == CopyKind::kKopie ? "Kopie" : "Move", sender.c_str());
  }
  if (context.environment.addSeenby) {
    ftn::FtnAddress destination = ftn::packetDestinationAddress(message.packet);
    out += ftn::formatText("\rSEEN-BY: %u/%u\r", unsigned{destination.net},
                           unsigned{destination.node});
  }
}

// The copy as packed-message bytes: header, AREA line, MSGID, REPLY, kludges, the notes of
// the criterion's options, the text and its NUL.
std::string copyBytes(std::string_view area, const std::string& msgid, const CriterionHit& hit,
                      const FilterMessage& message, MessageFacts& facts, CopyKind kind,
                      const ActionContext& context) {
  const ftn::MessageBody& body = message.body;
  std::string notes;
  appendOriginNotes(notes, hit, cString(body.areaName));
  std::string netmailText;
  ftn::MessageParts parts;
  parts.area = area;
  parts.msgid = msgid;
  parts.reply = body.reply;
  parts.kludges = body.kludges;
  parts.text[0] = notes;
  if (!ftn::startsWith(body.areaName, kNetmailArea)) {
    parts.text[1] = body.text.view();
  } else {
    appendNetmailText(netmailText, body.text.view());
    if (ftn::findTextNoCase(area, kNetmailArea) < 0) {
      appendEchoEnding(netmailText, message, facts, kind, context);
    }
    parts.text[1] = netmailText;
  }
  std::string out;
  ftn::appendPackedMessage(out, copyHeader(message, kind, context), parts);
  return out;
}

// Kopie and Move. A copy that cannot be written completely leaves the message where it is:
// a Move then keeps it in the packet, and nothing is counted or remembered.
unsigned copyMessage(std::string_view argument, const CriterionHit& hit, FilterMessage& message,
                     MessageFacts& facts, ActionContext& context, CopyKind kind) {
  std::string_view area = argument.empty() ? kDefaultCopyArea : argument;
  std::string msgid = copyMsgid(message, kind, context);
  std::string bytes = copyBytes(area, msgid, hit, message, facts, kind, context);
  std::string areaText(area);
  if (!context.copies.writeCopy(bytes)) {
    const char* format = kind == CopyKind::kMove ? kMoveNotWritten : kCopyNotWritten;
    logError(context, ftn::formatText(format, areaText.c_str()));
    if (kind == CopyKind::kMove) {
      noteOutcome(context, {"nicht verschoben nach ", areaText, " (Kopie gescheitert)"});
    } else {
      noteOutcome(context, {"Kopie nach ", areaText, " gescheitert"});
    }
    return 0;
  }
  if (!msgid.empty() && context.remember != nullptr && !context.remember->entries.empty()) {
    rememberOperation(*context.remember, msgid, message.body.areaName);
  }
  std::size_t size = message.body.text.size();
  if (kind == CopyKind::kKopie) {
    countAction(context.statistics, CountedAction::kKopie, size);
    noteOutcome(context, {"kopiert nach ", areaText});
    return 0;
  }
  countAction(context.statistics, CountedAction::kMove, size);
  noteOutcome(context, {"verschoben nach ", areaText});
  return kMatchLeavesPacket;
}

// ---- List, Del_Re, Del_Kludge ------------------------------------------------------------

void listMessage(FilterMessage& message, ActionContext& context) {
  addMessageListRow(context.mail, context.reports, context.reportAddresses, message.body.areaName,
                    ftn::fieldText(message.header.fromUserName), shownSubject(message));
  countAction(context.statistics, CountedAction::kList, message.body.text.size());
}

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

// Removes every kludge line whose name begins with `name` (ASCII case ignored), with the
// rest of its line and its line end.
void removeKludgeLines(std::string& kludges, std::string_view name) {
  std::string needle(1, kKludgeStart);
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

// ---- Change --------------------------------------------------------------------------------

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
    logError(context,
             ftn::formatText("  ! Change: Adresse '%s' nicht lesbar, nichts geändert"_cp.c_str(),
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
    logError(context, "  ! Kludges zu lang, Change nicht ausgeführt"_cp.view());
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
    logError(context, "Nachricht zu groß zum Bearbeiten!"_cp.view());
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
    logError(context, ftn::formatText("  ! Change '%s': erwartet EMP, ABS oder BET",
                                      cString(argument).c_str()));
  }
}

// ---- ADD_KLUDGE ------------------------------------------------------------------------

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

void addKludge(std::string_view argument, FilterMessage& message, MessageFacts& facts,
               ActionContext& context) {
  if (ftn::startsWithNoCase(argument, kMsgidKeyword)) {
    addMsgid(message, facts, context);
    return;
  }
  std::string& kludges = message.body.kludges;
  if (kludges.size() + 1 + argument.size() + kKludgeLineEnd.size() > ftn::kMaxKludgeTextLength) {
    logError(context,
             ftn::formatText("  ! Kludges zu lang, ADD_KLUDGE '%s' nicht ausgeführt"_cp.c_str(),
                             cString(argument).c_str()));
    return;
  }
  kludges += kKludgeStart;
  kludges += argument;
  kludges += kKludgeLineEnd;
}

// ---- Zeichen_Ersetzen --------------------------------------------------------------------

struct ReplacementRule {
  std::string search;
  std::string replacement;
};

enum class RuleLine { kRule, kSkipped, kSyntaxError };

// A closing and then an opening double quote go.
std::string withoutQuotes(std::string_view text) {
  text = ftn::trimBoth(text);
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  return std::string(text);
}

// A rule line: search text, '=', replacement, each optionally quoted. The '=' is the first
// one behind the second quote; the character in front of it (the blank of 'a = b') is no
// part of the search text. Empty lines, comments (';') and lines of one character are
// skipped.
RuleLine readReplacementRule(std::string_view line, ReplacementRule& rule) {
  line = ftn::trimLeft(line);
  line = line.substr(0, line.find_first_of("\r\n"));
  if (line.size() < 2 || line.front() == ';') return RuleLine::kSkipped;
  std::size_t firstQuote = line.find('"');
  std::size_t secondQuote =
      firstQuote == std::string_view::npos ? firstQuote : line.find('"', firstQuote + 1);
  std::size_t equals = line.find('=', secondQuote == std::string_view::npos ? 0 : secondQuote);
  if (equals == std::string_view::npos) return RuleLine::kSyntaxError;
  rule.search = withoutQuotes(line.substr(0, equals == 0 ? 0 : equals - 1));
  rule.replacement = withoutQuotes(line.substr(equals + 1));
  return RuleLine::kRule;
}

enum class Replaced { kDone, kNoRoom };

// Every occurrence of the search text (case ignored as findTextNoCase does) is replaced,
// the search going on behind the replacement, so that a replacement holding its own search
// text is not replaced again. A longer replacement that would make the field longer than
// `limit` is left out, with this and every later occurrence unchanged.
Replaced replaceAll(std::string& field, const ReplacementRule& rule, std::size_t limit) {
  std::string result;
  std::size_t from = 0;
  std::size_t length = field.size();
  bool changed = false;
  Replaced outcome = Replaced::kDone;
  for (long found = ftn::findTextNoCase(field, rule.search, from); found >= 0;
       found = ftn::findTextNoCase(field, rule.search, from)) {
    std::size_t at = static_cast<std::size_t>(found);
    std::size_t grown = length - rule.search.size() + rule.replacement.size();
    if (rule.replacement.size() > rule.search.size() && grown > limit) {
      outcome = Replaced::kNoRoom;
      break;
    }
    result.append(field, from, at - from);
    result += rule.replacement;
    from = at + rule.search.size();
    length = grown;
    changed = true;
  }
  if (changed) {
    result.append(field, from, std::string::npos);
    field = std::move(result);
  }
  return outcome;
}

// The four fields Zeichen_Ersetzen works on, as working copies.
struct ReplacementFields {
  std::string text;
  std::string fromName;
  std::string toName;
  std::string subject;
};

void applyReplacementLine(std::string_view line, ReplacementFields& fields,
                          ActionContext& context) {
  ReplacementRule rule;
  RuleLine kind = readReplacementRule(untilNul(line), rule);
  if (kind == RuleLine::kSkipped) return;
  if (kind == RuleLine::kSyntaxError) {
    logError(context, ftn::formatText("  Syntax-Fehler: '%s'",
                                      cString(ftn::trimBoth(untilNul(line))).c_str()));
    return;
  }
  const std::pair<std::string*, std::size_t> targets[] = {
      {&fields.text, context.environment.maxTextSize},
      {&fields.fromName, kMaxNameLength},
      {&fields.toName, kMaxNameLength},
      {&fields.subject, kMaxSubjectLength},
  };
  for (const auto& [field, limit] : targets) {
    if (replaceAll(*field, rule, limit) == Replaced::kNoRoom) {
      logError(context, "  Zu wenig Speicher, Ersetzen nicht durchgeführt."_cp.view());
    }
  }
}

void replaceCharacters(std::string_view argument, int lineNumber, FilterMessage& message,
                       ActionContext& context) {
  UserScope user = userScopeOf(context.user);
  std::optional<std::string> path = userFile({context.environment.confinement, user, lineNumber},
                                             cString(argument), FileUse::kRead, context.log);
  if (!path) return;
  platform::File file = platform::File::open(*path, platform::OpenMode::kRead);
  if (!file.isOpen()) {
    logError(context,
             ftn::formatText("! Kann nicht öffnen: %s (Datei nicht vorhanden?!)"_cp.c_str(),
                             path->c_str()));
    return;
  }
  ftn::PackedMessage& header = message.header;
  ReplacementFields fields{
      std::string(message.body.text.view()), std::string(ftn::fieldText(header.fromUserName)),
      std::string(ftn::fieldText(header.toUserName)), std::string(ftn::fieldText(header.subject))};
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  noteTextFile(context.log, *path, reader.facts());
  std::string line;
  while (reader.readLine(line)) applyReplacementLine(line, fields, context);
  if (fields.text != message.body.text.view()) message.body.text.edit() = std::move(fields.text);
  ftn::setField(header.fromUserName, fields.fromName);
  ftn::setField(header.toUserName, fields.toName);
  ftn::setField(header.subject, fields.subject);
}

// ---- SEEN-BY and PATH ------------------------------------------------------------------

const char* distributionKeyword(ActionCode code) {
  switch (code) {
    case ActionCode::kAddSeenby:
      return "ADD_SEENBY";
    case ActionCode::kDelSeenby:
      return "DEL_SEENBY";
    case ActionCode::kKillSeenby:
      return "KILL_SEENBY";
    case ActionCode::kAddPath:
      return "ADD_PATH";
    case ActionCode::kDelPath:
      return "DEL_PATH";
    default:
      return "KILL_PATH";
  }
}

DistributionEdit runDistributionEdit(ActionCode code, std::string_view argument,
                                     const FilterMessage& message, const ActionContext& context,
                                     std::string& edited) {
  std::string_view text = message.body.text.view();
  bool netmail = isNetmail(message.body);
  std::size_t maxSize = context.environment.maxTextSize;
  switch (code) {
    case ActionCode::kAddSeenby:
      return addSeenby(text, argument, netmail, maxSize, edited);
    case ActionCode::kDelSeenby:
      return delSeenby(text, argument, netmail, edited);
    case ActionCode::kKillSeenby:
      return killSeenby(text, netmail, edited);
    case ActionCode::kAddPath:
      return addPath(text, argument, maxSize, edited);
    case ActionCode::kDelPath:
      return delPath(text, argument, netmail, edited);
    default:
      return killPath(text, netmail, edited);
  }
}

void editDistribution(ActionCode code, std::string_view argument, FilterMessage& message,
                      ActionContext& context) {
  std::string edited;
  switch (runDistributionEdit(code, argument, message, context, edited)) {
    case DistributionEdit::kChanged:
      message.body.text.edit() = std::move(edited);
      break;
    case DistributionEdit::kUnchanged:
      break;
    case DistributionEdit::kNotFound:
      logError(context, ftn::formatText("  Nicht gefunden: '%s'", cString(argument).c_str()));
      break;
    case DistributionEdit::kNetmailRefused:
      logError(context,
               ftn::formatText("  Aktion %s kann nicht bei NetMails ausgeführt werden."_cp.c_str(),
                               distributionKeyword(code)));
      break;
    case DistributionEdit::kTooLarge:
      logError(context, "Nachricht zu groß zum Bearbeiten!"_cp.view());
      break;
    case DistributionEdit::kBadAddress:
      logError(context, ftn::formatText("  ! Aktion %s: '%s' ist keine Adresse Netz/Knoten",
                                        distributionKeyword(code), cString(argument).c_str()));
      break;
  }
}

void noteChanged(ActionContext& context, std::string_view keyword) {
  noteOutcome(context, {"geändert ("_cp.view(), keyword, ")"});
}

unsigned writeAndNote(std::string_view argument, int lineNumber, FilterMessage& message,
                      MessageFacts& facts, ActionContext& context) {
  const int before = context.outcome != nullptr ? context.outcome->mailsWritten : 0;
  unsigned result = runWriteAction(argument, lineNumber, message, facts, context);
  if (context.outcome != nullptr) {
    const std::string count = std::to_string(context.outcome->mailsWritten - before);
    noteOutcome(context, {"geschrieben an ", count, " Empfänger"_cp.view()});
  }
  return result;
}

}  // namespace

std::string shownSubject(const FilterMessage& message) {
  return message.toRobot ? std::string(kHiddenPassword)
                         : std::string(ftn::fieldText(message.header.subject));
}

UserScope userScopeOf(const RecipientUser& user) {
  return {user.address, user.directory, user.filterPath};
}

void HitOutcome::add(std::initializer_list<std::string_view> pieces) {
  if (!words.empty()) words += ", ";
  for (std::string_view piece : pieces) words += piece;
}

void noteOutcome(ActionContext& context, std::initializer_list<std::string_view> pieces) {
  if (context.outcome != nullptr) context.outcome->add(pieces);
}

unsigned runAction(const ActionItem& action, const CriterionHit& hit, FilterMessage& message,
                   MessageFacts& facts, ActionContext& context) {
  // The argument as the action reads it: a C string without white space around it.
  std::string_view argument = ftn::trimBoth(untilNul(action.argument));
  switch (action.code) {
    case ActionCode::kKill:
      countAction(context.statistics, CountedAction::kKill, message.body.text.size());
      noteOutcome(context, {"gelöscht"_cp.view()});
      return kMatchLeavesPacket;
    case ActionCode::kKopie:
      return copyMessage(argument, hit, message, facts, context, CopyKind::kKopie);
    case ActionCode::kMove:
      return copyMessage(argument, hit, message, facts, context, CopyKind::kMove);
    case ActionCode::kList:
      listMessage(message, context);
      noteOutcome(context, {"gelistet"});
      return 0;
    case ActionCode::kWrite:
      return writeAndNote(argument, action.lineNumber, message, facts, context);
    case ActionCode::kDelRe:
      deleteReplyPrefix(message.header);
      noteChanged(context, "Del_Re");
      return 0;
    case ActionCode::kDelKludge:
      deleteKludge(argument, message.body);
      noteChanged(context, "Del_Kludge");
      return 0;
    case ActionCode::kNix:
      noteOutcome(context, {"nichts getan"});
      return 0;
    case ActionCode::kChange:
      changeField(argument, message, facts, context);
      noteChanged(context, "Change");
      return 0;
    case ActionCode::kAddKludge:
      addKludge(argument, message, facts, context);
      noteChanged(context, "ADD_KLUDGE");
      return 0;
    case ActionCode::kExe:
      noteOutcome(context, {runExeAction(argument, action.lineNumber, message, facts, context)
                                ? "Programm gestartet"
                                : "Programm nicht gestartet"});
      return 0;
    case ActionCode::kReplaceCharacters:
      replaceCharacters(argument, action.lineNumber, message, context);
      noteChanged(context, "Zeichen_Ersetzen");
      return 0;
    case ActionCode::kAddSeenby:
    case ActionCode::kDelSeenby:
    case ActionCode::kKillSeenby:
    case ActionCode::kAddPath:
    case ActionCode::kDelPath:
    case ActionCode::kKillPath:
      editDistribution(action.code, argument, message, context);
      noteChanged(context, distributionKeyword(action.code));
      return 0;
  }
  return 0;  // any other code byte does nothing
}

ftn::AttributeFlags readAttributeNames(std::string_view upperNames, Log& log) {
  ftn::AttributeFlags flags = ftn::parseAttributeFlags(upperNames);
  if (flags.suspicious) {
    logMessage(log, LogClass::kError,
               ftn::formatText(
                   "  Eines oder mehrere der in '%s' angegebenen Flags ist ungültig."_cp.c_str(),
                   std::string(upperNames).c_str()));
  }
  return flags;
}

}  // namespace sievix
