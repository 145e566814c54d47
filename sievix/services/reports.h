// The report mails of a packet (or of the run) to the user whose packets are filtered:
// the log mail ("Sievix LOG-File"), the statistics mail ("Sievix Statistik") and the
// message list ("Sievix Nachrichtenliste").
//
// All three go from the program's name and version at the packet's origin address to the
// user at the packet's destination address, in the report mode of the run. At most one of
// each kind is open at a time; ending one forgets it, so the next packet opens its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sievix/services/mail_writer.h"
#include "sievix/services/statistics.h"

namespace sievix {

// Sender and recipient of a report mail: the sender's and the recipient's address
// ("zone:net/node.point") and the recipient user's name. The report mails of a packet go
// from the packet's origin to its destination address.
struct ReportAddresses {
  std::string origin;
  std::string destination;
  std::string userName;
  std::uint16_t attributes = kDefaultNetmailAttributes;  // for new netmail (configured)
};

struct ReportMail {
  Mail mail;
  int threshold = 0;
};

struct ReportMails {
  std::optional<ReportMail> logMail;
  std::optional<ReportMail> statisticsMail;  // per packet, or for the whole run
  bool statisticsPerRun = false;             // set by the caller that opens the run's mail
  std::optional<Mail> messageList;
};

// Opens the packet's log mail with its threshold; false when it cannot be created
// ("Kann Nachricht (%s) nicht schreiben!" logged). The driver then points the log's
// packet tap at the mail's text (`logMail->mail.bytes`); endLogMail takes it away again.
[[nodiscard]] bool openLogMail(MailContext& mail, ReportMails& reports,
                               const ReportAddresses& addresses, int threshold);
// Opens the statistics mail with its threshold (logs its own failure, as above).
void openStatisticsMail(MailContext& mail, ReportMails& reports, const ReportAddresses& addresses,
                        int threshold);

// Adds a row to the packet's message list, opening it first when the packet has none (a
// list that cannot be created is logged, and tried again at the next row).
void addMessageListRow(MailContext& mail, ReportMails& reports, const ReportAddresses& addresses,
                       std::string_view area, std::string_view fromName, std::string_view subject);

// Ends the log mail with its threshold and detaches it from the log. Nothing without one.
void endLogMail(MailContext& mail, ReportMails& reports, long messages, long filtered);
// Writes the list's closing border and keeps it (threshold 0). Nothing without one.
void endMessageList(MailContext& mail, ReportMails& reports);

// What the end of a packet knows for its statistics mail.
struct PacketCounts {
  bool recipientIsUser = false;
  long messages = 0;  // read in the packet
  long filtered = 0;
  std::int64_t size = 0;  // the input packet's size in bytes
};

// End of a packet, per-packet mode (nothing for the run's mail or without a mail): when
// the recipient is a user, the packet read messages and the threshold is reached, the
// table goes into the mail and it is kept; otherwise it is discarded. Threshold 0 counts
// as reached ("from 0 filtered messages on"), so Send_Stat 0 mails every packet that read
// messages. The table is left as it is (the driver clears it after the BINSTATS record).
void endPacketStatistics(MailContext& mail, ReportMails& reports, const StatisticsTable& table,
                         const PacketCounts& packet);

// End of the run, run mode (nothing without the run's mail): when the run read messages,
// the table (shares of the messages and of `kilobytes` × 1024) goes into the mail, the
// table is cleared and the mail is kept or discarded by its threshold (Eine_Statistik);
// a run that read no message discards it.
void endRunStatistics(MailContext& mail, ReportMails& reports, StatisticsTable& table,
                      long messages, long filtered, long kilobytes);

// "\r\n--- " and the program's name and version.
[[nodiscard]] std::string tearLine();

// The end of a reply to remote commands and of an error report: the hint to the help
// command and the tear line.
[[nodiscard]] std::string helpFooter();

// Mails collected error lines as "Fehlerbericht" from the program's name and version in the
// report mode: `text`, then helpFooter(), kept whatever the counts (threshold 0). For a
// mail that cannot be created, only the mail writer's own line is logged.
void mailErrorReport(MailContext& mail, const ReportAddresses& addresses, std::string_view text);

}  // namespace sievix
