// The session of one request: destination, password and sender checks, the command loop
// within the request's bounds, the reply's head and tail.
#include "sievix/robot/session.h"

#include "common/address.h"
#include "common/cp437.h"
#include "common/ftn_vocabulary.h"
#include "common/text.h"
#include "sievix/robot/commands.h"
#include "sievix/robot/filter_edits.h"
#include "sievix/robot/text_commands.h"
#include "sievix/runtime/version.h"
#include "sievix/services/body_lines.h"
#include "sievix/services/reports.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::string_view kReplySubject = "Anforderungsreport";
constexpr std::size_t kPasswordLength = 8;
constexpr std::size_t kHeadingLength = 22;  // "Bearbeite Kommando '':"
constexpr std::size_t kReplyRuleLength = 18;
constexpr char kDoubleRule = '\xCD';  // '═'
constexpr char kSingleRule = '\xC4';  // '─'
// Room behind the reply's limit for what ends every reply: the line that says why it was
// cut, the tail, the NUL byte and the end of an import record.
constexpr std::size_t kClosingRoom = 512;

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

void sendHelp(Session& session) {
  std::string path = session.robot.homeDirectory + std::string(kHelpFileName);
  sendFile(session, path, path);
}

// False when the request is refused for its password; the refusal is written.
bool passwordAccepted(Session& session) {
  std::string_view subject = ftn::trimBoth(session.request.subject);
  if (subject.empty()) {
    say(session, "Im Betreff der Nachricht wurde kein Passwort angegeben.\r\n");
    sendHelp(session);
    logMessage(session.robot.log, LogClass::kError, "  Kein Passwort angegeben!");
    return false;
  }
  if (passwordMatches(subject, session.request.password)) return true;
  sayAndLog(session, "! Falsches Passwort: '***', Befehl nicht ausgeführt."_cp.view());
  sendHelp(session);
  return false;
}

// ---- Sender ------------------------------------------------------------------------------

// Two addresses are the same when they name the same four numbers; texts that are no full
// address are compared as they stand (ASCII case ignored).
bool sameAddress(std::string_view a, std::string_view b) {
  ftn::FtnAddress first;
  ftn::FtnAddress second;
  if (ftn::scanAddress(a, first) == 4 && ftn::scanAddress(b, second) == 4) return first == second;
  return ftn::equalsNoCase(a, b);
}

// The request must come from the user whose password it carries: a sender address in its
// kludges that names someone else is refused, so that no command acts for another user.
bool senderIsUser(Session& session) {
  const RemoteRequest& request = session.request;
  if (sameAddress(request.senderAddress, request.userAddress)) return true;
  sayAndLog(session,
            ftn::formatText(
                "! Absender %s ist nicht der Benutzer %s, Befehl nicht ausgeführt."_cp.c_str(),
                request.senderAddress.c_str(), request.userAddress.c_str()));
  return false;
}

// ---- The command loop --------------------------------------------------------------------

// Runs one command line; returns where the command loop goes on.
BlockEnd runCommand(Session& session, std::string_view line, std::size_t position) {
  RemoteCommand command = recogniseCommand(line, session.request.textLimit);
  switch (command) {
    case RemoteCommand::kSendFilter:
      sendFilter(session);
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
  std::string heading = "\r\n\r\nBearbeite Kommando '";
  heading.append(line).append("':\r\n");
  heading.append(kHeadingLength + line.size(), kSingleRule).append("\r\n");
  say(session, heading);
}

// Why the loop stopped.
enum class LoopEnd {
  kRequestEnd,       // the body or a tear line ended the request
  kReplyFull,        // a command was left because the reply is full
  kTooManyCommands,  // a command was left because the request had its number of them
};

// The commands of the body, one by one, until the request ends, the reply is full or the
// number of commands is reached.
LoopEnd runCommands(Session& session) {
  std::string_view body = session.request.body;
  std::size_t position = 0;
  int commands = 0;
  while (true) {
    std::string_view raw;
    long next = ftn::nextLine(body, position, raw);
    if (next < 0) return LoopEnd::kRequestEnd;
    std::string_view line = ftn::trimBoth(raw);
    if (endsRequest(line)) return LoopEnd::kRequestEnd;
    position = static_cast<std::size_t>(next);
    if (line.empty() || line.front() == ftn::kKludgeStart) continue;
    if (session.reply.cut) return LoopEnd::kReplyFull;
    if (commands == session.robot.limits.commands) return LoopEnd::kTooManyCommands;
    commands += 1;
    writeHeading(session, line);
    BlockEnd end = runCommand(session, line, position);
    if (end.requestEnded) return LoopEnd::kRequestEnd;
    position = end.next;
  }
}

// A line that says why the reply ends early, behind its limit, and in the log.
void noteEarlyEnd(Session& session, const std::string& text) {
  session.reply.cut = true;
  sayClosing(session.reply, "\r\n\r\n" + text);
  logMessage(session.robot.log, LogClass::kError, text);
}

// The note for a reply that was cut or a request whose commands were not all run.
void noteBounds(Session& session, LoopEnd end) {
  if (end == LoopEnd::kTooManyCommands) {
    noteEarlyEnd(
        session,
        ftn::formatText(
            "! Mehr als %i Befehle in einer Anforderung: die weiteren wurden nicht ausgeführt."_cp
                .c_str(),
            session.robot.limits.commands));
    return;
  }
  if (!session.reply.cut) return;
  std::string text =
      ftn::formatText("! Antwort hier gekürzt: sie würde größer als %lu KB."_cp.c_str(),
                      static_cast<unsigned long>(session.robot.limits.replyBytes / 1024));
  if (end == LoopEnd::kReplyFull)
    text += " Die weiteren Befehle wurden nicht ausgeführt."_cp.view();
  noteEarlyEnd(session, text);
}

// ---- Reply ---------------------------------------------------------------------------------

bool openReply(Session& session) {
  const RemoteRequest& request = session.request;
  MailRequest mail;
  mail.fromName = kProgramVersion;
  mail.fromAddress = request.destinationAddress;
  mail.toName = request.senderName;
  mail.toAddress = request.userAddress;
  mail.subject = kReplySubject;
  mail.reply = request.msgid;
  mail.mode = session.robot.mail.replyMode();
  mail.attributes = request.attributes;
  if (composeMail(session.robot.mail, mail, session.reply.mail)) {
    std::size_t limit = session.robot.limits.replyBytes;
    session.reply.limit = limit > kClosingRoom ? limit - kClosingRoom : 0;
    return true;
  }
  // A stored message that cannot be created was reported by the mail writer itself.
  if (session.robot.mail.fipsMode()) {
    logMessage(session.robot.log, LogClass::kError,
               ftn::formatText("  Kann '%s' nicht erstellen.",
                               importFilePath(session.robot.mail).c_str()));
  }
  return false;
}

// The end of every reply: the text's NUL byte and, for an import record, its end lines.
void finishReply(Session& session, std::string_view tail) {
  sayClosing(session.reply, tail);
  sayClosing(session.reply, std::string_view("\0", 1));
  finishMail(session.robot.mail, session.reply.mail, 0, 0, 0);
}

std::vector<std::string> reservedNamesOf(const RemoteRequest& request) {
  std::vector<std::string> names = request.reservedNames;
  std::string filterName =
      request.filterPath.substr(ftn::fileNameStart(request.filterPath), std::string::npos);
  names.push_back(filterName);
  names.push_back(filterName + ".TMP");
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

void sayAndLog(Session& session, std::string_view text) {
  say(session, text);
  logMessage(session.robot.log, LogClass::kError, text);
}

void sendFile(Session& session, const std::string& path, std::string_view shownName) {
  std::string content;
  if (session.robot.files.read(path, content) != FileRead::kOk) {
    say(session, cannotOpen(shownName));
    logMessage(session.robot.log, LogClass::kError, cannotOpen(path));
    return;
  }
  sayTextFile(session.reply, content);
}

unsigned processRemoteRequest(Robot& robot, const RemoteRequest& request) {
  if (!toSystemAddress(request)) {
    logMessage(robot.log, LogClass::kError,
               ftn::formatText("Nachricht an Sievix, %s von %s nicht an System-Aka gerichtet",
                               request.destinationAddress.c_str(), request.senderAddress.c_str()));
    return 0;
  }
  logMessage(
      robot.log, LogClass::kProgress,
      ftn::formatText("  Bearbeite Anforderung von %s: '%s'", request.senderName.c_str(), "***"));
  Session session{robot,
                  request,
                  {request.userAddress, request.userDirectory, request.filterPath},
                  reservedNamesOf(request),
                  {},
                  0};
  if (!openReply(session)) return 0;
  if (!passwordAccepted(session) || !senderIsUser(session)) {
    noteBounds(session, LoopEnd::kRequestEnd);
    finishReply(session, tearLine());
    return 0;
  }
  say(session, std::string(kReplySubject) + "\r\n" + std::string(kReplyRuleLength, kDoubleRule));
  noteBounds(session, runCommands(session));
  finishReply(session, helpFooter());
  return session.outcome;
}

}  // namespace sievix
