/*
 * Checks how the text of sievix.cfg becomes a Configuration, by three routes. Single settings go
 * line by line through applyConfigLine, and the result is compared as one string with a default
 * Configuration that a case has changed by hand. List keywords are read from a ConfigFile over
 * memory, where each call searches the file again from its start. The whole of loadConfiguration
 * runs on real files in a temporary home directory, which also shows its result codes, the files
 * it opens and the lines it logs.
 */
#include "sievix/runtime/configuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "common/text_io.h"
#include "platform/platform.h"
#include "sievix/runtime/log.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using namespace ftn::literals;
using testing_support::TempDir;

// A string rather than a character, so that expected paths can be joined with +. It stands where
// the reader has to append a separator. Values already ending in a backslash are expected
// unchanged, so a backslash counts as a separator whatever the platform's own is.
const std::string kSeparator(1, platform::kNativeSeparator);

// The length comes from the view, not from a terminator, so a NUL byte in the text would reach the
// file as well.
platform::File memoryFile(std::string_view text) {
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  return platform::File::fromMemory(bytes);
}

// A configuration file over the given text, read as the run reads sievix.cfg.
void openMemoryConfig(ConfigFile& config, std::string_view text) {
  // The file has to be in place first: the reader is built on the member config.file, not on the
  // temporary returned here.
  config.file = memoryFile(text);
  config.reader = std::make_unique<ftn::TextReader>(config.file);
}

// Applies every line of the text as the loading pass does (comment lines are passed over
// by the line reader, long lines come in pieces).
void applyText(Configuration& config, std::string_view text) {
  // Declared before the reader, and so destroyed after it.
  platform::File file = memoryFile(text);
  ftn::TextReader reader(file);
  std::string line;
  while (ftn::readConfigLine(reader, line)) applyConfigLine(config, line);
}

// Every setting of the loading pass, so that a case also shows what it left alone.
std::string settingsOf(const Configuration& config) {
  // Each setting gets a labelled line, so a failed comparison shows which one differs. Flags
  // appear as decimal sums: the default options are 4 + 8 + 32 = 44, the default attributes 0x01A1
  // = 417. A new single setting has to be written here too, since a change to a field missing from
  // this string cannot make a case fail.
  std::ostringstream out;
  out << "log=" << config.logFilePath << "\npktindir=" << config.newPacketDirectory
      << "\nreport=" << config.reportAddress << "\nnlindex=" << config.nodelistIndexPath
      << "\nusertxts=" << config.userTexts << "\nfipsdir=" << config.fipsDirectory
      << "\nfips=" << config.fipsMode << "\nstatsize=" << config.statisticsSize
      << "\nmaxmsgs=" << config.maxMessages << "\nmaxsize=" << config.maxSizeKb
      << "\nremember=" << config.remember << "\neine=" << config.oneStatistics
      << "\nbinstats=" << config.binaryStatisticsPath << "\norigin=" << config.origin
      << "\nmode=" << config.modeFlags << "\noptions=" << config.packetOptions
      << "\nattributes=" << config.newNetmailAttributes
      << "\nmsgnames=" << static_cast<int>(config.messageNameCase);
  return out.str();
}

// One row of a table test. The expectation is a plain function pointer, so its lambda cannot
// capture anything and has to spell out its values.
struct LineCase {
  const char* name;
  std::string text;                // lines as they stand in sievix.cfg
  void (*expect)(Configuration&);  // the expected changes against the defaults
};

// Both configurations start from the defaults of the struct. One takes the text, the other the
// changes made by the case, and then the whole strings must agree. A case therefore names just
// what its lines change, and a side effect on another setting fails it.
void checkCases(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Configuration actual;
    applyText(actual, c.text);
    Configuration expected;
    c.expect(expected);
    EXPECT_EQ(settingsOf(actual), settingsOf(expected));
  }
}

// For lines that select no setting, and for sequences that end at the defaults again.
void nothing(Configuration&) {}

// A key selects the first keyword of the table that begins with it, so the order of the table is
// part of the file format: MAX means MAXMSGS although MAXSIZE fits too, and KILL means
// KILL_TO_SIEVIX although KILLEMPTY fits. A keyword inserted further up could take over such
// abbreviations in existing files. KILL = OFF leaves modeFlags at 0 because KILL_TO_SIEVIX is the
// one mode bit set by default.
TEST(ApplyConfigLine, KeyIsMatchedAsPrefixOfTheKeywordsInTableOrder) {
  checkCases({
      {"no blank before '=' drops the last letter, LOGFIL still selects LOGFILE",
       "LOGFILE=C:\\FIDO\\X.LOG\r\n", [](Configuration& c) { c.logFilePath = "C:\\FIDO\\X.LOG"; }},
      {"abbreviated key", "LOG = C:\\FIDO\\X.LOG\r\n",
       [](Configuration& c) { c.logFilePath = "C:\\FIDO\\X.LOG"; }},
      {"key longer than the keyword selects nothing", "LOGFILES = X\r\n", nothing},
      {"ASCII case ignored", "logfile = x.log\r\n",
       [](Configuration& c) { c.logFilePath = "x.log"; }},
      {"leading blanks and several blanks around '='", "   LOGFILE   =   x.log\r\n",
       [](Configuration& c) { c.logFilePath = "x.log"; }},
      {"a tab in front of the key is part of the key", "\tLOGFILE = x.log\r\n", nothing},
      {"value keeps inner and trailing blanks", "ORIGIN = Mein System  \r\n",
       [](Configuration& c) { c.origin = "Mein System  "; }},
      {"USER_TXTS sets the text limit", "USER_TXTS = 3\r\n",
       [](Configuration& c) { c.userTexts = 3; }},
      {"USER_TXTS without blank before '=' is passed over", "USER_TXTS=3\r\n", nothing},
      {"U selects USER, which has no effect in the loading pass", "U = 3\r\n", nothing},
      {"a USER line has no effect in the loading pass", "USER = 2:246/500.1,pw,C:\\P1\\\r\n",
       nothing},
      {"AKA lines are lists, read later", "AKA = 2:246/500\r\n", nothing},
      {"first keyword in table order: MAX is MAXMSGS", "MAX = 9\r\n",
       [](Configuration& c) { c.maxMessages = 9; }},
      {"first keyword in table order: KILL is KILL_TO_SIEVIX", "KILL = OFF\r\n",
       [](Configuration& c) { c.modeFlags = 0; }},
      {"first keyword in table order: S is STATSIZE", "S = 5\r\n",
       [](Configuration& c) { c.statisticsSize = 5; }},
      {"M is still MAXMSGS, not a keyword added at the end", "M = 7\r\n",
       [](Configuration& c) { c.maxMessages = 7; }},
      {"MSG selects MSG_NAMEN", "MSG = gross\r\n",
       [](Configuration& c) { c.messageNameCase = ftn::MessageNameCase::kUpper; }},
      {"MSG_NAMEN klein", "MSG_NAMEN = KLEIN\r\n",
       [](Configuration& c) { c.messageNameCase = ftn::MessageNameCase::kLower; }},
      {"MSG_NAMEN with another value: as the folder", "MSG_NAMEN = GROSS\r\nMSG_NAMEN = x\r\n",
       nothing},
      {"Eine_Statistik in any case", "EINE_STATISTIK = 50\r\n",
       [](Configuration& c) { c.oneStatistics = 50; }},
      {"line without '='", "LOGFILE x.log\r\n", nothing},
      {"comment line", ";LOGFILE = x.log\r\n", nothing},
      {"a comment must begin in the first column; this key selects nothing",
       "  ; LOGFILE = x.log\r\n", nothing},
      {"the last line of a setting wins", "MAXSIZE = 10\r\nMAXSIZE = 20\r\n",
       [](Configuration& c) { c.maxSizeKb = 20; }},
      {"last line without line end gives its whole value", "REPORT_ADR = 2:246/500",
       [](Configuration& c) { c.reportAddress = "2:246/500"; }},
      {"LF-only line ends", "NL_INDEX = C:\\NL\\KNOTIX.DAT\nBINSTATS = stats.bin\n",
       [](Configuration& c) {
         // Two settings in one text show that a bare LF ends the first value and that the next
         // line is still found.
         c.nodelistIndexPath = "C:\\NL\\KNOTIX.DAT";
         c.binaryStatisticsPath = "stats.bin";
       }},
  });
}

// There are three kinds of switch. QUIET and SMALL_LOG can set their bit but not clear it. Those
// such as MARK_PKTS set it on ON or 1 and clear it on OFF, 0 or 2. DEBUG can replace the whole of
// modeFlags: 17 is taken as the mask 16 + 1, which drops the default 4, while ON just adds bit 1
// and gives 5. The order of lines therefore matters around DEBUG. KILL_FROM_SIEVIX works on the
// attributes instead: 0x01A1 without 0x0080 is 0x0121.
TEST(ApplyConfigLine, Switches) {
  checkCases({
      {"QUIET can only be turned on", "QUIET = ON\r\nQUIET = OFF\r\n",
       [](Configuration& c) { c.modeFlags |= kModeQuiet; }},
      {"SMALL_LOG on by the number 1, not off again", "SMALL_LOG = 1\r\nSMALL_LOG = 0\r\n",
       [](Configuration& c) { c.modeFlags |= kModeSmallLog; }},
      {"SMALL_LOG with another value stays off", "SMALL_LOG = YES\r\n", nothing},
      {"MARK_PKTS on then 0 turns it off", "MARK_PKTS = ON\r\nMARK_PKTS = 0\r\n",
       [](Configuration& c) { c.packetOptions &= ~unsigned{kOptionMarkPackets}; }},
      {"KILLEMPTY: a number other than 1 is off", "KILLEMPTY = 2\r\n",
       [](Configuration& c) { c.packetOptions &= ~unsigned{kOptionKillEmpty}; }},
      {"ADD_SEENBY off", "ADD_SEENBY = OFF\r\n",
       [](Configuration& c) { c.packetOptions &= ~unsigned{kOptionAddSeenby}; }},
      {"SICHERHEIT on in lower case", "SICHERHEIT = on\r\n",
       [](Configuration& c) { c.packetOptions |= kOptionSicherheit; }},
      {"EXE_MODE on by 1", "EXE_MODE = 1\r\n",
       [](Configuration& c) { c.packetOptions |= kOptionExeMode; }},
      {"MESSYKLUDGES: a value beginning with ON", "MESSYKLUDGES = ONLY\r\n",
       [](Configuration& c) { c.packetOptions |= kOptionMessyKludges; }},
      {"KILL_TO_SIEVIX off", "KILL_TO_SIEVIX = 0\r\n", [](Configuration& c) { c.modeFlags = 0; }},
      {"DEBUG = ON sets the debug bit", "DEBUG = ON\r\n",
       [](Configuration& c) { c.modeFlags |= kModeDebug; }},
      {"DEBUG = 17 is DEBUG and QUIET, KILL_TO_SIEVIX off", "DEBUG = 17\r\n",
       [](Configuration& c) { c.modeFlags = kModeDebug | kModeQuiet; }},
      {"DEBUG = OFF clears every mode bit", "QUIET = ON\r\nDEBUG = OFF\r\n",
       [](Configuration& c) { c.modeFlags = 0; }},
      {"later lines set mode bits again after DEBUG", "DEBUG = OFF\r\nQUIET = ON\r\n",
       [](Configuration& c) { c.modeFlags = kModeQuiet; }},
      {"KILL_FROM_SIEVIX off clears KillSent", "KILL_FROM_SIEVIX = OFF\r\n",
       [](Configuration& c) { c.newNetmailAttributes = 0x0121; }},
      {"KILL_FROM_SIEVIX off and on again", "KILL_FROM_SIEVIX = OFF\r\nKILL_FROM_SIEVIX = ON\r\n",
       nothing},
  });
}

// Numbers are read leniently: an optional sign, then digits up to the first other character, and 0
// when there are none. Texts are cut silently, each to its own limit. For a directory the cut
// comes before the separator is added, so 100 characters become 78 plus one and the result still
// ends as a directory must.
TEST(ApplyConfigLine, NumbersAndCutValues) {
  checkCases({
      {"a value without digits is 0", "MAXSIZE = x\r\n", [](Configuration& c) { c.maxSizeKb = 0; }},
      {"reading stops at the first other character", "MAXMSGS = 12abc\r\n",
       [](Configuration& c) { c.maxMessages = 12; }},
      {"negative number", "STATSIZE = -3\r\n", [](Configuration& c) { c.statisticsSize = -3; }},
      {"plus sign", "REMEMBER = +7\r\n", [](Configuration& c) { c.remember = 7; }},
      {"PKTINDIR gets a separator", "PKTINDIR = C:\\OUT\r\n",
       [](Configuration& c) { c.newPacketDirectory = "C:\\OUT" + kSeparator; }},
      {"an empty PKTINDIR keeps the default", "PKTINDIR = \r\n", nothing},
      {"PKTINDIR with a separator keeps it", "PKTINDIR = C:\\OUT\\\r\n",
       [](Configuration& c) { c.newPacketDirectory = "C:\\OUT\\"; }},
      {"PKTINDIR cut to 78 characters plus separator",
       "PKTINDIR = " + std::string(100, 'D') + "\r\n",
       [](Configuration& c) { c.newPacketDirectory = std::string(78, 'D') + kSeparator; }},
      {"FIPSDIR turns FIPS mode on", "FIPSDIR = C:\\FIPS\r\n",
       [](Configuration& c) {
         // One line changes two settings: giving the directory is also what switches the mode on.
         c.fipsDirectory = "C:\\FIPS" + kSeparator;
         c.fipsMode = true;
       }},
      {"REPORT_ADR cut to 22 characters", "REPORT_ADR = 2:246/500.1234567890123456789\r\n",
       [](Configuration& c) { c.reportAddress = "2:246/500.123456789012"; }},
      {"ORIGIN cut to 79 characters", "ORIGIN = " + std::string(100, 'O') + "\r\n",
       [](Configuration& c) { c.origin = std::string(79, 'O'); }},
      {"a line over 159 characters: the second piece is a line of its own",
       "ORIGIN = " + std::string(150, 'O') + "MAXMSGS = 5\r\n",
       [](Configuration& c) {
         // The key, the '=' and its blanks take 9 characters, and 150 letters bring the first
         // piece to exactly 159. The second piece thus begins at MAXMSGS and is applied like a
         // line of its own, while ORIGIN keeps 79 of its 150 letters.
         c.origin = std::string(79, 'O');
         c.maxMessages = 5;
       }},
  });
}

// Sets environment variables for one test and removes them afterwards.
class Environment : public ::testing::Test {
 protected:
  // UNSET is removed explicitly because the environment the tests are started from might hold it.
  // The long value has 200 characters, more than the 159 that an expansion may give, so the cut
  // falls inside the inserted value.
  void SetUp() override {
    ::setenv("FIDO", "C:\\FIDO", 1);
    ::setenv("SIEVIX_TEST_LONG", std::string(200, 'L').c_str(), 1);
    ::unsetenv("UNSET");
  }
  // The environment belongs to the whole process, so values left behind would reach the tests that
  // run later.
  void TearDown() override {
    ::unsetenv("FIDO");
    ::unsetenv("SIEVIX_TEST_LONG");
  }
};

// A '%' opens a name that runs to the next '%' or to the end of the text; two in a row outside a
// name give one '%'. So %FIDO%%%%FIDO% is read as %FIDO%, %% and %FIDO%. The limit applies to the
// expanded text: with the long variable, the \IN behind it is lost completely.
TEST_F(Environment, ExpandEnvironmentReplacesPercentNames) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"set variable", "%FIDO%\\IN", "C:\\FIDO\\IN"},
      {"no reference", "C:\\IN", "C:\\IN"},
      {"double percent is one percent", "100%%", "100%"},
      {"double percent between references", "%FIDO%%%%FIDO%", "C:\\FIDO%C:\\FIDO"},
      {"unset variable gives nothing", "%UNSET%\\IN", "\\IN"},
      {"unclosed name runs to the end", "X=%FIDO", "X=C:\\FIDO"},
      {"unclosed unset name", "X=%UNSET", "X="},
      {"a lone percent at the end", "50%", "50"},
      {"result cut to 159 characters", "%SIEVIX_TEST_LONG%\\IN", std::string(159, 'L')},
      {"plain text cut to 159 characters", std::string(170, 'T'), std::string(159, 'T')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expandEnvironment(c.text), c.expected);
  }
}

// Single settings and lists are read by different functions, and each has to expand its values.
// They differ in the ending: PKTINDIR gets a separator after the expansion, whereas a PKTDIR entry
// stays as written.
TEST_F(Environment, ValuesOfBothPassesAreExpanded) {
  Configuration config;
  applyText(config, "PKTINDIR = %FIDO%\\OUT\r\n");
  EXPECT_EQ(config.newPacketDirectory, "C:\\FIDO\\OUT" + kSeparator);

  ConfigFile file;
  openMemoryConfig(file, "PKTDIR = %FIDO%\\IN\r\n");
  EXPECT_EQ(readConfigList(file, "PKTDIR"), std::vector<std::string>{"C:\\FIDO\\IN"});
}

// Lists follow stricter rules than single settings: the keyword must be written in full, so AK is
// no AKA line, and AKANAME is not mistaken for one. They are more tolerant in front of it, where a
// tab is skipped, and AKA= without a blank loses no letter. In the 200-character case the first
// 159 characters form one line, and the second PKTDIR starts right behind them.
TEST(ReadConfigList, ValuesOfTheKeywordsLinesInFileOrder) {
  struct Case {
    const char* name;
    std::string text;
    const char* keyword;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"AKA entries without point get .0",
       "AKA = 2:246/500\r\nMAXMSGS = 3\r\nAKA = 2:246/500.1\r\n",
       "AKA",
       {"2:246/500.0", "2:246/500.1"}},
      {"only full keywords followed by '=' or a blank count",
       "AK = 2:1/1\r\nAKANAME = Filter\r\nAKA=2:1/2\r\n  AKA = 2:1/3\r\n\tAKA = 2:1/4\r\n"
       "AKA 2:1/5\r\n;AKA = 2:1/6\r\naka = 2:1/7\r\n",
       "AKA",
       {"2:1/2.0", "2:1/3.0", "2:1/4.0", "2:1/7.0"}},
      {"AKANAME values are names, not addresses",
       "AKANAME = Filter\r\nAKANAME = Robot\r\n",
       "AKANAME",
       {"Filter", "Robot"}},
      {"values cut to 79 characters",
       "PKTDIR = " + std::string(100, 'P') + "\r\n",
       "PKTDIR",
       {std::string(79, 'P')}},
      {"last line without line end gives its whole value",
       "PKTDIR = C:\\A\r\nPKTDIR = C:\\IN",
       "PKTDIR",
       {"C:\\A", "C:\\IN"}},
      {"a 200-character line is read as two lines",
       "PKTDIR = " + std::string(150, 'A') + "PKTDIR = C:\\" + std::string(29, 'B') + "\r\n",
       "PKTDIR",
       {std::string(79, 'A'), "C:\\" + std::string(29, 'B')}},
      {"no line", "MAXMSGS = 3\r\n", "PKTDIR", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigFile file;
    openMemoryConfig(file, c.text);
    EXPECT_EQ(readConfigList(file, c.keyword), c.expected);
    // The list is always read from the start of the file.
    EXPECT_EQ(readConfigList(file, c.keyword), c.expected);
  }
}

// The value is split at its first comma, and a separator is added to the directory just when it
// has none. The zone is read with the C prefixes for number bases, so a leading zero matters: 010
// is zone 8 and 0x10 is zone 16. Reading stops at the first character that does not fit, which
// makes 4,5 zone 4 and x zone 0.
TEST(ReadNetmailFolders, DirectoryAndZone) {
  struct Case {
    const char* name;
    std::string value;
    std::string directory;
    int zone;
  };
  const Case cases[] = {
      {"zone after the comma", "C:\\NETMAIL,2", "C:\\NETMAIL" + kSeparator, 2},
      {"no comma: zone 0", "C:\\NETMAIL\\", "C:\\NETMAIL\\", 0},
      {"hexadecimal zone", "C:\\NM,0x10", "C:\\NM" + kSeparator, 16},
      {"octal zone", "C:\\NM,010", "C:\\NM" + kSeparator, 8},
      {"blank before the zone", "C:\\NM\\, 3", "C:\\NM\\", 3},
      {"unreadable zone is 0", "C:\\NM\\,x", "C:\\NM\\", 0},
      {"directory kept as written, blanks included", "C:\\NET MAIL ,2",
       "C:\\NET MAIL " + kSeparator, 2},
      {"only the first comma separates", "C:\\NM,4,5", "C:\\NM" + kSeparator, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigFile file;
    openMemoryConfig(file, "NMDIR = " + c.value + "\r\n");
    std::vector<NetmailFolder> folders = readNetmailFolders(file);
    // Fatal on failure, because the next lines index the first element.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].directory, c.directory);
    EXPECT_EQ(folders[0].zone, c.zone);
  }
}

// The abbreviated NMDI line must not add a folder, hence two entries from three lines. Zone 2
// staying ahead of zone 1 shows that nothing is sorted.
TEST(ReadNetmailFolders, FoldersInFileOrder) {
  ConfigFile file;
  openMemoryConfig(file, "NMDIR = C:\\NM2,2\r\nNMDI = C:\\ABBREVIATED\r\nNMDIR = C:\\NM1\\,1\r\n");
  std::vector<NetmailFolder> folders = readNetmailFolders(file);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0].directory, "C:\\NM2" + kSeparator);
  EXPECT_EQ(folders[0].zone, 2);
  EXPECT_EQ(folders[1].directory, "C:\\NM1\\");
  EXPECT_EQ(folders[1].zone, 1);
}

// Runs loadConfiguration on real files. A test writes sievix.cfg first and then loads it.
class LoadConfiguration : public ::testing::Test {
 protected:
  // loadConfiguration puts file names directly behind the home directory, so it must be set before
  // the call and end with a separator.
  void SetUp() override { config_.homeDirectory = home_.path() + "/"; }
  void writeConfig(std::string_view text) {
    testing_support::writeFile(home_ / "sievix.cfg", text);
  }
  // Closes the log before reading it, so that what was logged is in the file. The test can log
  // nothing more through log_ until it is opened again. It reads sievix.log in the home directory,
  // so LOGFILE must be unset or name that path.
  std::string logText() {
    log_.file.close();
    return testing_support::readFile(home_ / "sievix.log");
  }

  // Declared first and so destroyed last, after the configuration and the log with the files they
  // may still hold open.
  TempDir home_;
  Configuration config_;
  Log log_;
};

TEST_F(LoadConfiguration, DefaultsAndTheLogFileInTheHomeDirectory) {
  writeConfig("; nothing set\r\n");
  ASSERT_EQ(loadConfiguration(config_, log_), LoadResult::kOk);
  Configuration expected;
  // These two paths depend on the home directory, so loading fills them in; a Configuration by
  // itself leaves them empty.
  expected.logFilePath = home_ / "sievix.log";
  expected.nodelistIndexPath = home_ / "knotix.dat";
  EXPECT_EQ(settingsOf(config_), settingsOf(expected));
  // Without PKTINDIR new packets go to the packet directory of the packet they come from.
  EXPECT_EQ(config_.newPacketDirectory, "");
  EXPECT_EQ(newPacketDirectoryFor(config_, "in/"), "in/");
  config_.newPacketDirectory = "out/";
  EXPECT_EQ(newPacketDirectoryFor(config_, "in/"), "out/");
  // Written out as numbers, because the comparison above takes its expected values from the same
  // struct and would not notice a changed default.
  EXPECT_EQ(config_.statisticsSize, 100);
  EXPECT_EQ(config_.maxSizeKb, 256);
  EXPECT_EQ(config_.modeFlags, unsigned{kModeKillToSievix});
  EXPECT_EQ(config_.packetOptions,
            unsigned{kOptionMarkPackets | kOptionKillEmpty | kOptionAddSeenby});
  EXPECT_EQ(config_.newNetmailAttributes, 0x01A1);
  EXPECT_TRUE(log_.file.isOpen());
  EXPECT_TRUE(testing_support::exists(home_ / "sievix.log"));
  EXPECT_FALSE(config_.binaryStatistics.isOpen());
}

TEST_F(LoadConfiguration, ReadsTheListsOnce) {
  writeConfig(
      "LOGFILE = keins\r\nAKA = 2:246/500\r\nNMDIR = C:\\NM,2\r\nUSER = 2:246/500.1, pw, F.TXT\r\n"
      "PKTDIR = IN\r\nAKANAME = Filter\r\nEXE_FILTER = *.EXE\r\n");
  ASSERT_EQ(loadConfiguration(config_, log_), LoadResult::kOk);
  EXPECT_EQ(config_.akas, std::vector<std::string>{"2:246/500.0"});
  ASSERT_EQ(config_.netmailFolders.size(), 1u);
  EXPECT_EQ(config_.netmailFolders[0].zone, 2);
  // Kept as one string with its blanks; loading does not split a USER line into its fields.
  EXPECT_EQ(config_.userValues, std::vector<std::string>{"2:246/500.1, pw, F.TXT"});
  EXPECT_EQ(config_.packetDirectories, std::vector<std::string>{"IN"});
  EXPECT_EQ(config_.akaNames, std::vector<std::string>{"Filter"});
  EXPECT_EQ(config_.exeFilters, std::vector<std::string>{"*.EXE"});
}

TEST_F(LoadConfiguration, KeinsRunsWithoutLogFile) {
  writeConfig("LOGFILE = keins\r\n");
  ASSERT_EQ(loadConfiguration(config_, log_), LoadResult::kOk);
  EXPECT_FALSE(log_.file.isOpen());
  // The listing shows that neither the default log nor a file called keins was created. The
  // lower-case spelling is enough to switch the log off.
  EXPECT_EQ(testing_support::listDirectory(home_.path()), std::vector<std::string>{"sievix.cfg"});
}

TEST_F(LoadConfiguration, MissingConfigurationOrLogFileFail) {
  EXPECT_EQ(loadConfiguration(config_, log_), LoadResult::kNoConfigFile);
  // The directory does not exist and is not created for the log, so opening the file fails
  // although the configuration itself was read.
  writeConfig("LOGFILE = " + (home_ / "missing/x.log") + "\r\n");
  EXPECT_EQ(loadConfiguration(config_, log_), LoadResult::kNoLogFile);
}

TEST_F(LoadConfiguration, BinaryStatisticsFileIsOpenedOnlyWithATable) {
  // STATSIZE keeps its default of 100, so there is a table and the file is tried. Failing to
  // create it costs one log line but does not stop the run, unlike a log file that cannot be
  // opened.
  writeConfig("BINSTATS = " + (home_ / "missing/stats.bin") + "\r\n");
  ASSERT_EQ(loadConfiguration(config_, log_), LoadResult::kOk);
  EXPECT_FALSE(config_.binaryStatistics.isOpen());
  EXPECT_EQ(
      testing_support::maskLogTimes(logText()),
      "\n! DD Mon hh:mm:ss SX    Kann '" + (home_ / "missing/stats.bin") + "' nicht erstellen.");

  // A fresh Configuration, since loading again into config_ would start from the settings of the
  // first load instead of the defaults.
  Configuration withTable;
  withTable.homeDirectory = config_.homeDirectory;
  Log log;
  writeConfig("LOGFILE = keins\r\nBINSTATS = " + (home_ / "stats.bin") + "\r\n");
  ASSERT_EQ(loadConfiguration(withTable, log), LoadResult::kOk);
  EXPECT_TRUE(withTable.binaryStatistics.isOpen());

  Configuration withoutTable;
  withoutTable.homeDirectory = config_.homeDirectory;
  // With STATSIZE = 0 there is no table to write, so the file must not even be created, although
  // its path is valid.
  writeConfig("LOGFILE = keins\r\nSTATSIZE = 0\r\nBINSTATS = " + (home_ / "none.bin") + "\r\n");
  ASSERT_EQ(loadConfiguration(withoutTable, log), LoadResult::kOk);
  EXPECT_FALSE(withoutTable.binaryStatistics.isOpen());
  EXPECT_FALSE(testing_support::exists(home_ / "none.bin"));
}

TEST_F(LoadConfiguration, AValueEndsBeforeANulByteAndTheLineIsLogged) {
  using namespace std::string_literals;
  writeConfig("; a comment with \0 counts as a line but is no value\r\n"s +
              "LOGFILE = " + (home_ / "sievix.log") +
              "\r\n"
              "MAXMSGS = 12\0"
              "34\r\n"
              "AKA = 2:246/500\0junk\r\n"
              "PKTDIR = in\\\r\n"s);
  ASSERT_EQ(loadConfiguration(config_, log_), LoadResult::kOk);
  EXPECT_EQ(config_.maxMessages, 12);
  // The point is added after the value has been cut at the NUL, so junk leaves no trace.
  EXPECT_EQ(config_.akas, std::vector<std::string>{"2:246/500.0"});
  EXPECT_EQ(config_.packetDirectories, std::vector<std::string>{"in\\"});
  EXPECT_EQ(config_.linesWithNul, (std::vector<int>{3, 4}));
  std::string path = home_ / "sievix.cfg";
  EXPECT_EQ(testing_support::maskLogTimes(logText()),
            "\n! DD Mon hh:mm:ss SX  " + path +
                ", Zeile 3: NUL-Byte im Wert, der Wert endet davor."
                "\n! DD Mon hh:mm:ss SX  " +
                path + ", Zeile 4: NUL-Byte im Wert, der Wert endet davor.");
}

TEST_F(LoadConfiguration, AUtf8FileIsReadAsCp437AndItsUnmappableLinesAreLogged) {
  writeConfig(
      "\xEF\xBB\xBF; Grüße\r\nORIGIN = Küche €\r\nAKANAME = Jürgen\r\n"
      "USER = 2:246/500.1, pw, F.TXT, Günter Weiß ☺\r\n");
  ASSERT_EQ(loadConfiguration(config_, log_), LoadResult::kOk);
  EXPECT_TRUE(config_.fileText.readAsUtf8());
  // The expected texts are CP437 as well, since the settings hold converted bytes and not the
  // UTF-8 of this source.
  EXPECT_EQ(config_.origin, "Küche ?"_cp.view());
  EXPECT_EQ(config_.akaNames, std::vector<std::string>{"Jürgen"_cp.c_str()});
  EXPECT_EQ(config_.userValues,
            std::vector<std::string>{"2:246/500.1, pw, F.TXT, Günter Weiß ?"_cp.c_str()});
  EXPECT_EQ(testing_support::maskLogTimes(logText()),
            "\n! DD Mon hh:mm:ss SX  " + (home_ / "sievix.cfg") +
                " (UTF-8), Zeile 2, 4: Zeichen ohne CP437-Form durch '?' ersetzt.");
}

}  // namespace
}  // namespace sievix
