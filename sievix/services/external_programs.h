// Programs the filter starts: the one named on its own command line before or after the
// packet run ("-1"/"-2").
#pragma once

#include <string>
#include <vector>

namespace sievix {

struct Log;

// Starts the program named by arguments[1] with the arguments after it (arguments[0] is
// "-1" or "-2"), waits for it and logs its result. Returns its exit value, or -1 when it
// could not be started.
[[nodiscard]] int runCommandLineProgram(const std::vector<std::string>& arguments, Log& log);

}  // namespace sievix
