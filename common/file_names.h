// Numbered file names for new stored messages and packets.
#pragma once

#include <string>
#include <string_view>

namespace ftn {

// The next free "number.extension" path in `directory` (a separator is appended when
// missing). With a counter above 0 the number after it is tried first; otherwise, or when
// that file exists, the highest number among the existing names (their first four
// characters before the '.') is taken and raised by one. The returned path never names an
// existing file. The counter is updated; callers keep one counter per kind of file.
[[nodiscard]] std::string nextFreeFileName(std::string_view directory, std::string_view extension,
                                           int& counter);

}  // namespace ftn
