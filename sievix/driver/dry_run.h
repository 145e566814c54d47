// The dry run for users and sysops: "sievix --test FILTERFILE PACKET...". A filter file is
// compiled and its warnings shown with their line numbers; then every message of the
// packets is listed with the criteria that hit it and the actions that would run. Nothing
// is written, renamed or mailed.
#pragma once

#include <string>
#include <vector>

namespace sievix {

enum class DryRunEnd {
  kClean,     // the filter file compiled without warnings and its nodelist terms were decided
  kProblems,  // anything else: a wrong command line, a filter file that cannot be read, its
              // warnings, problems with the packets, a nodelist index that is missing,
              // unusable or out of date where a nodelist term needed it
};

// `arguments` are the command line without the program name, beginning with "--test". The
// driver turns the result into the exit code.
[[nodiscard]] DryRunEnd runDryRun(const std::vector<std::string>& arguments);

}  // namespace sievix
