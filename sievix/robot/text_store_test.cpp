/*
 * Checks the two name rules of the text store with tables of cases: how a requested name is
 * shortened, and which names are then accepted. No files are touched.
 */
#include "sievix/robot/text_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sievix {
namespace {

TEST(TextStore, NamesAreTheirLastComponentCutToTwelve) {
  struct Case {
    const char* requested;
    const char* name;
  };
  // An empty result and ".." are expected here: shortening does not refuse anything, that is left
  // to isAcceptableTextName.
  const Case cases[] = {
      {"BRIEF.TXT", "BRIEF.TXT"},
      {"C:\\FIDO\\BRIEF.TXT", "BRIEF.TXT"},
      {"../../etc/passwd", "passwd"},
      {"D:brief", "brief"},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
      {"dir\\", ""},
      {"..", ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(textNameOf(c.requested), c.name);
  }
}

TEST(TextStore, AcceptableNames) {
  const std::vector<std::string> reserved = {"SIEVIX.CFG", "FILTER.TXT"};
  struct Case {
    std::string name;
    bool accepted;
  };
  // Lengths 12 and 13 stand on either side of the limit, the reserved names differ in case from
  // the list, and "..." passes because only "." and ".." are excluded as whole names.
  const Case cases[] = {
      {"BRIEF.TXT", true},
      {"a", true},
      {"", false},
      {".", false},
      {"..", false},
      {"sievix.cfg", false},
      {"Filter.Txt", false},
      {"svxtxt.dat", false},
      {"SVXTXT.TMP", false},
      {"SVXTXT.NEW", false},
      {"a\tb", false},
      {"a/b", false},
      {"a\\b", false},
      {"c:x", false},
      {std::string(13, 'x'), false},
      {std::string(12, 'x'), true},
      {"...", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isAcceptableTextName(c.name, reserved), c.accepted);
  }
}

}  // namespace
}  // namespace sievix
