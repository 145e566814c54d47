// The nodelist of the benchmark's zone, for Knotix to compile and the filter's nodelist
// terms to look up.
#pragma once

#include <string>

namespace corpus {

// The nodelist of the benchmark's zone: every net the corpus writers live in, with their
// nodes 1-2999 except every tenth, so that lookups find listed and unlisted nodes; one
// node in twenty is Down, Hold or Pvt. About 27,000 lines, as large as a real zone.
[[nodiscard]] int writeBenchNodelist(const std::string& path);

}  // namespace corpus
