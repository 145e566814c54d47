// Packets that ended a run: by a crash, or by memory that ran out while they were filtered.
// Such a packet is not taken up again in front of the others, or one bad packet would stop
// all mail behind it: the next run takes it after the other packets of its directory, and
// a packet that ended two runs is set aside as *.BAD (with a '!' line), so that mail flows.
//
// The record is the content of the home's lock file, which the run holds while it works:
// one line per packet, "<count> <absolute path>". A run rewrites it when a packet in it got
// through or was set aside; before each packet it arms the crash note (platform.h) with the
// record as it must stand should that packet end the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace sievix {

struct PacketFailure {
  int count = 0;
  std::string path;  // absolute
};

struct PacketFailures {
  std::vector<PacketFailure> entries;
};

// The record of a lock file's content; lines that do not read as one are left out.
[[nodiscard]] PacketFailures decodePacketFailures(std::string_view text);
[[nodiscard]] std::string encodePacketFailures(const PacketFailures& failures);

// How many runs the packet ended (0 when none).
[[nodiscard]] int failureCount(const PacketFailures& failures, std::string_view path);

// The names of a directory's packets with those of the record put last (in their order).
void deferFailedPackets(const PacketFailures& failures, const std::string& directory,
                        std::vector<std::string>& names);

// Reads the record from the lock file held by the run.
[[nodiscard]] PacketFailures readPacketFailures(platform::File& lock);

// Arms the crash note with the record as it stands when this packet ends the run.
void armPacketFailure(const PacketFailures& failures, std::string_view path,
                      const platform::File& lock);

// The packet got through or was set aside: it leaves the record, which the lock file then
// holds (only written when the packet was in it). The crash note is disarmed.
void forgetPacketFailure(PacketFailures& failures, std::string_view path, platform::File& lock);

}  // namespace sievix
