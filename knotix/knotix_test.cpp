#include "knotix/knotix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace knotix {
namespace {

TEST(NodelistCompilerArguments, LastOptionCountsAndCaseIsIgnored) {
  struct Case {
    const char* name;
    std::vector<std::string_view> arguments;
    std::string configPath;
    std::string indexPath;
  };
  const Case cases[] = {
      {"defaults", {}, "knotix.cfg", "knotix.dat"},
      {"configuration only", {"-cfg:D:\\NL\\MY.CFG"}, "D:\\NL\\MY.CFG", "knotix.dat"},
      {"index only", {"-ndx:D:\\NL\\NL.DAT"}, "knotix.cfg", "D:\\NL\\NL.DAT"},
      {"upper case options", {"-CFG:a.cfg", "-NdX:b.dat"}, "a.cfg", "b.dat"},
      {"the last one counts", {"-cfg:a.cfg", "-cfg:b.cfg", "-ndx:1", "-ndx:2"}, "b.cfg", "2"},
      {"other arguments are ignored",
       {"cfg:x", "/cfg:y", "-cfg", "-ndxx:z", "a.cfg"},
       "knotix.cfg",
       "knotix.dat"},
      {"empty name after the option", {"-cfg:"}, "", "knotix.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KnotixOptions options = parseArguments(c.arguments);
    EXPECT_EQ(options.configPath, c.configPath);
    EXPECT_EQ(options.indexPath, c.indexPath);
    EXPECT_EQ(options.recordPath, "knotix.tmp");
  }
}

}  // namespace
}  // namespace knotix
