// New mail written by the system: replies, error reports, report mails and the mail that
// filter actions write. A mail is a stored message (*.MSG) in a netmail folder, a new
// packet holding one echomail, or a record of the FIPS import file SIEVIX.IMP.
//
// A mail's bytes are gathered in memory while it is written and reach the disk whole when
// it is closed: a stored message or packet is written under a temporary name and then
// takes the next free number without ever replacing a file, an import record is appended
// in one write under the import file's lock. A run that stops in between leaves no
// half-written mail where a mailer or the point program would read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgid.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/log.h"
#include "sievix/services/outbox.h"

namespace sievix {

enum class MailOutputMode {
  kStoredMessage = 0,  // *.MSG in a netmail folder; an "AREA:" recipient makes it kPacket
  kImportScanned = 1,  // import record with a leading "Scanned" line
  kImport = 2,         // import record without it
  kPacket = 3,         // new packet holding one echomail, in PKTINDIR
};

// Run-wide state and settings of mail generation, owned by the driver.
struct MailContext {
  std::vector<NetmailFolder> netmailFolders;
  std::string fipsDirectory;       // FIPSDIR with its separator; empty without FIPS mode
  std::string newPacketDirectory;  // where new packets go, with its separator: PKTINDIR, or the
                                   // packet directory (newPacketDirectoryFor); the driver sets
                                   // it for each packet
  bool debug = false;              // DEBUG
  Log* log = nullptr;
  const Console* console = nullptr;
  ftn::MsgidSerialState* msgid = nullptr;
  NameCounters names;        // of new stored messages and packets (and MSG_NAMEN)
  long temporarySerial = 0;  // numbers the temporary names of this run
  // While a packet or a request is worked on, its mail waits here and is published with
  // its commit; without an active outbox a mail is published when it is closed.
  Outbox* outbox = nullptr;
  long mailsNotWritten = 0;  // mails that could not be written (logged): the run is not done

  // Mails the system writes by itself (error reports, statistics, log mails, message lists).
  [[nodiscard]] MailOutputMode reportMode() const {
    return fipsDirectory.empty() ? MailOutputMode::kStoredMessage : MailOutputMode::kImportScanned;
  }
  // Mails of filter actions and replies to remote commands.
  [[nodiscard]] MailOutputMode replyMode() const {
    return fipsDirectory.empty() ? MailOutputMode::kStoredMessage : MailOutputMode::kImport;
  }
  [[nodiscard]] bool fipsMode() const { return !fipsDirectory.empty(); }
};

// The FIPS import file, whose records the point program makes mails of.
inline constexpr std::string_view kImportFileName = "SIEVIX.IMP";

// The settings of the configuration that mail generation uses. New packets go to PKTINDIR
// or, without it, to `packetDirectory`.
[[nodiscard]] MailContext makeMailContext(const Configuration& config,
                                          const std::string& packetDirectory, Log& log,
                                          const Console& console, ftn::MsgidSerialState& msgid);

// The import file in FIPSDIR (meaningful in FIPS mode only).
[[nodiscard]] std::string importFilePath(const MailContext& context);

struct MailRequest {
  std::string fromName;
  std::string fromAddress;  // zone:net/node.point
  std::string toName;       // "AREA:area[:name]" makes an echomail in a new packet
  std::string toAddress;
  std::string subject;
  std::string msgid;  // used as the MSGID of a stored message when not empty
  std::string reply;  // written as REPLY kludge when not empty
  MailOutputMode mode = MailOutputMode::kStoredMessage;
  std::string packetPassword;  // of a new packet
  std::uint16_t attributes = kDefaultNetmailAttributes;
  std::string folder;            // a directory that overrides the netmail-folder choice
  std::string defaultRecipient;  // recipient of "AREA:area:" with an empty name
};

// A mail being written.
struct Mail {
  MailOutputMode mode = MailOutputMode::kStoredMessage;
  std::string path;           // the file's name as composeMail chose it (modes 0 and 3)
  std::string toName;         // the recipient name as written into the mail
  std::string temporaryPath;  // where a stored message or packet waits until it is closed
  std::string bytes;          // everything written so far
  bool open = false;

  void write(std::string_view text) { bytes.append(text); }
};

// Opens a new mail and writes everything up to its text: the stored-message header and
// kludges, the import record's head, or the packet header, packed-message header, AREA
// line and kludges. False when the mail cannot be created: a stored message or packet logs
// "  Kann '%s' nicht erstellen." (and prints it), an import file that cannot be opened is
// not reported. Callers report their own failure.
[[nodiscard]] bool composeMail(MailContext& context, const MailRequest& request, Mail& mail);

// Puts the mail on the disk as it was written and closes it: into the active outbox, which
// publishes it with its unit's commit, or else under its name at once. False when it could
// not be written completely (logged with the file and the reason, and counted in
// `mailsNotWritten`); nothing of it is then left behind.
bool closeMail(MailContext& context, Mail& mail);

// Drops a mail without writing anything.
void discardMail(MailContext& context, Mail& mail);

// Ends a threshold-bound notice (report mails, error reports, replies): in FIPS mode the
// record gets "\r\n@EndText\r\n" and, when the threshold is reached, "WriteMail\r\n" (a
// record without it is still appended, and the point program makes no mail of it).
// Otherwise a mail whose threshold is not reached is discarded. The threshold is reached
// when it is 0 or more and `messages` is at least the threshold, or when it is negative
// and `filtered` is at least its absolute value.
bool finishMail(MailContext& context, Mail& mail, int threshold, long messages, long filtered);

[[nodiscard]] bool thresholdReached(int threshold, long messages, long filtered);

// Removes the temporary mail files that a run of this process number or of one that no
// longer exists left in the netmail folders, the directory for new packets and the packet
// directories (where new packets wait without PKTINDIR). FIPSDIR holds none: an import
// record is appended to the import file directly.
void removeStaleMailFiles(const MailContext& context,
                          const std::vector<std::string>& packetDirectories);

}  // namespace sievix
