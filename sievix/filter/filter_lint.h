// Rules that compile but will surprise: what the dry run and the sysop's check point out
// in a filter file besides the parser's warnings. A real run reports none of these (they
// are no errors of the file's syntax, and a user should not get an error report for every
// packet for them); each is found from the compiled rules or from the file's bytes, with
// its line number.
#pragma once

#include <string_view>
#include <vector>

#include "sievix/filter/filter_parser.h"
#include "sievix/filter/filter_rules.h"

namespace sievix {

// Findings over the compiled rules, in file order:
//  - advice: a criterion without an Aktion line (its hits are copied into the area
//    "Sievix"); a criterion that kills without BREAK, followed by a criterion that copies
//    or moves and whose areas may overlap (the killed message is copied or moved all the
//    same);
//  - warnings: a criterion whose Aktion lines hold no action (its hits stay as they are);
//    a number term that reads less than is written: 'Size>5OOO' is read as 'Size>5',
//    'Quote>150' as 'Quote>15' (two digits), 'Tage2000' as 'Tage200' (three digits),
//    'Tage>30' and 'Size>abc' as 0;
//  - errors: an unquoted term that is neither a keyword nor a well-formed counter
//    ('Zaehl3=x'), and a nodelist term without the field ABS or EMP: never true.
[[nodiscard]] std::vector<FilterFinding> lintFilterRules(const FilterRules& rules);

// Warnings over the file's bytes: control characters a text file does not hold (NUL, ESC,
// a lone CR, ...), named with the first line that has them, and text behind the end mark
// 0x1A, which is never read.
[[nodiscard]] std::vector<FilterFinding> lintFilterBytes(std::string_view bytes);

}  // namespace sievix
