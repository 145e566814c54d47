// The dry run for users and sysops: "sievix --test FILTERFILE PACKET...". A filter file is
// compiled and its warnings shown with their line numbers; then every message of the
// packets is listed with the criteria that hit it and the actions that would run. Nothing
// is written, renamed or mailed.
#pragma once

#include <string>
#include <vector>

namespace sievix {

// `arguments` are the command line without the program name, beginning with "--test".
// Returns 0 when the filter file compiled without warnings and its nodelist terms could be
// decided, 1 otherwise (also when it cannot be read, or when the nodelist index is missing,
// unusable or out of date where a nodelist term needed it).
[[nodiscard]] int runDryRun(const std::vector<std::string>& arguments);

}  // namespace sievix
