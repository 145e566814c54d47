// Einmal lists: a criterion with an Einmal line runs its actions once per sender. The list
// file holds one sender key a line; the list used last is cached for the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/charset.h"
#include "sievix/filter/actions.h"
#include "sievix/filter/filter_rules.h"

namespace sievix {

// The Einmal list file used last, with its keys, kept across messages and packets. Keys
// are kept and compared in full (ASCII case ignored), so that a long key, once recorded, is
// recognised again; the bytes that would break the file's lines (CR, LF, the DOS end mark
// 0x1A, a leading ';') are written and compared as '_'.
struct OnceList {
  std::string fileName;  // as the Einmal line names it
  std::string path;      // where it lies
  std::vector<std::string> keys;
  bool loaded = false;
  // How the file is written: keys (CP437) are appended in the same encoding, so that a
  // list written in UTF-8 stays UTF-8.
  ftn::DetectedEncoding encoding;
};

enum class OnceAnswer {
  kRun,         // the key was not recorded before (and is now, unless in a dry run)
  kAlreadyRun,  // the key was recorded before
};

// Looks the sender key up in the list file that `onceLine` names (in the user's own
// directory; the confinement policy refuses anything else). A file that cannot be opened or
// created, or that is refused, is logged and answers kRun; the next check tries it again. A dry run
// neither creates the file nor records the key.
[[nodiscard]] OnceAnswer onceListCheck(OnceList& list, std::string_view senderKey,
                                       const FilterLine& onceLine, ActionContext& context,
                                       bool dryRun);

}  // namespace sievix
