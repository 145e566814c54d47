#include "sievix/driver/message_loop.h"

#include "common/address.h"
#include "common/cp437.h"
#include "common/text.h"
#include "formats/packet_header.h"
#include "formats/packet_reader.h"
#include "platform/platform.h"
#include "sievix/driver/packet.h"
#include "sievix/driver/packet_reports.h"
#include "sievix/driver/packet_writer.h"
#include "sievix/driver/requests.h"
#include "sievix/driver/run.h"

using namespace ftn::literals;

namespace sievix {

namespace {

bool splitDue(const Run& run, const PacketContext& packet) {
  long every = run.config.maxMessages;
  long read = packet.outcome.messagesRead;
  return every > 0 && read > 0 && read % every == 0;
}

void logMessageDetails(Run& run, const ftn::PackedMessage& message, const ftn::MessageBody& body) {
  logDetail(run, "");
  // A netmail to the robot carries a password in its subject, which never goes into the log.
  std::string subject = shownSubject(ftn::fieldText(message.subject), body.areaName,
                                     ftn::fieldText(message.toUserName), run.config.akaNames);
  logDetail(run, ftn::formatText("  *  Bet.: %s", subject.c_str()));
  std::string from(ftn::fieldText(message.fromUserName));
  std::string to(ftn::fieldText(message.toUserName));
  logDetail(run, ftn::formatText("  *   von: %s an: %s", from.c_str(), to.c_str()));
  std::string date(ftn::fieldText(message.dateTime));
  logDetail(run, ftn::formatText("  * Datum: %s", date.c_str()));
  logDetail(run, ftn::formatText("  *  Area: %s (%lu Bytes)", body.areaName.c_str(),
                                 static_cast<unsigned long>(body.text.size())));
  if (!body.msgid.empty()) logDetail(run, ftn::formatText("  * MSGID:%s", body.msgid.c_str()));
  if (!body.reply.empty()) logDetail(run, ftn::formatText("  * REPLY:%s", body.reply.c_str()));
}

// Removes leading blanks and tabs of the to-name in its field, as the robot check does.
std::string_view trimToName(ftn::PackedMessage& message) {
  std::string name(ftn::trimLeft(ftn::fieldText(message.toUserName)));
  ftn::setField(message.toUserName, name);
  return ftn::fieldText(message.toUserName);
}

// A request to the robot in a packet from a configured user: answered, and followed by the
// user's error report. True when the message is kept back from the filtered copy.
bool serveRequestInPacket(Run& run, PacketContext& packet, const ftn::PackedMessage& message,
                          const ftn::MessageBody& body) {
  ftn::FtnAddress origin = ftn::packetOriginAddress(packet.header);
  ftn::FtnAddress destination = ftn::packetDestinationAddress(packet.header);
  std::string convertedText;
  RemoteRequest request =
      requestOf(body, ftn::fieldText(message.fromUserName), ftn::fieldText(message.subject),
                {origin.zone, static_cast<std::uint16_t>(message.origNet),
                 static_cast<std::uint16_t>(message.origNode), 0},
                {destination.zone, static_cast<std::uint16_t>(message.destNet),
                 static_cast<std::uint16_t>(message.destNode), 0},
                convertedText);
  const PacketUser& sender = packet.users.sender;
  if (sender.password.empty()) {
    logUnknownRequestSender(run, request.senderAddress);
    return false;
  }
  // The request acts for the packet's user, whatever its kludges claim.
  const RequestUser user{sender.address, sender.password, sender.filterPath, sender.directory};
  // What the request changes is published with the packet's commit.
  StagedFiles files(run.outbox, run.log);
  unsigned outcome = serveRequest(run, files, request, user);
  sendRequestErrorReport(run, files, request, user);
  // The reply tells the user what could not be changed; the run tells the sysop.
  if (files.notStaged() > 0) noteNotDone(run);
  return outcome != 0 && run.config.mode(kModeKillToSievix);
}

// What concerns a packet from a configured user: replies that go back to their area, and
// requests to the robot. True when the message is kept back from the filtered copy.
bool handleSenderUser(Run& run, PacketContext& packet, ftn::PackedMessage& message,
                      ftn::MessageBody& body) {
  if (!ftn::isNetmailAreaWithCase(body.areaName)) {
    if (run.remember.capacity > 0 && !body.reply.empty()) {
      moveReplyBack(run, run.senderRemember, body);
    }
    return false;
  }
  if (!isRobotName(trimToName(message), run.config.akaNames)) return false;
  return serveRequestInPacket(run, packet, message, body);
}

LoopEnd damaged(Run& run) {
  logReaderFailure(run);
  return LoopEnd::kDamaged;
}

// Splits the filtered copy when MAXMSGS says so; false after the fatal lines were logged.
bool splitWhenDue(Run& run, PacketContext& packet) {
  if (!splitDue(run, packet)) return true;
  logMessage(run.log, LogClass::kProgress, "- Splitte PKT");
  if (packet.writer.split() == WriterResult::kOk) return true;
  logFatalEnd(run);
  return false;
}

}  // namespace

void logReaderFailure(Run& run) {
  switch (run.reader.error) {
    case ftn::ReaderError::kNone:
      break;
    case ftn::ReaderError::kNoMemory:
      logMessage(
          run.log, LogClass::kFileError,
          "Nicht genügend Speicher vorhanden. Maximale Nachrichtengröße verringert."_cp.view());
      break;
    case ftn::ReaderError::kReadError:
      logMessage(run.log, LogClass::kFileError, "Fehler beim Lesen aus Datei!");
      break;
    case ftn::ReaderError::kTooLarge:
      logMessage(run.log, LogClass::kError, "Nachricht zu groß zum Bearbeiten!"_cp.view());
      break;
  }
}

void moveReplyBack(Run& run, const RememberTable& remembered, ftn::MessageBody& body) {
  std::optional<std::string> area = rememberedArea(remembered, body.reply);
  if (!area) return;
  std::string_view name = ftn::cut(*area, ftn::kMaxAreaNameLength);
  if (name == body.areaName) return;
  body.areaName = name;
  logMessage(run.log, LogClass::kReplyMoved,
             ftn::formatText("  = Verschiebe Nachricht zurück nach '%s'"_cp.c_str(),
                             body.areaName.c_str()));
}

LoopEnd filterPacketMessages(Run& run, PacketContext& packet) {
  const bool messy = run.config.option(kOptionMessyKludges);
  const bool details = run.config.debugLines();
  ftn::PackedMessage message;
  ftn::MessageBody body;
  while (true) {
    if (!splitWhenDue(run, packet)) return LoopEnd::kFatal;
    const bool allocated = run.reader.bufferSize != 0;
    ftn::MessageRead header = ftn::readPackedMessage(run.reader, packet.input, message);
    if (!allocated && run.reader.bufferSize != 0) {
      logDetail(run, ftn::formatText("  Max. MSG-Größe %li kB"_cp.c_str(),
                                     static_cast<long>(run.reader.bufferSize / 1024)));
    }
    if (header == ftn::MessageRead::kEnd) return LoopEnd::kRegular;
    if (header == ftn::MessageRead::kDamaged) return damaged(run);
    packet.outcome.messagesRead += 1;

    bool ended = false;
    std::size_t length = 0;
    if (ftn::readMessageBody(run.reader, packet.input, body, messy, ended, length) !=
        ftn::BodyRead::kRead) {
      return damaged(run);
    }
    packet.outcome.messagesReadable += 1;
    StatisticsEntry* statistics = countMessage(run, packet, body.areaName, length);
    if (details) logMessageDetails(run, message, body);

    bool keptBack = false;
    if ((packet.users.match & kSenderIsUser) != 0) {
      keptBack = handleSenderUser(run, packet, message, body);
    }
    unsigned result = filterMessage(run, packet, message, body, statistics);
    if ((result & kMatchFiltered) != 0) packet.outcome.messagesFiltered += 1;
    keptBack = keptBack || (result & kMatchLeavesPacket) != 0;
    if (!keptBack && !packet.writer.writeMessage(message, body)) {
      logMessage(run.log, LogClass::kFileError,
                 "Fehler beim Schreiben des PKT-Headers aufgetreten! (0)");
    }
    body.clear();
    if (ended) return LoopEnd::kRegular;
  }
}

}  // namespace sievix
