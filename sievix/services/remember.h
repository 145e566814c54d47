// The REMEMBER database: for every user the last N copies and moves that filter actions
// made (the copy's MSGID and the area the message came from), so that a reply to such a
// copy goes back to the area of the message it answers.
//
// SVXREMEM.USR holds N and one record per user (key, block offset); SVXREMEM.DAT one block
// of N 80-byte entries per user. Both lie in the home directory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sievix/runtime/log.h"

namespace sievix {

inline constexpr std::size_t kRememberEntrySize = 80;
inline constexpr std::size_t kRememberUserRecordSize = 28;
inline constexpr std::size_t kRememberUserKeySize = 24;

using RememberEntry = std::array<char, kRememberEntrySize>;

// The database of the run. `capacity` is N; 0 when REMEMBER is off or was switched off.
struct RememberDatabase {
  std::string homeDirectory;
  int capacity = 0;
};

// One user's remembered operations in memory.
struct RememberTable {
  std::vector<RememberEntry> entries;  // `capacity` entries, oldest first
  std::int64_t offset = -1;            // of the user's block in SVXREMEM.DAT
  int count = 1;                       // 1 + the entries in use
  bool changed = false;
  bool loaded = false;
};

// Opens or creates the database with the configured N; an existing database keeps its N
// (with the three warning lines when it differs). Switches REMEMBER off on failure.
void openRememberDatabase(RememberDatabase& database, int configured, Log& log);

// Loads the user's block, appending an empty one for a new user.
void loadUserRemember(RememberDatabase& database, RememberTable& table, std::string_view userKey,
                      Log& log);

// Appends one operation, dropping the oldest when the table is full.
void rememberOperation(RememberTable& table, std::string_view msgid, std::string_view area);

// Writes the table back into the user's block.
void storeUserRemember(RememberDatabase& database, RememberTable& table, Log& log);

// The area remembered for a reply: the first entry that begins with the REPLY value and
// the byte 0xFE names it.
[[nodiscard]] std::optional<std::string> rememberedArea(const RememberTable& table,
                                                        std::string_view reply);

}  // namespace sievix
