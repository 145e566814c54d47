#include "sievix/services/remote_commands.h"

#include <algorithm>
#include <optional>

#include "common/cp437.h"
#include "common/text.h"
#include "common/text_io.h"
#include "sievix/runtime/version.h"
#include "sievix/services/body_lines.h"
#include "sievix/services/file_io.h"
#include "sievix/services/reports.h"
#include "sievix/services/text_store.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::string_view kReplySubject = "Anforderungsreport";
constexpr std::size_t kPasswordLength = 8;
constexpr std::size_t kHeadingLength = 22;  // "Bearbeite Kommando '':"
constexpr std::size_t kReplyRuleLength = 18;
constexpr char kKludgeStart = '\x01';
constexpr char kDoubleRule = '\xCD';  // '═'
constexpr char kSingleRule = '\xC4';  // '─'
constexpr std::uint8_t kEndOfText = 0x1A;
constexpr std::string_view kPassiveMark = ";PASSIV:";
constexpr std::string_view kCriterionWord = "Kriterium";
// The filter file is rewritten through a file of this name beside it.
constexpr std::string_view kFilterTemporarySuffix = ".TMP";
constexpr std::size_t kMaxFileLine = 159;

struct CommandWord {
  std::string_view word;
  RemoteCommand command;
  bool textCommand;
};

constexpr CommandWord kCommandWords[] = {
    {"%SEND FILTER", RemoteCommand::kSendFilter, false},
    {"%NEU", RemoteCommand::kNew, false},
    {"%ADD", RemoteCommand::kAdd, false},
    {"%DEL", RemoteCommand::kDelete, false},
    {"%PASSIV", RemoteCommand::kPassive, false},
    {"%AKTIV", RemoteCommand::kActive, false},
    {"%SEND_LOG", RemoteCommand::kSendLog, false},
    {"%SEND_STAT", RemoteCommand::kSendStat, false},
    {"%TEXT NEU", RemoteCommand::kTextNew, true},
    {"%TEXT INFO", RemoteCommand::kTextInfo, true},
    {"%TEXT DEL", RemoteCommand::kTextDelete, true},
    {"%TEXT SEND", RemoteCommand::kTextSend, true},
    {"%HILFE", RemoteCommand::kHelp, false},
    {"%HELP", RemoteCommand::kHelp, false},
    {"%END", RemoteCommand::kEnd, false},
};

// Everything one request works with; the reply is gathered here and written at its end.
struct Session {
  MailContext& mail;
  Log& log;
  const std::string& homeDirectory;
  const RemoteRequest& request;
  std::vector<std::string> reservedNames;
  Mail reply;
  unsigned outcome = 0;
};

void say(Session& session, std::string_view text) { session.reply.write(text); }

// A line that goes into the reply and, as an error, into the log.
void sayAndLog(Session& session, std::string_view text) {
  say(session, text);
  logMessage(session.log, LogClass::kError, text);
}

std::string cannotOpen(const std::string& path) {
  return ftn::formatText("! Kann nicht öffnen: %s (Datei nicht vorhanden?!)"_cp.c_str(),
                         path.c_str());
}

// ---- Password ----------------------------------------------------------------------------

// ASCII letters folded to lower case without a branch on the byte.
unsigned foldByte(unsigned char c) {
  unsigned upper = static_cast<unsigned>(static_cast<unsigned>(c) - 'A' <= 'Z' - 'A');
  return static_cast<unsigned>(c) | (upper << 5);
}

// The subject must begin with the password's first 8 characters, ASCII case ignored. Every
// character of the password is compared, whatever the first difference, so that the time
// taken tells nothing about how much of a guess was right.
bool passwordMatches(std::string_view subject, std::string_view password) {
  std::string_view expected = ftn::cut(password, kPasswordLength);
  if (expected.empty()) return false;  // a user without password takes no requests
  unsigned difference = subject.size() < expected.size() ? 1U : 0U;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    unsigned char given = i < subject.size() ? static_cast<unsigned char>(subject[i]) : 0;
    difference |= foldByte(given) ^ foldByte(static_cast<unsigned char>(expected[i]));
  }
  return difference == 0;
}

// ---- Files into the reply ------------------------------------------------------------------

// Copies a text file into the reply; a file that cannot be opened is reported with
// `shownName` in the reply and its path in the log.
void sendFile(Session& session, const std::string& path, const std::string& shownName) {
  platform::File file = platform::File::open(path, platform::OpenMode::kRead);
  if (!file.isOpen()) {
    say(session, cannotOpen(shownName));
    logMessage(session.log, LogClass::kError, cannotOpen(path));
    return;
  }
  copyTextFileIntoMail(file, session.reply);
}

void sendHelp(Session& session) {
  std::string path = session.homeDirectory + std::string(kHelpFileName);
  sendFile(session, path, path);
}

// ---- Filter file lines --------------------------------------------------------------------

// What a reader of text files sees of a file: its bytes up to a byte 0x1A, UTF-8 as CP437
// (the file is written back in its encoding by replaceTextFileWhole).
std::string textFileContent(const std::vector<std::uint8_t>& bytes) {
  return ftn::decodeTextFile(
             std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), kEndOfText)))
      .text;
}

// The line end the file uses: CR LF when its first line ends so, else LF.
std::string_view lineEndOf(std::string_view content) {
  std::size_t end = content.find('\n');
  return end != std::string_view::npos && end > 0 && content[end - 1] == '\r' ? "\r\n" : "\n";
}

// The next line of a file's content with its line end (LF or CR LF), as a text reader takes
// it: a line of more than 159 characters comes in pieces of 159 without line end.
std::string_view nextFileLine(std::string_view content, std::size_t& position) {
  std::string_view rest = content.substr(position);
  std::size_t end = rest.find('\n');
  std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
  std::size_t text = end == std::string_view::npos
                         ? rest.size()
                         : (end > 0 && rest[end - 1] == '\r' ? end - 1 : end);
  if (text > kMaxFileLine) length = kMaxFileLine;
  position += length;
  return rest.substr(0, length);
}

// The lines of a block with the given line end in place of "\n".
std::string withLineEnd(const std::string& block, std::string_view lineEnd) {
  if (lineEnd == "\n") return block;
  std::string converted;
  for (char c : block) {
    if (c == '\n') {
      converted.append(lineEnd);
    } else {
      converted += c;
    }
  }
  return converted;
}

// ---- %NEU and %ADD -----------------------------------------------------------------------

std::string filterTemporaryPath(const RemoteRequest& request) {
  return request.filterPath + std::string(kFilterTemporarySuffix);
}

// The old filter file as the block is appended to it: what a text reader sees of it, ending
// with a line break, so that the block begins a line of its own.
std::optional<std::string> oldFilterForAppend(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  switch (readWholeFile(path, bytes)) {
    case FileRead::kOk:
      break;
    case FileRead::kMissing:
      return std::string();
    case FileRead::kUnreadable:
      return std::nullopt;
  }
  std::string content = textFileContent(bytes);
  if (!content.empty() && content.back() != '\n') content.append(lineEndOf(content));
  return content;
}

void reportFilterNotWritten(Session& session, const std::string& path) {
  sayAndLog(session, ftn::formatText(
                         "Fehler beim Schreiben von %s! Filterdatei bleibt unverändert."_cp.c_str(),
                         path.c_str()));
}

BlockEnd writeFilterBlock(Session& session, std::size_t position, bool append) {
  const std::string& path = session.request.filterPath;
  std::optional<std::string> content = append ? oldFilterForAppend(path) : std::string();
  if (!content) {
    sayAndLog(session, cannotOpen(path));
    return {position, false};
  }
  std::string block;
  BlockEnd end = copyTextBlock(session.request.body, position, block, BlockMode::kFilter);
  *content += withLineEnd(block, content->empty() ? "\n" : lineEndOf(*content));
  switch (replaceTextFileWhole(path, filterTemporaryPath(session.request), *content)) {
    case FileWrite::kWritten:
      break;
    case FileWrite::kNotCreated:
    case FileWrite::kExists:
      sayAndLog(session, cannotOpen(path));
      return {position, false};  // the block's lines are read as commands
    case FileWrite::kNotWritten:
      reportFilterNotWritten(session, path);
      return end;
  }
  say(session, append
                   ? "Das neue Kriterium wurde an die Filterdatei angehängt."_cp.view()
                   : "Die alte Filterdatei wurde durch die zugeschickte neue ersetzt."_cp.view());
  session.outcome |= kFilterChanged;
  return end;
}

// ---- %DEL, %PASSIV, %AKTIV, %SEND_LOG, %SEND_STAT ----------------------------------------

// One walk over the filter file. The reply lines wait until the new file is in place.
struct Rewrite {
  RemoteCommand command = RemoteCommand::kDelete;
  std::string argument;
  std::string_view lineEnd = "\n";
  std::string output;
  std::string replyLines;
  bool copying = true;
  bool found = false;
};

std::string_view settingKeyword(RemoteCommand command) {
  return command == RemoteCommand::kSendLog ? "Send_Log" : "Send_Stat";
}

std::string settingValue(const Rewrite& rewrite) {
  std::string value(settingKeyword(rewrite.command));
  value += ' ';
  if (rewrite.argument.empty() || rewrite.argument.front() != '=') value += "= ";
  return value + rewrite.argument;
}

// Send_Log and Send_Stat: every line that sets the value (not a comment) is replaced.
void rewriteSettingLine(Rewrite& rewrite, std::string_view line) {
  long at = line.front() == ';' ? -1 : ftn::findTextNoCase(line, settingKeyword(rewrite.command));
  if (at < 0) {
    rewrite.output += line;
    return;
  }
  rewrite.output += line.substr(0, static_cast<std::size_t>(at));
  rewrite.output += settingValue(rewrite);
  rewrite.output += line.ends_with("\r\n") ? "\r\n" : "\n";
  rewrite.found = true;
  rewrite.replyLines +=
      ftn::formatText("Wert geändert auf '%s'"_cp.c_str(), rewrite.argument.c_str());
}

const char* criterionReply(RemoteCommand command) {
  switch (command) {
    case RemoteCommand::kDelete:
      return "Kriterium gelöscht: %s\n"_cp.c_str();
    case RemoteCommand::kPassive:
      return "Kriterium passiv: %s\n";
    default:
      return "Kriterium aktiv: %s\n";
  }
}

// %DEL, %PASSIV, %AKTIV: a criterion runs from its first line ("Kriterium", active or
// passive) to the line before the next criterion's first line.
void rewriteCriterionLine(Rewrite& rewrite, std::string_view line) {
  bool firstLine = ftn::findTextNoCase(line, kCriterionWord) >= 0 &&
                   (line.front() != ';' || ftn::startsWith(line, kPassiveMark));
  if (firstLine) {
    rewrite.copying = ftn::findTextNoCase(line, rewrite.argument) < 0;
    if (!rewrite.copying) {
      rewrite.found = true;
      rewrite.replyLines +=
          ftn::formatText(criterionReply(rewrite.command), rewrite.argument.c_str());
    }
  }
  if (rewrite.copying) {
    rewrite.output += line;
  } else if (rewrite.command == RemoteCommand::kPassive) {
    if (line.front() != ';') rewrite.output += kPassiveMark;
    rewrite.output += line;
  } else if (rewrite.command == RemoteCommand::kActive) {
    rewrite.output += ftn::startsWith(line, kPassiveMark) ? line.substr(kPassiveMark.size()) : line;
  }
}

void walkFilterFile(Rewrite& rewrite, std::string_view content) {
  bool setting =
      rewrite.command == RemoteCommand::kSendLog || rewrite.command == RemoteCommand::kSendStat;
  std::size_t position = 0;
  while (position < content.size()) {
    std::string_view line = nextFileLine(content, position);
    if (setting) {
      rewriteSettingLine(rewrite, line);
    } else {
      rewriteCriterionLine(rewrite, line);
    }
  }
  if (setting && !rewrite.found) {
    rewrite.output.append(rewrite.lineEnd);
    rewrite.output += settingValue(rewrite);
    rewrite.replyLines += "Neues Kommando hinzugefügt."_cp.view();
    rewrite.found = true;
  }
}

// Writes the walked file in the filter file's place; false when it stays as it was.
bool putRewrittenFilter(Session& session, const Rewrite& rewrite) {
  const std::string& path = session.request.filterPath;
  std::string temporary = filterTemporaryPath(session.request);
  switch (replaceTextFileWhole(path, temporary, rewrite.output)) {
    case FileWrite::kWritten:
      return true;
    case FileWrite::kNotCreated:
    case FileWrite::kExists:
      sayAndLog(session, cannotOpen(temporary));
      return false;
    case FileWrite::kNotWritten:
      break;
  }
  reportFilterNotWritten(session, path);
  return false;
}

void rewriteFilterFile(Session& session, std::string_view line, RemoteCommand command) {
  const std::string& path = session.request.filterPath;
  std::vector<std::uint8_t> bytes;
  if (readWholeFile(path, bytes) != FileRead::kOk) {
    sayAndLog(session, cannotOpen(path));
    return;
  }
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) {
    sayAndLog(
        session,
        "Kein Kriterium angegeben, %DEL nicht ausgeführt.\r\nFormat: %DEL <Kriterium>"_cp.view());
    return;
  }
  std::string content = textFileContent(bytes);
  Rewrite rewrite;
  rewrite.command = command;
  rewrite.argument = ftn::trimBoth(line.substr(blank + 1));
  rewrite.lineEnd = lineEndOf(content);
  walkFilterFile(rewrite, content);
  // A walk that found nothing gives back the file as it was: it is left alone.
  if (rewrite.found && !putRewrittenFilter(session, rewrite)) return;
  say(session, rewrite.replyLines);
  if (!rewrite.found) {
    say(session, ftn::formatText("Kriterium nicht gefunden: '%s'\n", rewrite.argument.c_str()));
  }
  session.outcome |= kFilterChanged;
}

// ---- The text store ----------------------------------------------------------------------

std::string ownerOf(const RemoteRequest& request) {
  return std::string(ftn::cut(request.senderAddress, kMaxOwnerLength));
}

bool ownedBySender(const TextStoreRecord& record, const RemoteRequest& request) {
  return ftn::fieldText(record.owner) == ownerOf(request);
}

std::string storePath(const Session& session, std::string_view name) {
  return session.request.userDirectory + std::string(name);
}

std::string argumentBehind(std::string_view line, std::size_t count) {
  return std::string(ftn::trimBoth(line.substr(count < line.size() ? count : line.size())));
}

// %TEXT NEU after the count: the name is checked, the record goes into the index, then the
// text is created; a text that cannot be created takes its record back out.
BlockEnd storeText(Session& session, std::string_view line, std::size_t position,
                   std::vector<TextStoreRecord> records, int& remaining) {
  std::string name = textNameOf(argumentBehind(line, 9));
  if (!isAcceptableTextName(name, session.reservedNames)) {
    sayAndLog(session, ftn::formatText("! Ungültiger Dateiname: '%s'"_cp.c_str(), name.c_str()));
    return {position, false};
  }
  std::string path = storePath(session, name);
  if (platform::fileExists(path) || platform::directoryExists(path)) {
    std::string text = ftn::formatText(
        "Eine Datei des Namens '%s' existiert schon.\r\nBitte wählen Sie einen anderen Dateinamen."_cp
            .c_str(),
        path.c_str());
    say(session, text + "\r\n");
    logMessage(session.log, LogClass::kError, text);
    return {position, false};
  }
  std::string index = storePath(session, kTextIndexName);
  std::string indexTemporary = storePath(session, kTextIndexTemporaryName);
  std::string before = encodeTextStore(records);
  records.push_back(makeTextStoreRecord(ownerOf(session.request), name));
  if (replaceFileWhole(index, indexTemporary, encodeTextStore(records)) != FileWrite::kWritten) {
    logMessage(session.log, LogClass::kError,
               ftn::formatText("Kann Datei %s nicht erstellen!", index.c_str()));
    return {position, false};
  }
  std::string text;
  BlockEnd end = copyTextBlock(session.request.body, position, text, BlockMode::kText);
  if (createFileWhole(path, storePath(session, kTextTemporaryName), text) != FileWrite::kWritten) {
    static_cast<void>(replaceFileWhole(index, indexTemporary, before));
    sayAndLog(session, cannotOpen(path));
    return {position, false};
  }
  say(session, ftn::formatText("Der Text wurde als %s gespeichert.\n", name.c_str()));
  remaining -= 1;
  return end;
}

// %TEXT INFO lists the sender's texts; %TEXT NEU stores one while the limit allows.
BlockEnd listOrStoreText(Session& session, std::string_view line, std::size_t position,
                         bool store) {
  int remaining = session.request.textLimit;
  std::vector<TextStoreRecord> records;
  StoreRead read = readTextStore(session.request.userDirectory, records);
  if (read == StoreRead::kOk) {
    if (!store) {
      say(session,
          "Verfügbare Dateien für Write-Funktion:\r\n--------------------------------------\r\n"_cp
              .view());
    }
    for (const TextStoreRecord& record : records) {
      if (!ownedBySender(record, session.request)) continue;
      remaining -= 1;
      if (!store) say(session, std::string(ftn::fieldText(record.name)) + "\r\n");
    }
  }
  if (!store) say(session, "\r\n");
  session.outcome |= kContentSent;
  if (remaining < 1) {
    say(session,
        "Sie dürfen leider keine weiteren Texte mehr speichern.\r\nLöschen Sie zunächst einen alten Text."_cp
            .view());
    return {position, false};
  }
  BlockEnd end{position, false};
  if (store && read == StoreRead::kFailed) {
    logMessage(session.log, LogClass::kError,
               ftn::formatText("Kann Datei %s nicht erstellen!",
                               storePath(session, kTextIndexName).c_str()));
  } else if (store) {
    end = storeText(session, line, position, records, remaining);
  }
  say(session,
      ftn::formatText("Sie können noch %i weitere Texte speichern."_cp.c_str(), remaining));
  return end;
}

void deleteStoredText(Session& session, std::string_view name) {
  platform::removeFile(storePath(session, name));
  std::string text = ftn::formatText("Datei %s geloescht.", std::string(name).c_str());
  logMessage(session.log, LogClass::kProgress, text);
  say(session, text);
}

void sendStoredText(Session& session, std::string_view name) {
  sendFile(session, storePath(session, name), std::string(name));
}

// %TEXT DEL and %TEXT SEND: the sender's records of the name (ASCII case ignored).
void deleteOrSendText(Session& session, std::string_view line, bool remove) {
  std::string requested = argumentBehind(line, remove ? 9 : 10);
  std::vector<TextStoreRecord> records;
  std::vector<TextStoreRecord> kept;
  bool selected = false;
  if (readTextStore(session.request.userDirectory, records) == StoreRead::kOk) {
    for (const TextStoreRecord& record : records) {
      std::string_view name = ftn::fieldText(record.name);
      if (!ownedBySender(record, session.request) || !ftn::equalsNoCase(name, requested) ||
          !isAcceptableTextName(name, session.reservedNames)) {
        kept.push_back(record);
        continue;
      }
      selected = true;
      if (remove) {
        deleteStoredText(session, name);
      } else {
        sendStoredText(session, name);
      }
    }
  }
  if (remove && selected &&
      replaceFileWhole(storePath(session, kTextIndexName),
                       storePath(session, kTextIndexTemporaryName),
                       encodeTextStore(kept)) != FileWrite::kWritten) {
    logMessage(session.log, LogClass::kError,
               ftn::formatText("Kann Datei %s nicht erstellen!",
                               storePath(session, kTextIndexName).c_str()));
  }
  if (!selected) say(session, cannotOpen(requested));
  session.outcome |= kContentSent;
}

// ---- The command loop --------------------------------------------------------------------

// Runs one command line; returns where the command loop goes on.
BlockEnd runCommand(Session& session, std::string_view line, std::size_t position) {
  RemoteCommand command = recogniseCommand(line, session.request.textLimit);
  switch (command) {
    case RemoteCommand::kSendFilter:
      sendFile(session, session.request.filterPath, session.request.filterPath);
      session.outcome |= kContentSent;
      break;
    case RemoteCommand::kNew:
    case RemoteCommand::kAdd:
      return writeFilterBlock(session, position, command == RemoteCommand::kAdd);
    case RemoteCommand::kDelete:
    case RemoteCommand::kPassive:
    case RemoteCommand::kActive:
    case RemoteCommand::kSendLog:
    case RemoteCommand::kSendStat:
      rewriteFilterFile(session, line, command);
      break;
    case RemoteCommand::kTextNew:
    case RemoteCommand::kTextInfo:
      return listOrStoreText(session, line, position, command == RemoteCommand::kTextNew);
    case RemoteCommand::kTextDelete:
    case RemoteCommand::kTextSend:
      deleteOrSendText(session, line, command == RemoteCommand::kTextDelete);
      break;
    case RemoteCommand::kHelp:
      sendHelp(session);
      session.outcome |= kContentSent;
      break;
    case RemoteCommand::kEnd:
      break;
    case RemoteCommand::kUnknown:
      sayAndLog(session, "Unbekannter Befehl: '" + std::string(line) + "'");
      break;
  }
  return {position, false};
}

bool endsRequest(std::string_view trimmed) {
  return isTearLine(trimmed) || trimmed == std::string_view("--\xFF", 3);
}

void writeHeading(Session& session, std::string_view line) {
  say(session, "\r\n\r\nBearbeite Kommando '");
  say(session, line);
  say(session, "':\r\n");
  say(session, std::string(kHeadingLength + line.size(), kSingleRule));
  say(session, "\r\n");
}

void runCommands(Session& session) {
  std::string_view body = session.request.body;
  std::size_t position = 0;
  while (true) {
    std::string_view raw;
    long next = ftn::nextLine(body, position, raw);
    if (next < 0) return;
    std::string_view line = ftn::trimBoth(raw);
    if (endsRequest(line)) return;
    position = static_cast<std::size_t>(next);
    if (line.empty() || line.front() == kKludgeStart) continue;
    writeHeading(session, line);
    BlockEnd end = runCommand(session, line, position);
    if (end.requestEnded) return;
    position = end.next;
  }
}

// ---- Reply ---------------------------------------------------------------------------------

bool openReply(Session& session) {
  const RemoteRequest& request = session.request;
  MailRequest mail;
  mail.fromName = kProgramVersion;
  mail.fromAddress = request.destinationAddress;
  mail.toName = request.senderName;
  mail.toAddress = request.senderAddress;
  mail.subject = kReplySubject;
  mail.reply = request.msgid;
  mail.mode = session.mail.replyMode();
  mail.attributes = request.attributes;
  if (composeMail(session.mail, mail, session.reply)) return true;
  // A stored message that cannot be created was reported by the mail writer itself.
  if (session.mail.fipsMode()) {
    logMessage(
        session.log, LogClass::kError,
        ftn::formatText("  Kann '%s' nicht erstellen.", importFilePath(session.mail).c_str()));
  }
  return false;
}

// The end of every reply: the text's NUL byte and, for an import record, its end lines.
void finishReply(Session& session) {
  session.reply.write(std::string_view("\0", 1));
  finishMail(session.mail, session.reply, 0, 0, 0);
}

// False when the request is refused for its password; the refusal is written.
bool passwordAccepted(Session& session) {
  std::string_view subject = ftn::trimBoth(session.request.subject);
  if (subject.empty()) {
    say(session, "Im Betreff der Nachricht wurde kein Passwort angegeben.\r\n");
    sendHelp(session);
    say(session, tearLine());
    logMessage(session.log, LogClass::kError, "  Kein Passwort angegeben!");
    return false;
  }
  if (passwordMatches(subject, session.request.password)) return true;
  sayAndLog(session, "! Falsches Passwort: '***', Befehl nicht ausgeführt."_cp.view());
  sendHelp(session);
  say(session, tearLine());
  return false;
}

std::vector<std::string> reservedNamesOf(const RemoteRequest& request) {
  std::vector<std::string> names = request.reservedNames;
  std::string filterName =
      request.filterPath.substr(ftn::fileNameStart(request.filterPath), std::string::npos);
  names.push_back(filterName);
  names.push_back(filterName + std::string(kFilterTemporarySuffix));
  names.emplace_back(kHelpFileName);
  return names;
}

bool toSystemAddress(const RemoteRequest& request) {
  for (const std::string& address : request.systemAddresses) {
    if (address == request.destinationAddress) return true;
  }
  return false;
}

}  // namespace

RemoteCommand recogniseCommand(std::string_view line, int textLimit) {
  for (const CommandWord& word : kCommandWords) {
    if (word.textCommand && textLimit <= 0) continue;
    if (ftn::startsWithNoCase(line, word.word)) return word.command;
  }
  return RemoteCommand::kUnknown;
}

unsigned processRemoteRequest(MailContext& mail, Log& log, const std::string& homeDirectory,
                              const RemoteRequest& request) {
  if (!toSystemAddress(request)) {
    logMessage(log, LogClass::kError,
               ftn::formatText("Nachricht an Sievix, %s von %s nicht an System-Aka gerichtet",
                               request.destinationAddress.c_str(), request.senderAddress.c_str()));
    return 0;
  }
  logMessage(
      log, LogClass::kProgress,
      ftn::formatText("  Bearbeite Anforderung von %s: '%s'", request.senderName.c_str(), "***"));
  Session session{mail, log, homeDirectory, request, reservedNamesOf(request), {}, 0};
  if (!openReply(session)) return 0;
  if (!passwordAccepted(session)) {
    finishReply(session);
    return 0;
  }
  say(session, std::string(kReplySubject) + "\r\n" + std::string(kReplyRuleLength, kDoubleRule));
  runCommands(session);
  say(session, helpFooter());
  finishReply(session);
  return session.outcome;
}

void sendFilterErrorReport(MailContext& mail, Log& log, const FilterCheck& check,
                           const ErrorReportRequest& request) {
  ErrorReportBuffer buffer;
  PacketLogTaps previous = log.taps;
  log.taps.errorReport = &buffer;
  log.taps.logMail = nullptr;
  if (check) check(request.filterPath);
  log.taps = previous;
  if (buffer.text.empty()) return;
  ReportAddresses addresses;
  addresses.origin = request.systemAddress;
  addresses.destination = request.senderAddress;
  addresses.userName = request.senderName;
  addresses.attributes = request.attributes;
  mailErrorReport(mail, addresses, buffer.text);
}

BlockEnd copyTextBlock(std::string_view body, std::size_t start, std::string& target,
                       BlockMode mode) {
  std::size_t position = start;
  bool continued = false;   // the piece is the rest of an over-long line
  bool leavingOut = false;  // the line the piece belongs to is left out
  while (true) {
    std::string_view line;
    long next = ftn::nextLine(body, position, line);
    if (next < 0) return {body.size(), true};
    bool cut = static_cast<std::size_t>(next) - position == line.size();
    if (!continued) {
      if (!line.empty() && line.front() == '%') return {position, false};
      if (mode == BlockMode::kFilter && isTearLine(line)) return {position, true};
      leavingOut = (!line.empty() && line.front() == kKludgeStart) ||
                   (mode == BlockMode::kFilter && line.empty());
    }
    if (!leavingOut) {
      target.append(line);
      if (!cut) target += '\n';
    }
    continued = cut;
    position = static_cast<std::size_t>(next);
  }
}

void copyTextFileIntoMail(platform::File& file, Mail& mail) {
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  std::string line;
  while (reader.readLine(line, kMaxFileLine)) {
    if (line.back() == '\n') line.pop_back();
    mail.write(line);
    mail.write("\r\n");
  }
}

}  // namespace sievix
