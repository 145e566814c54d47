// The filter program: start-up, the packet run and its end.
#pragma once

namespace sievix {

// Runs the filter with the program's command line; returns the exit code.
[[nodiscard]] int runSievix(int argc, char** argv);

}  // namespace sievix
