// Einmal lists: a criterion with an Einmal line runs its actions once per sender. The list
// file holds one sender key a line; the list used last is cached for the run.
#pragma once

#include <string_view>

#include "sievix/filter/actions.h"
#include "sievix/filter/filter_rules.h"
#include "sievix/filter/match_engine.h"

namespace sievix {

enum class OnceAnswer {
  kRun,         // the key was not recorded before (and is now, unless in a dry run)
  kAlreadyRun,  // the key was recorded before
};

// Looks the sender key up in the list file that `onceLine` names (in the user directory,
// confined to it and the home directory). A file that cannot be opened or created, or that
// lies elsewhere, is logged and answers kRun; the next check tries it again. A dry run
// neither creates the file nor records the key.
[[nodiscard]] OnceAnswer onceListCheck(OnceList& list, std::string_view senderKey,
                                       const FilterLine& onceLine, ActionContext& context,
                                       bool dryRun);

}  // namespace sievix
