// One packet of the packet run: opened exclusively, its users found, passed over or
// rewritten through the message loop, and finished.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formats/packed_message.h"
#include "sievix/driver/message_loop.h"
#include "sievix/driver/packet_commit.h"
#include "sievix/runtime/robot_requests.h"
#include "sievix/services/remember.h"

namespace sievix {

struct Run;
struct PacketContext;

enum class PacketResult {
  kDone,   // handled, passed over or left for a later run
  kFatal,  // an output file could not be created or written: the run ends (exit code 2)
};

[[nodiscard]] PacketResult processPacket(Run& run, const std::string& directory,
                                         const std::string& path);

// Where the copies of the packets of `directory` are made final.
[[nodiscard]] CommitPlaces commitPlacesOf(Run& run, const std::string& directory);

}  // namespace sievix
