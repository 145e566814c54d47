/*
 * Builds mails in memory and brings them to disk as a numbered stored message, a numbered packet
 * or a record appended to an import file. composeMail settles the mode and the path, tests that
 * the place can be written and fills the start of the bytes; the mail then stays open for its text
 * until it is finished, closed or discarded. While an outbox is active, closing hands the bytes to
 * it for a later commit instead of publishing them. MailContext holds what the mails share, such
 * as the name counters, the temporary serial and the count of mails not written.
 */
#include "sievix/services/mail_writer.h"

#include "common/address.h"
#include "common/dates.h"
#include "common/file_names.h"
#include "common/published_file.h"
#include "common/text.h"
#include "formats/packed_message_writer.h"
#include "formats/packet_header.h"
#include "formats/stored_message.h"
#include "platform/platform.h"
#include "sievix/runtime/version.h"

namespace sievix {

namespace {

constexpr std::string_view kAreaRecipient = "AREA:";
constexpr std::size_t kMaxRecipientLength = 34;
constexpr int kMaxPublishAttempts = 1000;
// Temporary mail files: "SVX<process>_<serial>.TMP" beside where the mail will lie.
constexpr std::string_view kTemporaryPrefix = "SVX";
constexpr std::string_view kTemporaryExtension = ".TMP";
constexpr std::string_view kNewPacketExtension = "PKT";

// An address text read as "%hi:%hi/%hi.%u": the point stays 0 when there is no '.'.
ftn::FtnAddress readAddress(std::string_view text) {
  ftn::FtnAddress address;
  ftn::scanAddress(text, address);
  return address;
}

// The serial is raised before use, so two mails of one process never share a name, and the process
// id keeps running processes apart. Process 412 with serial 7 gives "SVX412_7.TMP".
// removeStaleMailFiles reads the id back out of this form, so both must change together.
std::string temporaryName(MailContext& context, const std::string& directory) {
  context.temporarySerial += 1;
  return ftn::formatText("%s%.*s%ld_%ld%.*s", ftn::withTrailingSeparator(directory).c_str(),
                         static_cast<int>(kTemporaryPrefix.size()), kTemporaryPrefix.data(),
                         platform::currentProcessId(), context.temporarySerial,
                         static_cast<int>(kTemporaryExtension.size()), kTemporaryExtension.data());
}

// Asked when a mail is composed and again when it is closed. The answer must be the same both
// times, since stage() passes on a temporary path that the outbox itself reserved.
bool staging(const MailContext& context) {
  return context.outbox != nullptr && context.outbox->active();
}

// "  Kann '%s' nicht erstellen." and, on a line of its own, why.
void reportNotCreatable(MailContext& context, const std::string& path,
                        const ftn::PublishResult& result) {
  std::string text = ftn::formatText("  Kann '%s' nicht erstellen.", path.c_str());
  std::string cause = ftn::causeLine(result);
  if (context.log != nullptr) {
    logMessage(*context.log, LogClass::kError, text);
    logMessage(*context.log, LogClass::kError, cause);
  }
  if (context.console != nullptr) context.console->print("\n" + text + "\n" + cause);
}

// Reserves the temporary file beside the mail's final place (through the outbox while one
// is active), so that a folder that cannot be written is noticed when the mail is opened.
bool reserveTemporary(MailContext& context, Mail& mail, const std::string& directory) {
  ftn::PublishResult result;
  if (staging(context)) {
    std::optional<std::string> temporary =
        context.outbox->reserve(ftn::withTrailingSeparator(directory), result);
    if (temporary) {
      mail.temporaryPath = *temporary;
      return true;
    }
  } else {
    mail.temporaryPath = temporaryName(context, directory);
    // Cleared first so that the error read after a failure belongs to this attempt and not to an
    // earlier call.
    platform::clearSystemError();
    platform::File file = platform::File::open(mail.temporaryPath, platform::OpenMode::kCreateNew);
    // The file is closed at once and only holds the place; publish() creates it again under the
    // same path with the real content.
    if (file.isOpen() && file.close()) return true;
    result = {ftn::PublishStep::kCreate, platform::lastSystemError()};
    static_cast<void>(ftn::unpublish(mail.temporaryPath));
  }
  // With the path emptied, a later discardMail has no file to remove.
  mail.temporaryPath.clear();
  reportNotCreatable(context, mail.path, result);
  context.mailsNotWritten += 1;
  return false;
}

// The folder of a stored message: the given one, else the first folder of the
// recipient's zone, else the last folder without zone, else the first folder.
std::string chooseFolder(MailContext& context, const MailRequest& request, int recipientZone) {
  if (!request.folder.empty()) return ftn::withTrailingSeparator(request.folder);
  // With folder zones 0, 2, 0 a recipient in zone 2 gets the second folder, and one in zone 5 gets
  // the third, the last without a zone. With zones 1, 2 a recipient in zone 5 falls back to the
  // first. An exact match ends the search; a folder without zone does not, because a match may
  // still follow.
  int chosen = -1;
  for (std::size_t i = 0; i < context.netmailFolders.size(); ++i) {
    const NetmailFolder& folder = context.netmailFolders[i];
    if (folder.zone == recipientZone) {
      chosen = static_cast<int>(i);
      break;
    }
    if (folder.zone == 0) chosen = static_cast<int>(i);
  }
  if (chosen < 0) chosen = 0;
  // Must come before the indexing below, as index 0 does not exist in an empty list.
  // composeStoredMessage takes the empty result as a failure.
  if (context.netmailFolders.empty()) return {};
  return context.netmailFolders[static_cast<std::size_t>(chosen)].directory;
}

void kludge(std::string& out, std::string_view text) {
  out.append(text);
  out.append("\r\n");
}

void storedMessageKludges(MailContext& context, const MailRequest& request,
                          const ftn::FtnAddress& from, const ftn::FtnAddress& to,
                          std::string& out) {
  kludge(out, "\x01PID: " + std::string(kProgramVersion));
  // A MSGID given in the request is used as it is; otherwise a new one is made from the sender's
  // address and the shared serial state.
  std::string msgid = request.msgid.empty()
                          ? ftn::makeMsgid(*context.msgid, from.zone, from.net, from.node,
                                           from.point, platform::secondsSinceEpoch())
                          : request.msgid;
  kludge(out, "\x01MSGID: " + msgid);
  // Point lines are written only for addresses that have a point. The literal is split after \x01
  // because F is a hexadecimal digit and would otherwise be read as part of the escape; the T of
  // TOPT is not, so that one can stay whole.
  if (from.point != 0)
    kludge(out, ftn::formatText("\x01"
                                "FMPT %u",
                                unsigned{from.point}));
  if (to.point != 0) kludge(out, ftn::formatText("\x01TOPT %u", unsigned{to.point}));
  if (to.zone != 0) kludge(out, "\x01INTL " + ftn::intlKludgeValue(to, from));
  if (!request.reply.empty()) kludge(out, "\x01REPLY:" + request.reply);
  // Split for the same reason as FMPT: C is a hexadecimal digit.
  kludge(out,
         "\x01"
         "CHRS: IBMPC 2");
}

// Fills the header, settles the path, reserves the temporary file and only then builds the bytes,
// so a mail that cannot be placed costs no MSGID serial. The message text belongs after the kludge
// lines written here.
bool composeStoredMessage(MailContext& context, const MailRequest& request, Mail& mail) {
  ftn::FtnAddress from = readAddress(request.fromAddress);
  ftn::FtnAddress to = readAddress(request.toAddress);
  ftn::StoredMessageHeader header;
  ftn::setField(header.fromUserName, request.fromName);
  ftn::setField(header.toUserName, mail.toName);
  ftn::setField(header.subject, request.subject);
  ftn::FtsDate date = ftn::ftsDateNow();
  ftn::setField(header.dateTime, std::string_view(date.data()));
  header.origNode = from.node;
  header.origNet = from.net;
  header.origZone = from.zone;
  header.origPoint = from.point;
  header.destNode = to.node;
  header.destNet = to.net;
  header.destZone = to.zone;
  header.destPoint = to.point;
  header.attribute = request.attributes;

  std::string directory = chooseFolder(context, request, to.zone);
  // The name it would take now; a mail published with a commit takes the next free one then.
  NameCounters guess = context.names;
  mail.path = directory.empty() ? std::string() : nextFreeName(directory, "MSG", guess);
  if (!staging(context)) context.names = guess;
  if (directory.empty() || mail.path.empty()) {
    // No system call failed here, hence the error code 0.
    reportNotCreatable(context, mail.path, {ftn::PublishStep::kCreate, 0});
    context.mailsNotWritten += 1;
    return false;
  }
  if (!reserveTemporary(context, mail, directory)) return false;
  const auto bytes = ftn::encodeStoredMessageHeader(header);
  mail.bytes.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  storedMessageKludges(context, request, from, to, mail.bytes);
  return true;
}

// Opens the import file once only to learn whether it can be written, then builds the record in
// memory. No temporary file is reserved, so discarding such a mail leaves nothing to remove.
bool composeImportRecord(MailContext& context, const MailRequest& request, Mail& mail) {
  std::string path = importFilePath(context);
  platform::File file = platform::File::open(path, platform::OpenMode::kAppend);
  if (!file.isOpen()) return false;
  file.close();
  mail.path = path;
  // The private attribute decides both switches; a leading "!" turns a switch off.
  bool direct = (request.attributes & ftn::kAttrPrivate) != 0;
  if (mail.mode == MailOutputMode::kImportScanned) mail.bytes += "Scanned\n";
  mail.bytes += direct ? "SendDirect\n" : "!SendDirect\n";
  mail.bytes += direct ? "PrivateMail\n" : "!PrivateMail\n";
  // The header lines end with @BeginText, so whatever is added to the mail next is message text
  // until finishMail writes @EndText.
  mail.bytes += ftn::formatText(
      "ClearMsgText\r\nArea %s\r\nFrom %s\r\nFromAdr %s\r\nTo %s\r\nToAdr %s\r\nSubject %s\r\n"
      "@BeginText\r\n",
      "NETMAIL", request.fromName.c_str(), request.fromAddress.c_str(), mail.toName.c_str(),
      request.toAddress.c_str(), request.subject.c_str());
  return true;
}

bool composePacket(MailContext& context, const MailRequest& request, std::string_view area,
                   Mail& mail) {
  ftn::FtnAddress from = readAddress(request.fromAddress);
  ftn::FtnAddress to = readAddress(request.toAddress);
  if (context.debug && context.log != nullptr) {
    logMessage(*context.log, LogClass::kDetail,
               ftn::formatText("    Erzeuge PKT und Nachricht von %s an %s",
                               request.fromAddress.c_str(), request.toAddress.c_str()));
  }
  NameCounters guess = context.names;
  // Without a packet directory the path stays empty, which is reported below like a name that
  // could not be found.
  mail.path = context.newPacketDirectory.empty()
                  ? std::string()
                  : nextFreeName(context.newPacketDirectory, kNewPacketExtension, guess);
  if (!staging(context)) context.names = guess;
  if (mail.path.empty()) {
    reportNotCreatable(context, mail.path, {ftn::PublishStep::kCreate, 0});
    context.mailsNotWritten += 1;
    return false;
  }
  if (!reserveTemporary(context, mail, context.newPacketDirectory)) return false;
  ftn::PacketHeader header = ftn::newPacketHeader(
      from, to, request.packetPassword, "", platform::localTime(platform::secondsSinceEpoch()));
  // The order of the bytes is fixed: packet header, message header, then the text, which must
  // begin with the AREA line for the message to be taken as echomail. The kludge lines come after
  // it.
  mail.bytes.assign(reinterpret_cast<const char*>(header.bytes.data()), header.bytes.size());
  ftn::PackedMessage message;
  message.origNode = from.node;
  message.origNet = from.net;
  message.destNode = to.node;
  message.destNet = to.net;
  ftn::FtsDate date = ftn::ftsDateNow();
  // Copied by index because the field has a fixed size; the date must have at least as many
  // elements.
  for (std::size_t i = 0; i < message.dateTime.size(); ++i) message.dateTime[i] = date[i];
  ftn::setField(message.toUserName, mail.toName);
  ftn::setField(message.fromUserName, request.fromName);
  ftn::setField(message.subject, request.subject);
  ftn::appendPackedMessageHeader(mail.bytes, message);
  kludge(mail.bytes, "AREA:" + std::string(area));
  kludge(mail.bytes, "\x01MSGID: " + ftn::makeMsgid(*context.msgid, from.zone, from.net, from.node,
                                                    from.point, platform::secondsSinceEpoch()));
  if (!request.reply.empty()) kludge(mail.bytes, "\x01REPLY:" + request.reply);
  kludge(mail.bytes,
         "\x01"
         "CHRS: IBMPC 2");
  return true;
}

// Only meaningful for the two numbered kinds. Import records are appended to a file of fixed name
// and never get here.
std::string_view extensionOf(const Mail& mail) {
  return mail.mode == MailOutputMode::kPacket ? kNewPacketExtension : std::string_view("MSG");
}

// Writes the bytes into the temporary file and gives it the next free number, never
// replacing a file. The name chosen when the mail was opened is taken when it is still free.
ftn::PublishResult publish(MailContext& context, Mail& mail) {
  ftn::PublishResult result;
  ftn::PendingFile file = ftn::PendingFile::create(mail.temporaryPath, result);
  if (!result.ok()) return result;
  file.write(mail.bytes);
  // keep() leaves the finished file under its temporary name, so several final names can be tried
  // without writing the content again.
  result = file.keep();
  if (!result.ok()) return result;
  std::string directory = ftn::directoryOf(mail.path);
  // Only a name already taken leads to another attempt; success or a different error ends the
  // loop. If all attempts meet existing files, the last kExists stays in the result and counts as
  // a failure.
  for (int attempt = 0; attempt < kMaxPublishAttempts; ++attempt) {
    result = ftn::publishKept(mail.temporaryPath, mail.path, false);
    if (result.failed != ftn::PublishStep::kExists) break;
    mail.path = nextFreeName(directory, extensionOf(mail), context.names);
  }
  if (!result.ok()) static_cast<void>(ftn::unpublish(mail.temporaryPath));
  return result;
}

// Appends the record in one write under the import file's lock; a record that could not
// be written whole is cut off again, so that the point program never reads half of one.
ftn::PublishResult appendImportRecord(Mail& mail) {
  platform::clearSystemError();
  platform::File file = platform::File::open(mail.path, platform::OpenMode::kAppend);
  if (!file.isOpen() || !file.lockExclusive()) {
    return {ftn::PublishStep::kCreate, platform::lastSystemError()};
  }
  // Measured under the lock, so the length cannot include half a record of another writer that
  // takes the same lock. If the file has 1200 bytes and only 100 of a 300-byte record fit, it is
  // cut back to 1200.
  std::int64_t before = file.size();
  bool written = file.write(mail.bytes) && file.flush();
  ftn::PublishResult result;
  // The system error is fetched before truncate and close, which could overwrite it.
  if (!written) result = {ftn::PublishStep::kWrite, platform::lastSystemError()};
  if (!written && before >= 0) static_cast<void>(file.truncate(before));
  // A failed close also counts as a failed write, but does not hide an earlier error.
  if (!file.close() && result.ok()) result = {ftn::PublishStep::kWrite, 0};
  return result;
}

// The mail handed to the outbox, to be published with its unit's commit.
ftn::PublishResult stage(MailContext& context, Mail& mail) {
  // An import record keeps its path, as it goes to the end of a known file. The numbered kinds
  // pass only directory and extension, because the path chosen at composing was a guess and the
  // number is given at the commit.
  if (mail.mode == MailOutputMode::kImport || mail.mode == MailOutputMode::kImportScanned) {
    return context.outbox->append(mail.path, mail.bytes);
  }
  std::string directory = ftn::directoryOf(mail.path);
  return context.outbox->numbered(mail.temporaryPath, directory, extensionOf(mail), mail.bytes);
}

}  // namespace

// The log, the console and the MSGID state are kept as pointers, so they must outlive the context.
MailContext makeMailContext(const Configuration& config, const std::string& packetDirectory,
                            Log& log, const Console& console, ftn::MsgidSerialState& msgid) {
  MailContext context;
  context.netmailFolders = config.netmailFolders;
  context.fipsDirectory = config.fipsMode ? config.fipsDirectory : std::string();
  context.newPacketDirectory =
      ftn::withTrailingSeparator(newPacketDirectoryFor(config, packetDirectory));
  context.names.messageCase = config.messageNameCase;
  context.debug = config.mode(kModeDebug);
  context.log = &log;
  context.console = &console;
  context.msgid = &msgid;
  return context;
}

std::string importFilePath(const MailContext& context) {
  // Outside FIPS mode the directory is empty and the result is just kImportFileName.
  return context.fipsDirectory + std::string(kImportFileName);
}

bool composeMail(MailContext& context, const MailRequest& request, Mail& mail) {
  // Everything from an earlier use of the object is dropped, including its temporary path, so a
  // mail must be closed or discarded before it is composed again.
  mail = Mail{};
  mail.mode = request.mode;
  mail.toName = request.toName;
  std::string area;
  // A stored message addressed to "AREA:" becomes a packet with echomail. "AREA: FIDO.TEST:John
  // Doe" gives area "FIDO.TEST" and recipient "John Doe"; without the second colon the recipient
  // is "All", and with nothing after it the default recipient of the request.
  if (mail.mode == MailOutputMode::kStoredMessage &&
      ftn::startsWithNoCase(request.toName, kAreaRecipient)) {
    // 5 is the length of kAreaRecipient.
    std::string_view rest = ftn::trimLeft(std::string_view(request.toName).substr(5));
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
      area = rest;
      mail.toName = "All";
    } else {
      area = rest.substr(0, colon);
      // The text is cut before it is trimmed, so leading blanks count towards the 34 characters.
      mail.toName = ftn::trimLeft(ftn::cut(rest.substr(colon + 1), kMaxRecipientLength));
      if (mail.toName.empty()) mail.toName = request.defaultRecipient;
    }
    mail.mode = MailOutputMode::kPacket;
  }
  bool opened = false;
  switch (mail.mode) {
    case MailOutputMode::kStoredMessage:
      opened = composeStoredMessage(context, request, mail);
      break;
    case MailOutputMode::kImportScanned:
    case MailOutputMode::kImport:
      opened = composeImportRecord(context, request, mail);
      break;
    case MailOutputMode::kPacket:
      opened = composePacket(context, request, area, mail);
      break;
  }
  mail.open = opened;
  if (!opened) mail.bytes.clear();
  return opened;
}

bool closeMail(MailContext& context, Mail& mail) {
  if (!mail.open) return false;
  // Marked closed before anything is written, so a second call returns false and cannot publish
  // the mail twice, even after a failure.
  mail.open = false;
  ftn::PublishResult result;
  // Tested first because stage() handles the import modes as well; the branches below write at
  // once.
  if (staging(context)) {
    result = stage(context, mail);
  } else if (mail.mode == MailOutputMode::kImport || mail.mode == MailOutputMode::kImportScanned) {
    result = appendImportRecord(mail);
  } else {
    result = publish(context, mail);
  }
  if (!result.ok()) {
    context.mailsNotWritten += 1;
    reportNotCreatable(context, mail.path, result);
  }
  mail.bytes.clear();
  return result.ok();
}

// Removes the reserved file, if there is one, and forgets the text. It is not counted as a mail
// not written.
void discardMail(MailContext& /*context*/, Mail& mail) {
  if (!mail.temporaryPath.empty()) static_cast<void>(ftn::unpublish(mail.temporaryPath));
  mail.open = false;
  mail.bytes.clear();
}

// The sign selects what is counted: 3 asks for at least 3 messages, -2 for at least 2 filtered
// ones. With 0 any count of messages is enough.
bool thresholdReached(int threshold, long messages, long filtered) {
  if (threshold >= 0) return messages >= threshold;
  return filtered >= -static_cast<long>(threshold);
}

bool finishMail(MailContext& context, Mail& mail, int threshold, long messages, long filtered) {
  if (!mail.open) return false;
  bool reached = thresholdReached(threshold, messages, filtered);
  // An import record is written even below the threshold; what is left out then is the WriteMail
  // line. The other kinds are dropped altogether.
  if (mail.mode == MailOutputMode::kImport || mail.mode == MailOutputMode::kImportScanned) {
    mail.write("\r\n@EndText\r\n");
    if (reached) mail.write("WriteMail\r\n");
    return closeMail(context, mail);
  }
  if (!reached) {
    discardMail(context, mail);
    // Dropping a mail below the threshold is a regular outcome, so it returns true; false means
    // that the mail was not open or could not be written.
    return true;
  }
  return closeMail(context, mail);
}

// Clears temporary files left by earlier runs from the folders mails are written to. It must run
// before this process opens its first mail, since files carrying its own process id are removed
// too.
void removeStaleMailFiles(const MailContext& context,
                          const std::vector<std::string>& packetDirectories) {
  std::vector<std::string> directories;
  for (const NetmailFolder& folder : context.netmailFolders)
    directories.push_back(folder.directory);
  directories.push_back(context.newPacketDirectory);
  for (const std::string& directory : packetDirectories) {
    directories.push_back(ftn::withTrailingSeparator(directory));
  }
  std::string mask = std::string(kTemporaryPrefix) + "*_*" + std::string(kTemporaryExtension);
  for (const std::string& directory : directories) {
    for (const std::string& name : platform::listFiles(directory, mask)) {
      // The number starts right after the prefix: "SVX412_7.TMP" gives 412.
      long process = ftn::readInteger(std::string_view(name).substr(kTemporaryPrefix.size()));
      // A file with our own id counts as a leftover, because the system may hand out the id of a
      // dead process again. Files of another process that is still running stay, as their mails
      // may be open.
      if (process == platform::currentProcessId() || !platform::processExists(process)) {
        // Best effort: a stale file that stays is tried again at the next start.
        static_cast<void>(platform::removeFile(ftn::withTrailingSeparator(directory) + name));
      }
    }
  }
}

}  // namespace sievix
