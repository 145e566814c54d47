#include "sievix/driver/netmail_scan.h"

#include "common/address.h"
#include "common/cp437.h"
#include "common/text.h"
#include "formats/packed_message.h"
#include "formats/stored_message.h"
#include "platform/platform.h"
#include "sievix/driver/packet.h"
#include "sievix/driver/request_commit.h"
#include "sievix/driver/requests.h"
#include "sievix/driver/run.h"
#include "sievix/robot/robot.h"
#include "sievix/robot/robot_files.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// The request's text: behind the header up to its NUL or the end of the file, through the
// packet reader and its size limit; empty when it cannot be read (the reader's reason is
// logged). The text stays in the reader's buffer until the reader is used again.
ftn::MessageText readRequestText(Run& run, platform::File& file) {
  ftn::PacketString string;
  if (ftn::readPacketString(run.reader, file, string) == ftn::StringRead::kFailed) {
    logReaderFailure(run);
    return {};
  }
  return {string.text, string.length};
}

// A request to the robot: its user is found by the sender address; a user with a
// password gets it served.
void serveStoredRequest(Run& run, platform::File& file, ftn::StoredMessageHeader& header,
                        const std::string& path) {
  ftn::MessageBody body;
  body.areaName = ftn::kNetmailArea;
  body.text = readRequestText(run, file);
  ftn::splitKludges(body.text, body, run.config.option(kOptionMessyKludges));
  std::string convertedText;
  RemoteRequest request =
      requestOf(body, ftn::fieldText(header.fromUserName), ftn::fieldText(header.subject),
                {header.origZone, header.origNet, header.origNode, 0},
                {header.destZone, header.destNet, header.destNode, 0}, convertedText);
  SenderUser user =
      findUserBySender(run.config.userValues, request.senderAddress, run.config.homeDirectory);
  if (user.password.empty()) {
    logUnknownRequestSender(run, request.senderAddress);
    return;
  }
  // The user is the one of the sender address: the request acts for him. What it produces
  // is published together with its deletion (or mark), exactly once.
  const RequestUser requestUser{request.senderAddress, user.password, user.filterPath,
                                user.directory};
  beginRequest(run);
  StagedFiles files(run.outbox, run.log);
  unsigned outcome = serveRequest(run, files, request, requestUser);
  if ((outcome & kFilterChanged) != 0) sendRequestErrorReport(run, files, request, requestUser);
  file.close();
  static_cast<void>(commitRequest(run, path, files.notStaged() == 0));
}

void scanStoredMessage(Run& run, const std::string& path) {
  // Read only: its mark or deletion is a step of the request's commit.
  platform::File file = platform::File::open(path, platform::OpenMode::kRead);
  if (!file.isOpen()) {
    printAndLog(
        run, LogClass::kError,
        ftn::formatText("Fehler beim Lesen des Nachrichtenkopfes aufgetreten! (%s)", path.c_str()));
    noteNotDone(run);
    return;
  }
  ftn::StoredMessageHeader header;
  ftn::readStoredMessageHeader(file, header);
  if ((header.attribute & ftn::kAttrReceived) != 0) {
    logDetail(run, "  Ignoriere Nachricht mit 'Received' Flag.");
    return;
  }
  std::string toName(ftn::trimLeft(ftn::fieldText(header.toUserName)));
  ftn::setField(header.toUserName, toName);
  if (!isRobotName(toName, run.config.akaNames)) {
    logDetail(run, "  Ignoriere Nachricht, die nicht für mich ist."_cp.view());
    return;
  }
  serveStoredRequest(run, file, header, path);
  // Each file starts with an empty reader; the file may be closed or gone by now.
  if (!ftn::resetPacketReader(run.reader, file) && file.isOpen()) {
    logMessage(run.log, LogClass::kFileError, "In der Datei verlaufen ;-)");
  }
}

void scanFolder(Run& run, const NetmailFolder& folder) {
  run.console.progress(ftn::formatText(" - %s... ", folder.directory.c_str()));
  std::vector<std::string> names = platform::listFiles(folder.directory, "*.MSG");
  logDetail(run, ftn::formatText("Scan: %s*.MSG... (%i MSGs)", folder.directory.c_str(),
                                 static_cast<int>(names.size())));
  for (const std::string& name : names) scanStoredMessage(run, folder.directory + name);
  run.console.progress("ok.\n");
}

}  // namespace

int scanNetmailFolders(Run& run) {
  run.console.progress("\nNM-Folder werden durchsucht...\n");
  logMessage(run.log, LogClass::kProgress, "NM-Folder werden durchsucht...");
  if (!run.requestsBlocked) {
    for (const NetmailFolder& folder : run.config.netmailFolders) scanFolder(run, folder);
  }
  if (run.mail.mailsNotWritten > 0) noteNotDone(run);
  return run.exitCode;
}

}  // namespace sievix
