// The terms of a search line and the text tests behind their keywords.
#pragma once

#include <cstdint>
#include <string_view>

#include "sievix/filter/filter_rules.h"
#include "sievix/filter/message_scan.h"

namespace sievix {

// True when every term of the search line holds (the first that does not ends the test).
// A line without terms holds for no message, nor does one with a nodelist term that cannot
// be decided (see EngineState), whether that term is negated or not.
[[nodiscard]] bool searchLineHolds(const FilterLine& line, std::uint8_t options, MessageScan& scan);

// Percentage of the text (its CR-terminated lines, kludge lines not counted) that lies in
// lines with a '>' in their first five characters.
[[nodiscard]] int quoteRatio(std::string_view text);
// Four lines of the same length as the line before, longer than 10 and without blank or
// tab.
[[nodiscard]] bool looksUuencoded(std::string_view text);

}  // namespace sievix
