// The REMEMBER database: for every user the last N copies and moves that filter actions
// made (the copy's MSGID and the area the message came from), so that a reply to such a
// copy goes back to the area of the message it answers.
//
// SVXREMEM.USR holds N and one record per user (key, block offset); SVXREMEM.DAT one block
// of N 80-byte entries per user. Both lie in the home directory.
//
// The files are never left half-written: every change is written into a copy beside the
// file (SVXREMEM.US$, SVXREMEM.DA$), which then takes the file's name in one step, so a
// run that is stopped leaves the previous state or the new one. Runs at the same time take
// turns through the lock of SVXREMEM.LCK. A database that does not
// hold together (a file too short for what it claims, N of 0 or less, a block beyond the
// end of SVXREMEM.DAT) switches REMEMBER off for the run with "Fehler in der
// REMEMBER-Datenbank"; its files are left as they are for the sysop to look at.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sievix/runtime/log.h"
#include "sievix/services/outbox.h"

namespace sievix {

inline constexpr std::size_t kRememberEntrySize = 80;
inline constexpr std::size_t kRememberUserRecordSize = 28;
inline constexpr std::size_t kRememberUserKeySize = 24;
// The most operations remembered per user: two tables of this many entries take 16 MB.
inline constexpr int kMaxRememberEntries = 100000;

// SVXREMEM.USR: N, then the user records.
inline constexpr std::size_t kRuCapacity = 0;  // signed 32 bits
inline constexpr std::size_t kRuRecords = 4;
// A user record: the key (the user's address, at most 23 characters, NUL-padded) and the
// offset of the user's block in SVXREMEM.DAT (signed 32 bits).
inline constexpr std::size_t kRuKey = 0;
inline constexpr std::size_t kRuOffset = 24;
static_assert(kRuKey + kRememberUserKeySize == kRuOffset);
static_assert(kRuOffset + 4 == kRememberUserRecordSize);

// One remembered operation: the copy's MSGID value, the byte 0xFE, the area the message
// came from, a NUL. An entry whose first byte is NUL is empty.
using RememberEntry = std::array<char, kRememberEntrySize>;

// The database of the run. `capacity` is N; 0 when REMEMBER is off or was switched off.
struct RememberDatabase {
  std::string homeDirectory;  // empty or ending with a separator
  int capacity = 0;
  // While a packet is worked on, a changed block waits here and is published with the
  // packet's commit.
  Outbox* outbox = nullptr;
};

// One user's remembered operations in memory.
struct RememberTable {
  std::vector<RememberEntry> entries;  // `capacity` entries, oldest first; none when not loaded
  std::int64_t offset = -1;            // of the user's block in SVXREMEM.DAT
  int count = 1;                       // 1 + the entries in use
  bool changed = false;
  bool loaded = false;
};

// The users of SVXREMEM.USR.
struct RememberUser {
  std::array<char, kRememberUserKeySize> key{};
  std::int64_t offset = 0;
};
struct RememberIndex {
  int capacity = 0;
  std::vector<RememberUser> users;
};

enum class RememberCheck { kOk, kDamaged };

// Reads SVXREMEM.USR from its bytes and checks it against the size of SVXREMEM.DAT (0 when
// missing): kDamaged for a file shorter than N, a partial user record, N of 0 or less or
// above kMaxRememberEntries, a negative offset or a block that does not lie wholly in
// SVXREMEM.DAT.
[[nodiscard]] RememberCheck decodeRememberIndex(std::span<const std::uint8_t> bytes,
                                                std::int64_t dataSize, RememberIndex& index);

// Opens or creates the database with the configured N; an existing database keeps its N
// (with the three warning lines when it differs from `configured`: the driver calls this
// once per table, so a changed N is told twice). Switches REMEMBER off on failure.
void openRememberDatabase(RememberDatabase& database, int configured, Log& log);

// Loads the user's block, appending an empty one for a new user (key compared over 23
// characters, ASCII case ignored). Switches REMEMBER off on failure.
void loadUserRemember(RememberDatabase& database, RememberTable& table, std::string_view userKey,
                      Log& log);

// Appends one operation, dropping the oldest when the table is full. The MSGID is cut so
// that the entry fits its 80 bytes; an area name of more than 77 characters leaves no room
// for any of it, and such an operation is not remembered (no reply could ever find it).
void rememberOperation(RememberTable& table, std::string_view msgid, std::string_view area);

// Writes a changed table back into the user's block (an unchanged one is already there):
// into the outbox while one is active, else at once.
void storeUserRemember(RememberDatabase& database, RememberTable& table, Log& log);

// The area remembered for a reply: the first entry (up to the first empty one) that
// begins with the REPLY value and the byte 0xFE names it.
[[nodiscard]] std::optional<std::string> rememberedArea(const RememberTable& table,
                                                        std::string_view reply);

}  // namespace sievix
