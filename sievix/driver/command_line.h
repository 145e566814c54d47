// The command line of the filter program: which run it asks for, and whether it holds
// anything the program does not know.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievix {

enum class RunMode {
  kPackets,     // the packet run (with "-1"/"-2": a program before or after it)
  kScan,        // "scan": the netmail folders
  kDryRun,      // "--test FILTERFILE PACKET..."
  kStatistics,  // "--stats BINSTATSFILE [--csv]"
  kCheck,       // "--check [USER-ADDRESS...]"
  kHelp,        // "--help"
  kVersion,     // "--version"
  kUsageError,  // an unknown option or a wrong command line: `error` says which
};

struct CommandLine {
  RunMode mode = RunMode::kPackets;
  std::string error;  // kUsageError: the German sentence that names the fault
};

// Reads the arguments (the command line without the program's name). The modes "--test",
// "--stats", "--check", "--help" and "--version", "-1 PROGRAM..." and "-2 PROGRAM..." are
// recognised in the first argument only ("-1"/"-2" as its first two characters, "scan" as
// its first four letters in any case); what follows the program of "-1"/"-2" belongs to
// it, what follows "--test" and "--stats" to them. Anywhere else an argument beginning with
// '-' that is no packet path or directory mask (see below) is an error; other arguments keep
// their meaning or are passed over as they always were.
[[nodiscard]] CommandLine readCommandLine(const std::vector<std::string>& arguments,
                                          std::string_view packetExtension);

// The usage text (German), ending with a line end.
[[nodiscard]] std::string usageText();

// The directory of an argument like 'C:\IN\*.PKT' (a separator and "*." with the
// extension, any case): the text before the "*.", cut to 79 characters; nothing otherwise.
[[nodiscard]] std::optional<std::string> directoryArgument(std::string_view argument,
                                                           std::string_view packetExtension);

// An argument naming one packet: it holds '.' with the extension (any case), but not "*."
// with it.
[[nodiscard]] bool isPacketArgument(std::string_view argument, std::string_view packetExtension);

}  // namespace sievix
