/*
 * Exercises the choice of a nodelist file, the source list's text form and the check of an index
 * against its nodelists. The file tests work on real files in temporary directories and set or
 * shift times of change explicitly, so the outcome does not hang on how fast the test runs. Most
 * tests are tables whose rows carry the input and the expected result. The index checks start from
 * a home in a known good state, change one thing in it and then compare state, reason and cache.
 */
#include "common/nodelist_sources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "tests/test_support.h"

using namespace ftn::literals;

namespace ftn {
namespace {

using testing_support::TempDir;

// CP437 bytes of a UTF-8 literal.
#define CP437(text) std::string(text##_cp.view())

// Gives the file the time of change `seconds` after a fixed moment of yesterday.
void setTime(const std::string& path, int seconds) {
  // Being static, the base is taken once and shared by later calls; a fresh now() for each call
  // would give files meant to be equally old different times. A day back keeps the small offsets
  // used here in the past.
  static const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(path, base + std::chrono::seconds(seconds));
}

TEST(ResolveNodelistName, ChoosesTheNewestDayNumberedMatch) {
  // One row: the files to create, the pattern to resolve and the name that must come out.
  struct Case {
    const char* name;
    std::vector<std::string> files;  // from the oldest to the newest
    std::string pattern;             // below the directory
    std::string expected;
    bool sameTime = false;  // all files changed at the same moment
  };
  // The position in `files` sets the age, so in the first row NODELIST.TXT is the newer file and
  // still loses. In the row with 360 and 003 the time decides, not the higher number. The equally
  // new pair is listed with 123 first, so that taking the file created last would give the wrong
  // answer. Where no candidate exists, the expected name is the pattern itself.
  const Case cases[] = {
      {"numbered beats text", {"NODELIST.123", "NODELIST.TXT"}, "NODELIST.*", "NODELIST.123"},
      {"the newest of two", {"NODELIST.123", "NODELIST.130"}, "NODELIST.*", "NODELIST.130"},
      {"the newest when the day number starts the year again",
       {"NODELIST.360", "NODELIST.003"},
       "NODELIST.*",
       "NODELIST.003"},
      {"equally new: the last in byte order",
       {"NODELIST.123", "NODELIST.122"},
       "NODELIST.*",
       "NODELIST.123",
       true},
      {"extension 0 is passed over",
       {"NODELIST.015", "NODELIST.000"},
       "NODELIST.*",
       "NODELIST.015"},
      {"archive extensions are passed over",
       {"NODELIST.122", "NODELIST.A22", "NODELIST.Z22"},
       "NODELIST.*",
       "NODELIST.122"},
      {"a name without dot is a candidate", {"NODELIST.TXT", "NODELIST"}, "NODELIST.*", "NODELIST"},
      {"only unnumbered: the name stands",
       {"NODELIST.TXT", "NODELIST.Z22"},
       "NODELIST.*",
       "NODELIST.*"},
      {"nothing matches: the name stands", {"OTHER.123"}, "NODELIST.*", "NODELIST.*"},
      {"plain unnumbered name stands", {"NODELIST.TXT"}, "NODELIST.TXT", "NODELIST.TXT"},
      {"case is ignored, the file's own case taken",
       {"nodelist.042"},
       "NODELIST.???",
       "nodelist.042"},
      {"leading digits count", {"NODELIST.5a"}, "NODELIST.*", "NODELIST.5a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each row, so that files of an earlier row cannot match.
    TempDir directory;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      testing_support::writeFile(directory / c.files[i], "");
      // A minute between files is wide enough for file systems that store times coarsely.
      setTime(directory / c.files[i], c.sameTime ? 0 : static_cast<int>(i) * 60);
    }
    EXPECT_EQ(resolveNodelistName(directory.path() + "/" + c.pattern),
              directory.path() + "/" + c.expected);
    // The directory part is kept as written, up to a backslash as well.
    EXPECT_EQ(resolveNodelistName(directory.path() + "\\" + c.pattern),
              directory.path() + "\\" + c.expected);
  }
}

TEST(SourceListPath, TheIndexNameWithTheExtensionLst) {
  // "dir.d/index" has its only dot in the directory, so the extension is appended. "index." has an
  // empty extension, which is replaced without doubling the dot. "a.b.c" loses only its last part.
  const std::pair<std::string, std::string> cases[] = {
      {"knotix.dat", "knotix.lst"}, {"C:\\NL\\NL.DAT", "C:\\NL\\NL.lst"},
      {"nlindex", "nlindex.lst"},   {"dir.d/index", "dir.d/index.lst"},
      {"a.b.c", "a.b.lst"},         {"index.", "index.lst"},
      {"x.LST", "x.lst"},  // the index's own name: such an index has no list
  };
  for (const auto& [index, list] : cases) EXPECT_EQ(sourceListPath(index), list) << index;
}

// The second entry holds edge values that must survive the round trip: a space in the name, a size
// of 0 and a time before 1970. The first has a time that needs 64 bits.
const std::vector<NodelistSource> kSources = {
    {"/fido/nl/NODELIST.*", "/fido/nl/NODELIST.123", 108156, 1'700'000'000'123'456'789},
    {"C:\\NL\\Z2 DAILY.*", "C:\\NL\\Z2 DAILY.067", 0, -5},
};

TEST(SourceList, WrittenAndReadBack) {
  const std::string text = encodeSourceList(kSources);
  // Skips the heading up to and including its CR LF, so its wording can change without breaking
  // this test.
  EXPECT_EQ(text.substr(text.find("\r\n") + 2),
            "/fido/nl/NODELIST.*\t/fido/nl/NODELIST.123\t108156\t1700000000123456789\r\n"
            "C:\\NL\\Z2 DAILY.*\tC:\\NL\\Z2 DAILY.067\t0\t-5\r\n");
  EXPECT_TRUE(text.starts_with(";"));
  std::vector<NodelistSource> read;
  // Starts at a wrong value, so that the 0 expected below must come from the parser.
  std::size_t errorLine = 99;
  ASSERT_EQ(parseSourceList(text, read, errorLine), SourceListParse::kParsed);
  EXPECT_EQ(read, kSources);
  EXPECT_EQ(errorLine, 0u);
  // LF line ends, empty lines and a last line without its end read the same.
  ASSERT_EQ(parseSourceList("; x\n\n/a\t/b\t1\t2", read, errorLine), SourceListParse::kParsed);
  // `read` still held the two entries of the first parse, so equality also shows that parsing
  // clears the vector.
  EXPECT_EQ(read, (std::vector<NodelistSource>{{"/a", "/b", 1, 2}}));
}

TEST(SourceList, DamagedLinesAreNamed) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"/a\t/b\t1\r\n", 1},                        // three fields
      {"; c\r\n/a\t/b\t1\t2\t3\r\n", 2},           // five fields
      {"/a\t/b\t1\t2\r\n/a\t/b\tx\t2\r\n", 2},     // a size that is no number
      {"/a\t/b\t-1\t2\r\n", 1},                    // a negative size
      {"/a\t/b\t1\t\r\n", 1},                      // no time
      {"/a\t/b\t1\t99999999999999999999\r\n", 1},  // a time beyond 64 bits
      {"\t/b\t1\t2\r\n", 1},                       // no name
      {"/a\t\t1\t2\r\n", 1},                       // no file
      {"/a\t/b\t1\t2\r\ngarbage\x1A\r\n", 2},      // anything else
  };
  for (const auto& [text, line] : cases) {
    std::vector<NodelistSource> read;
    std::size_t errorLine = 0;
    EXPECT_EQ(parseSourceList(text, read, errorLine), SourceListParse::kDamaged) << text;
    EXPECT_EQ(errorLine, line) << text;
  }
  // Every prefix of a good list reads or fails, and never reads more lines than it holds.
  const std::string text = encodeSourceList(kSources);
  // Runs up to and including the full length, so both the empty text and the whole list are
  // covered.
  for (std::size_t length = 0; length <= text.size(); ++length) {
    std::vector<NodelistSource> read;
    std::size_t errorLine = 0;
    // The result is left open on purpose: a cut inside the last field, such as a time shortened to
    // 1700, is still a valid line, while a cut before it is not. Only the number of entries can be
    // checked for all lengths.
    static_cast<void>(parseSourceList(text.substr(0, length), read, errorLine));
    EXPECT_LE(read.size(), kSources.size());
  }
}

// ---- Whether an index is current ---------------------------------------------------------

// The index of 'Zone,2', 'Host,246', ',500', 'Hold,501', field by field.
const std::vector<std::uint8_t> kIndex = {
    24,   0, 0, 0,  // net table offset
    40,   0, 0, 0,  // node base
    1,    0, 0, 0,  // Z = 1
    2,    0, 0, 0,  // zone 2
    1,    0, 0, 0,  // first-net value 1
    2,    0, 0, 0,  // N = 2
    2,    0, 0, 0,  // net 2
    0,    0, 0, 0,  // node offset 0
    246,  0, 0, 0,  // net 246
    4,    0, 0, 0,  // node offset 4
    0,    0, 0, 0,  // node 0
    0,    0, 0, 0,  // node 0
    0xF4, 1, 0, 0,  // node 500
    0xF5, 1, 1, 0,  // node 501, Hold
};

// A home with NODELIST.123 and NODELIST.TXT, an index compiled (as far as the list says)
// from NODELIST.* and, when asked, its source list.
struct IndexHome {
  // Builds the good state that the tests then disturb. The two nodelist files and the index are
  // there in either case; without the list, checkNodelistIndex has nothing to compare and judges
  // the index alone.
  explicit IndexHome(bool withList) {
    testing_support::makeDirectories(directory / "nl");
    testing_support::writeFile(directory / "nl/NODELIST.123", "Zone,2\r\nHost,246\r\n,500\r\n");
    testing_support::writeFile(directory / "nl/NODELIST.TXT", "not a nodelist\r\n");
    // These bytes hold a node 501 that the text of NODELIST.123 lacks. That does no harm, because
    // the check compares paths, sizes and times and never the contents.
    testing_support::writeFile(index, kIndex);
    if (!withList) return;
    NodelistSource source;
    const std::string file = resolveNodelistName(directory / "nl/NODELIST.*");
    EXPECT_TRUE(describeNodelistSource(directory / "nl/NODELIST.*", file, source));
    // Also shows that NODELIST.TXT, written later, was not chosen, which the rows with
    // NODELIST.123 in their reasons depend on.
    EXPECT_EQ(source.file, directory / "nl/NODELIST.123");
    testing_support::writeFile(directory / "knotix.lst", encodeSourceList({&source, 1}));
  }
  // Must stay declared before `index`, whose initializer uses it: members are initialized in the
  // order of declaration.
  TempDir directory;
  std::string index = directory / "knotix.dat";
};

void touch(const std::string& path, int secondsLater) {
  // Shifts the file's present time instead of setting a new one, so the change is certain however
  // quickly it follows the writing. A negative shift makes the file older.
  auto time = std::filesystem::last_write_time(path);
  std::filesystem::last_write_time(path, time + std::chrono::seconds(secondsLater));
}

TEST(CheckNodelistIndex, StatesAndReasons) {
  // `change` is applied to a finished home just before the check; `state` and `reason` are what
  // the check must then return.
  struct Case {
    const char* name;
    bool withList;
    std::function<void(IndexHome&)> change;
    IndexState state;
    std::string reason;
  };
  const Case cases[] = {
      {"current", true, [](IndexHome&) {}, IndexState::kCurrent, ""},
      {"no list: an older Knotix's index", false, [](IndexHome&) {}, IndexState::kCurrent, ""},
      {"an unnumbered file arrives", true,
       [](IndexHome& h) { testing_support::writeFile(h.directory / "nl/NODELIST.ZIP", "x"); },
       IndexState::kCurrent, ""},
      {"missing", true, [](IndexHome& h) { std::filesystem::remove(h.index); },
       IndexState::kMissing, "nicht gefunden"},
      {"a directory", false,
       [](IndexHome& h) {
         // The index file has to go first, since a directory cannot be created under a name
         // already taken by a file.
         std::filesystem::remove(h.index);
         testing_support::makeDirectories(h.index);
       },
       IndexState::kUnreadable, "ist ein Verzeichnis"},
      {"damaged", true, [](IndexHome& h) { testing_support::writeFile(h.index, "x"); },
       IndexState::kDamaged, CP437("beschädigt")},
      {"damaged without list", false,
       [](IndexHome& h) { testing_support::writeFile(h.index, std::string(30, '\x7F')); },
       IndexState::kDamaged, CP437("beschädigt")},
      {"damaged list", true,
       [](IndexHome& h) { testing_support::writeFile(h.directory / "knotix.lst", ";\r\nx\r\n"); },
       IndexState::kDamaged, CP437("Liste knotix.lst beschädigt (Zeile 2)")},
      {"list is a directory", false,
       [](IndexHome& h) { testing_support::makeDirectories(h.directory / "knotix.lst"); },
       IndexState::kUnreadable, "Liste knotix.lst nicht lesbar"},
      {"nodelist rewritten", true,
       [](IndexHome& h) { testing_support::writeFile(h.directory / "nl/NODELIST.123", "Zone,3"); },
       IndexState::kOutOfDate, CP437("NODELIST.123 wurde geändert")},
      {"nodelist touched, same size", true,
       [](IndexHome& h) { touch(h.directory / "nl/NODELIST.123", 60); }, IndexState::kOutOfDate,
       CP437("NODELIST.123 wurde geändert")},
      {"a newer nodelist arrives beside it", true,
       [](IndexHome& h) {
         testing_support::writeFile(h.directory / "nl/NODELIST.130", "Zone,2\r\n");
         // Puts 130 clearly after 123, so that it wins by its time and not by the tie-break.
         touch(h.directory / "nl/NODELIST.130", 60);
       },
       IndexState::kOutOfDate, CP437("NODELIST.* wählt jetzt NODELIST.130 statt NODELIST.123")},
      {"an older one turns up", true,
       [](IndexHome& h) {
         testing_support::writeFile(h.directory / "nl/NODELIST.116", "Zone,2\r\n");
         // An hour back makes 116 older than 123, so the choice stays the same and the index
         // remains current.
         touch(h.directory / "nl/NODELIST.116", -3600);
       },
       IndexState::kCurrent, ""},
      {"nodelist gone, its name left without a match", true,
       [](IndexHome& h) { std::filesystem::remove(h.directory / "nl/NODELIST.123"); },
       IndexState::kOutOfDate, "NODELIST.123 fehlt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexHome home(c.withList);
    c.change(home);
    NodelistCache cache;
    const IndexStatus status = checkNodelistIndex(home.index, cache);
    EXPECT_EQ(status.state, c.state);
    EXPECT_EQ(status.reason, c.reason);
    // Holds for the rows with a bad list or changed nodelist too, where the index itself loads and
    // the cache must be emptied again.
    EXPECT_EQ(cache.loaded, c.state == IndexState::kCurrent);
    if (cache.loaded) {
      int flags = -1;
      // The index bytes mark node 501 as Hold, so finding it with that flag shows that the tables
      // were filled, not merely that `loaded` was set.
      EXPECT_EQ(findNode(cache, {2, 246, 501, 0}, flags), NodeLookup::kListed);
      EXPECT_EQ(flags, kNodeHold);
    }
  }
}

TEST(CheckNodelistIndex, AListedPlainFileThatIsGone) {
  IndexHome home(false);
  NodelistSource source;
  const std::string file = home.directory / "nl/NODELIST.TXT";
  // The name serves as its own file, as resolveNodelistName would give it: a plain name with an
  // unnumbered extension matches no candidate and is returned unchanged.
  ASSERT_TRUE(describeNodelistSource(file, file, source));
  testing_support::writeFile(home.directory / "knotix.lst", encodeSourceList({&source, 1}));
  NodelistCache cache;
  // Shows first that a nodelist without a day number can be listed and be current, so the later
  // failure is due to the removal alone.
  EXPECT_EQ(checkNodelistIndex(home.index, cache).state, IndexState::kCurrent);
  std::filesystem::remove(home.directory / "nl/NODELIST.TXT");
  // Uses the cache that the first check loaded, so this call begins with a filled one.
  // NODELIST.123 still exists, but the listed name does not match it and it cannot stand in.
  const IndexStatus status = checkNodelistIndex(home.index, cache);
  EXPECT_EQ(status.state, IndexState::kOutOfDate);
  EXPECT_EQ(status.reason, "NODELIST.TXT fehlt");
}

}  // namespace
}  // namespace ftn
