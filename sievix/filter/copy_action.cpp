#include "sievix/filter/copy_action.h"

#include <string>

#include "common/address.h"
#include "common/cp437.h"
#include "common/text.h"
#include "formats/packed_message_writer.h"
#include "formats/packet_header.h"
#include "platform/platform.h"
#include "sievix/filter/action_names.h"
#include "sievix/filter/action_support.h"
#include "sievix/runtime/version.h"
#include "sievix/services/body_lines.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::string_view kDefaultCopyArea = "SIEVIX";
constexpr std::string_view kCopySubjectMark = "K:";
constexpr std::string_view kKludgeLineEnd = "\r\n";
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
    out += ftn::formatText(
        "\r\n--- %s\r\n * Origin: %s: %s (%s)", version.c_str(), "Aktion",
        cString(actionName(kind == CopyKind::kKopie ? ActionCode::kKopie : ActionCode::kMove))
            .c_str(),
        sender.c_str());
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
  if (!ftn::isNetmailAreaWithCase(body.areaName)) {
    parts.text[1] = body.text.view();
  } else {
    appendNetmailText(netmailText, body.text.view());
    if (!ftn::mentionsNetmailArea(area)) {
      appendEchoEnding(netmailText, message, facts, kind, context);
    }
    parts.text[1] = netmailText;
  }
  std::string out;
  ftn::appendPackedMessage(out, copyHeader(message, kind, context), parts);
  return out;
}

}  // namespace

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
    logActionError(context, ftn::formatText(format, areaText.c_str()));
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

}  // namespace sievix
