/*
 * Tests the database that remembers, per user, which area an operation's message id went to.
 * SVXREMEM.USR holds the capacity N and one 28-byte record per user; SVXREMEM.DAT holds a block of
 * N 80-byte entries for each user, found through the record's offset. The tests open the database,
 * load one user's table, remember operations in memory and store the table, then compare both
 * files byte for byte with images built by the helpers. The fixture's log has a fixed clock, so
 * whole log lines can be compared. A capacity of 0 after opening or loading means that the
 * database is switched off.
 */
#include "sievix/services/remember.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/text.h"
#include "tests/test_support.h"

using namespace ftn::literals;

namespace sievix {
namespace {

using testing_support::TempDir;

// Lowest byte first. The cast to unsigned keeps the two's complement bits, so -3 becomes FD FF FF
// FF and the damage cases can write negative numbers.
std::vector<std::uint8_t> le32(std::int64_t value) {
  std::uint32_t v = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// A user record: the key NUL-padded to 24 bytes, then the block offset.
std::vector<std::uint8_t> userRecord(std::string_view key, std::int64_t offset) {
  std::vector<std::uint8_t> record(key.begin(), key.end());
  // Pads a short key, but would also cut one of more than 24 bytes without notice; a key must have
  // at most 23 characters to keep its closing NUL.
  record.resize(24, 0);
  std::vector<std::uint8_t> tail = le32(offset);
  record.insert(record.end(), tail.begin(), tail.end());
  return record;
}

// Builds a whole SVXREMEM.USR image: 4 bytes of capacity, then 28 bytes per user, so two users
// make 60 bytes. Nothing is checked, which lets the damage tests describe impossible files.
std::vector<std::uint8_t> indexFile(std::int64_t capacity,
                                    const std::vector<std::vector<std::uint8_t>>& records) {
  std::vector<std::uint8_t> bytes = le32(capacity);
  for (const auto& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

// Takes the text of an entry without its NUL padding, so that it can be compared with a short
// string.
std::string entryText(const RememberEntry& entry) { return std::string(ftn::fieldText(entry)); }

// A home directory with the REMEMBER files, and a log with a fixed clock.
class RememberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is given with its trailing slash, as for the other databases made in these tests.
    database_.homeDirectory = dir_.path() + "/";
    openLog();
  }
  void openLog() {
    log_.now = testing_support::fixedLogTime;
    log_.file = platform::File::open(dir_ / "sievix.log", platform::OpenMode::kAppend);
  }
  // What was logged since the last call.
  std::string logText() {
    // The log is closed, read, removed and opened anew, in this order, so that the next call sees
    // only lines written after this one. Calling it just to drop earlier lines is fine.
    log_.file.close();
    std::string text = testing_support::readFile(dir_ / "sievix.log");
    EXPECT_TRUE(platform::removeFile(dir_ / "sievix.log"));
    openLog();
    return text;
  }
  std::vector<std::uint8_t> usr() const {
    return testing_support::readBytes(dir_ / "SVXREMEM.USR");
  }
  std::vector<std::uint8_t> dat() const {
    return testing_support::readBytes(dir_ / "SVXREMEM.DAT");
  }

  // Declared before the log, whose file lies in it: members are destroyed in reverse order, so the
  // directory outlives the log.
  TempDir dir_;
  Log log_;
  RememberDatabase database_;
};

// Follows a database through two runs: creation, a first user, one stored operation, then
// reopening with a second user. Both files are compared after the steps that change them.
TEST_F(RememberTest, FirstRunCreatesTheDatabaseAndALaterRunFindsTheOperation) {
  openRememberDatabase(database_, 100, log_);
  EXPECT_EQ(database_.capacity, 100);
  EXPECT_EQ(usr(), le32(100));
  EXPECT_EQ(logText(), "\n+ 01 Mar 09:05:07 SX  - Erstelle neue REMEMBER-Datenbank");

  RememberTable table;
  loadUserRemember(database_, table, "2:246/500.1", log_);
  ASSERT_TRUE(table.loaded);
  // The count is one more than the number of entries in use, so an empty table has 1 and a table
  // with one operation has 2.
  EXPECT_EQ(table.count, 1);
  EXPECT_EQ(table.offset, 0);
  // Loading an unknown user already reserves his block on disk: 100 entries of 80 zero bytes.
  EXPECT_EQ(dat(), std::vector<std::uint8_t>(8000, 0));
  EXPECT_EQ(usr(), indexFile(100, {userRecord("2:246/500.1", 0)}));

  rememberOperation(table, " 2:246/500 12345678", "POINTS");
  EXPECT_TRUE(table.changed);
  storeUserRemember(database_, table, log_);
  EXPECT_FALSE(table.changed);
  std::vector<std::uint8_t> expected(8000, 0);
  // An entry is the message id, the byte FE and the area name. The literal can stand in one piece
  // only because P is no hex digit; an area beginning with A to F would be drawn into the escape.
  const std::string entry = " 2:246/500 12345678\xFEPOINTS";
  std::copy(entry.begin(), entry.end(), expected.begin());
  EXPECT_EQ(dat(), expected);

  // The next run: a second user comes after the first, and the first one's entry is found
  // under his key in any letter case.
  RememberDatabase next{database_.homeDirectory, 0};
  openRememberDatabase(next, 100, log_);
  RememberTable other;
  // This key begins with the whole first key, so a comparison by prefix would wrongly find the
  // first user. As a new user he gets the next block, at 100 * 80 = 8000.
  loadUserRemember(next, other, "2:246/500.10", log_);
  EXPECT_EQ(other.offset, 8000);
  RememberTable again;
  loadUserRemember(next, again, "2:246/500.1", log_);
  EXPECT_EQ(again.offset, 0);
  EXPECT_EQ(again.count, 2);
  EXPECT_EQ(rememberedArea(again, " 2:246/500 12345678"), "POINTS");
  // A message id that is only the beginning of a stored one must not match.
  EXPECT_EQ(rememberedArea(again, " 2:246/500 1234567"), std::nullopt);
  // Operations belong to one user: the second user's table knows nothing of the first one's.
  EXPECT_EQ(rememberedArea(other, " 2:246/500 12345678"), std::nullopt);

  RememberTable upper;
  loadUserRemember(next, upper, "2:246/500.1", log_);
  EXPECT_EQ(upper.offset, 0);
  // Loading known users added no further records: two users, two blocks.
  EXPECT_EQ(usr(),
            indexFile(100, {userRecord("2:246/500.1", 0), userRecord("2:246/500.10", 8000)}));
  EXPECT_EQ(dat().size(), 16000u);
  EXPECT_FALSE(testing_support::exists(dir_ / "SVXREMEM.US$"));
  EXPECT_FALSE(testing_support::exists(dir_ / "SVXREMEM.DA$"));
  EXPECT_EQ(logText().find('!'), std::string::npos);
}

// The first two keys have exactly 23 characters and differ only in case; the third agrees with
// them up to its 23rd. All three loads must end at one record, which keeps the spelling of the
// first.
TEST_F(RememberTest, KeysMatchIgnoringLetterCaseOver23Characters) {
  openRememberDatabase(database_, 2, log_);
  RememberTable table;
  loadUserRemember(database_, table, "2:246/500.1@FidoNet.Org", log_);
  loadUserRemember(database_, table, "2:246/500.1@fidonet.org", log_);
  loadUserRemember(database_, table, "2:246/500.1@fidonet.org.and.more", log_);
  EXPECT_EQ(usr(), indexFile(2, {userRecord("2:246/500.1@FidoNet.Org", 0)}));
}

TEST_F(RememberTest, AFullTableDropsTheOldestOperation) {
  openRememberDatabase(database_, 3, log_);
  RememberTable table;
  loadUserRemember(database_, table, "2:246/500.1", log_);
  for (const char* msgid :
       {" 1:1/1 00000001", " 1:1/1 00000002", " 1:1/1 00000003", " 1:1/1 00000004"}) {
    rememberOperation(table, msgid, "POINTS");
  }
  // The count stops at capacity + 1, here 4, which marks a full table. The fourth operation moves
  // the others down one place, so the oldest is always at index 0.
  EXPECT_EQ(table.count, 4);
  ASSERT_EQ(table.entries.size(), 3u);
  EXPECT_EQ(entryText(table.entries[0]), " 1:1/1 00000002\xFEPOINTS");
  EXPECT_EQ(entryText(table.entries[1]), " 1:1/1 00000003\xFEPOINTS");
  EXPECT_EQ(entryText(table.entries[2]), " 1:1/1 00000004\xFEPOINTS");
  EXPECT_EQ(rememberedArea(table, " 1:1/1 00000001"), std::nullopt);

  storeUserRemember(database_, table, log_);
  RememberTable loaded;
  loadUserRemember(database_, loaded, "2:246/500.1", log_);
  EXPECT_EQ(loaded.count, 4);
  EXPECT_EQ(loaded.entries, table.entries);
}

// An 80-byte entry holds 79 characters and a NUL. The area and the byte FE are kept whole and the
// message id gets the rest: 79 - 1 - 70 = 8 characters, 1 for an area of 77, and none for 78, so
// that nothing is stored.
TEST_F(RememberTest, TheMsgidIsCutSoThatTheEntryFitsAndLongAreasAreNotRemembered) {
  struct Case {
    const char* name;
    std::size_t areaLength;
    const char* expected;  // the entry before its area name, or nullptr for none
  };
  const Case cases[] = {
      {"area of 70 characters", 70, " 2:246/5\xFE"},
      {"area of 77 characters", 77, " \xFE"},
      {"area of 78 characters", 78, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RememberTable table;
    // The table is built by hand, without a database; it must be marked as loaded to take
    // operations.
    table.entries.assign(2, RememberEntry{});
    table.loaded = true;
    const std::string area(c.areaLength, 'A');
    rememberOperation(table, " 2:246/500 12345678", area);
    if (c.expected == nullptr) {
      EXPECT_EQ(table.count, 1);
      EXPECT_FALSE(table.changed);
      EXPECT_EQ(table.entries[0][0], '\0');
    } else {
      EXPECT_EQ(entryText(table.entries[0]), c.expected + area);
      EXPECT_EQ(table.entries[0][79], '\0');
    }
  }
}

// The stored capacity wins over the configured one, because the offsets and block sizes on disk
// depend on it. An index without users is accepted although there is no SVXREMEM.DAT yet.
TEST_F(RememberTest, AChangedNKeepsTheStoredOneWithThreeWarningLinesPerTable) {
  testing_support::writeFile(dir_ / "SVXREMEM.USR", indexFile(100, {}));
  openRememberDatabase(database_, 50, log_);
  openRememberDatabase(database_, 50, log_);
  EXPECT_EQ(database_.capacity, 100);
  const std::string warnings =
      "\n! 01 Mar 09:05:07 SX    ! Datenbank: Speichern der letzten 100 Filtervorgänge"
      "\n! 01 Mar 09:05:07 SX    ! Zum Verwenden des konfigurierten Wertes '50' alte Datenbank "
      "SVXREMEM.* löschen"
      "\n! 01 Mar 09:05:07 SX    ! Verwende weiterhin alten Wert aus der Datenbank";
  // The log is in CP437 and this source in UTF-8, so the umlauts only compare equal after
  // conversion.
  EXPECT_EQ(ftn::cp437ToUtf8(logText()), warnings + warnings);
}

// Each case is checked on opening with N = 3, where one block takes 3 * 80 = 240 bytes. Sizes and
// offsets around 240 therefore lie just at the edge, such as 239 for a block one byte short.
TEST_F(RememberTest, ADamagedDatabaseSwitchesRememberOffAndIsLeftAsItIs) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> usr;
    std::optional<std::size_t> datSize;  // none: no SVXREMEM.DAT
  };
  const Case cases[] = {
      {"empty SVXREMEM.USR", {}, 0},
      {"SVXREMEM.USR shorter than N", {3, 0}, 0},
      {"N of 0", indexFile(0, {}), 0},
      {"negative N", indexFile(-3, {}), 0},
      {"N beyond any memory", indexFile(0x7FFFFFFF, {}), 0},
      {"partial user record",
       [] {
         auto bytes = indexFile(3, {userRecord("2:246/500.1", 0)});
         // Leaves 28 of 32 bytes: the capacity and a record without its offset.
         bytes.resize(bytes.size() - 4);
         return bytes;
       }(),
       240},
      {"block beyond SVXREMEM.DAT", indexFile(3, {userRecord("2:246/500.1", 240)}), 240},
      {"negative offset", indexFile(3, {userRecord("2:246/500.1", -240)}), 240},
      {"truncated SVXREMEM.DAT", indexFile(3, {userRecord("2:246/500.1", 0)}), 239},
      {"N larger than the blocks", indexFile(4, {userRecord("2:246/500.1", 0)}), 240},
      {"SVXREMEM.DAT missing", indexFile(3, {userRecord("2:246/500.1", 0)}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    RememberDatabase database{home.path() + "/", 0};
    testing_support::writeFile(home / "SVXREMEM.USR", c.usr);
    if (c.datSize) {
      // Filled with a byte other than zero, so that a block cleared by mistake would show.
      testing_support::writeFile(home / "SVXREMEM.DAT", std::vector<std::uint8_t>(*c.datSize, 7));
    }
    EXPECT_EQ(logText(), "");

    openRememberDatabase(database, 3, log_);
    EXPECT_EQ(database.capacity, 0);
    RememberTable table;
    // With the database off, loading, remembering and storing must do nothing and log nothing
    // more: the two lines expected below come from opening alone.
    loadUserRemember(database, table, "2:246/500.1", log_);
    rememberOperation(table, " 2:246/500 1", "POINTS");
    storeUserRemember(database, table, log_);
    EXPECT_FALSE(table.loaded);
    EXPECT_EQ(rememberedArea(table, " 2:246/500 1"), std::nullopt);

    EXPECT_EQ(logText(),
              "\n! 01 Mar 09:05:07 SX  Fehler in der REMEMBER-Datenbank"
              "\n! 01 Mar 09:05:07 SX  REMEMBER deaktiviert");
    EXPECT_EQ(testing_support::readBytes(home / "SVXREMEM.USR"), c.usr);
    if (c.datSize) {
      EXPECT_EQ(testing_support::readBytes(home / "SVXREMEM.DAT"),
                std::vector<std::uint8_t>(*c.datSize, 7));
    }
    // The lock file is there even when the database is refused. The log is not listed, as it lies
    // in the fixture's own directory.
    std::vector<std::string> expected = {"SVXREMEM.LCK", "SVXREMEM.USR"};
    if (c.datSize) expected.insert(expected.begin(), "SVXREMEM.DAT");
    EXPECT_EQ(testing_support::listDirectory(home.path()), expected);
  }
}

TEST_F(RememberTest, DamageFoundDuringTheRunSwitchesOffWithoutTouchingTheFiles) {
  openRememberDatabase(database_, 3, log_);
  RememberTable first;
  loadUserRemember(database_, first, "2:246/500.1", log_);
  // 100 bytes are too few for the 240-byte block, so the second load finds damage that was not
  // there on opening.
  testing_support::writeFile(dir_ / "SVXREMEM.DAT", std::vector<std::uint8_t>(100, 7));
  logText();

  RememberTable table;
  loadUserRemember(database_, table, "2:246/500.1", log_);
  EXPECT_EQ(database_.capacity, 0);
  EXPECT_EQ(logText(),
            "\n! 01 Mar 09:05:07 SX  Fehler in der REMEMBER-Datenbank"
            "\n! 01 Mar 09:05:07 SX  REMEMBER deaktiviert");
  EXPECT_EQ(dat(), std::vector<std::uint8_t>(100, 7));
}

TEST_F(RememberTest, AStoreIntoAFileThatWentAwayOrShrankOnlyLogs) {
  openRememberDatabase(database_, 3, log_);
  RememberTable table;
  loadUserRemember(database_, table, "2:246/500.1", log_);
  rememberOperation(table, " 2:246/500 1", "POINTS");
  ASSERT_TRUE(platform::removeFile(dir_ / "SVXREMEM.DAT"));
  logText();
  storeUserRemember(database_, table, log_);
  EXPECT_EQ(ftn::cp437ToUtf8(logText()),
            "\n! 01 Mar 09:05:07 SX  ! Kann nicht öffnen: " + (dir_ / "SVXREMEM.DAT") +
                " (Datei nicht vorhanden?!)");
  // Unlike damage found on loading, a failed store leaves the database switched on, and the
  // missing file is not created again.
  EXPECT_EQ(database_.capacity, 3);
  EXPECT_FALSE(testing_support::exists(dir_ / "SVXREMEM.DAT"));

  testing_support::writeFile(dir_ / "SVXREMEM.DAT", std::vector<std::uint8_t>(100, 7));
  rememberOperation(table, " 2:246/500 2", "POINTS");
  storeUserRemember(database_, table, log_);
  EXPECT_EQ(logText(), "\n! 01 Mar 09:05:07 SX  Fehler in der REMEMBER-Datenbank");
  EXPECT_EQ(dat(), std::vector<std::uint8_t>(100, 7));
}

TEST_F(RememberTest, ACopyLeftByAStoppedRunIsNeitherReadNorKept) {
  openRememberDatabase(database_, 2, log_);
  RememberTable table;
  loadUserRemember(database_, table, "2:246/500.1", log_);
  // A run stopped while writing its copies leaves them half-written beside the files.
  testing_support::writeFile(dir_ / "SVXREMEM.DA$", std::string(37, 'x'));
  testing_support::writeFile(dir_ / "SVXREMEM.US$", std::string(5, 'x'));
  rememberOperation(table, " 2:246/500 1", "POINTS");
  storeUserRemember(database_, table, log_);
  RememberTable second;
  // Adding a second user makes the index grow too, so both leftover copies are in the way of a
  // write.
  loadUserRemember(database_, second, "2:2/2", log_);

  RememberTable loaded;
  loadUserRemember(database_, loaded, "2:246/500.1", log_);
  EXPECT_EQ(rememberedArea(loaded, " 2:246/500 1"), "POINTS");
  EXPECT_EQ(usr(), indexFile(2, {userRecord("2:246/500.1", 0), userRecord("2:2/2", 160)}));
  EXPECT_EQ(dat().size(), 320u);
  EXPECT_EQ(
      testing_support::listDirectory(dir_.path()),
      (std::vector<std::string>{"SVXREMEM.DAT", "SVXREMEM.LCK", "SVXREMEM.USR", "sievix.log"}));
}

TEST(DecodeRememberIndex, EveryPrefixOfAnIndexIsReadOrRefusedWithoutReadingBeyondIt) {
  const std::vector<std::uint8_t> bytes =
      indexFile(2, {userRecord("2:246/500.1", 0), userRecord("2:2/2", 160)});
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    SCOPED_TRACE(length);
    // A copy of exactly this length, so that the decoder is given no bytes behind the prefix.
    const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + length);
    RememberIndex index;
    // Only lengths 4, 32 and 60 end at a record boundary, giving 0, 1 and 2 users. The data size
    // of 320 fits both blocks of 2 * 80 bytes, so a refusal can only come from the length.
    const bool whole = length >= 4 && (length - 4) % 28 == 0;
    EXPECT_EQ(decodeRememberIndex(prefix, 320, index),
              whole ? RememberCheck::kOk : RememberCheck::kDamaged);
    if (whole) {
      EXPECT_EQ(index.users.size(), (length - 4) / 28);
    }
  }
}

}  // namespace
}  // namespace sievix
