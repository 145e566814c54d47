// The filter program: start-up, the packet run and its end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sievix {

// The home directory of a run: SIEVIX (its first 68 characters, a separator appended), or
// the directory of the program's path (empty for the current directory).
struct HomeDirectory {
  std::string path;
  std::string warning;  // the '!' line when SIEVIX was cut; empty otherwise
};
[[nodiscard]] HomeDirectory homeDirectoryOf(std::string_view programPath);

// Runs the filter with the program's command line (the program's path first); returns the
// exit code.
[[nodiscard]] int runSievix(std::vector<std::string> commandLine);

}  // namespace sievix
