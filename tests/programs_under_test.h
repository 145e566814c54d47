// Which programs the end-to-end tests run: those of this build, or, in the binaries
// sievix_wine_tests and knotix_wine_tests (SIEVIX_WINDOWS_PROGRAMS=1), the Windows build
// under wine. The Windows programs see the scratch directories through wine's drive Z:
// ("/tmp/x" is "Z:\tmp\x") and append '\' to directory paths.
#pragma once

#include <algorithm>
#include <string>

namespace testing_support {

inline constexpr bool kWindowsPrograms = SIEVIX_WINDOWS_PROGRAMS != 0;

// The separator the programs append to a directory path.
inline constexpr char kProgramSeparator = kWindowsPrograms ? '\\' : '/';

// A directory of the test machine as the programs spell it when they show where they run.
inline std::string programSpelling(std::string path) {
  if (!kWindowsPrograms) return path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

}  // namespace testing_support
