#include "sievix/driver/packet.h"

#include "common/cp437.h"
#include "common/text.h"
#include "formats/packed_message.h"
#include "formats/packet_header.h"
#include "platform/platform.h"
#include "sievix/driver/packet_commit.h"
#include "sievix/driver/packet_reports.h"
#include "sievix/driver/run.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// New packets that actions write while a packet is filtered go beside it (without
// PKTINDIR), so that the tosser takes them with it.
void placeNewPackets(Run& run, const std::string& packetDirectory) {
  run.mail.newPacketDirectory =
      ftn::withTrailingSeparator(newPacketDirectoryFor(run.config, packetDirectory));
}

// Opens the packet exclusively and clears away what an interrupted run left beside it. The
// packet stays held until it is finished, so that no other run takes it up meanwhile.
bool openPacket(Run& run, PacketContext& packet) {
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    packet.input = platform::File::open(packet.inputPath, platform::OpenMode::kReadExclusive);
    if (!packet.input.isOpen()) break;
    Recovery recovery =
        recoverPacket(packet.inputPath, commitPlacesOf(run, packet.directory), run.log);
    // Another run may have finished an earlier run's steps just before (and so given the
    // name to the copy): only the file that still has the name is the packet.
    if (recovery == Recovery::kClean &&
        packet.input.isNamed(packet.inputPath, platform::NameCase::kAny)) {
      return true;
    }
    packet.input.close();
    // Another run is finishing the packet's replacement: it is left to that run.
    if (recovery == Recovery::kBusy) break;
    // An earlier run's copy has just taken the packet's place: look at that one instead,
    // unless the packet ended up empty and is gone.
    if (!platform::fileExists(packet.inputPath)) return false;
  }
  printAndLog(
      run, LogClass::kFileError,
      ftn::formatText("Fehler: Kann Datei %s nicht öffnen"_cp.c_str(), packet.inputPath.c_str()));
  return false;
}

void logAddresses(Run& run, const ftn::PacketHeader& header) {
  ftn::FtnAddress from = ftn::packetOriginAddress(header);
  ftn::FtnAddress to = ftn::packetDestinationAddress(header);
  logMessage(run.log, LogClass::kProgress,
             ftn::formatText("  Von %i:%i/%i.%i an %i:%i/%i.%i", from.zone, from.net, from.node,
                             from.point, to.zone, to.net, to.node, to.point));
}

// A packet of no configured user is left alone or set aside as *.SEC (while it is still
// held).
void setAsideUnknown(Run& run, const PacketContext& packet) {
  if (!run.config.mode(kModeSmallLog)) {
    logMessage(run.log, LogClass::kProgress, "  Unbekannter User. Nichts gefiltert");
  }
  if (!run.config.option(kOptionSicherheit)) {
    run.console.progress(" Nicht bearbeitet");
    return;
  }
  logMessage(run.log, LogClass::kProgress, "  SICHERHEIT = ON: PKT in *.SEC umbenannt.");
  if (setAside(packet.inputPath, "SEC").empty()) {
    logMessage(
        run.log, LogClass::kFileError,
        ftn::formatText("Kann Datei %s nicht umbenennen!"_cp.c_str(), packet.inputPath.c_str()));
  }
  run.console.progress("umbenannt in *.SEC");
}

// A recipient user's filter file that yields no criteria, or a packet of no user.
void passOver(Run& run, PacketContext& packet) {
  dropPacketMails(run);
  if (packet.users.match == 0) {
    setAsideUnknown(run, packet);
    packet.input.close();
    return;
  }
  packet.input.close();
  std::string text = ftn::formatText("  Filterdatei %s existiert nicht/ist leer",
                                     packet.users.recipient.filterPath.c_str());
  logMessage(run.log, LogClass::kError, text);
  run.console.print("\n   ... " + text);
  // A filter file that cannot be read leaves the user's mail unfiltered: the batch learns
  // of it. An empty one is the user's choice.
  if (packet.filterMissing) noteNotDone(run);
}

void logRewriteDetails(Run& run, const PacketContext& packet) {
  const PacketUsers& users = packet.users;
  if ((users.match & kSenderIsUser) != 0) {
    logDetail(run, ftn::formatText("  Absender des PKTs konfiguriert: Suche nach MSGs an Sievix "
                                   "(Filterdatei: %s, PW: %s) & REMEMBER Check, KEIN FILTERN.",
                                   users.sender.filterPath.c_str(), "***"));
  }
  if ((users.match & kRecipientIsUser) != 0) {
    logDetail(
        run,
        ftn::formatText(
            "  Filtere MSGs an Empfänger des PKTs nach Filterdatei %s (%i Kriterien), Heimatverzeichnis '%s'."_cp
                .c_str(),
            users.recipient.filterPath.c_str(), static_cast<int>(packet.rules.criterionCount()),
            users.recipient.directory.c_str()));
  }
}

void finishRegularEnd(Run& run, PacketContext& packet) {
  const PacketOutcome& outcome = packet.outcome;
  run.console.progress(ftn::formatText("%li MSG(s) ok.", outcome.messagesRead));
  std::int64_t inputSize = packet.input.size();
  long kilobytes = static_cast<long>(inputSize < 0 ? 0 : inputSize / 1024);
  logMessage(run.log, LogClass::kStatistics,
             ftn::formatText("  PKT vollständig bearbeitet: %li MSGs, %i kB"_cp.c_str(),
                             outcome.messagesRead, static_cast<int>(kilobytes)));
  double percent = outcome.messagesRead == 0
                       ? 0.0
                       : 100.0 * static_cast<double>(outcome.messagesFiltered) /
                             static_cast<double>(outcome.messagesRead);
  logMessage(run.log, LogClass::kStatistics,
             ftn::formatText("                   gefiltert: %li MSGs (%1.2f %%)",
                             outcome.messagesFiltered, percent));
  run.totals.kilobytes += kilobytes;
  run.totals.messages += outcome.messagesRead;
  run.totals.filtered += outcome.messagesFiltered;
  sendErrorReport(run, packet);
}

// A damaged packet gets a line naming where it went, also when the reader had nothing to
// say (a packet cut inside a string).
void logSetAside(Run& run, const PacketContext& packet, const std::string& name) {
  logMessage(run.log, LogClass::kError,
             ftn::formatText("  PKT beschädigt, umbenannt in %s (%li MSGs lesbar)"_cp.c_str(),
                             name.c_str(), packet.outcome.messagesReadable));
}

// Puts the filtered copy in the packet's place, together with everything the packet
// produced (the outbox's outputs). False when the copy could not be written completely or
// could not take the packet's place: then the run ends, and the packet stays as it was (or
// a later run finishes the steps its journal records).
bool finishPacket(Run& run, PacketContext& packet, bool damaged, bool dropCopy) {
  std::int64_t mark = platform::clockHundredths();
  CommitOutcome outcome = packet.writer.commit(damaged, dropCopy, run.outbox);
  if (outcome.state == CommitState::kNothingChanged) {
    run.outbox.discard();
  } else {
    run.outbox.handOver();
  }
  run.mail.outbox = nullptr;
  if (!outcome.setAsideAs.empty() && outcome.setAsideAs != packet.setAsideAs) {
    logSetAside(run, packet, outcome.setAsideAs);
  }
  run.totals.excludedTime += platform::clockHundredths() - mark;
  return outcome.state == CommitState::kDone;
}

// The run ends: what the packet's copy left is dropped (a journal that is already written
// stays for a later run), the packet stays as it was, its report mails go unsent and what
// it produced is not published.
PacketResult endFatally(Run& run, PacketContext& packet) {
  run.console.print(ftn::formatText("\nPKT %s bleibt unverändert, Programmabbruch."_cp.c_str(),
                                    packet.inputPath.c_str()));
  packet.writer.abort();
  packet.input.close();
  dropPacketMails(run);
  run.outbox.discard();
  run.mail.outbox = nullptr;
  return PacketResult::kFatal;
}

PacketResult rewritePacket(Run& run, PacketContext& packet) {
  PacketWriterSetup setup;
  setup.inputPath = packet.inputPath;
  setup.header = packet.header;
  setup.places = commitPlacesOf(run, packet.directory);
  if (packet.writer.start(setup) != WriterResult::kOk) {
    logFatalEnd(run);
    return endFatally(run, packet);
  }
  const PacketUser& recipient = packet.users.recipient;
  if ((packet.users.match & kRecipientIsUser) != 0 && recipient.copyOrigin.zone != 0) {
    // The tosser checks the packet of copies as one more packet of the link: it carries the
    // link's packet password, not the user's password for Sievix.
    packet.writer.sendCopiesToPacket(
        CopyPacketSetup{recipient.copyOrigin, ftn::packetPassword(packet.header)});
  }
  logRewriteDetails(run, packet);
  LoopEnd end = filterPacketMessages(run, packet);
  if (end == LoopEnd::kFatal) return endFatally(run, packet);
  // The copy of a damaged packet is ended like any other, so that its readable messages
  // form a complete packet.
  packet.writer.endOutput();
  if (end == LoopEnd::kRegular) finishRegularEnd(run, packet);
  if (!ftn::resetPacketReader(run.reader, packet.input)) {
    logMessage(run.log, LogClass::kFileError, "In der Datei verlaufen ;-)");
  }
  std::int64_t inputSize = packet.input.size();
  finishPacketStatistics(run, packet, inputSize < 0 ? 0 : inputSize);
  const bool dropCopy =
      packet.writer.outputSize() == static_cast<std::int64_t>(ftn::kEmptyPacketSize) &&
      run.config.option(kOptionKillEmpty);
  if (dropCopy && !run.config.mode(kModeSmallLog)) {
    logMessage(run.log, LogClass::kStatistics, "  PKT ist jetzt leer => gelöscht"_cp.view());
  }
  // A damaged packet's new name is told before its log mail ends, under which it is set
  // aside with the commit (told again should it have to take another).
  if (end == LoopEnd::kDamaged) {
    packet.setAsideAs = setAsideName(packet.inputPath, "BAD");
    if (!packet.setAsideAs.empty()) logSetAside(run, packet, packet.setAsideAs);
  }
  // The log mail, the message list and the remembered operations are published with the
  // packet's copy: they wait in the outbox like the rest.
  finishPacketMails(run, packet);
  if (!finishPacket(run, packet, end == LoopEnd::kDamaged, dropCopy)) {
    logFatalEnd(run);
    return endFatally(run, packet);
  }
  packet.input.close();
  return PacketResult::kDone;
}

}  // namespace

CommitPlaces commitPlacesOf(Run& run, const std::string& directory) {
  CommitPlaces places;
  places.directory = directory;
  places.extension = run.packetExtension;
  places.newPacketDirectory = newPacketDirectoryFor(run.config, directory);
  places.names = &run.mail.names;
  return places;
}

PacketResult processPacket(Run& run, const std::string& directory, const std::string& path) {
  std::int64_t mark = platform::clockHundredths();
  std::string taking = ftn::formatText("■ Bearbeite %s... "_cp.c_str(), path.c_str());
  run.console.progress("\n" + taking);
  logMessage(run.log, LogClass::kProgress, taking);
  run.totals.packets += 1;

  PacketContext packet(run);
  packet.inputPath = path;
  packet.directory = ftn::directoryOf(path).empty() ? directory : ftn::directoryOf(path);
  if (!openPacket(run, packet)) return PacketResult::kDone;
  if (ftn::readPacketHeader(packet.input, packet.header) != ftn::HeaderRead::kRead) {
    logMessage(run.log, LogClass::kFileError, "Fehler beim Lesen des Headers aufgetreten! (0)");
    return PacketResult::kDone;
  }
  logAddresses(run, packet.header);
  if (!run.users.built) buildUserTable(run.users, run.config.userValues, run.log);
  packet.users =
      findPacketUsers(packet.header, run.config.akas, run.users, run.config.homeDirectory);
  loadRememberedOperations(run, packet);
  if (run.config.option(kOptionMarkPackets) &&
      ftn::carriesProcessingMark(packet.header, run.mark)) {
    run.console.progress("  PKT wurde schon von Sievix bearbeitet");
    logMessage(run.log, LogClass::kProgress, "  PKT wurde schon von Sievix bearbeitet");
    return PacketResult::kDone;
  }
  // What the packet produces (its report mails opened by the filter file included) waits in
  // the outbox until the packet's commit.
  run.outbox.begin(stageListPathFor(temporaryPathFor(packet.inputPath)));
  run.mail.outbox = &run.outbox;
  if ((packet.users.match & kRecipientIsUser) != 0) compileRecipientFilter(run, packet);
  run.totals.excludedTime += platform::clockHundredths() - mark;

  PacketResult result = PacketResult::kDone;
  // A filter file whose criteria were all disabled for their errors still has its packet
  // rewritten (its messages pass unchanged), so that the user gets his error report.
  const bool hasCriteria = packet.rules.criterionCount() > 0 || packet.criteriaDisabled > 0;
  if (((packet.users.match & kRecipientIsUser) != 0 && hasCriteria) ||
      (packet.users.match & kSenderIsUser) != 0) {
    if (run.config.option(kOptionMarkPackets)) ftn::setProcessingMark(packet.header, run.mark);
    placeNewPackets(run, packet.directory);
    result = rewritePacket(run, packet);
    placeNewPackets(run, run.packetDirectories.front());
  } else {
    passOver(run, packet);
  }
  // A packet passed over produced nothing.
  run.outbox.discard();
  run.mail.outbox = nullptr;
  run.log.taps = PacketLogTaps{};
  return result;
}

}  // namespace sievix
