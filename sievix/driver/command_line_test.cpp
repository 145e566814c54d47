/*
 * Pins down how argument lists map to run modes and to the exact German error sentences, and how
 * single arguments are told apart as packets or directory masks. The first test runs a table
 * through the reader with one extension and then changes the extension; the second calls the
 * recognisers directly. No files are needed, since arguments are judged by their text alone.
 */
#include "sievix/driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievix {
namespace {

TEST(ReadCommandLine, ModesOptionsAndArgumentsThatKeepTheirMeaning) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    RunMode mode;
    std::string error;
  };
  // Rows with their own arguments behind '--test', '--stats' or '-2' hold options that would be
  // errors elsewhere, which shows that those modes return before the rest is searched. A reworded
  // message must be changed here as well.
  const Case cases[] = {
      {"no arguments", {}, RunMode::kPackets, ""},
      {"help", {"--help"}, RunMode::kHelp, ""},
      {"version", {"--version"}, RunMode::kVersion, ""},
      {"dry run with its own arguments", {"--test", "F.TXT", "-x.bin"}, RunMode::kDryRun, ""},
      {"statistics with its own options", {"--stats", "s.bin", "--csv"}, RunMode::kStatistics, ""},
      {"check of all users", {"--check"}, RunMode::kCheck, ""},
      {"check of named users", {"--check", "2:246/500.1", "2:246/501"}, RunMode::kCheck, ""},
      {"check with an option", {"--check", "-v"}, RunMode::kUsageError, "Unbekannte Option '-v'."},
      {"scan, any case", {"SCANNEN", "egal"}, RunMode::kScan, ""},
      {"packets and masks", {"in\\0001ABCD.PKT", "/fido/in/*.pkt", "wort"}, RunMode::kPackets, ""},
      {"packet paths that begin with '-'", {"-in/X.PKT", "-dir/*.PKT"}, RunMode::kPackets, ""},
      {"everything behind the program of -2 is its own",
       {"-2", "toss", "--quiet", "-x", "in\\*.PKT"},
       RunMode::kPackets,
       ""},
      {"-1 with a program", {"-1", "prepare"}, RunMode::kPackets, ""},
      {"-2 without a program", {"-2"}, RunMode::kUsageError, "Nach '-2' fehlt das Programm."},
      {"an unknown option", {"--hilfe"}, RunMode::kUsageError, "Unbekannte Option '--hilfe'."},
      {"a short unknown option", {"-q"}, RunMode::kUsageError, "Unbekannte Option '-q'."},
      {"an unknown option behind a packet",
       {"in\\X.PKT", "--quiet"},
       RunMode::kUsageError,
       "Unbekannte Option '--quiet'."},
      {"an option behind scan",
       {"scan", "-2", "toss"},
       RunMode::kUsageError,
       "Die Option '-2' muss als erstes Argument stehen."},
      {"a mode option not in first place",
       {"in\\X.PKT", "--check"},
       RunMode::kUsageError,
       "Die Option '--check' muss als erstes Argument stehen."},
      {"the option's exact spelling",
       {"--Help"},
       RunMode::kUsageError,
       "Unbekannte Option '--Help'."},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message; as the checks below do not stop the test, one run
    // can report several failing rows.
    SCOPED_TRACE(c.name);
    const CommandLine line = readCommandLine(c.arguments, "PKT");
    EXPECT_EQ(line.mode, c.mode);
    // Rows without a fault expect an empty sentence, so a stray message in a good run fails too.
    EXPECT_EQ(line.error, c.error);
  }
  // Packet paths follow the packet extension.
  EXPECT_EQ(readCommandLine({"-in/X.PKP"}, "PKP").mode, RunMode::kPackets);
  // With 'PKP' as the extension, '-in/X.PKT' is no packet path any more, and its leading '-' makes
  // it an unknown option.
  EXPECT_EQ(readCommandLine({"-in/X.PKT"}, "PKP").mode, RunMode::kUsageError);
}

TEST(ReadCommandLine, PacketAndDirectoryArguments) {
  // The separator before the mask stays in the result.
  EXPECT_EQ(directoryArgument("C:\\IN\\*.PKT", "PKT"), "C:\\IN\\");
  EXPECT_EQ(directoryArgument("/in/*.pkt", "PKT"), "/in/");
  EXPECT_EQ(directoryArgument("*.PKT", "PKT"), std::nullopt);  // no separator
  EXPECT_TRUE(isPacketArgument("in\\0001abcd.pkt", "PKT"));
  // A mask contains '.PKT' as well, so this holds only through the separate search for '*.PKT'.
  EXPECT_FALSE(isPacketArgument("in\\*.PKT", "PKT"));
  EXPECT_FALSE(isPacketArgument("scan", "PKT"));
  // The driver prints this text last after a usage error, so its line end closes the output.
  EXPECT_EQ(usageText().back(), '\n');
}

}  // namespace
}  // namespace sievix
