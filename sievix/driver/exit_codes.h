// The exit codes of the filter program, all of them: the batch that starts Sievix reads
// them. After "-1" or "-2" the started program's result is the exit code instead of 0.
// The tools for users and sysops (--stats, --test) end as their results below say.
#pragma once

#include "sievix/driver/dry_run.h"
#include "sievix/services/binstats_reader.h"

namespace sievix {

enum ExitCode : int {
  kExitOk = 0,
  kExitNoLogFile = 1,     // the log file cannot be opened
  kExitOutputFailed = 2,  // a packet's filtered copy cannot be created, written or put in place
  kExitNotDone = 3,       // the run went to its end, but something was not done: mail, a report
                          // or a reply not written, a request left for the next scan, a user's
                          // filter file missing
  kExitUsage = 4,         // an unknown option or a wrong command line
  kExitNoConfigFile = 5,  // sievix.cfg cannot be opened
  kExitNoMailOutput = 6,  // neither NMDIR nor FIPSDIR is configured
  kExitNoMemory = 7,      // memory ran out
  kExitHomeLocked = 8,    // another run of the home did not end in time
  // --stats and --test: the tool could not do its work, or the dry run found problems.
  kExitToolFailed = 1,
};

[[nodiscard]] constexpr ExitCode exitCodeOf(StatisticsReaderEnd end) {
  return end == StatisticsReaderEnd::kShown ? kExitOk : kExitToolFailed;
}

[[nodiscard]] constexpr ExitCode exitCodeOf(DryRunEnd end) {
  return end == DryRunEnd::kClean ? kExitOk : kExitToolFailed;
}

}  // namespace sievix
