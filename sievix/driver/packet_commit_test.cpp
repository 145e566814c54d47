/*
 * Runs the naming rules, setAside and the recovery against real files in a scratch directory. A
 * typical test writes what a run stopped at some point would leave, calls recoverPacket or
 * recoverDirectory, and compares the names and contents found afterwards with the expected ones.
 * Contents such as "ORIGINAL", "COPY" and "PART1" tell where a file came from, so a rename shows
 * as known content under a new name. The journals are written as text, which ties these tests to
 * the format that readJournal accepts: a change there has to be made here too.
 */
#include "sievix/driver/packet_commit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/platform.h"
#include "sievix/runtime/log.h"
#include "sievix/services/outbox.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using testing_support::TempDir;

// Only the last character may change, so the temporary file stays in the packet's directory. An
// input ending in 'P' gets '_' because 'p' would give a name that differs only in case, which is
// the same file where the file system ignores case.
TEST(TemporaryPathFor, LastCharacterReplaced) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  };
  // The empty input has its own case because temporaryPathFor must return before it calls back(),
  // which is undefined on an empty string.
  const Case cases[] = {
      {"packet", "0001ABCD.PKT", "0001ABCD.PKp"},
      {"packet with directory", "C:\\IN\\0001ABCD.PKT", "C:\\IN\\0001ABCD.PKp"},
      {"extension ending in P", "X.PKP", "X.PK_"},
      {"extension ending in p", "x.pkp", "x.pk_"},
      {"lower-case packet", "x.pkt", "x.pkp"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(temporaryPathFor(c.input), c.expected);
  }
}

// The names from .SEC to .SEZ, in the order in which they are tried.
std::vector<std::string> secNamesUpToZ(std::string_view base) {
  // The list has 1 + 10 + 26 = 37 entries but 36 different names: the search starts at .SEC and
  // comes past it again between .SEB and .SED. The second entry just writes the same file once
  // more.
  std::vector<std::string> names = {std::string(base) + ".SEC"};
  for (char c = '0'; c <= '9'; ++c) names.push_back(std::string(base) + ".SE" + c);
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string(base) + ".SE" + c);
  return names;
}

// Each case follows the loop of findSetAsideName: test a name, step to the next one while it is
// taken. The first step puts '0' in the last place whatever stood there, so .SEC is followed by
// .SE0 and not by .SED.
TEST(SetAsideName, ExtensionReplacedAndNextFreeNameTaken) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;  // relative to the scratch directory
    const char* path;
    const char* extension;
    const char* expected;  // "" when no name is left
  };
  // With .SEC to .SEZ taken, the step from 'Z' sets the last character to '[' and raises 'E' to
  // 'F' at once, so .SF[ comes next and .SE[ is not tried. The step from '[' goes to '0' and keeps
  // the 'F', which gives .SF0.
  std::vector<std::string> upToZ = secNamesUpToZ("X");
  std::vector<std::string> upToBracket = upToZ;
  upToBracket.push_back("X.SF[");
  std::vector<std::string> throughNine = {"X.SEC"};
  for (char c = '0'; c <= '9'; ++c) throughNine.push_back(std::string("X.SE") + c);
  // The character before the cycle already stands at '[': after 'Z' no name is left.
  std::vector<std::string> exhausted = {"X.S[C"};
  // The search starts at .S[C, goes to .S[0 and on to .S[Z. The next step would raise the '['
  // before the last character to the backslash, which lies above '[', so nextSetAsideName gives up
  // and the result is empty.
  for (char c = '0'; c <= '9'; ++c) exhausted.push_back(std::string("X.S[") + c);
  for (char c = 'A'; c <= 'Z'; ++c) exhausted.push_back(std::string("X.S[") + c);
  // For in.1\X the last '.' lies before the start of the file name, so it does not count as the
  // start of an extension: the whole path is kept and .SEC appended.
  const Case cases[] = {
      {"free name", {}, "X.PKT", "SEC", "X.SEC"},
      {"X.SEC exists", {"X.SEC"}, "X.PKT", "SEC", "X.SE0"},
      {"an existing name in other case counts", {"x.sec"}, "X.PKT", "SEC", "X.SE0"},
      {"after the digits the letters", throughNine, "X.PKT", "SEC", "X.SEA"},
      {"after Z the character before rises: .SF[", upToZ, "X.PKT", "SEC", "X.SF["},
      {"then the cycle starts again at 0", upToBracket, "X.PKT", "SEC", "X.SF0"},
      {"damaged packets", {"X.BAD"}, "X.PKT", "BAD", "X.BA0"},
      {"name without extension", {}, "X", "SEC", "X.SEC"},
      {"dot in the directory, not in the name", {}, "in.1\\X", "SEC", "in.1\\X.SEC"},
      {"dot in the directory and in the name",
       {},
       "in.1\\0001ABCD.PKT",
       "SEC",
       "in.1\\0001ABCD.SEC"},
      {"no name left", exhausted, "X.PKT", "S[C", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing_support::makeDirectories(dir / "in.1");
    for (const std::string& name : c.existing) testing_support::writeFile(dir / name, "x");
    // The empty result must stay empty: joined to the scratch directory it would turn into a path
    // and the case could not match.
    std::string expected = *c.expected == '\0' ? std::string() : dir / c.expected;
    EXPECT_EQ(setAsideName(dir / c.path, c.extension), expected);
  }
}

// The text journalText writes for a plan with neither a packet of copies nor outputs, 56
// characters long. The line end after "end" is part of the proof that the journal is complete.
constexpr std::string_view kCompleteJournal =
    "sievix-commit 1\ninput ABCD0001.PKT\ndamaged 0\ndrop 0\nend\n";

// Both arguments are the digits "0" or "1". readJournal looks for the exact lines "damaged 1" and
// "drop 1" and leaves the flag false for other values, so a mistyped argument would quietly test
// the plain case.
std::string journalWith(std::string_view damaged, std::string_view drop) {
  return "sievix-commit 1\ninput ABCD0001.PKT\ndamaged " + std::string(damaged) + "\ndrop " +
         std::string(drop) + "\nend\n";
}

using Files = std::map<std::string, std::string>;  // name → content

// The packet directory and the directory for new packets are the scratch directory.
CommitPlaces placesIn(const TempDir& dir, std::string_view extension = "PKT") {
  // The directory needs its trailing separator because the recovery appends file names to it
  // directly. The new packet directory must not be empty, or recoverPacket would skip the search
  // for a stale packet of copies. With names left null, finishCommit counts with local counters
  // that start afresh on each call.
  CommitPlaces places;
  places.directory = dir.path() + "/";
  places.extension = extension;
  places.newPacketDirectory = dir.path() + "/";
  return places;
}

// Comparing the whole map makes a leftover temporary file fail a test just as a missing or wrong
// one does. Each entry is read as a file, so this suits directories without subdirectories.
Files filesIn(const TempDir& dir) {
  Files files;
  for (const std::string& name : testing_support::listDirectory(dir.path())) {
    files[name] = testing_support::readFile(dir / name);
  }
  return files;
}

// What a run that stopped at various points leaves beside the packet ABCD0001.PKT: the
// filtered copy ABCD0001.PKp, parts split off it, and the journal.
TEST(RecoverPacket, FinishesACompleteJournalAndDropsEverythingElse) {
  struct Case {
    const char* name;
    Files before;
    Recovery result;
    Files after;
  };
  // The state with the most left to do: everything is written and nothing published. Whether it is
  // finished or dropped depends on the journal added to it.
  const Files copyAndParts = {{"ABCD0001.PKT", "ORIGINAL"},
                              {"ABCD0001.PKp", "COPY"},
                              {"ABCD0001.PKp.1", "PART1"},
                              {"ABCD0001.PKp.2", "PART2"}};
  // Takes the map by value, so the shared starting state stays unchanged for the next case.
  auto with = [](Files files, const std::string& name, std::string_view content) {
    files[name] = content;
    return files;
  };
  // The part names show the order of the steps. Normally ABCD0001.PKT still stands while the parts
  // are published, so they become ABCD0002 and ABCD0003. A damaged packet has already moved to
  // .BAD by then, no packet name is left to count from, and numbering starts at 00000001. The
  // journal cut to 20 characters keeps its first line and "inpu", so it has neither an input name
  // nor an end.
  const Case cases[] = {
      {"complete journal: parts become packets, the copy replaces the packet",
       with(copyAndParts, "ABCD0001.PKp.jnl", kCompleteJournal),
       Recovery::kFinishedCommit,
       {{"ABCD0001.PKT", "COPY"}, {"ABCD0002.PKT", "PART1"}, {"ABCD0003.PKT", "PART2"}}},
      {"complete journal of a damaged packet: the packet is set aside as .BAD",
       with(copyAndParts, "ABCD0001.PKp.jnl", journalWith("1", "0")),
       Recovery::kFinishedCommit,
       {{"ABCD0001.PKT", "COPY"},
        {"ABCD0001.BAD", "ORIGINAL"},
        {"00000001.PKT", "PART1"},  // named while the packet is set aside
        {"00000002.PKT", "PART2"}}},
      {"damaged packet already set aside",
       {{"ABCD0001.BAD", "ORIGINAL"},
        {"ABCD0001.PKp", "COPY"},
        {"ABCD0001.PKp.jnl", journalWith("1", "0")}},
       Recovery::kFinishedCommit,
       {{"ABCD0001.PKT", "COPY"}, {"ABCD0001.BAD", "ORIGINAL"}}},
      {"complete journal of an emptied packet with KILLEMPTY: nothing remains",
       {{"ABCD0001.PKT", "ORIGINAL"},
        {"ABCD0001.PKp", "EMPTY"},
        {"ABCD0001.PKp.jnl", journalWith("0", "1")}},
       Recovery::kFinishedCommit,
       {}},
      {"copy already in place: only the journal is left to remove",
       {{"ABCD0001.PKT", "COPY"}, {"ABCD0001.PKp.jnl", std::string(kCompleteJournal)}},
       Recovery::kFinishedCommit,
       {{"ABCD0001.PKT", "COPY"}}},
      {"journal cut before its last line end",
       with(copyAndParts, "ABCD0001.PKp.jnl",
            kCompleteJournal.substr(0, kCompleteJournal.size() - 1)),
       Recovery::kClean,
       {{"ABCD0001.PKT", "ORIGINAL"}}},
      {"journal cut in the middle",
       with(copyAndParts, "ABCD0001.PKp.jnl", kCompleteJournal.substr(0, 20)),
       Recovery::kClean,
       {{"ABCD0001.PKT", "ORIGINAL"}}},
      {"journal of another format",
       with(copyAndParts, "ABCD0001.PKp.jnl", "x\nend\n"),
       Recovery::kClean,
       {{"ABCD0001.PKT", "ORIGINAL"}}},
      {"no journal: copy and parts dropped",
       copyAndParts,
       Recovery::kClean,
       {{"ABCD0001.PKT", "ORIGINAL"}}},
      {"nothing left beside the packet",
       {{"ABCD0001.PKT", "ORIGINAL"}, {"OTHER.PKp.1", "X"}},
       Recovery::kClean,
       {{"ABCD0001.PKT", "ORIGINAL"}, {"OTHER.PKp.1", "X"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, content] : c.before) testing_support::writeFile(dir / name, content);
    Log log;
    EXPECT_EQ(recoverPacket(dir / "ABCD0001.PKT", placesIn(dir), log), c.result);
    EXPECT_EQ(filesIn(dir), c.after);
  }
}

// An emptied packet that cannot be removed would be filtered again by a later run and its
// moved messages doubled: its copy and journal stay for a later run, and the reason is
// logged with the packet's name.
TEST(RecoverPacket, AnEmptiedPacketThatCannotBeRemovedKeepsItsCopyAndJournal) {
  TempDir dir;
  const Files before = {{"ABCD0001.PKT", "ORIGINAL"},
                        {"ABCD0001.PKp", "EMPTY"},
                        {"ABCD0001.PKp.jnl", journalWith("0", "1")}};
  for (const auto& [name, content] : before) testing_support::writeFile(dir / name, content);
  Log log;
  // The log file lies in the scratch directory itself, so it has to be closed, read and removed
  // before the directory is compared with its state at the start.
  log.file = platform::File::open(dir / "LOG", platform::OpenMode::kCreateNew);
  {
    // The block limits the pin to the recovery call, so that it is gone when the files are read
    // and compared below.
    testing_support::PinnedFile pinned(dir / "ABCD0001.PKT");
    if (!pinned.pinned()) GTEST_SKIP() << "the tests may not mount a file system here";
    // replaceInput returns before it touches the copy, finishCommit reports kUnfinished, and
    // recoverPacket turns that into kBusy. The value therefore also covers a commit that failed
    // here with no other run at work; for the caller both mean leaving the packet alone.
    EXPECT_EQ(recoverPacket(dir / "ABCD0001.PKT", placesIn(dir), log), Recovery::kBusy);
  }
  ASSERT_TRUE(log.file.close());
  const std::string logged = testing_support::readFile(dir / "LOG");
  // The pattern stops before the umlaut of the message, so the check does not depend on how the
  // log encodes it.
  EXPECT_NE(logged.find("Kann Datei " + (dir / "ABCD0001.PKT") + " nicht l"), std::string::npos)
      << logged;
  // The reason is a second message. logNotRemoved fetches the system error before it formats or
  // logs, since those calls could overwrite it.
  EXPECT_NE(logged.find("    Grund: "), std::string::npos) << logged;
  ASSERT_TRUE(platform::removeFile(dir / "LOG"));
  EXPECT_EQ(filesIn(dir), before);
}

// The copy line holds the full path because finishCommit uses it as it stands and does not derive
// it from the packet. The path differs for each scratch directory, so this journal cannot be a
// constant.
std::string journalWithCopy(const TempDir& dir) {
  return "sievix-commit 1\ninput ABCD0001.PKT\ndamaged 0\ndrop 0\ncopy " +
         (dir / "ABCD0001.PKp.cpy") + "\nend\n";
}

TEST(RecoverPacket, ThePacketOfCopiesIsPublishedWithTheCopyOrDroppedWithIt) {
  struct Case {
    const char* name;
    bool journal;
    Files after;
  };
  // With a journal the part is published before the packet of copies, so the part gets ABCD0002
  // and the copies ABCD0003. Without one there is no copy line to read, and recoverPacket builds
  // the path from the temporary name and the directory for new packets.
  const Case cases[] = {
      {"complete journal: the packet of copies takes the next free name",
       true,
       {{"ABCD0001.PKT", "COPY"}, {"ABCD0002.PKT", "PART1"}, {"ABCD0003.PKT", "COPIES"}}},
      {"no journal: the packet of copies goes with the copy",
       false,
       {{"ABCD0001.PKT", "ORIGINAL"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing_support::writeFile(dir / "ABCD0001.PKT", "ORIGINAL");
    testing_support::writeFile(dir / "ABCD0001.PKp", "COPY");
    testing_support::writeFile(dir / "ABCD0001.PKp.1", "PART1");
    // This name matches the pattern waitingParts lists, as the journal's name does. Both are
    // passed over because a part's suffix consists of digits alone; otherwise the copies would be
    // published as a part.
    testing_support::writeFile(dir / "ABCD0001.PKp.cpy", "COPIES");
    if (c.journal) testing_support::writeFile(dir / "ABCD0001.PKp.jnl", journalWithCopy(dir));
    Log log;
    EXPECT_EQ(recoverPacket(dir / "ABCD0001.PKT", placesIn(dir), log),
              c.journal ? Recovery::kFinishedCommit : Recovery::kClean);
    EXPECT_EQ(filesIn(dir), c.after);
  }
}

TEST(RecoverPacket, FilesThatAnotherRunHoldsAreLeftToIt) {
  TempDir dir;
  const Files before = {{"ABCD0001.PKT", "ORIGINAL"},
                        {"ABCD0001.PKp", "COPY"},
                        {"ABCD0001.PKp.jnl", journalWithCopy(dir)},
                        {"ABCD0001.PKp.cpy", "COPIES"}};
  for (const auto& [name, content] : before) testing_support::writeFile(dir / name, content);
  Log log;
  {
    // The run that writes the journal holds it while it does its steps.
    platform::File journal =
        platform::File::open(dir / "ABCD0001.PKp.jnl", platform::OpenMode::kAppend);
    // The lock makes openJournal fail on a file that exists, which it reports as held elsewhere.
    // Both handles belong to this process, so the test also relies on locks that conflict between
    // two handles of one process.
    ASSERT_TRUE(journal.lockExclusive());
    EXPECT_EQ(recoverPacket(dir / "ABCD0001.PKT", placesIn(dir), log), Recovery::kBusy);
    // The directory scan must skip the held journal as well, although its text is complete:
    // finishing it here would repeat the steps of the run that holds it.
    recoverDirectory(placesIn(dir), log);
    EXPECT_EQ(filesIn(dir), before);
  }
  // A packet of copies that a run still writes is no stale file, even without a journal.
  testing_support::writeFile(dir / "ABCD0001.PKp.jnl", "sievix-commit 1\n");
  platform::File copies =
      platform::File::open(dir / "ABCD0001.PKp.cpy", platform::OpenMode::kAppend);
  ASSERT_TRUE(copies.lockExclusive());
  // The journal now has only its first line and counts as none, so the copy and the journal are
  // dropped. discardCopyPacket cannot open the locked packet of copies exclusively and leaves it,
  // and the result is still kClean because the packet is the original.
  EXPECT_EQ(recoverPacket(dir / "ABCD0001.PKT", placesIn(dir), log), Recovery::kClean);
  EXPECT_EQ(filesIn(dir), (Files{{"ABCD0001.PKT", "ORIGINAL"}, {"ABCD0001.PKp.cpy", "COPIES"}}));
}

// A rename without replacing, made of a link and an unlink, that was stopped in between
// leaves one file under two names; the recovery only takes the temporary name away.
TEST(RecoverPacket, RenamesCutInHalfAreRecognised) {
  struct Case {
    const char* name;
    std::string journal;
    Files before;
    std::vector<std::pair<std::string, std::string>> links;  // second names
    Files after;
  };
  // The last case needs the check at the start of finishCommit that the copy and the packet are
  // the same file. Without it the copy, already in the packet's place, would be taken for the
  // damaged packet and set aside as ABCD0001.BA0.
  const Case cases[] = {
      {"a part already published",
       std::string(kCompleteJournal),
       {{"ABCD0001.PKT", "ORIGINAL"},
        {"ABCD0001.PKp", "COPY"},
        {"ABCD0001.PKp.1", "PART1"},
        {"ABCD0001.PKp.2", "PART2"}},
       {{"ABCD0001.PKp.1", "ABCD0002.PKT"}},
       {{"ABCD0001.PKT", "COPY"}, {"ABCD0002.PKT", "PART1"}, {"ABCD0003.PKT", "PART2"}}},
      {"a damaged packet already set aside",
       journalWith("1", "0"),
       {{"ABCD0001.PKT", "ORIGINAL"}, {"ABCD0001.PKp", "COPY"}},
       {{"ABCD0001.PKT", "ABCD0001.BAD"}},
       {{"ABCD0001.PKT", "COPY"}, {"ABCD0001.BAD", "ORIGINAL"}}},
      {"the copy of a damaged packet already in its place",
       journalWith("1", "0"),
       {{"ABCD0001.BAD", "ORIGINAL"}, {"ABCD0001.PKp", "COPY"}},
       {{"ABCD0001.PKp", "ABCD0001.PKT"}},
       {{"ABCD0001.PKT", "COPY"}, {"ABCD0001.BAD", "ORIGINAL"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, content] : c.before) testing_support::writeFile(dir / name, content);
    for (const auto& [from, to] : c.links) {
      // A hard link gives one file two names, which is what the recovery has to detect. Two files
      // with equal content would not do, since sameFile compares identity.
      ASSERT_EQ(::link((dir / from).c_str(), (dir / to).c_str()), 0);
    }
    testing_support::writeFile(dir / "ABCD0001.PKp.jnl", c.journal);
    Log log;
    EXPECT_EQ(recoverPacket(dir / "ABCD0001.PKT", placesIn(dir), log), Recovery::kFinishedCommit);
    EXPECT_EQ(filesIn(dir), c.after);
  }
}

TEST(SetAside, APacketAlreadyUnderASetAsideNameOnlyLosesItsOwn) {
  TempDir dir;
  // X.SEC is a different file, so it merely counts as taken and the packet moves on to .SE0.
  testing_support::writeFile(dir / "X.SEC", "older");
  testing_support::writeFile(dir / "X.PKT", "packet");
  EXPECT_EQ(setAside(dir / "X.PKT", "SEC"), dir / "X.SE0");
  testing_support::writeFile(dir / "Y.PKT", "packet");
  // Y.SEC is the packet itself under a second name. Without the twin check it would count as
  // taken, and the packet would end up as both Y.SEC and Y.SE0.
  ASSERT_EQ(::link((dir / "Y.PKT").c_str(), (dir / "Y.SEC").c_str()), 0);
  EXPECT_EQ(setAside(dir / "Y.PKT", "SEC"), dir / "Y.SEC");
  EXPECT_EQ(filesIn(dir), (Files{{"X.SEC", "older"}, {"X.SE0", "packet"}, {"Y.SEC", "packet"}}));
}

TEST(RecoverPacket, ADamagedPacketWithoutAFreeNameStaysAsItWas) {
  TempDir dir;
  Files names = {{"ABCD0001.BAD", "older"}};
  // In ASCII '[' follows 'Z' directly, so 'A' to '[' is 27 characters and each leading character
  // gets 10 + 27 = 37 names. With 27 leading characters that makes 999 files, .BAD among them.
  for (char c = '0'; c <= '9'; ++c) names[std::string("ABCD0001.BA") + c] = "older";
  for (char c = 'A'; c <= '['; ++c) names[std::string("ABCD0001.BA") + c] = "older";
  for (char c = '0'; c <= '9'; ++c) names[std::string("ABCD0001.BB") + c] = "older";
  for (char c = 'A'; c <= '['; ++c) names[std::string("ABCD0001.BB") + c] = "older";
  // With "BAD" the character before the cycle runs from 'A' to '[': every name is taken.
  for (char before = 'C'; before <= '['; ++before) {
    for (char c = '0'; c <= '9'; ++c) names[std::string("ABCD0001.B") + before + c] = "older";
    for (char c = 'A'; c <= '['; ++c) names[std::string("ABCD0001.B") + before + c] = "older";
  }
  Files before = names;
  before["ABCD0001.PKT"] = "ORIGINAL";
  before["ABCD0001.PKp"] = "COPY";
  before["ABCD0001.PKp.1"] = "PART1";
  before["ABCD0001.PKp.jnl"] = journalWith("1", "0");
  for (const auto& [name, content] : before) testing_support::writeFile(dir / name, content);
  Log log;
  // finishCommit sets the packet aside before it publishes a part, so the failure comes while
  // everything can still be dropped. Had PART1 become a packet first, its messages would exist
  // twice, there and in the packet that stays. The abandoned commit is reported as kClean.
  EXPECT_EQ(recoverPacket(dir / "ABCD0001.PKT", placesIn(dir), log), Recovery::kClean);
  Files after = names;
  after["ABCD0001.PKT"] = "ORIGINAL";
  EXPECT_EQ(filesIn(dir), after);
}

TEST(RecoverPacket, EveryCutJournalCountsAsNone) {
  // Runs through the lengths 0 to 55 of 56. The last one still ends in "end" and lacks just the
  // line end, which readJournal demands so that a write cut at that point does not pass as
  // complete.
  for (std::size_t length = 0; length < kCompleteJournal.size(); ++length) {
    SCOPED_TRACE(length);
    TempDir dir;
    testing_support::writeFile(dir / "ABCD0001.PKT", "ORIGINAL");
    testing_support::writeFile(dir / "ABCD0001.PKp", "COPY");
    testing_support::writeFile(dir / "ABCD0001.PKp.1", "PART1");
    testing_support::writeFile(dir / "ABCD0001.PKp.jnl", kCompleteJournal.substr(0, length));
    Log log;
    EXPECT_EQ(recoverPacket(dir / "ABCD0001.PKT", placesIn(dir), log), Recovery::kClean);
    EXPECT_EQ(filesIn(dir), (Files{{"ABCD0001.PKT", "ORIGINAL"}}));
  }
}

TEST(RecoverPacket, PartsTakeFreeNamesInPartOrder) {
  TempDir dir;
  // The lower-case extension must count when the highest name is looked up; otherwise numbering
  // would go on from ABCD0001.
  testing_support::writeFile(dir / "ABCD0009.pkt", "OLD");
  testing_support::writeFile(dir / "ABCD0001.PKT", "ORIGINAL");
  testing_support::writeFile(dir / "ABCD0001.PKp", "COPY");
  // Ten parts are needed to tell the two orders apart: sorted as text, .10 would come before .2,
  // while waitingParts sorts by the number. The journal does not record the parts, so the listing
  // alone determines them.
  for (int part = 1; part <= 10; ++part) {
    testing_support::writeFile(dir / ("ABCD0001.PKp." + std::to_string(part)),
                               "PART" + std::to_string(part));
  }
  testing_support::writeFile(dir / "ABCD0001.PKp.jnl", kCompleteJournal);
  Log log;
  EXPECT_EQ(recoverPacket(dir / "ABCD0001.PKT", placesIn(dir), log), Recovery::kFinishedCommit);
  // Existing packets stay; the parts follow in the order of their numbers (.10 after .9),
  // named above the highest packet name of the directory in any letter case.
  Files expected = {{"ABCD0009.pkt", "OLD"}, {"ABCD0001.PKT", "COPY"}};
  // Part 1 becomes ABCD000A and part 10 becomes ABCD0013, as the names count in hexadecimal.
  for (unsigned part = 1; part <= 10; ++part) {
    expected[ftn::formatText("%08X.PKT", 0xABCD0009u + part)] = "PART" + std::to_string(part);
  }
  EXPECT_EQ(filesIn(dir), expected);
}

TEST(RecoverDirectory, FinishesCompleteJournalsOnly) {
  TempDir dir;
  // Finished: the packet of this journal is replaced by its copy.
  testing_support::writeFile(dir / "ABCD0001.PKT", "ORIGINAL");
  testing_support::writeFile(dir / "ABCD0001.PKp", "COPY");
  testing_support::writeFile(dir / "ABCD0001.PKp.jnl", kCompleteJournal);
  // Left for the packet's own turn: a half-written journal and a copy without journal.
  testing_support::writeFile(dir / "ABCD0002.PKT", "ORIGINAL2");
  testing_support::writeFile(dir / "ABCD0002.PKp", "COPY2");
  // recoverDirectory does not hold the packets open, so it may not judge a half-written journal
  // stale: the run writing it could still be at work. Dropping it is left to recoverPacket, whose
  // caller holds the packet.
  testing_support::writeFile(dir / "ABCD0002.PKp.jnl", "sievix-commit 1\ninput ABCD0002.PKT\n");
  testing_support::writeFile(dir / "ABCD0003.PKT", "ORIGINAL3");
  testing_support::writeFile(dir / "ABCD0003.PKp", "COPY3");
  Log log;
  recoverDirectory(placesIn(dir), log);
  EXPECT_EQ(filesIn(dir), (Files{{"ABCD0001.PKT", "COPY"},
                                 {"ABCD0002.PKT", "ORIGINAL2"},
                                 {"ABCD0002.PKp", "COPY2"},
                                 {"ABCD0002.PKp.jnl", "sievix-commit 1\ninput ABCD0002.PKT\n"},
                                 {"ABCD0003.PKT", "ORIGINAL3"},
                                 {"ABCD0003.PKp", "COPY3"}}));
}

TEST(RecoverDirectory, PacketExtensionEndingInP) {
  TempDir dir;
  testing_support::writeFile(dir / "X.PKP", "ORIGINAL");
  testing_support::writeFile(dir / "X.PK_", "COPY");
  // The packet's name has to come from the input line. The temporary name has lost the last
  // character, and X.PKp, for instance, could stand for X.PKT as well as X.PKA.
  testing_support::writeFile(dir / "X.PK_.jnl",
                             "sievix-commit 1\ninput X.PKP\ndamaged 0\ndrop 0\nend\n");
  Log log;
  recoverDirectory(placesIn(dir, "PKP"), log);
  EXPECT_EQ(filesIn(dir), (Files{{"X.PKP", "COPY"}}));
}

// What the packet produced is published by the journal's steps, whatever fields a step
// leaves empty: an appended record and a numbered mail, before the copy takes the
// packet's place; the stage list goes with the journal.
TEST(RecoverDirectory, TheJournalsOutputsArePublishedBeforeTheCopy) {
  TempDir dir;
  testing_support::makeDirectories(dir / "out");
  testing_support::writeFile(dir / "ABCD0001.PKT", "ORIGINAL");
  testing_support::writeFile(dir / "ABCD0001.PKp", "COPY");
  testing_support::writeFile(dir / "out/SIEVIX.IMP", "alt");
  testing_support::writeFile(dir / "out/SVQ1_1.TMP", "SATZ");
  testing_support::writeFile(dir / "out/SVQ1_2.TMP", "MAIL");
  // Both steps leave their last fields empty, so their journal lines end in tabs. readJournal
  // strips line ends and nothing more; trimming all white space would cut these fields off.
  const std::vector<OutputStep> steps = {
      {OutputKind::kAppend, dir / "out/SIEVIX.IMP", dir / "out/SVQ1_1.TMP", {}, {}},
      {OutputKind::kNumbered, dir / "out/", dir / "out/SVQ1_2.TMP", "MSG", {}},
  };
  // The stage list names the same two files as the steps. It is worked off after the outputs are
  // published, and the checks below show that this takes nothing published away.
  testing_support::writeFile(dir / "ABCD0001.PKp.stg",
                             dir / "out/SVQ1_1.TMP\n" + dir / "out/SVQ1_2.TMP\n");
  testing_support::writeFile(dir / "ABCD0001.PKp.jnl",
                             "sievix-commit 1\ninput ABCD0001.PKT\ndamaged 0\ndrop 0\n" +
                                 encodeOutputSteps(steps) + "end\n");
  Log log;
  recoverDirectory(placesIn(dir), log);
  // Only names are compared here, because "out" is a directory and filesIn would try to read it as
  // a file.
  EXPECT_EQ(testing_support::listDirectory(dir.path()),
            (std::vector<std::string>{"ABCD0001.PKT", "out"}));
  EXPECT_EQ(testing_support::readFile(dir / "ABCD0001.PKT"), "COPY");
  // The staged record follows the old content, which shows that the target was extended and not
  // replaced.
  EXPECT_EQ(testing_support::readFile(dir / "out/SIEVIX.IMP"), "altSATZ");
  EXPECT_EQ(testing_support::listDirectory(dir / "out"),
            (std::vector<std::string>{"2.msg", "SIEVIX.IMP"}));  // messages count from 2
}

}  // namespace
}  // namespace sievix
