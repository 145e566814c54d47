// The filter program: start-up, the packet run and its end.
#pragma once

#include <string>
#include <vector>

namespace sievix {

// Runs the filter with the program's command line (the program's path first); returns the
// exit code.
[[nodiscard]] int runSievix(std::vector<std::string> commandLine);

}  // namespace sievix
