/*
 * Keeps a capped history of operations per user in an index file and a data file, and tells from
 * it which area a reply belongs to. Opening the database fixes N; after that each user's block is
 * loaded into a table, operations are added or looked up in memory, and the table is stored again.
 * A capacity of 0 is the shared off state: loading and storing then do nothing, and an unloaded
 * table takes no operation and finds none. Opening, loading and storing each hold the lock only
 * for their own duration, so the files may change between these calls.
 */
#include "sievix/services/remember.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/cp437.h"
#include "common/published_file.h"
#include "common/text.h"
#include "platform/platform.h"
#include "sievix/services/file_io.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::string_view kIndexName = "SVXREMEM.USR";
constexpr std::string_view kDataName = "SVXREMEM.DAT";
constexpr std::string_view kIndexCopyName = "SVXREMEM.US$";
constexpr std::string_view kDataCopyName = "SVXREMEM.DA$";
constexpr std::string_view kLockName = "SVXREMEM.LCK";
// One byte of the 24-byte key field stays free for the closing NUL, which leaves 23 characters.
// findUser and addUser both cut to this length.
constexpr std::size_t kMaxKeyLength = kRememberUserKeySize - 1;
constexpr char kAreaSeparator = '\xFE';
// The index stores offsets as signed 32 bits; addUser accepts a new block only when it ends at or
// below this value.
constexpr std::int64_t kMaxOffset = 0x7FFFFFFF;
constexpr std::size_t kCopyChunk = 65536;

constexpr std::string_view kDamaged = "Fehler in der REMEMBER-Datenbank";
constexpr std::string_view kSwitchedOff = "REMEMBER deaktiviert";

std::string pathOf(const RememberDatabase& database, std::string_view name) {
  return database.homeDirectory + std::string(name);
}

// The bytes of one user's block: N of 100 gives 8000. The result has 64 bits so that it can be
// compared with file sizes and offsets directly.
std::int64_t blockSize(int capacity) {
  return static_cast<std::int64_t>(capacity) * static_cast<std::int64_t>(kRememberEntrySize);
}

// Another run at the same time waits while this one reads or changes the files, so that
// the copies of two runs never write over each other and a new user is added once. The
// lock goes with the returned file; without a lock file the work is done unguarded.
platform::File lockDatabase(const RememberDatabase& database) {
  // The lock sits on a file of its own because the index and the data file are swapped for new
  // files under the same names; a lock held on a replaced file would no longer keep other runs
  // out.
  platform::File lock =
      platform::File::open(pathOf(database, kLockName), platform::OpenMode::kAppend);
  if (lock.isOpen()) lock.lockExclusive();
  return lock;
}

void logError(Log& log, std::string_view line) { logMessage(log, LogClass::kError, line); }

void notOpenable(Log& log, const std::string& path) {
  logError(log, ftn::formatText("! Kann nicht öffnen: %s (Datei nicht vorhanden?!)"_cp.c_str(),
                                path.c_str()));
}

// REMEMBER is off for the rest of the run; the caller has logged why.
void switchOff(RememberDatabase& database, RememberTable* table, Log& log) {
  // The zero capacity makes later loads and stores return at once, and the fresh table drops
  // whatever was loaded in part. The table is null while the database is being opened, when no
  // user is loaded yet.
  logError(log, kSwitchedOff);
  database.capacity = 0;
  if (table != nullptr) *table = RememberTable{};
}

// Copies `count` bytes from the source's position into the copy.
bool copyBytes(platform::File& source, ftn::PendingFile& copy, std::int64_t count) {
  std::vector<char> chunk(kCopyChunk);
  // Works in pieces of at most 64 KB, so 150000 bytes go as 65536, 65536 and 18928. A count of 0
  // never touches the source, which lets replaceThroughCopy pass a source that could not be
  // opened.
  while (count > 0) {
    std::size_t step = static_cast<std::size_t>(std::min<std::int64_t>(count, kCopyChunk));
    if (source.read(chunk.data(), step) != step) return false;
    copy.write(std::string_view(chunk.data(), step));
    count -= static_cast<std::int64_t>(step);
  }
  return true;
}

// Writes the file anew beside it: its first `offset` bytes as they are, then `block` in
// place of the bytes there (or at the end), then what followed. The copy takes the file's
// name only when it was written completely. A missing file counts as empty.
bool replaceThroughCopy(const std::string& path, const std::string& copyPath, std::int64_t offset,
                        std::span<const std::uint8_t> block) {
  platform::File source = platform::File::open(path, platform::OpenMode::kRead);
  std::int64_t size = source.isOpen() ? source.size() : 0;
  // A gap before the block cannot be filled, so the file must reach the offset; a missing file
  // therefore works only with offset 0.
  if (size < offset) return false;
  ftn::PublishResult result;
  ftn::PendingFile copy = ftn::PendingFile::create(copyPath, result);
  if (!result.ok()) return false;
  bool read = copyBytes(source, copy, offset);
  copy.write(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
  // With a file of 24000 bytes, offset 8000 and a block of 8000, the first 8000 bytes are copied,
  // the block is written, and the copy goes on at 16000 for the last 8000. When the block is
  // appended, nothing lies behind it and this step is skipped.
  std::int64_t behind = offset + static_cast<std::int64_t>(block.size());
  if (read && behind < size) read = source.seek(behind) && copyBytes(source, copy, size - behind);
  if (!read) return false;  // the copy goes with its object
  // Some platforms refuse to replace a file that is still open, so the source is closed before the
  // copy takes its name.
  source.close();
  return copy.replace(path).ok();
}

// The file with the user's block written over, handed to the outbox whole.
void stageBlock(Outbox& outbox, const std::string& path, std::int64_t offset,
                std::span<const std::uint8_t> block, Log& log) {
  std::vector<std::uint8_t> bytes;
  // The outbox replaces files whole, so the entire file is read and patched in memory. The block
  // must lie within the bytes read; otherwise the copy below would write past the buffer. On
  // failure nothing is staged.
  if (readWholeFile(path, bytes) != FileRead::kOk ||
      offset + static_cast<std::int64_t>(block.size()) > static_cast<std::int64_t>(bytes.size())) {
    notOpenable(log, path);
    return;
  }
  std::copy(block.begin(), block.end(), bytes.begin() + offset);
  ftn::PublishResult result = outbox.replace(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!result.ok()) {
    logError(log, ftn::formatText("  Kann '%s' nicht erstellen.", path.c_str()));
    logError(log, ftn::causeLine(result));
  }
}

// Reads and checks the index; logs and switches off when it cannot be had or is damaged.
bool readIndex(RememberDatabase& database, RememberTable* table, Log& log, RememberIndex& index) {
  std::vector<std::uint8_t> bytes;
  if (readWholeFile(pathOf(database, kIndexName), bytes) != FileRead::kOk) {
    logError(log, kDamaged);
    switchOff(database, table, log);
    return false;
  }
  // A missing data file counts as 0 bytes. That is the normal state of a new database, whose index
  // has no users yet; with any user record in the index the check fails, since no block fits into
  // 0 bytes.
  std::int64_t dataSize =
      std::max<std::int64_t>(platform::fileSize(pathOf(database, kDataName)), 0);
  if (decodeRememberIndex(bytes, dataSize, index) != RememberCheck::kOk) {
    logError(log, kDamaged);
    switchOff(database, table, log);
    return false;
  }
  return true;
}

// Writes only the four bytes of N. The data file comes into being when addUser appends the first
// block. The caller has already set the capacity to 0, so a failure needs only the log lines.
bool createDatabase(RememberDatabase& database, int configured, Log& log) {
  logMessage(log, LogClass::kProgress, "- Erstelle neue REMEMBER-Datenbank");
  std::array<std::uint8_t, kRuRecords> bytes{};
  ftn::putU32(bytes, kRuCapacity, static_cast<std::uint32_t>(configured));
  std::string path = pathOf(database, kIndexName);
  if (replaceThroughCopy(path, pathOf(database, kIndexCopyName), 0, bytes)) return true;
  logError(log, ftn::formatText("  Kann '%s' nicht erstellen.", path.c_str()));
  logError(log, kSwitchedOff);
  return false;
}

// The stored N must win, because the block size and every offset in the index depend on it;
// another N would cut the data file at the wrong places.
void warnChangedCapacity(Log& log, int stored, int configured) {
  logError(log, ftn::formatText("  ! Datenbank: Speichern der letzten %i Filtervorgänge"_cp.c_str(),
                                stored));
  logError(log, ftn::formatText("  ! Zum Verwenden des konfigurierten Wertes '%i' alte Datenbank "
                                "SVXREMEM.* löschen"_cp.c_str(),
                                configured));
  logError(log, "  ! Verwende weiterhin alten Wert aus der Datenbank");
}

std::string_view keyText(const std::array<char, kRememberUserKeySize>& key) {
  return ftn::fieldText(key);
}

// The searched key is cut just as addUser cuts the stored one; without that, a longer address
// would never match and would be added again on each load. Addresses that agree in their first 23
// characters share one block. The result points into `index` and is valid only as long as that is
// unchanged; null means a new user.
const RememberUser* findUser(const RememberIndex& index, std::string_view userKey) {
  std::string_view key = ftn::cut(userKey, kMaxKeyLength);
  for (const RememberUser& user : index.users) {
    if (ftn::equalsNoCase(keyText(user.key), key)) return &user;
  }
  return nullptr;
}

// Expects a freshly reset table and an index checked against the data file under the lock still
// held by the caller.
void loadKnownUser(RememberDatabase& database, RememberTable& table, const RememberUser& user,
                   Log& log) {
  std::string path = pathOf(database, kDataName);
  platform::File file = platform::File::open(path, platform::OpenMode::kRead);
  if (!file.isOpen()) {
    notOpenable(log, path);
    switchOff(database, &table, log);
    return;
  }
  std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize(database.capacity)));
  if (!file.seek(user.offset) || file.read(block.data(), block.size()) != block.size()) {
    logError(log, kDamaged);
    switchOff(database, &table, log);
    return;
  }
  table.entries.assign(static_cast<std::size_t>(database.capacity), RememberEntry{});
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(i * kRememberEntrySize),
                kRememberEntrySize, table.entries[i].begin());
  }
  table.offset = user.offset;
  // The count starts at 1 and stays one above the entries in use, so it also numbers the next free
  // entry. With N of 3 and two entries used it ends at 3; with all three used it ends at 4, and
  // the first condition stops the loop before it reads past the last entry.
  while (table.count <= database.capacity &&
         table.entries[static_cast<std::size_t>(table.count - 1)][0] != '\0') {
    table.count += 1;
  }
  table.loaded = true;
}

// A new user: an empty block at the end of SVXREMEM.DAT, then his record in SVXREMEM.USR.
void addUser(RememberDatabase& database, RememberTable& table, std::string_view userKey, Log& log) {
  std::string dataPath = pathOf(database, kDataName);
  std::int64_t offset = std::max<std::int64_t>(platform::fileSize(dataPath), 0);
  std::int64_t size = blockSize(database.capacity);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(size), 0);
  // The limit is tested by subtraction before anything is written, as the offset must still fit
  // the index field. The present end of the file is the new block's offset, so other users' blocks
  // keep their places.
  if (offset > kMaxOffset - size ||
      !replaceThroughCopy(dataPath, pathOf(database, kDataCopyName), offset, block)) {
    logError(log, kDamaged);
    switchOff(database, &table, log);
    return;
  }
  std::array<std::uint8_t, kRememberUserRecordSize> record{};
  ftn::encodeFixedText(record, kRuKey, kRememberUserKeySize, ftn::cut(userKey, kMaxKeyLength));
  ftn::putU32(record, kRuOffset, static_cast<std::uint32_t>(offset));
  std::string indexPath = pathOf(database, kIndexName);
  std::int64_t indexSize = platform::fileSize(indexPath);
  // The record follows only after the block is in place. A run stopped between the two leaves an
  // unused block at the end of the data file, whereas the opposite order could leave a record
  // pointing beyond the end, which readIndex treats as damage for all users.
  if (indexSize < 0 ||
      !replaceThroughCopy(indexPath, pathOf(database, kIndexCopyName), indexSize, record)) {
    notOpenable(log, indexPath);
    switchOff(database, &table, log);
    return;
  }
  table.entries.assign(static_cast<std::size_t>(database.capacity), RememberEntry{});
  table.offset = offset;
  table.loaded = true;
}

}  // namespace

RememberCheck decodeRememberIndex(std::span<const std::uint8_t> bytes, std::int64_t dataSize,
                                  RememberIndex& index) {
  index = RememberIndex{};
  if (bytes.size() < kRuRecords) return RememberCheck::kDamaged;
  std::int32_t capacity = static_cast<std::int32_t>(ftn::getU32(bytes, kRuCapacity));
  if (capacity <= 0 || capacity > kMaxRememberEntries) return RememberCheck::kDamaged;
  // Only whole records may follow N: 60 bytes are 4 + 2 * 28 and pass, 61 do not.
  if ((bytes.size() - kRuRecords) % kRememberUserRecordSize != 0) return RememberCheck::kDamaged;
  index.capacity = capacity;
  for (std::size_t at = kRuRecords; at < bytes.size(); at += kRememberUserRecordSize) {
    RememberUser user;
    for (std::size_t i = 0; i < kRememberUserKeySize; ++i) {
      user.key[i] = static_cast<char>(bytes[at + kRuKey + i]);
    }
    user.offset = static_cast<std::int32_t>(ftn::getU32(bytes, at + kRuOffset));
    // The stored value is read as signed, so one above 0x7FFFFFFF shows up as negative. With N of
    // 100 and a data file of 16000 bytes, 8000 is the highest offset accepted. If the file is
    // shorter than one block, the right side is negative and every record fails.
    if (user.offset < 0 || user.offset > dataSize - blockSize(capacity)) {
      index = RememberIndex{};
      return RememberCheck::kDamaged;
    }
    index.users.push_back(user);
  }
  return RememberCheck::kOk;
}

void openRememberDatabase(RememberDatabase& database, int configured, Log& log) {
  // Set first, so that each early return leaves REMEMBER off.
  database.capacity = 0;
  if (configured <= 0) return;
  // Taken before the test for the index, so that two runs starting together cannot both find it
  // missing and create it.
  platform::File lock = lockDatabase(database);
  if (platform::fileExists(pathOf(database, kIndexName))) {
    RememberIndex index;
    if (!readIndex(database, nullptr, log, index)) return;
    if (index.capacity != configured) warnChangedCapacity(log, index.capacity, configured);
    database.capacity = index.capacity;
    return;
  }
  // Concerns a new database only; the N of an existing one was checked against the same limit by
  // decodeRememberIndex.
  if (configured > kMaxRememberEntries) {
    logError(
        log,
        "Nicht genug Speicher für REMEMBER, setzen Sie den Wert in SIEVIX.CFG hinab."_cp.view());
    switchOff(database, nullptr, log);
    return;
  }
  if (createDatabase(database, configured, log)) database.capacity = configured;
}

void loadUserRemember(RememberDatabase& database, RememberTable& table, std::string_view userKey,
                      Log& log) {
  table = RememberTable{};
  if (database.capacity <= 0) return;
  platform::File lock = lockDatabase(database);
  // The index is read again for each user, since another run may have added users in the meantime.
  RememberIndex index;
  if (!readIndex(database, &table, log, index)) return;
  if (index.capacity != database.capacity) {
    // The files were replaced while the run was going on.
    logError(log, kDamaged);
    switchOff(database, &table, log);
    return;
  }
  if (const RememberUser* user = findUser(index, userKey)) {
    loadKnownUser(database, table, *user, log);
  } else {
    addUser(database, table, userKey, log);
  }
}

void rememberOperation(RememberTable& table, std::string_view msgid, std::string_view area) {
  int capacity = static_cast<int>(table.entries.size());
  // An entry needs the area, the separator, a NUL and at least one byte of the MSGID, hence 80 - 3
  // = 77 for the area.
  if (!table.loaded || capacity == 0 || area.size() > kRememberEntrySize - 3) return;
  table.changed = true;
  if (table.count > capacity) {
    // A full table has a count of N + 1. Rotating moves the oldest entry to the last place, where
    // it is overwritten: with N of 3 the count goes from 4 to 3, entry index 2 is filled, and the
    // count is 4 again.
    std::rotate(table.entries.begin(), table.entries.begin() + 1, table.entries.end());
    table.count = capacity;
  }
  RememberEntry& entry = table.entries[static_cast<std::size_t>(table.count - 1)];
  entry.fill('\0');
  // Two bytes are kept for the separator and the NUL. An area of 20 characters leaves 58 for the
  // MSGID: 58 + 1 + 20 = 79, and the NUL left by the fill makes 80.
  std::string text(ftn::cut(msgid, kRememberEntrySize - 2 - area.size()));
  text += kAreaSeparator;
  text += area;
  std::copy(text.begin(), text.end(), entry.begin());
  table.count += 1;
}

void storeUserRemember(RememberDatabase& database, RememberTable& table, Log& log) {
  if (database.capacity <= 0 || !table.loaded || !table.changed) return;
  table.changed = false;
  platform::File lock = lockDatabase(database);
  std::string path = pathOf(database, kDataName);
  // The lock was free since the table was loaded, so the size is taken anew and the block's place
  // checked against it. Blocks that other runs appended meanwhile are kept, because the file is
  // read again when the block is written.
  std::int64_t size = platform::fileSize(path);
  if (size < 0) {
    notOpenable(log, path);
    return;
  }
  std::int64_t length = blockSize(database.capacity);
  if (table.entries.size() != static_cast<std::size_t>(database.capacity) || table.offset < 0 ||
      table.offset > size - length) {
    logError(log, kDamaged);
    return;
  }
  std::vector<std::uint8_t> block;
  block.reserve(static_cast<std::size_t>(length));
  for (const RememberEntry& entry : table.entries) {
    for (char c : entry) block.push_back(static_cast<std::uint8_t>(c));
  }
  if (database.outbox != nullptr && database.outbox->active()) {
    stageBlock(*database.outbox, path, table.offset, block, log);
    return;
  }
  std::string copyPath = pathOf(database, kDataCopyName);
  if (!replaceThroughCopy(path, copyPath, table.offset, block)) {
    logError(log, ftn::formatText("  Kann '%s' nicht erstellen.", copyPath.c_str()));
  }
}

std::optional<std::string> rememberedArea(const RememberTable& table, std::string_view reply) {
  std::string key(reply);
  // The separator belongs to the search key so that a REPLY value which is merely the beginning of
  // a longer MSGID does not match. A MSGID that was cut on storing is not found by its full value.
  key += kAreaSeparator;
  // Runs from the oldest entry on, so of several entries with the same MSGID the oldest decides.
  for (const RememberEntry& entry : table.entries) {
    if (entry[0] == '\0') break;
    std::string_view text = ftn::fieldText(entry);
    if (ftn::startsWith(text, key)) return std::string(text.substr(key.size()));
  }
  return std::nullopt;
}

}  // namespace sievix
