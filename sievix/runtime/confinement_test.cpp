/*
 * Checks the confinement rules against a small system built in a temporary directory. The fixture
 * makes the policy from a configuration with four users, and the tables then resolve names on
 * behalf of one of them and compare the refusal. Most of the files named are never created,
 * because the decision rests on paths; the text store's index is the exception, as it is read from
 * disk. The remaining tests need no fixture and cover bare system names, the wording of refusals
 * and the splitting of paths.
 */
#include "sievix/runtime/confinement.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "formats/text_store_index.h"
#include "sievix/runtime/configuration.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using namespace ftn::literals;

// A home with its own files, a packet directory, a netmail folder, a directory for new
// packets and a shared directory; two users with directories of their own (the second one's
// below the first one's) and two users who keep their filter files in the home.
class Confinement : public ::testing::Test {
 protected:
  // Order matters in two places: the configuration must be complete before the policy is made from
  // it, and the directories must exist before the index is written into the home.
  void SetUp() override {
    // Ends in '/', so the tests can append names directly.
    home = temp.path() + "/home/";
    config.homeDirectory = home;
    config.logFilePath = home + "sievix.log";
    config.nodelistIndexPath = home + "knotix.dat";
    config.binaryStatisticsPath = home + "stats.bin";
    config.newPacketDirectory = home + "out/";
    config.netmailFolders = {{home + "netmail/", 2}};
    config.sharedDirectories = {home + "files/"};
    // A value that ends in '/' gives the user a directory of his own with FILTER.TXT in it; one
    // that names a file in the home gives him the home. user() has to match these lines.
    config.userValues = {
        "2:246/500.1, pw1, " + home + "users/p1/, Hans",
        "2:246/500.2, pw2, " + home + "users/p1/p2/",
        "2:246/500.3, pw3, " + home + "FILTER3.TXT",
        "2:246/500.4, pw4, " + home + "FILTER4.TXT",
    };
    // The packet directory "in/" comes in as the run's own list, not through the configuration, so
    // both ways into the policy's mail directories are in use.
    policy = makeConfinementPolicy(config, {home + "in/"});
    testing_support::makeDirectories(home + "users/p1/p2");
    // Texts stored in the home by the two users who live there.
    std::string index =
        ftn::encodeTextStore({ftn::makeTextStoreRecord("2:246/500.3", "TEXT3.TXT"),
                              ftn::makeTextStoreRecord("2:246/500.4", "TEXT4.TXT")});
    // Only the index exists, neither TEXT3.TXT nor TEXT4.TXT. That is enough, since ownership is
    // taken from the records.
    testing_support::writeFile(home + "SVXTXT.DAT", index);
  }

  // Builds the scope by hand instead of parsing the USER line. The address must equal the one in
  // SetUp, or the user would be refused his own files as another's. Points 3 and 4 take the
  // default branch and live in the home.
  UserScope user(int point) const {
    switch (point) {
      case 1:
        return {"2:246/500.1", home + "users/p1/", home + "users/p1/FILTER.TXT"};
      case 2:
        return {"2:246/500.2", home + "users/p1/p2/", home + "users/p1/p2/FILTER.TXT"};
      default:
        return {"2:246/500." + std::to_string(point), home,
                home + "FILTER" + std::to_string(point) + ".TXT"};
    }
  }

  testing_support::TempDir temp;
  std::string home;
  Configuration config;
  ConfinementPolicy policy;
};

// Each row gives a user, a name and a use. Users 1 and 2 show the limits of a directory of one's
// own; user 3 shows what stays closed when the whole home is his. The same file can therefore give
// different reasons: sievix.cfg is kOutside for user 1, but kSystemFile for user 3, for whom the
// place itself is allowed.
TEST_F(Confinement, FileNamesResolveOnlyToWhatBelongsToTheUser) {
  struct Case {
    const char* name;
    int point;
    std::string file;
    FileUse use;
    Refusal expected;
  };
  const std::string h = home;
  // Two rows traced: "p2/FILTER.TXT" for user 1 becomes a path in users/p1/p2, which is inside his
  // own directory, but the longest match belongs to user 2, hence kOtherUser. "users/p1x/a.txt"
  // shares the prefix "users/p1" with his directory, but an 'x' follows instead of a separator,
  // hence kOutside.
  const Case cases[] = {
      {"a plain name in the own directory", 1, "antwort.txt", FileUse::kRead, Refusal::kNone},
      {"a subdirectory of the own directory", 1, "texte\\antwort.txt", FileUse::kRead,
       Refusal::kNone},
      {"absolute, inside the own directory", 1, h + "users/p1/liste.txt", FileUse::kAppend,
       Refusal::kNone},
      {"other letter case and separators", 1, "\\" + h.substr(1) + "USERS\\P1\\x.txt",
       FileUse::kRead, Refusal::kNone},
      {"'..' climbing out", 1, "../p9/x.txt", FileUse::kRead, Refusal::kMalformed},
      {"'..' inside an absolute path", 1, h + "users/p1/../../sievix.cfg", FileUse::kRead,
       Refusal::kMalformed},
      {"three dots", 1, ".../x.txt", FileUse::kRead, Refusal::kMalformed},
      {"a drive letter", 1, "C:\\AUTOEXEC.BAT", FileUse::kRead, Refusal::kMalformed},
      {"an empty name", 1, "", FileUse::kRead, Refusal::kMalformed},
      {"a control character", 1, "a\tb.txt", FileUse::kRead, Refusal::kMalformed},
      {"elsewhere on the system", 1, "/etc/passwd", FileUse::kRead, Refusal::kOutside},
      {"the configuration, by its full name", 1, h + "sievix.cfg", FileUse::kRead,
       Refusal::kOutside},
      {"the log, by its full name", 1, h + "sievix.log", FileUse::kAppend, Refusal::kOutside},
      {"a directory that only begins like the own", 1, h + "users/p1x/a.txt", FileUse::kRead,
       Refusal::kOutside},
      {"another user's directory below the own", 1, "p2/FILTER.TXT", FileUse::kRead,
       Refusal::kOtherUser},
      {"the own filter file, read", 1, "FILTER.TXT", FileUse::kRead, Refusal::kNone},
      {"the own filter file, as an Einmal list", 1, "filter.txt", FileUse::kAppend,
       Refusal::kFilterFile},
      {"the own filter file's temporary name", 1, "FILTER.TXT.TMP", FileUse::kAppend,
       Refusal::kFilterFile},
      {"the text store's index", 1, "SVXTXT.DAT", FileUse::kAppend, Refusal::kSystemFile},
      {"MSGTEXT.TXT in the own directory", 1, "MSGTEXT.TXT", FileUse::kCreate,
       Refusal::kSystemFile},
      {"a shared directory, read", 1, h + "files/vorlage.txt", FileUse::kRead, Refusal::kNone},
      {"a shared directory, created", 1, h + "files/DOC.ZIP", FileUse::kCreate, Refusal::kNone},
      {"a shared directory, as an Einmal list", 1, h + "files/liste.txt", FileUse::kAppend,
       Refusal::kOutside},
      {"the second user's own file", 2, "antwort.txt", FileUse::kRead, Refusal::kNone},
      {"the first user's file, seen from below", 2, h + "users/p1/antwort.txt", FileUse::kRead,
       Refusal::kOutside},
      // A user whose filter file lies in the home has the home as his directory.
      {"home user: a file of his own", 3, "gemeinsam.txt", FileUse::kAppend, Refusal::kNone},
      {"home user: sievix.cfg", 3, "SIEVIX.CFG", FileUse::kRead, Refusal::kSystemFile},
      {"home user: the log", 3, "sievix.log", FileUse::kRead, Refusal::kSystemFile},
      {"home user: BINSTATS", 3, "stats.bin", FileUse::kAppend, Refusal::kSystemFile},
      {"home user: the nodelist index", 3, "knotix.dat", FileUse::kRead, Refusal::kSystemFile},
      {"home user: the lock", 3, "SIEVIX.LCK", FileUse::kAppend, Refusal::kSystemFile},
      {"home user: the REMEMBER files", 3, "svxremem.dat", FileUse::kRead, Refusal::kSystemFile},
      {"home user: the help file", 3, "SIEVIX.HLP", FileUse::kCreate, Refusal::kSystemFile},
      {"home user: his filter file, read", 3, "FILTER3.TXT", FileUse::kRead, Refusal::kNone},
      {"home user: his filter file, written", 3, "FILTER3.TXT", FileUse::kAppend,
       Refusal::kFilterFile},
      {"home user: another's filter file", 3, "FILTER4.TXT", FileUse::kRead, Refusal::kOtherUser},
      {"home user: another's missing filter file", 3, "filter4.txt", FileUse::kCreate,
       Refusal::kOtherUser},
      {"home user: his stored text", 3, "TEXT3.TXT", FileUse::kRead, Refusal::kNone},
      {"home user: another's stored text", 3, "text4.txt", FileUse::kRead, Refusal::kOtherUser},
      {"home user: a user directory in the home", 3, "users/p1/antwort.txt", FileUse::kRead,
       Refusal::kOtherUser},
      {"home user: a packet", 3, "in/0001ABCD.PKT", FileUse::kRead, Refusal::kMailDirectory},
      {"home user: a stored message", 3, "netmail/2.msg", FileUse::kRead, Refusal::kMailDirectory},
      {"home user: a new packet", 3, "out/00000001.PKT", FileUse::kCreate, Refusal::kMailDirectory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resolution resolved = resolveUserFile(policy, user(c.point), c.file, c.use);
    EXPECT_EQ(resolved.refusal, c.expected);
    // A refused name must leave the path empty, so that a caller who overlooks the refusal has no
    // path to open.
    EXPECT_EQ(resolved.path.empty(), c.expected != Refusal::kNone);
  }
}

// The path comes back in the user's spelling, with the backslash he wrote; folding and separators
// matter only for comparing.
TEST_F(Confinement, PlainNamesLieInTheUserDirectory) {
  EXPECT_EQ(resolveUserFile(policy, user(1), "texte\\a.txt", FileUse::kRead).path,
            home + "users/p1/texte\\a.txt");
  EXPECT_EQ(resolveUserFile(policy, user(3), "a.txt", FileUse::kRead).path, home + "a.txt");
}

// Directories follow other rules than files: the own or shared directory itself is allowed, not
// only what lies below it. For user 1 the packet directory is simply outside, while user 3, who
// has the home, reaches the mail check with "netmail".
TEST_F(Confinement, DirectoriesAreTheUsersOwnOrShared) {
  struct Case {
    const char* name;
    int point;
    std::string directory;
    Refusal expected;
  };
  const std::string h = home;
  // "ablage" and "files/neu/" are never created, so the rows also show that a directory need not
  // exist to be allowed.
  const Case cases[] = {
      {"a subdirectory of the own", 1, "ablage", Refusal::kNone},
      {"the own directory itself", 1, h + "users/p1", Refusal::kNone},
      {"a shared directory", 1, h + "files", Refusal::kNone},
      {"below a shared directory", 1, h + "files/neu/", Refusal::kNone},
      {"the packet directory", 1, h + "in/", Refusal::kOutside},
      {"elsewhere", 1, "/tmp", Refusal::kOutside},
      {"another user's directory below the own", 1, "p2", Refusal::kOtherUser},
      {"climbing out", 1, "..\\..", Refusal::kMalformed},
      {"home user: the home", 3, h, Refusal::kNone},
      {"home user: the netmail folder", 3, "netmail", Refusal::kMailDirectory},
      {"home user: a user directory", 3, "users/p1/p2", Refusal::kOtherUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Resolution resolved =
        resolveUserDirectory(policy, user(c.point), c.directory, DirectoryUse::kMoveTarget);
    EXPECT_EQ(resolved.refusal, c.expected);
    // A refused directory has an empty path, on which back() would be undefined.
    if (resolved.allowed()) {
      // Names given without a final separator, such as "ablage", get one, so a file name can be
      // appended directly.
      EXPECT_EQ(resolved.path.back(), '/');
    }
  }
}

// Sharing the whole home puts every place in it within reach of user 1. What is refused here is
// therefore refused by the owner and mail checks, not by kOutside.
TEST_F(Confinement, ASharedDirectoryHoldingMailOrUsersKeepsThemRefused) {
  config.sharedDirectories = {home};
  // A new policy is needed, because the one from SetUp does not follow the change to config.
  const ConfinementPolicy wide = makeConfinementPolicy(config, {home + "in/"});
  struct Case {
    const char* name;
    std::string directory;
    Refusal expected;
  };
  const Case cases[] = {
      {"the shared directory itself", home, Refusal::kNone},
      {"a directory below it", home + "ablage", Refusal::kNone},
      {"the netmail folder in it", home + "netmail", Refusal::kMailDirectory},
      {"the packet directory in it", home + "in", Refusal::kMailDirectory},
      {"another user's directory in it", home + "users/p1/p2", Refusal::kOtherUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        resolveUserDirectory(wide, user(1), c.directory, DirectoryUse::kMessageFolder).refusal,
        c.expected);
  }
  // The first table expects kOutside for this file and user; with the home shared, the place is
  // allowed and the file's own check refuses it.
  EXPECT_EQ(resolveUserFile(wide, user(1), home + "sievix.cfg", FileUse::kRead).refusal,
            Refusal::kSystemFile);
}

// Covers each group of names the function knows, in mixed letter case, together with ordinary
// names that must stay usable.
TEST(ConfinementNames, TheSystemsFileNames) {
  struct Case {
    const char* name;
    bool system;
  };
  // "bild.bmp" has a three-letter extension that fits no group. "0001ABCD.PKp" is the temporary
  // name of a packet, and with ".jnl" behind it the last extension decides. "ABCD1234.FRA" is a
  // Friday bundle numbered with a letter.
  const Case cases[] = {
      {"DOC.ZIP", false},
      {"readme.txt", false},
      {"bild.bmp", false},
      {"0001ABCD.PKT", true},
      {"0001abcd.pkt", true},
      {"0001ABCD.PKp", true},
      {"0001ABCD.PKp.jnl", true},
      {"0001ABCD.BAD", true},
      {"0001ABCD.BA3", true},
      {"0001ABCD.SEC", true},
      {"0001ABCD.SE0", true},
      {"2.MSG", true},
      {"ABCD1234.MO0", true},
      {"abcd1234.su9", true},
      {"ABCD1234.FRA", true},
      {"ABCD1234.TIC", true},
      {"SVX123_4.TMP", true},
      {"SVXTXT.DAT", true},
      {"MSGTEXT.TXT.4711", true},
      {"sievix.cfg", true},
      {"X.OUT", true},
      {"X.OU_", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With "OUT" as the packet extension, "X.OUT" and its temporary form "X.OU_" count as system
    // names, and the *.PKT rows show that "pkt" still counts beside it.
    EXPECT_EQ(isSystemFileName(c.name, "OUT"), c.system);
  }
}

TEST(ConfinementNames, RefusalLinesNameTheFileTheLineAndTheReason) {
  // The expected text goes through _cp like the reason does, because the 'ß' would otherwise
  // differ in its bytes.
  EXPECT_EQ(refusalLine("/etc/passwd", Refusal::kOutside, 7),
            "  ! Datei '/etc/passwd' abgelehnt (Zeile 7): liegt außerhalb des "
            "Benutzerverzeichnisses"_cp.c_str());
  EXPECT_EQ(refusalLine("SVXTXT.DAT", Refusal::kSystemFile, 0),
            "  ! Datei 'SVXTXT.DAT' abgelehnt: Datei des Systems");
}

TEST(PathComponents, SplitAtEverySeparatorEmptyOnesIncluded) {
  struct Case {
    const char* path;
    std::vector<std::string_view> components;
  };
  // Two leading separators give two empty components, one before each. In "/fido/a..b" the dots do
  // not split anything, so malformed sees "a..b" as one ordinary component, whereas ".." between
  // separators stands alone.
  const Case cases[] = {
      {"", {""}},
      {"x.txt", {"x.txt"}},
      {"a//b/", {"a", "", "b", ""}},
      {"\\\\server\\share", {"", "", "server", "share"}},
      {"texte\\..\\x.txt", {"texte", "..", "x.txt"}},
      {"/fido/a..b", {"", "fido", "a..b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The views on both sides point at string literals, and comparing the vectors compares their
    // characters, not their addresses.
    EXPECT_EQ(pathComponents(c.path), c.components);
  }
}

}  // namespace
}  // namespace sievix
