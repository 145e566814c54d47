// The program's name and version.
#pragma once

#include <string_view>

#include "common/cp437.h"

namespace sievix {

namespace version_detail {
using namespace ftn::literals;
inline constexpr std::string_view kProgramVersion = "Sievix v1.51ß2"_cp.view();
}  // namespace version_detail

// The sender name of the mail the system writes, the text behind "--- " in its tear lines
// and the PID kludge of its stored messages.
inline constexpr std::string_view kProgramVersion = version_detail::kProgramVersion;

}  // namespace sievix
