// The report mails of a packet (or of the run) to the user whose packets are filtered:
// the log mail ("Sievix LOG-File"), the statistics mail ("Sievix Statistik") and the
// message list ("Sievix Nachrichtenliste").
#pragma once

#include <optional>
#include <string>

#include "sievix/services/mail_writer.h"
#include "sievix/services/statistics.h"

namespace sievix {

// Sender, recipient and user of the report mails of a packet: the packet's origin and
// destination address and the recipient user's name.
struct ReportAddresses {
  std::string origin;
  std::string destination;
  std::string userName;
  std::uint16_t attributes = kDefaultNetmailAttributes;
};

struct ReportMail {
  Mail mail;
  int threshold = 0;
};

struct ReportMails {
  std::optional<ReportMail> logMail;
  std::optional<ReportMail> statisticsMail;  // per packet, or for the whole run
  bool statisticsPerRun = false;
  std::optional<Mail> messageList;
};

// Opens the packet's log mail; false when it cannot be created ("Kann Nachricht (%s)
// nicht schreiben!" logged). From then on the log copies its lines into it.
[[nodiscard]] bool openLogMail(MailContext& mail, ReportMails& reports,
                               const ReportAddresses& addresses, int threshold);
// Opens the statistics mail (logs its own failure).
void openStatisticsMail(MailContext& mail, ReportMails& reports, const ReportAddresses& addresses,
                        int threshold);

// Adds a row to the packet's message list, opening it first when the packet has none.
void addMessageListRow(MailContext& mail, ReportMails& reports, const ReportAddresses& addresses,
                       std::string_view area, std::string_view fromName, std::string_view subject);

// Ends a report mail with its threshold (the message list: with its closing border and 0).
void endLogMail(MailContext& mail, ReportMails& reports, long messages, long filtered);
void endMessageList(MailContext& mail, ReportMails& reports, long messages, long filtered);
void endStatisticsMail(MailContext& mail, ReportMails& reports, int threshold, long messages,
                       long filtered);

}  // namespace sievix
