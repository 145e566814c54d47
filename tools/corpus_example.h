// The packets of the example system (examples/): a point's outgoing mail with a request to
// the robot, echomail and netmail from the uplink to the point, and one packet of a system
// nobody configured. Always the same bytes.
#pragma once

#include <string>

namespace corpus {

// Writes the packets into the directory (created when missing); the exit code of ftn_corpus.
[[nodiscard]] int writeExampleCorpus(const std::string& directory);

}  // namespace corpus
