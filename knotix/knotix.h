// Knotix, the nodelist compiler: reads the NODELIST lines of its configuration, compiles
// the nodelists they name and writes the nodelist index that Sievix looks nodes up in.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace knotix {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;

// The new index is written under the index name with this suffix and takes the index's
// name only when it is complete, so that a failed run keeps the previous index.
inline constexpr std::string_view kNewIndexSuffix = ".new";

struct KnotixOptions {
  std::string configPath = "knotix.cfg";
  std::string indexPath = "knotix.dat";
  std::string recordPath = "knotix.tmp";  // the node records while the nodelists are read
};

// "-cfg:<file>" and "-ndx:<file>" (ASCII case ignored) name the configuration and the
// index; the last of each counts; other arguments are ignored.
[[nodiscard]] KnotixOptions parseArguments(std::span<const std::string_view> arguments);

// One run: prints its progress on the console and returns the exit code (kExitOk, or
// kExitFailure when the configuration cannot be opened or the index or the record file
// cannot be written; the previous index is then left as it was).
[[nodiscard]] int runKnotix(const KnotixOptions& options);

}  // namespace knotix
