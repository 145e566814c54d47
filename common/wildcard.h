// The pattern matcher of the filter rules (area patterns, search texts, sender and
// recipient keys) and of the EXE_FILTER entries. It is not the file-mask matcher of the
// platform layer: its runs are taken at their first occurrence.
#pragma once

#include <string_view>

namespace ftn {

enum class CaseMode { kExact, kIgnore };

// True when `pattern` describes the whole `text`. '?' stands for one character, '*' for any
// run (also none); "**" is one literal '*', and a '*' directly before '?' is dropped. A
// literal run behind a '*' is taken at its first occurrence and never searched again, so
// '*ab' does not match 'abxab'. Ignoring case folds ASCII letters for single characters and
// compares runs as findTextNoCase does (umlauts included).
[[nodiscard]] bool wildcardMatch(std::string_view pattern, std::string_view text, CaseMode mode);

}  // namespace ftn
