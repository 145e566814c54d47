// Knotix, the nodelist compiler: reads the NODELIST lines of its configuration, compiles
// the nodelists they name and writes the nodelist index that Sievix looks nodes up in, and
// beside it the source list that tells Sievix which nodelists the index stands for.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace knotix {

// ---- Exit codes ----------------------------------------------------------------------
// Every code but kExitOk leaves the previous index and its source list as they were (with
// one exception, see kExitFailure), and no file of the run behind.
inline constexpr int kExitOk = 0;
// The configuration cannot be opened or read, or the index, its source list or the record
// file cannot be written (a full disk, a directory of that name). Should the source list
// fail to take its name after the index took its own, the new index stays (with the
// previous list, which then tells Sievix that the index is out of date, or truly that it
// is current).
inline constexpr int kExitFailure = 1;
// The nodelists are not all there: one cannot be opened or read (or changed while it was
// read), the configuration names none, or they hold no node.
inline constexpr int kExitNodelistsIncomplete = 2;
// An argument that is none of the options.
inline constexpr int kExitUsage = 3;

// The new index and source list are written under their names with this suffix and take
// their names only when both are complete, so that a failed run keeps the previous ones.
inline constexpr std::string_view kNewFileSuffix = ".new";

struct KnotixOptions {
  std::string configPath = "knotix.cfg";
  std::string indexPath = "knotix.dat";
  std::string recordPath = "knotix.tmp";  // the node records while the nodelists are read
};

enum class Request { kRun, kHelp, kVersion, kUnknownArgument };

struct Arguments {
  Request request = Request::kRun;
  KnotixOptions options;
  std::string unknown;  // the first argument that is no option (kUnknownArgument)
};

// "-cfg:<file>" and "-ndx:<file>" (ASCII case ignored) name the configuration and the
// index; the last of each counts. "--help" and "--version" ask for the usage and the
// version. Any other argument makes the request kUnknownArgument, whatever else stands;
// otherwise --help goes before --version.
[[nodiscard]] Arguments parseArguments(std::span<const std::string_view> arguments);

// Carries out what the command line asks for: prints the usage or the version (kExitOk),
// the unknown argument and the usage (kExitUsage), or runs Knotix.
[[nodiscard]] int runCommandLine(const Arguments& arguments);

// One run: prints its progress on the console and returns one of the exit codes above.
[[nodiscard]] int runKnotix(const KnotixOptions& options);

}  // namespace knotix
