// Runs the built knotix program in scratch directories and checks its console output,
// exit code and the index it leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "tests/programs_under_test.h"
#include "tests/test_support.h"

using namespace ftn::literals;

namespace {

using testing_support::TempDir;

const std::string kBanner = "\nSievix Nodelist Compiler v1.0\n";

const std::string kExampleNodelist =
    "Zone,2,Europe,Brussels,Karl_Berg,32-3-5550100,9600,CM\r\n"
    "Host,246,Rhein,Koeln,Uwe_Roth,49-221-5550246,9600,CM\r\n"
    ",500,Foo,Koeln,Vera_Sieg,49-221-5550500,9600,CM\r\n"
    "Hold,501,Bar,Bonn,Willi_Tal,49-228-5550501,9600,XA\r\n"
    "\x1A";

// The index of kExampleNodelist, field by field.
const std::vector<std::uint8_t> kExampleIndex = {
    24,   0, 0, 0,  // net table offset: 12 + 8 x 1 zone + 4
    40,   0, 0, 0,  // node base: 24 + 8 x 2 nets
    1,    0, 0, 0,  // Z = 1
    2,    0, 0, 0,  // zone 2, 2 zero bytes
    1,    0, 0, 0,  // first-net value 1
    2,    0, 0, 0,  // N = 2
    2,    0, 0, 0,  // net 2, 2 zero bytes
    0,    0, 0, 0,  // node offset 0
    246,  0, 0, 0,  // net 246, 2 zero bytes
    4,    0, 0, 0,  // node offset 4
    0,    0, 0, 0,  // record: node 0, flags 0 (zone coordinator)
    0,    0, 0, 0,  // record: node 0, flags 0 (host)
    0xF4, 1, 0, 0,  // record: node 500, flags 0
    0xF5, 1, 1, 0,  // record: node 501, flags 0x0001 (Hold)
};

const std::vector<std::uint8_t> kEmptyIndex = {
    16, 0, 0, 0,  // net table offset
    16, 0, 0, 0,  // node base
    0,  0, 0, 0,  // Z = 0
    0,  0, 0, 0,  // N = 0
};

const std::string kPreviousIndex = "the index of the previous run";

std::string nodelistLine(const std::string& name) { return "\n- '" + name + "'..."; }

std::string endLine(long count) { return "\n\n" + std::to_string(count) + " Nodes"; }

std::string configNotOpenable(const std::string& name) {
  return std::string("\nKann Configfile '") + name + std::string("' nicht öffnen."_cp.view()) +
         "\nConfigfile kann beim Aufruf angegeben werden:\n\nC:\\>Knotix -cfg:<Configfile>\n\n"
         "Standard: Knotix.CFG im aktuellen Verzeichnis.";
}

std::string indexNotCreatable(const std::string& name) {
  return std::string("\nKann Datenfile '") + name + std::string("' nicht öffnen."_cp.view()) +
         "\nDatenfile kann beim Aufruf angegeben werden:\n\nC:\\>Knotix -ndx:<Datenfile>\n\n"
         "Standard: Knotix.DAT im aktuellen Verzeichnis.";
}

const std::string kRecordsNotCreatable =
    std::string("\nKann Temporärdatei Knotix.TMP nicht erstellen."_cp.view());
const std::string kNotOpenable =
    std::string("\n  Datei kann nicht geöffnet werden, ignoriert!"_cp.view());

testing_support::ProgramRun runKnotix(const TempDir& directory,
                                      const std::vector<std::string>& arguments = {}) {
  return testing_support::runProgram(KNOTIX_BINARY, arguments, directory.path());
}

void expectBytes(const std::string& path, const std::vector<std::uint8_t>& expected) {
  const std::string actual = testing_support::readFile(path);
  const std::string wanted(expected.begin(), expected.end());
  EXPECT_EQ(actual, wanted) << path << ": first difference at offset "
                            << testing_support::firstDifference(actual, wanted);
}

TEST(NodelistCompilerProgram, CompilesTheExampleByteForByte) {
  TempDir directory;
  testing_support::writeFile(directory / "knotix.cfg", "; nodelists\r\nNODELIST=NL.001\r\n");
  testing_support::writeFile(directory / "NL.001", kExampleNodelist);
  const testing_support::ProgramRun run = runKnotix(directory);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kBanner + nodelistLine("NL.001") + endLine(4));
  expectBytes(directory / "knotix.dat", kExampleIndex);
  EXPECT_EQ(testing_support::listDirectory(directory.path()),
            (std::vector<std::string>{"NL.001", "knotix.cfg", "knotix.dat"}));
}

TEST(NodelistCompilerProgram, TextBehindTheEndMarkIsNotedOnTheConsole) {
  struct Case {
    const char* name;
    std::string behindMark;
    bool noted;
  };
  const Case cases[] = {
      {"nothing behind the mark", "", false},
      {"a few bytes", "\r\n\r\n", false},
      {"padding marks", std::string(200, '\x1A'), false},
      {"a cut nodelist", ",502,Baz,Bonn,Xaver_Ulm,49-228-5550502,9600,CM\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir directory;
    testing_support::writeFile(directory / "knotix.cfg", "NODELIST=NL.001\r\n");
    testing_support::writeFile(directory / "NL.001", kExampleNodelist + c.behindMark);
    const testing_support::ProgramRun run = runKnotix(directory);
    EXPECT_EQ(run.exitCode, 0);
    std::string note;
    if (c.noted) {
      note = "\n  Dateiende-Zeichen (0x1A) vor dem Ende der Datei: " +
             std::to_string(c.behindMark.size()) + " Bytes dahinter nicht gelesen!";
    }
    EXPECT_EQ(run.output, kBanner + nodelistLine("NL.001") + note + endLine(4));
    expectBytes(directory / "knotix.dat", kExampleIndex);
  }
}

TEST(NodelistCompilerProgram, WithoutNodelistLinesWritesTheEmptyIndex) {
  TempDir directory;
  testing_support::writeFile(directory / "knotix.cfg", "; no nodelist yet\r\nLOGFILE=x\r\n");
  testing_support::writeFile(directory / "knotix.dat", kPreviousIndex);
  const testing_support::ProgramRun run = runKnotix(directory);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kBanner + endLine(0));
  expectBytes(directory / "knotix.dat", kEmptyIndex);
}

TEST(NodelistCompilerProgram, NodelistValuesEndAtAnEmptyOneAndUnreadableOnesAreSkipped) {
  TempDir directory;
  testing_support::writeFile(directory / "knotix.cfg",
                             "NODELIST C:\\NL\\NODELIST.123\r\n"  // no '=': no value line
                             "NODELIST=MISSING.001\r\n"
                             "  nodelist = NL.001\r\n"
                             ";NODELIST=NL.002\r\n"
                             "NODELIST=\r\n"
                             "NODELIST=NL.002\r\n");
  testing_support::writeFile(directory / "NL.001", kExampleNodelist);
  testing_support::writeFile(directory / "NL.002", "Zone,3,x\r\n");
  const testing_support::ProgramRun run = runKnotix(directory);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kBanner + nodelistLine("MISSING.001") + kNotOpenable +
                            nodelistLine("NL.001") + endLine(4));
  expectBytes(directory / "knotix.dat", kExampleIndex);
}

TEST(NodelistCompilerProgram, WildcardsTakeTheDayNumberedNodelist) {
  struct Case {
    const char* name;
    std::string value;
    std::string opened;
    std::string outcome;
  };
  const Case cases[] = {
      {"current directory", "NODELIST.*", "NODELIST.123", endLine(4)},
      {"directory part kept", "nl\\NODELIST.*", "nl\\NODELIST.123", endLine(4)},
      {"only unnumbered matches", "TEXT.*", "TEXT.*", kNotOpenable + endLine(0)},
      {"plain name of an unnumbered file", "TEXT.TXT", "TEXT.TXT", endLine(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir directory;
    testing_support::makeDirectories(directory / "nl");
    for (const char* file :
         {"NODELIST.TXT", "NODELIST.123", "nl/NODELIST.TXT", "nl/NODELIST.123", "TEXT.TXT"}) {
      testing_support::writeFile(directory / file, kExampleNodelist);
    }
    testing_support::writeFile(directory / "NODELIST.TXT", "Zone,9,not this one\r\n");
    testing_support::writeFile(directory / "nl/NODELIST.TXT", "Zone,9,not this one\r\n");
    testing_support::writeFile(directory / "knotix.cfg", "NODELIST=" + c.value + "\r\n");
    const testing_support::ProgramRun run = runKnotix(directory);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kBanner + nodelistLine(c.opened) + c.outcome);
  }
}

TEST(NodelistCompilerProgram, OptionsNameConfigurationAndIndex) {
  TempDir directory;
  testing_support::makeDirectories(directory / "nl");
  testing_support::writeFile(directory / "nl/MY.CFG", "NODELIST=NL.001\r\n");
  testing_support::writeFile(directory / "NL.001", kExampleNodelist);
  const testing_support::ProgramRun run =
      runKnotix(directory, {"-ndx:elsewhere.dat", "-CFG:nl\\MY.CFG", "-ndx:nl\\NL.DAT"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kBanner + nodelistLine("NL.001") + endLine(4));
  expectBytes(directory / "nl/NL.DAT", kExampleIndex);
  EXPECT_EQ(testing_support::listDirectory(directory.path()),
            (std::vector<std::string>{"NL.001", "nl"}));
}

TEST(NodelistCompilerProgram, CompilesTheRealNodelists) {
  TempDir directory;
  for (const char* name : {"NODELIST.122", "Z2DAILY.067"}) {
    testing_support::writeFile(directory / name,
                               testing_support::readFile(testing_support::referenceFile(name)));
  }
  testing_support::writeFile(directory / "knotix.cfg",
                             "NODELIST=NODELIST.*\r\nNODELIST=Z2DAILY.*\r\n");
  const testing_support::ProgramRun run = runKnotix(directory);
  EXPECT_EQ(run.exitCode, 0);
  // 2687 and 1198 lines that are not comments; the three over-long lines of the daily
  // list count once.
  EXPECT_EQ(run.output,
            kBanner + nodelistLine("NODELIST.122") + nodelistLine("Z2DAILY.067") + endLine(3885));
}

// A failed run reports the system's text, ends with 1 and leaves the previous index and no
// files of its own behind.
TEST(NodelistCompilerProgram, FailedRunKeepsThePreviousIndex) {
  const bool haveFullDevice = testing_support::exists("/dev/full");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* obstacle;  // "dir:<name>" a directory, "full:<name>" a link to /dev/full
    std::string output;
    std::vector<std::string> filesAfter;
  };
  const std::vector<std::string> plain = {"NL.001", "knotix.cfg", "knotix.dat"};
  const Case cases[] = {
      {"no configuration", {"-cfg:none.cfg"}, "", kBanner + configNotOpenable("none.cfg"), plain},
      {"index directory missing",
       {"-ndx:missing\\knotix.dat"},
       "",
       kBanner + indexNotCreatable("missing\\knotix.dat"),
       plain},
      {"index name is a directory",
       {"-ndx:sub"},
       "dir:sub",
       kBanner + indexNotCreatable("sub"),
       {"NL.001", "knotix.cfg", "knotix.dat", "sub"}},
      {"record file not creatable",
       {},
       "dir:knotix.tmp",
       kBanner + kRecordsNotCreatable,
       {"NL.001", "knotix.cfg", "knotix.dat", "knotix.tmp"}},
      {"record file cannot be written",
       {},
       "full:knotix.tmp",
       kBanner + nodelistLine("NL.001") + kRecordsNotCreatable,
       plain},
      {"new index cannot be written",
       {},
       "full:knotix.dat.new",
       kBanner + nodelistLine("NL.001") + indexNotCreatable("knotix.dat"),
       plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string obstacle = c.obstacle;
    // A full disk is played by a link to the Linux device /dev/full, which the Windows
    // build under wine cannot be given: wine does not present a device as a file (and
    // takes a minute to fail on it), so those cases are left to the Linux build.
    if (obstacle.starts_with("full:") && (!haveFullDevice || testing_support::kWindowsPrograms)) {
      continue;
    }
    TempDir directory;
    testing_support::writeFile(directory / "knotix.cfg", "NODELIST=NL.001\r\n");
    testing_support::writeFile(directory / "NL.001", kExampleNodelist);
    testing_support::writeFile(directory / "knotix.dat", kPreviousIndex);
    if (obstacle.starts_with("dir:"))
      testing_support::makeDirectories(directory / obstacle.substr(4));
    if (obstacle.starts_with("full:")) {
      std::filesystem::create_symlink("/dev/full", directory / obstacle.substr(5));
    }
    const testing_support::ProgramRun run = runKnotix(directory, c.arguments);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(testing_support::readFile(directory / "knotix.dat"), kPreviousIndex);
    EXPECT_EQ(testing_support::listDirectory(directory.path()), c.filesAfter);
  }
}

}  // namespace
