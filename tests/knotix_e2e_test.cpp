// Runs the built knotix program in scratch directories and checks its console output,
// exit code, and the index and source list it leaves (or the previous ones it keeps).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/nodelist_sources.h"
#include "platform/platform.h"
#include "tests/programs_under_test.h"
#include "tests/test_support.h"

using namespace ftn::literals;

namespace {

using testing_support::TempDir;

const std::string kBanner = "\nSievix Nodelist Compiler v1.0\n";

// Four nodes in two nets: the zone line becomes node 0 of net 2, the host line node 0 of net 246,
// followed by 500 and 501. The closing 0x1A is the end mark, so a test that appends text puts it
// behind that mark.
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

// Plain text instead of a real index, so that even an index compiled from the same nodelist would
// differ from it.
const std::string kPreviousIndex = "the index of the previous run";
const std::string kPreviousList = "; the source list of the previous run\r\n";

// The program's messages lead with their line break instead of ending with one, so the builders
// here can be joined in the order of printing with nothing between them.
std::string nodelistLine(const std::string& name) { return "\n- '" + name + "'..."; }

std::string endLine(long count) { return "\n\n" + std::to_string(count) + " Nodes"; }

// The console output is CP437, so texts with an umlaut go through the _cp literal; its view is
// copied into a std::string to be joined with the rest.
std::string configNotOpenable(const std::string& name) {
  return std::string("\nKann Configfile '") + name + std::string("' nicht öffnen."_cp.view()) +
         "\nConfigfile kann beim Aufruf angegeben werden:\n\nknotix -cfg:<Configfile>\n\n"
         "Standard: Knotix.CFG im aktuellen Verzeichnis.";
}

// Covers more than the index: a directory in the place of the source list, or an index name that
// itself ends in .lst, is reported with this text too, before a nodelist is opened.
std::string indexNotCreatable(const std::string& name) {
  return std::string("\nKann Datenfile '") + name + std::string("' nicht öffnen."_cp.view()) +
         "\nDatenfile kann beim Aufruf angegeben werden:\n\nknotix -ndx:<Datenfile>\n\n"
         "Standard: Knotix.DAT im aktuellen Verzeichnis.";
}

std::string listNotWritable(const std::string& name) {
  return "\nKann Nodelisten-Liste '" + name + "' nicht schreiben.";
}

std::string nodelistFailed(const std::string& name, const std::string& reason) {
  return nodelistLine(name) + std::string("\n  Datei kann nicht geöffnet werden: "_cp.view()) +
         reason + "!";
}

std::string noNodelist(const std::string& config) {
  return "\nKein Eintrag NODELIST=<Nodeliste> in Configfile '" + config + "'.";
}

// Used where an index of that name was there before the run; the default is the name the program
// takes without -ndx.
std::string indexKept(const std::string& name = "knotix.dat") {
  return "\n\nDatenfile '" + name + std::string("' bleibt unverändert."_cp.view());
}

// The counterpart of indexKept for a target that was no index before the run, such as a directory
// or a name in a missing directory.
std::string indexNotWritten(const std::string& name) {
  return "\n\nDatenfile '" + name + "' wurde nicht geschrieben.";
}

// Expected both when the file cannot be created and when writing to it fails; in the second case
// the nodelist line stands in front, as the reading has begun by then.
const std::string kRecordsNotCreatable =
    std::string("\nKann Temporärdatei Knotix.TMP nicht erstellen."_cp.view());
const std::string kNoNodes = "\n\nKeine Nodes in den Nodelisten.";

// The scratch directory is the working directory, so relative names in arguments and configuration
// start there, and without arguments knotix.cfg and knotix.dat are looked for and made in it.
testing_support::ProgramRun runKnotix(const TempDir& directory,
                                      const std::vector<std::string>& arguments = {}) {
  return testing_support::runProgram(KNOTIX_BINARY, arguments, directory.path());
}

// Runs knotix where no file can grow beyond `limit` bytes: a full disk. The output comes
// back through a pipe, which the limit does not reach.
testing_support::ProgramRun runKnotixOnFullDisk(const TempDir& directory, std::uint64_t limit) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  testing_support::ProgramRun run;
  // The function closes its copy of the reading end while the one here stays usable, so it has to
  // run in a process of its own. That also keeps the limit away from the files the test program
  // writes later.
  run.exitCode = testing_support::withFileSizeLimit(limit, [&] {
    ::close(ends[0]);
    const testing_support::ProgramRun inner = runKnotix(directory);
    // Nothing reads the pipe until the limited run is over, so the output has to fit the pipe's
    // buffer, which the few lines of knotix do. A short write gives 99, which no case expects as
    // an exit code.
    const bool sent = ::write(ends[1], inner.output.data(), inner.output.size()) ==
                      static_cast<ssize_t>(inner.output.size());
    return sent ? inner.exitCode : 99;
  });
  ::close(ends[1]);
  char buffer[4096];
  // read reports the end only when no writing end is open any more, so ends[1] is closed before
  // this loop starts; with it open the loop would wait for ever.
  for (ssize_t count; (count = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(ends[0]);
  return run;
}

void expectBytes(const std::string& path, const std::vector<std::uint8_t>& expected) {
  const std::string actual = testing_support::readFile(path);
  const std::string wanted(expected.begin(), expected.end());
  EXPECT_EQ(actual, wanted) << path << ": first difference at offset "
                            << testing_support::firstDifference(actual, wanted);
}

// The source list's lines; fails the test when it cannot be read.
std::vector<ftn::NodelistSource> sourceList(const std::string& path) {
  std::vector<ftn::NodelistSource> sources;
  std::size_t errorLine = 0;
  // EXPECT and not ASSERT, as ASSERT needs a function returning void; after a failure the caller
  // gets whatever was parsed and checks the count itself.
  EXPECT_EQ(ftn::parseSourceList(testing_support::readFile(path), sources, errorLine),
            ftn::SourceListParse::kParsed)
      << path << " line " << errorLine;
  return sources;
}

// The list line the programs write for a nodelist of the test directory: the names as the
// programs spell absolute paths, the file's size and time of change (which the Windows
// programs know to 100 ns).
void expectListed(const ftn::NodelistSource& listed, const std::string& name,
                  const std::string& file) {
  EXPECT_EQ(listed.name, testing_support::programSpelling(name));
  EXPECT_EQ(listed.file, testing_support::programSpelling(file));
  EXPECT_EQ(listed.size, platform::fileSize(file));
  const std::int64_t modified = platform::fileModificationTime(file).value_or(0);
  // The differences are whole numbers, so a limit of 1 demands equality and a limit of 100 lets 0
  // to 99 through.
  EXPECT_LT(std::llabs(listed.modified - modified), testing_support::kWindowsPrograms ? 100 : 1)
      << file;
}

TEST(NodelistCompilerProgram, CompilesTheExampleByteForByte) {
  TempDir directory;
  testing_support::writeFile(directory / "knotix.cfg", "; nodelists\r\nNODELIST=NL.001\r\n");
  testing_support::writeFile(directory / "NL.001", kExampleNodelist);
  const testing_support::ProgramRun run = runKnotix(directory);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kBanner + nodelistLine("NL.001") + endLine(4));
  expectBytes(directory / "knotix.dat", kExampleIndex);
  // The full listing also proves that no working file such as knotix.tmp is left behind.
  EXPECT_EQ(testing_support::listDirectory(directory.path()),
            (std::vector<std::string>{"NL.001", "knotix.cfg", "knotix.dat", "knotix.lst"}));
  const std::vector<ftn::NodelistSource> listed = sourceList(directory / "knotix.lst");
  ASSERT_EQ(listed.size(), 1u);
  expectListed(listed[0], directory / "NL.001", directory / "NL.001");
}

// Four bytes behind the mark or a run of further marks stay without a note, while one 48-byte
// nodelist line gets one. The note is all that changes: the index must equal kExampleIndex in each
// case, so node 502 is not taken in.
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

// Only the second line counts: small letters, an indent and blanks around '=' are accepted, the
// first line lacks '=', the third is a comment, and the empty value ends the list before the last
// line is reached.
TEST(NodelistCompilerProgram, NodelistValuesEndAtAnEmptyOne) {
  TempDir directory;
  testing_support::writeFile(directory / "knotix.cfg",
                             "NODELIST C:\\NL\\NODELIST.123\r\n"  // no '=': no value line
                             "  nodelist = NL.001\r\n"
                             ";NODELIST=NL.002\r\n"
                             "NODELIST=\r\n"
                             "NODELIST=NL.002\r\n");
  testing_support::writeFile(directory / "NL.001", kExampleNodelist);
  // Taking this file in would add a nodelist line to the output and zone 3 to the index, so a
  // value read too far shows in both checks.
  testing_support::writeFile(directory / "NL.002", "Zone,3,x\r\n");
  const testing_support::ProgramRun run = runKnotix(directory);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kBanner + nodelistLine("NL.001") + endLine(4));
  expectBytes(directory / "knotix.dat", kExampleIndex);
}

// The files that must not be chosen hold zone 9, so a wrong choice shows in the index as well as
// in the file name on the console. A value without a wildcard is taken as it stands, number or
// not.
TEST(NodelistCompilerProgram, WildcardsTakeTheNewestDayNumberedNodelist) {
  struct Case {
    const char* name;
    std::string value;
    std::string opened;
  };
  const Case cases[] = {
      {"current directory", "NODELIST.*", "NODELIST.123"},
      {"directory part kept", "nl\\NODELIST.*", "nl\\NODELIST.123"},
      {"plain name of an unnumbered file", "TEXT.TXT", "TEXT.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir directory;
    testing_support::makeDirectories(directory / "nl");
    for (const char* file : {"NODELIST.123", "nl/NODELIST.123", "TEXT.TXT"}) {
      testing_support::writeFile(directory / file, kExampleNodelist);
    }
    // Older day-numbered lists and text files beside them are passed over.
    for (const char* file : {"NODELIST.116", "nl/NODELIST.116"}) {
      testing_support::writeFile(directory / file, "Zone,9,last week\r\n");
      const auto time = std::filesystem::last_write_time(directory / file);
      // The time is set back a week to agree with the number, as 116 is seven days before 123.
      // Written just now, the file would otherwise be newer than NODELIST.123.
      std::filesystem::last_write_time(directory / file, time - std::chrono::hours(24 * 7));
    }
    // Written last and so the newest file by time, it is passed over for its ending, which is no
    // number.
    testing_support::writeFile(directory / "NODELIST.TXT", "Zone,9,not this one\r\n");
    testing_support::writeFile(directory / "nl/NODELIST.TXT", "Zone,9,not this one\r\n");
    testing_support::writeFile(directory / "knotix.cfg", "NODELIST=" + c.value + "\r\n");
    const testing_support::ProgramRun run = runKnotix(directory);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kBanner + nodelistLine(c.opened) + endLine(4));
    expectBytes(directory / "knotix.dat", kExampleIndex);
  }
}

// Of two -ndx options the last one counts, as elsewhere.dat must not appear in the listing; option
// names may be in capitals. NL.001 is looked up in the working directory and not beside MY.CFG.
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
  // The source list takes the index's directory and name with the ending .lst in small letters:
  // nl\NL.DAT gives NL.lst. An index named index.lst would fall together with its own list, which
  // a case further down expects to be refused.
  EXPECT_EQ(testing_support::listDirectory(directory / "nl"),
            (std::vector<std::string>{"MY.CFG", "NL.DAT", "NL.lst"}));
}

// The real nodelists compile, and the source list names them: the configured names and
// the files chosen, as absolute paths, with their sizes and times. A nodelist that arrives
// later makes the index out of date until the next run, which lists the new one.
TEST(NodelistCompilerProgram, CompilesTheRealNodelistsAndListsThem) {
  TempDir directory;
  testing_support::makeDirectories(directory / "nl");
  testing_support::writeFile(
      directory / "NODELIST.122",
      testing_support::readFile(testing_support::referenceFile("NODELIST.122")));
  testing_support::writeFile(
      directory / "nl/Z2DAILY.067",
      testing_support::readFile(testing_support::referenceFile("Z2DAILY.067")));
  testing_support::writeFile(directory / "knotix.cfg",
                             "NODELIST=NODELIST.*\r\nNODELIST=nl\\Z2DAILY.*\r\n");
  const testing_support::ProgramRun run = runKnotix(directory);
  EXPECT_EQ(run.exitCode, 0);
  // 2687 and 1198 lines that are not comments; the three over-long lines of the daily
  // list count once.
  EXPECT_EQ(run.output, kBanner + nodelistLine("NODELIST.122") + nodelistLine("nl\\Z2DAILY.067") +
                            endLine(3885));
  std::vector<ftn::NodelistSource> listed = sourceList(directory / "knotix.lst");
  ASSERT_EQ(listed.size(), 2u);
  // The list keeps the wildcard as well as the chosen file, which lets a later check see that the
  // same wildcard would now choose another file.
  expectListed(listed[0], directory / "NODELIST.*", directory / "NODELIST.122");
  expectListed(listed[1], directory / "nl/Z2DAILY.*", directory / "nl/Z2DAILY.067");
  // The Linux programs' list is read here as Sievix reads it.
  if (testing_support::kWindowsPrograms) return;
  // One cache goes through the three checks, so a remembered result must not hide the newer
  // nodelist or the new index.
  ftn::NodelistCache cache;
  EXPECT_EQ(ftn::checkNodelistIndex(directory / "knotix.dat", cache).state,
            ftn::IndexState::kCurrent);

  testing_support::writeFile(directory / "NODELIST.129", kExampleNodelist);
  const auto time = std::filesystem::last_write_time(directory / "NODELIST.122");
  // The time is set from NODELIST.122 and not from the clock, so the new list is a week newer
  // however fast the test runs.
  std::filesystem::last_write_time(directory / "NODELIST.129", time + std::chrono::hours(24 * 7));
  EXPECT_EQ(ftn::checkNodelistIndex(directory / "knotix.dat", cache).state,
            ftn::IndexState::kOutOfDate);
  ASSERT_EQ(runKnotix(directory).exitCode, 0);
  listed = sourceList(directory / "knotix.lst");
  ASSERT_EQ(listed.size(), 2u);
  expectListed(listed[0], directory / "NODELIST.*", directory / "NODELIST.129");
  EXPECT_EQ(ftn::checkNodelistIndex(directory / "knotix.dat", cache).state,
            ftn::IndexState::kCurrent);
}

TEST(NodelistCompilerProgram, HelpVersionAndUnknownArguments) {
  TempDir directory;
  testing_support::writeFile(directory / "knotix.cfg", "NODELIST=NL.001\r\n");
  testing_support::writeFile(directory / "NL.001", kExampleNodelist);
  // Configuration and nodelist are in place, so an argument that failed to stop the run would
  // leave knotix.dat and knotix.lst, and the listing would differ from this one.
  const std::vector<std::string> untouched = {"NL.001", "knotix.cfg"};

  const testing_support::ProgramRun help = runKnotix(directory, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // ASSERT, because substr below cuts off the banner by its length and throws when the output is
  // shorter than that.
  ASSERT_TRUE(help.output.starts_with(kBanner + "\nAufruf: knotix [-cfg:<Configfile>] "
                                                "[-ndx:<Datenfile>]\n"))
      << help.output;
  const std::string usage = help.output.substr(kBanner.size());
  for (const char* text : {"-cfg:<Configfile>  ", "-ndx:<Datenfile>   ", "--help  ", "--version  ",
                           "Exit-Codes: 0  ", "   3  "}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(testing_support::listDirectory(directory.path()), untouched);

  const testing_support::ProgramRun version = runKnotix(directory, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "Sievix Nodelist Compiler v1.0\n");

  for (const char* argument : {"-cgf:my.cfg", "cfg:knotix.cfg", "-h", "--HELP"}) {
    SCOPED_TRACE(argument);
    // The unknown argument stands between a valid option and --help, so it must win over both and
    // end with 3 instead of showing the help with 0.
    const testing_support::ProgramRun unknown =
        runKnotix(directory, {"-cfg:knotix.cfg", argument, "--help"});
    EXPECT_EQ(unknown.exitCode, 3);
    EXPECT_EQ(unknown.output, kBanner + "\nUnbekanntes Argument '" + argument + "'.\n" + usage);
    EXPECT_EQ(testing_support::listDirectory(directory.path()), untouched);
  }
  // No text shows a DOS prompt.
  for (const std::string& output : {help.output, configNotOpenable("x"), indexNotCreatable("x")}) {
    EXPECT_EQ(output.find(":\\>"), std::string::npos);
  }
}

// A run that cannot read every configured nodelist whole, or cannot write its files, says
// why, ends with an exit code that is not 0, and leaves the previous index and source list
// as they were, byte for byte, and no file of its own behind.
TEST(NodelistCompilerProgram, FailedRunKeepsThePreviousIndex) {
  const bool haveFullDevice = testing_support::exists("/dev/full");
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::string> arguments;
    // "dir:<name>" a directory, "full:<name>" a link to /dev/full, "limit:<bytes>" no file
    // beyond that size
    std::string obstacle;
    int exitCode;
    std::string output;  // behind the banner
  };
  const std::string plain = "NODELIST=NL.001\r\n";
  // A nodelist line in the expected output tells how far the run came. A directory in the place of
  // knotix.tmp stops it before the first nodelist; a link to /dev/full can be opened and fails
  // only on writing, so NL.001 is printed first. The index of the example takes 56 bytes: a limit
  // of 40 stops the index, a limit of 100 lets it through and stops the source list.
  const Case cases[] = {
      // The files of the run.
      {"no configuration",
       plain,
       {"-cfg:none.cfg"},
       "",
       1,
       configNotOpenable("none.cfg") + indexKept()},
      {"configuration is a directory",
       plain,
       {"-cfg:sub"},
       "dir:sub",
       1,
       configNotOpenable("sub") + indexKept()},
      {"index directory missing",
       plain,
       {"-ndx:missing\\knotix.dat"},
       "",
       1,
       indexNotCreatable("missing\\knotix.dat") + indexNotWritten("missing\\knotix.dat")},
      {"index name is a directory",
       plain,
       {"-ndx:sub"},
       "dir:sub",
       1,
       indexNotCreatable("sub") + indexNotWritten("sub")},
      {"source list name is a directory",
       plain,
       {"-ndx:other.dat"},
       "dir:other.lst",
       1,
       indexNotCreatable("other.dat") + indexNotWritten("other.dat")},
      {"index named like its source list",
       plain,
       {"-ndx:index.lst"},
       "",
       1,
       indexNotCreatable("index.lst") + indexNotWritten("index.lst")},
      {"record file not creatable",
       plain,
       {},
       "dir:knotix.tmp",
       1,
       kRecordsNotCreatable + indexKept()},
      {"record file cannot be written",
       plain,
       {},
       "full:knotix.tmp",
       1,
       nodelistLine("NL.001") + kRecordsNotCreatable + indexKept()},
      {"new index cannot be written",
       plain,
       {},
       "full:knotix.dat.new",
       1,
       nodelistLine("NL.001") + indexNotCreatable("knotix.dat") + indexKept()},
      {"new source list cannot be written",
       plain,
       {},
       "full:knotix.lst.new",
       1,
       nodelistLine("NL.001") + listNotWritable("knotix.lst") + indexKept()},
      {"disk full for the index",
       plain,
       {},
       "limit:40",
       1,
       nodelistLine("NL.001") + indexNotCreatable("knotix.dat") + indexKept()},
      {"disk full for the source list",
       plain,
       {},
       "limit:100",
       1,
       nodelistLine("NL.001") + listNotWritable("knotix.lst") + indexKept()},
      // The nodelists.
      {"no NODELIST line",
       "; no nodelist yet\r\nLOGFILE=x\r\n",
       {},
       "",
       2,
       noNodelist("knotix.cfg") + indexKept()},
      {"NODELIST keyword misspelt",
       "NODLIST=NL.001\r\n",
       {},
       "",
       2,
       noNodelist("knotix.cfg") + indexKept()},
      {"the first value empty",
       "NODELIST=\r\nNODELIST=NL.001\r\n",
       {},
       "",
       2,
       noNodelist("knotix.cfg") + indexKept()},
      {"nodelist missing",
       "NODELIST=MISSING.001\r\n",
       {},
       "",
       2,
       nodelistFailed("MISSING.001", "nicht gefunden") + indexKept()},
      {"second nodelist missing",
       plain + "NODELIST=MISSING.001\r\n",
       {},
       "",
       2,
       nodelistLine("NL.001") + nodelistFailed("MISSING.001", "nicht gefunden") + indexKept()},
      {"wildcard matches nothing",
       "NODELIST=NODELIST.*\r\n",
       {},
       "",
       2,
       nodelistFailed("NODELIST.*", "keine passende Datei") + indexKept()},
      {"wildcard matches only unnumbered files",
       "NODELIST=TEXT.*\r\n",
       {},
       "",
       2,
       nodelistFailed("TEXT.*", "keine passende Datei") + indexKept()},
      {"nodelist is a directory",
       "NODELIST=sub\r\n",
       {},
       "dir:sub",
       2,
       nodelistFailed("sub", "ist ein Verzeichnis") + indexKept()},
      {"nodelists without nodes",
       "NODELIST=NONE.001\r\n",
       {},
       "",
       2,
       nodelistLine("NONE.001") + kNoNodes + indexKept()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& obstacle = c.obstacle;
    // A full disk is played by a link to the Linux device /dev/full or by a file size
    // limit, which the Windows build under wine cannot be given: wine does not present a
    // device as a file (and takes a minute to fail on it), and its server is shared by the
    // runs. Those cases are left to the Linux build.
    const bool fullDisk = obstacle.starts_with("full:") || obstacle.starts_with("limit:");
    if (fullDisk &&
        (testing_support::kWindowsPrograms || (obstacle.starts_with("full:") && !haveFullDevice))) {
      continue;
    }
    TempDir directory;
    testing_support::writeFile(directory / "knotix.cfg", c.config);
    testing_support::writeFile(directory / "NL.001", kExampleNodelist);
    // Holds a comment, a Boss and a Point line, none of which counts as a node; the file can be
    // read, yet the run ends with 2.
    testing_support::writeFile(directory / "NONE.001", ";A\r\nBoss,2:246/500\r\nPoint,1\r\n");
    // A full nodelist under an unnumbered name, so TEXT.* can fail only for the ending and not for
    // the contents.
    testing_support::writeFile(directory / "TEXT.TXT", kExampleNodelist);
    testing_support::writeFile(directory / "knotix.dat", kPreviousIndex);
    testing_support::writeFile(directory / "knotix.lst", kPreviousList);
    // Taken before the obstacle is laid. A directory is added below, as the run must leave it; a
    // link to /dev/full is not, as the run must remove it like its own working file, which takes
    // away the link and not the device.
    std::vector<std::string> filesAfter = testing_support::listDirectory(directory.path());
    if (obstacle.starts_with("dir:")) {
      testing_support::makeDirectories(directory / obstacle.substr(4));
      filesAfter.push_back(obstacle.substr(4));
      // listDirectory gives the names in order, so the added one has to be sorted in for the
      // comparison below.
      std::sort(filesAfter.begin(), filesAfter.end());
    }
    if (obstacle.starts_with("full:")) {
      std::filesystem::create_symlink("/dev/full", directory / obstacle.substr(5));
    }
    // The limited run passes no arguments on, so a "limit:" case has to leave its arguments empty,
    // as both do.
    const testing_support::ProgramRun run =
        obstacle.starts_with("limit:")
            ? runKnotixOnFullDisk(directory, std::stoull(obstacle.substr(6)))
            : runKnotix(directory, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, kBanner + c.output);
    // Holds for the cases with -ndx too: a run aimed at other.dat must not touch knotix.dat or its
    // list.
    EXPECT_EQ(testing_support::readFile(directory / "knotix.dat"), kPreviousIndex);
    EXPECT_EQ(testing_support::readFile(directory / "knotix.lst"), kPreviousList);
    EXPECT_EQ(testing_support::listDirectory(directory.path()), filesAfter);
  }
}

}  // namespace
