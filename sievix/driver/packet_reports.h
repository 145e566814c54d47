// What the driver does around the messages of a user's packet: the filter file compiled
// with the report mails it asks for, the users' remembered operations, the error report,
// and the statistics, report mails and REMEMBER steps at the end of a packet and of the
// run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/packed_message.h"
#include "sievix/services/statistics.h"

namespace sievix {

struct Run;
struct PacketContext;

// The remembered operations of the packet's sender and recipient user are loaded.
void loadRememberedOperations(Run& run, PacketContext& packet);

// For a recipient user: the error report starts collecting, the run's statistics mail is
// opened at the first packet (Eine_Statistik), and the filter file is compiled, opening
// the packet's log and statistics mails as it asks.
void compileRecipientFilter(Run& run, PacketContext& packet);

// The filter rules of a message's packet test the message; its actions run. Returns the
// MatchResult bits. `statistics` is the message's entry or none.
[[nodiscard]] unsigned filterMessage(Run& run, PacketContext& packet, ftn::PackedMessage& message,
                                     ftn::MessageBody& body, StatisticsEntry* statistics);

// The statistics entry of a message of `size` bytes as read, counted; none when the packet
// keeps no statistics.
[[nodiscard]] StatisticsEntry* countMessage(Run& run, const PacketContext& packet,
                                            std::string_view area, std::size_t size);

// After a regular end: the error lines of the packet go to the recipient user.
void sendErrorReport(Run& run, PacketContext& packet);

// Before the packet is replaced: its statistics mail, the BINSTATS record, the table
// cleared (per packet). `inputSize` is the packet's size in bytes.
void finishPacketStatistics(Run& run, const PacketContext& packet, std::int64_t inputSize);

// After the packet is replaced: the log mail and the message list are ended, the
// recipient user's remembered operations stored.
void finishPacketMails(Run& run, const PacketContext& packet);

// A packet that is passed over or whose run ends fatally: its report mails go unsent.
void dropPacketMails(Run& run);

// The end of a run: the run's statistics mail.
void finishRunReports(Run& run);

// A run that ends fatally sends none of its report mails: the packet's and the run's
// statistics mail are dropped, so that nothing of them stays behind in the folders.
void dropRunReports(Run& run);

}  // namespace sievix
