/*
 * Checks parseArguments against a table of argument lists. Each row is parsed afresh, and its
 * request, configuration path, index path and unknown argument are compared with the expected
 * ones, so rows share no state and a further rule needs just another row.
 */
#include "knotix/knotix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace knotix {
namespace {

// The rows fix which argument wins: a later -cfg or -ndx replaces an earlier one, help beats a
// version request given before it, and an unknown argument beats a help request.
TEST(NodelistCompilerArguments, OptionsRequestsAndUnknownArguments) {
  struct Case {
    const char* name;
    std::vector<std::string_view> arguments;
    Request request;
    std::string configPath;
    std::string indexPath;
    // Empty both when nothing was unknown and when the unknown argument was itself empty; the
    // request tells these two apart.
    std::string unknown;
  };
  const Case cases[] = {
      {"defaults", {}, Request::kRun, "knotix.cfg", "knotix.dat", ""},
      {"configuration only",
       {"-cfg:D:\\NL\\MY.CFG"},
       Request::kRun,
       "D:\\NL\\MY.CFG",
       "knotix.dat",
       ""},
      {"index only", {"-ndx:D:\\NL\\NL.DAT"}, Request::kRun, "knotix.cfg", "D:\\NL\\NL.DAT", ""},
      {"upper case options", {"-CFG:a.cfg", "-NdX:b.dat"}, Request::kRun, "a.cfg", "b.dat", ""},
      {"the last one counts",
       {"-cfg:a.cfg", "-cfg:b.cfg", "-ndx:1", "-ndx:2"},
       Request::kRun,
       "b.cfg",
       "2",
       ""},
      {"empty name after the option", {"-cfg:"}, Request::kRun, "", "knotix.dat", ""},
      {"help", {"-cfg:a.cfg", "--help"}, Request::kHelp, "a.cfg", "knotix.dat", ""},
      {"version", {"--version"}, Request::kVersion, "knotix.cfg", "knotix.dat", ""},
      {"help goes before version",
       {"--version", "--help"},
       Request::kHelp,
       "knotix.cfg",
       "knotix.dat",
       ""},
      {"a misspelt option",
       {"-cgf:my.cfg"},
       Request::kUnknownArgument,
       "knotix.cfg",
       "knotix.dat",
       "-cgf:my.cfg"},
      {"the first unknown one is named",
       {"--help", "cfg:x", "/cfg:y", "-cfg", "-ndxx:z"},
       Request::kUnknownArgument,
       "knotix.cfg",
       "knotix.dat",
       "cfg:x"},
      {"long options are written in lower case",
       {"--HELP"},
       Request::kUnknownArgument,
       "knotix.cfg",
       "knotix.dat",
       "--HELP"},
      {"an empty argument", {""}, Request::kUnknownArgument, "knotix.cfg", "knotix.dat", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Arguments parsed = parseArguments(c.arguments);
    EXPECT_EQ(parsed.request, c.request);
    EXPECT_EQ(parsed.options.configPath, c.configPath);
    EXPECT_EQ(parsed.options.indexPath, c.indexPath);
    // No row gives a record path, so it must keep its default throughout.
    EXPECT_EQ(parsed.options.recordPath, "knotix.tmp");
    EXPECT_EQ(parsed.unknown, c.unknown);
  }
}

}  // namespace
}  // namespace knotix
