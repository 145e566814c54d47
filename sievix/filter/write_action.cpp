#include "sievix/filter/write_action.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/address.h"
#include "common/cp437.h"
#include "common/published_file.h"
#include "common/text.h"
#include "common/text_io.h"
#include "formats/stored_message.h"
#include "platform/platform.h"
#include "sievix/filter/message_template.h"
#include "sievix/runtime/version.h"
#include "sievix/services/body_lines.h"
#include "sievix/services/mail_writer.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::size_t kFieldCount = 6;
enum WriteField : std::size_t {
  kTextField,
  kRecipientsField,
  kSubjectField,
  kSenderField,
  kAttributesField,
  kFolderField
};

constexpr std::string_view kAbsEntry = "$ABS$";
constexpr std::string_view kEmpEntry = "$EMP$";
constexpr std::string_view kSubjectPlaceholder = "$BET$";
constexpr std::string_view kMoveFile = "MoveFile";
constexpr std::string_view kAreaRecipient = "AREA:";
constexpr std::string_view kReplyToKludge = "\x01REPLYTO";
constexpr std::string_view kReplyAddrKludge = "\x01REPLYADDR";
constexpr std::size_t kReplyToValue = 9;  // "\x01REPLYTO " and the address behind it
constexpr std::string_view kLineEnd = "\r\n";
// Echomail lines longer than this are broken at a blank at position 1 to 72.
constexpr std::size_t kEchomailLineLength = 73;
constexpr std::size_t kLastBreakPosition = 72;
constexpr std::size_t kCopyBlockSize = 4096;
constexpr std::string_view kDroppedKludges[] = {
    "\x01"
    "FMPT",
    "\x01INTL", "\x01TOPT", "\x01PID",
    "\x01"
    "CHRS"};

using Fields = std::array<std::string_view, kFieldCount>;

// Up to six fields separated by ';', each trimmed; more fields are ignored.
Fields splitFields(std::string_view argument) {
  Fields fields{};
  argument = ftn::trimLeft(argument);
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    std::size_t semicolon = argument.find(';');
    fields[i] = ftn::trimBoth(argument.substr(0, semicolon));
    if (semicolon == std::string_view::npos) break;
    argument.remove_prefix(semicolon + 1);
  }
  return fields;
}

struct Party {
  std::string name;
  std::string address;
};

// "name@address": the last '@' separates them, so a name may hold an '@' itself.
Party splitNameAddress(std::string_view entry) {
  std::size_t at = entry.rfind('@');
  return {std::string(ftn::trimBoth(entry.substr(0, at))),
          ftn::canonicalAddress(ftn::trimBoth(entry.substr(at + 1)))};
}

struct Recipient {
  Party party;
  std::string toLine;  // the value of a REPLYADDR kludge for a "$EMP$" recipient
  bool echomail = false;
};

// The text of the kludge line that begins at `start` in the kludge text, up to its CR.
std::string_view kludgeLineAt(std::string_view kludges, std::size_t start) {
  std::string_view rest = kludges.substr(start);
  return rest.substr(0, rest.find('\r'));
}

// The value of a REPLYADDR kludge: behind its name, an optional ':' and blanks.
std::string replyAddress(std::string_view kludges) {
  long found = ftn::findText(kludges, kReplyAddrKludge);
  if (found < 0) return {};
  std::string_view value =
      kludgeLineAt(kludges, static_cast<std::size_t>(found)).substr(kReplyAddrKludge.size());
  if (!value.empty() && value.front() == ':') value.remove_prefix(1);
  return std::string(ftn::trimBoth(value));
}

// "$EMP$": the name and address of a REPLYTO kludge, else the message's recipient. Behind
// a REPLYTO kludge a REPLYADDR kludge gives the "To:" line for the gateway it names.
Recipient replyToRecipient(const FilterMessage& message, MessageFacts& facts) {
  Recipient recipient;
  std::string_view kludges = message.body.kludges;
  long found = ftn::findText(kludges, kReplyToKludge);
  std::string_view line;
  if (found >= 0) line = kludgeLineAt(kludges, static_cast<std::size_t>(found));
  std::string_view value =
      line.size() > kReplyToValue ? ftn::trimBoth(line.substr(kReplyToValue)) : "";
  if (value.empty()) {
    recipient.party = {std::string(ftn::fieldText(message.header.toUserName)),
                       recipientAddress(message, facts)};
    return recipient;
  }
  std::size_t blank = value.find(' ');
  std::string_view name = blank == std::string_view::npos ? "" : ftn::trimBoth(value.substr(blank));
  recipient.party.address = ftn::canonicalAddress(value.substr(0, blank));
  recipient.party.name =
      name.empty() ? std::string(ftn::fieldText(message.header.toUserName)) : std::string(name);
  recipient.toLine = replyAddress(kludges);
  return recipient;
}

Recipient recipientOf(std::string_view entry, const FilterMessage& message, MessageFacts& facts) {
  Recipient recipient;
  if (ftn::equalsNoCase(entry, kEmpEntry)) {
    recipient = replyToRecipient(message, facts);
  } else if (entry.empty() || ftn::equalsNoCase(entry, kAbsEntry)) {
    recipient.party = {std::string(ftn::fieldText(message.header.fromUserName)),
                       senderAddress(message, facts)};
  } else if (entry.find('@') != std::string_view::npos) {
    recipient.party = splitNameAddress(entry);
  } else {
    recipient.party = {std::string(entry), senderAddress(message, facts)};
  }
  recipient.echomail = ftn::startsWithNoCase(recipient.party.name, kAreaRecipient);
  return recipient;
}

// The recipient entries of field 2: the entry itself, or the lines of the list file behind
// '@' that are neither empty nor comments. Nothing (logged) when the file is refused or
// missing.
std::optional<std::vector<std::string>> recipientEntries(std::string_view field,
                                                         const NameSource& names,
                                                         ActionContext& context) {
  if (field.empty() || field[0] != '@') return std::vector<std::string>{std::string(field)};
  std::string_view name = ftn::trimBoth(field.substr(1));
  std::optional<std::string> path;
  if (!name.empty()) {
    path = userFile(names, name, FileUse::kRead, context.log);
    if (!path) return std::nullopt;
  }
  platform::File file;
  if (path) file = platform::File::open(*path, platform::OpenMode::kRead);
  if (!file.isOpen()) {
    logMessage(context.log, LogClass::kError,
               ftn::formatText("  ! Empfänger-Datei '%s' fehlt!"_cp.c_str(),
                               path.value_or(std::string(name)).c_str()));
    return std::nullopt;
  }
  std::vector<std::string> entries;
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  noteTextFile(context.log, *path, reader.facts());
  std::string line;
  while (reader.readLine(line, std::string::npos)) {
    std::string_view entry = ftn::trimBoth(std::string_view(line));
    if (!entry.empty() && entry[0] != ';') entries.emplace_back(entry);
  }
  return entries;
}

// ---- MoveFile ---------------------------------------------------------------------------

std::string inDirectory(std::string_view directory, std::string_view name) {
  return ftn::withTrailingSeparator(std::string(directory)) + std::string(name);
}

// The target itself when it is free, else the name with its last character running
// through '0'-'9' and 'A'-'Z' (DOC.ZIP, DOC.ZI0, ...). Nothing when all are taken.
std::optional<std::string> freeTargetName(std::string target) {
  if (!platform::fileExists(target)) return target;
  char& last = target.back();
  for (char c = '0'; c <= 'Z'; c = c == '9' ? 'A' : static_cast<char>(c + 1)) {
    last = c;
    if (!platform::fileExists(target)) return target;
  }
  return std::nullopt;
}

// Copies the source completely beside the target, gives the copy the target's name
// (never replacing a file) and only then deletes the source.
bool moveFile(const std::string& source, const std::string& target, Log& log) {
  platform::File input = platform::File::open(source, platform::OpenMode::kRead);
  if (!input.isOpen()) return false;
  ftn::PublishResult result;
  ftn::PendingFile output = ftn::PendingFile::create(
      ftn::formatText("%s.%ld", target.c_str(), platform::currentProcessId()), result);
  if (!result.ok()) return false;
  std::array<char, kCopyBlockSize> block;
  for (std::size_t got = block.size(); got == block.size();) {
    got = input.read(block.data(), block.size());
    output.write(std::string_view(block.data(), got));
  }
  if (input.failed() || !output.publishNew(target).ok()) return false;
  input.close();
  if (!ftn::unpublish(source, platform::NameCase::kAny)) {
    logMessage(log, LogClass::kFileError,
               ftn::formatText("Kann Datei %s nicht löschen!"_cp.c_str(), source.c_str()));
  }
  return true;
}

// The file a file attach brought: the part of the subject behind its last separator, in the
// first packet directory that holds it. Nothing for a message without the FA attribute, and
// for names of packets and of the system's files (any sender can write any subject).
std::optional<std::string> attachedFile(std::string_view subject, const FilterMessage& message,
                                        const ActionContext& context) {
  if ((message.header.attribute & ftn::kAttrFileAttached) == 0) return std::nullopt;
  std::string_view name = ftn::trimBoth(subject.substr(ftn::fileNameStart(subject)));
  if (name.empty() || name == "." || name == ".." ||
      isSystemFileName(name, context.environment.packetExtension)) {
    return std::nullopt;
  }
  for (const std::string& packetDirectory : context.environment.packetDirectories) {
    std::string candidate = inDirectory(packetDirectory, name);
    if (platform::fileExists(candidate) && !platform::directoryExists(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

// Where the attached file goes: a free name in the directory behind "MoveFile", which must be
// the user's own or a shared one. Nothing (logged when refused) otherwise.
std::optional<std::string> moveTarget(std::string_view directory, std::string_view name,
                                      const NameSource& names, ActionContext& context) {
  Resolution folder =
      resolveUserDirectory(names.policy, names.user, directory, DirectoryUse::kMoveTarget);
  if (!folder.allowed()) {
    logMessage(context.log, LogClass::kError,
               refusalLine(directory, folder.refusal, names.lineNumber));
    return std::nullopt;
  }
  std::optional<std::string> target = freeTargetName(inDirectory(folder.path, name));
  if (!target) return std::nullopt;
  return userFile(names, *target, FileUse::kCreate, context.log);
}

// "MoveFile <directory>": the attached file is moved into the directory. The new path, or
// nothing (logged) when there is no such file, the target is refused or the move fails.
std::optional<std::string> moveAttachedFile(std::string_view field, const FilterMessage& message,
                                            const NameSource& names, ActionContext& context) {
  std::string_view subject = ftn::fieldText(message.header.subject);
  std::string_view directory = ftn::trimLeft(field.substr(kMoveFile.size()));
  std::optional<std::string> source = attachedFile(subject, message, context);
  std::optional<std::string> target;
  if (source && !directory.empty()) {
    std::string_view name = std::string_view(*source).substr(ftn::fileNameStart(*source));
    target = moveTarget(directory, name, names, context);
  }
  if (source && target) {
    logMessage(context.log, LogClass::kStatistics,
               ftn::formatText("  = Verschiebe '%s' nach '%s'", source->c_str(), target->c_str()));
    // While a packet is worked on, the move is made with the packet's commit.
    Outbox* outbox = context.mail.outbox;
    if (outbox != nullptr && outbox->active()) {
      if (outbox->move(*source, *target).ok()) return target;
    } else if (moveFile(*source, *target, context.log)) {
      return target;
    }
  }
  logMessage(context.log, LogClass::kError, "  FEHLER: Verschieben fehlgeschlagen.");
  return std::nullopt;
}

// ---- Subject, sender, attributes --------------------------------------------------------

std::string subjectOf(std::string_view field, const FilterMessage& message, const NameSource& names,
                      ActionContext& context) {
  std::string subject = shownSubject(message);
  if (field.empty()) return subject;
  if (ftn::startsWithNoCase(field, kMoveFile)) {
    return moveAttachedFile(field, message, names, context).value_or(subject);
  }
  std::string text(field);
  long found = ftn::findTextNoCase(text, kSubjectPlaceholder);
  if (found >= 0)
    text.replace(static_cast<std::size_t>(found), kSubjectPlaceholder.size(), subject);
  return text;
}

Party senderOf(std::string_view field, const FilterMessage& message, MessageFacts& facts) {
  if (ftn::equalsNoCase(field, kEmpEntry)) field = {};
  if (field.find('@') != std::string_view::npos) return splitNameAddress(field);
  if (ftn::startsWithNoCase(field, kAbsEntry)) {
    return {std::string(ftn::fieldText(message.header.fromUserName)),
            senderAddress(message, facts)};
  }
  // The message's own net and node in the zone and point of the packet's destination.
  ftn::FtnAddress destination = ftn::packetDestinationAddress(message.packet);
  destination.net = static_cast<std::uint16_t>(message.header.destNet);
  destination.node = static_cast<std::uint16_t>(message.header.destNode);
  std::string address = ftn::formatAddress(destination);
  std::string name(field.empty() ? ftn::fieldText(message.header.toUserName) : field);
  return {name, address};
}

struct Identity {
  std::uint16_t attributes = kDefaultNetmailAttributes;
  std::string msgid;
  std::string reply;
};

// The attribute word (default 0x01A1) masked with the user's mask; with "ORG" the mail
// keeps the message's MSGID and REPLY, otherwise it answers the message.
Identity identityOf(std::string_view field, const FilterMessage& message, ActionContext& context) {
  std::string names(field);
  ftn::upperAscii(names);
  ftn::AttributeFlags flags = readAttributeNames(names, context.log);
  Identity identity;
  std::uint16_t word = flags.word == 0 ? kDefaultNetmailAttributes : flags.word;
  identity.attributes = static_cast<std::uint16_t>(word & context.user.attributeMask);
  if (names.find("ORG") != std::string::npos) {
    // The value keeps the blank behind "MSGID:"; the kludge the mail writer makes has its own.
    identity.msgid = ftn::trimLeft(std::string_view(message.body.msgid));
    identity.reply = message.body.reply;
  } else {
    identity.reply = message.body.msgid;
  }
  return identity;
}

// ---- The text of a mail -----------------------------------------------------------------

bool isDroppedKludge(std::string_view line) {
  for (std::string_view name : kDroppedKludges) {
    if (ftn::startsWithNoCase(line, name)) return true;
  }
  return false;
}

// Breaks a line longer than 73 characters at its last blank at position 1 to 72 (the
// blank is dropped), the rest likewise; a rest without such a blank is written whole.
void writeBrokenLine(std::string_view line, std::string& out) {
  while (line.size() > kEchomailLineLength) {
    std::size_t blank = line.rfind(' ', kLastBreakPosition);
    if (blank == std::string_view::npos || blank == 0) break;
    out.append(line.substr(0, blank));
    out.append(kLineEnd);
    line.remove_prefix(blank + 1);
  }
  out.append(line);
  out.append(kLineEnd);
}

// The message itself: its kludges but FMPT, INTL, TOPT, PID and CHRS, then its text, as it
// is for a netmail; for an echomail without Via, SEEN-BY and PATH lines, with tear and
// origin lines made harmless and long lines broken.
void writeMessageItself(const FilterMessage& message, bool echomail, std::string& out) {
  std::string_view kludges = message.body.kludges;
  std::string_view line;
  for (long next = nextWholeLine(kludges, 0, line); next >= 0;
       next = nextWholeLine(kludges, static_cast<std::size_t>(next), line)) {
    if (isDroppedKludge(line)) continue;
    out.append(line);
    out.append(kLineEnd);
  }
  std::string_view text = message.body.text.view();
  if (!echomail) {
    out.append(text);
    return;
  }
  for (long next = nextWholeLine(text, 0, line); next >= 0;
       next = nextWholeLine(text, static_cast<std::size_t>(next), line)) {
    if (isRoutingLine(line)) continue;
    writeBrokenLine(defusedLine(line), out);
  }
}

// Tear line, origin line and, in a new packet, the SEEN-BY line of an echomail.
void writeEchomailTail(const Party& sender, const Recipient& recipient, const Mail& mail,
                       const ActionContext& context, std::string& out) {
  const std::string& origin = context.environment.origin;
  std::string version(kProgramVersion);
  if (origin.empty()) {
    out.append(ftn::formatText("\r\n--- %s\r\n * Origin: (%s)\r", version.c_str(),
                               sender.address.c_str()));
  } else {
    out.append(ftn::formatText("\r\n--- %s\r\n * Origin: %s (%s)\r", version.c_str(),
                               origin.c_str(), sender.address.c_str()));
  }
  if (mail.mode == MailOutputMode::kPacket && context.environment.addSeenby) {
    std::string_view address = recipient.party.address;
    std::size_t colon = address.find(':');
    if (colon != std::string_view::npos) address.remove_prefix(colon + 1);
    address = address.substr(0, address.find('.'));
    out.append("SEEN-BY: ");
    out.append(address);
    out.push_back('\r');
  }
}

struct Outgoing {
  std::optional<std::string> templatePath;
  std::string subject;
  Party sender;
  Identity identity;
  std::string folder;
};

MailRequest mailRequest(const Outgoing& outgoing, const Recipient& recipient,
                        const FilterMessage& message, const ActionContext& context) {
  MailRequest request;
  request.fromName = outgoing.sender.name;
  request.fromAddress = outgoing.sender.address;
  request.toName = recipient.party.name;
  request.toAddress = recipient.party.address;
  request.subject = outgoing.subject;
  request.msgid = outgoing.identity.msgid;
  request.reply = outgoing.identity.reply;
  request.mode = context.mail.replyMode();
  request.packetPassword = context.user.password;
  request.attributes = outgoing.identity.attributes;
  request.folder = outgoing.folder;
  request.defaultRecipient = std::string(ftn::fieldText(message.header.fromUserName));
  // "Area:AREA" without a name of its own goes to the message's sender.
  bool ownName = recipient.party.name.find(':', kAreaRecipient.size()) != std::string::npos;
  if (recipient.echomail && !ownName && request.mode == MailOutputMode::kStoredMessage) {
    request.toName += ':';
  }
  return request;
}

void writeOneMail(const Outgoing& outgoing, const Recipient& recipient, ftn::TextReader* reader,
                  FilterMessage& message, MessageFacts& facts, ActionContext& context) {
  Mail mail;
  if (!composeMail(context.mail, mailRequest(outgoing, recipient, message, context), mail)) {
    std::string path = mail.path;
    if (path.empty() && context.mail.fipsMode()) path = importFilePath(context.mail);
    logMessage(context.log, LogClass::kError,
               ftn::formatText("  ! Kann MSG '%s' nicht anlegen!", path.c_str()));
    return;
  }
  if (!recipient.toLine.empty()) mail.write("To: " + recipient.toLine + "\r\n");
  if (reader != nullptr) {
    reader->rewind();
    fillTemplate(messageTemplateContext(message, facts), *reader, mail.bytes);
  } else {
    writeMessageItself(message, recipient.echomail, mail.bytes);
  }
  if (recipient.echomail) writeEchomailTail(outgoing.sender, recipient, mail, context, mail.bytes);
  mail.write(std::string_view("\0", 1));
  // A new packet ends behind its only message.
  if (mail.mode == MailOutputMode::kPacket) mail.write(std::string_view("\0\0", 2));
  if (context.mail.fipsMode()) mail.write("\r\n@EndText\r\nWriteMail\r\n");
  if (closeMail(context.mail, mail)) {
    countAction(context.statistics, CountedAction::kWrite, message.body.text.size());
    if (context.outcome != nullptr) context.outcome->mailsWritten += 1;
  }
}

}  // namespace

unsigned runWriteAction(std::string_view argument, int lineNumber, FilterMessage& message,
                        MessageFacts& facts, ActionContext& context) {
  Fields fields = splitFields(argument);
  const UserScope user = userScopeOf(context.user);
  const NameSource names{context.environment.confinement, user, lineNumber};
  Outgoing outgoing;
  if (!fields[kTextField].empty()) {
    outgoing.templatePath = userFile(names, fields[kTextField], FileUse::kRead, context.log);
    if (!outgoing.templatePath) return 0;
  }
  if (!fields[kFolderField].empty()) {
    Resolution folder = resolveUserDirectory(context.environment.confinement, user,
                                             fields[kFolderField], DirectoryUse::kMessageFolder);
    if (!folder.allowed()) {
      logMessage(context.log, LogClass::kError,
                 refusalLine(fields[kFolderField], folder.refusal, lineNumber));
      return 0;
    }
    outgoing.folder = folder.path;
  }
  std::optional<std::vector<std::string>> entries =
      recipientEntries(fields[kRecipientsField], names, context);
  outgoing.subject = subjectOf(fields[kSubjectField], message, names, context);
  outgoing.sender = senderOf(fields[kSenderField], message, facts);
  outgoing.identity = identityOf(fields[kAttributesField], message, context);
  platform::File templateFile;
  if (outgoing.templatePath) {
    templateFile = platform::File::open(*outgoing.templatePath, platform::OpenMode::kRead);
    if (!templateFile.isOpen()) {
      logMessage(context.log, LogClass::kError,
                 ftn::formatText("  ! Text '%s' fehlt!", outgoing.templatePath->c_str()));
      return 0;
    }
  }
  if (!entries) return 0;
  ftn::TextReader reader(templateFile, ftn::TextDecoding::kCp437OrUtf8);
  if (outgoing.templatePath) noteTextFile(context.log, *outgoing.templatePath, reader.facts());
  for (const std::string& entry : *entries) {
    writeOneMail(outgoing, recipientOf(entry, message, facts),
                 outgoing.templatePath ? &reader : nullptr, message, facts, context);
  }
  return 0;
}

}  // namespace sievix
