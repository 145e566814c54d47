// The names of the filter actions, as a filter file writes them after "Aktion =", in one
// table: the parser reads them, the actions name them in their notes, the dry run shows
// them.
#pragma once

#include <cstddef>
#include <string_view>

#include "sievix/filter/filter_rules.h"

namespace sievix {

struct ActionName {
  std::string_view name;  // as written in filter files; an item must begin with it (case ignored)
  ActionCode code;
  std::size_t argumentStart;  // "Copy" has four letters, but its argument begins at 5
};

// Items are matched in this order, so KILL_PATH and KILL_SEENBY come before Kill, which
// they begin with. The first entry of a code is its name; "Copy" is the other spelling of
// Kopie.
inline constexpr ActionName kActionNames[] = {
    {"KILL_PATH", ActionCode::kKillPath, 9},
    {"KILL_SEENBY", ActionCode::kKillSeenby, 11},
    {"Kill", ActionCode::kKill, 4},
    {"Kopie", ActionCode::kKopie, 5},
    {"Copy", ActionCode::kKopie, 5},
    {"Move", ActionCode::kMove, 4},
    {"List", ActionCode::kList, 4},
    {"Write", ActionCode::kWrite, 5},
    {"Del_Re", ActionCode::kDelRe, 6},
    {"Del_Kludge", ActionCode::kDelKludge, 10},
    {"Nix", ActionCode::kNix, 3},
    {"Change", ActionCode::kChange, 6},
    {"ADD_KLUDGE", ActionCode::kAddKludge, 10},
    {"EXE", ActionCode::kExe, 3},
    {"ADD_SEENBY", ActionCode::kAddSeenby, 10},
    {"DEL_SEENBY", ActionCode::kDelSeenby, 10},
    {"Zeichen_Ersetzen", ActionCode::kReplaceCharacters, 16},
    {"ADD_PATH", ActionCode::kAddPath, 8},
    {"DEL_PATH", ActionCode::kDelPath, 8},
};

// The name of an action code as filter files write it; "?" for a byte that is no action.
[[nodiscard]] constexpr std::string_view actionName(ActionCode code) {
  for (const ActionName& action : kActionNames) {
    if (action.code == code) return action.name;
  }
  return "?";
}

}  // namespace sievix
