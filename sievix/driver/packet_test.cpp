/*
 * Table-driven tests of two decisions taken on a message: whether its addressee is the robot, and
 * whether a reply is moved back to the area remembered for it. The first is a plain function of
 * the name and the AKANAME list. The second gets a fresh log file and remember table per case, and
 * is checked through both the body it changes and the log line it writes.
 */
#include "sievix/driver/packet.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "formats/packed_message.h"
#include "platform/platform.h"
#include "sievix/driver/run.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using namespace ftn::literals;
using testing_support::TempDir;

// The name is compared as a prefix without regard to case, after leading blanks and tabs. "Filt"
// fails against "Filter" because the whole AKANAME must be present, while an empty AKANAME is a
// prefix of everything and so matches "Hans Muster".
TEST(IsRobotName, SievixOrAnAkaNameAtTheStart) {
  struct Case {
    const char* name;
    const char* toName;
    std::vector<std::string> akaNames;
    bool expected;
  };
  const Case cases[] = {
      {"lower case", "sievix", {}, true},
      {"followed by more", "SIEVIX-Robot", {}, true},
      {"leading blanks and tabs", " \t Sievix", {}, true},
      {"not at the start", "Mr Sievix", {}, false},
      {"too short", "Sievi", {}, false},
      {"AKANAME at the start", "Filterdienst", {"Filter"}, true},
      {"AKANAME in any case", "filterdienst", {"FILTER"}, true},
      {"name shorter than the AKANAME", "Filt", {"Filter"}, false},
      {"no AKANAME", "Filterdienst", {}, false},
      {"second AKANAME", "Robot", {"Filter", "Robot"}, true},
      {"an empty AKANAME matches every name", "Hans Muster", {"Filter", ""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isRobotName(c.toName, c.akaNames), c.expected);
  }
}

TEST(MoveReplyBack, TheFirstRememberedEntryOfTheReplyNamesTheArea) {
  const std::string reply = " 2:246/500.0 1a2b3c4d";
  // An entry is the reply text, the separator and the area, so this one sends the reply to
  // BOX.OLD. The literal is converted because entries and log hold code page 437 bytes.
  const std::string match = " 2:246/500.0 1a2b3c4d■BOX.OLD"_cp.c_str();
  struct Case {
    const char* name;
    std::vector<std::string> remembered;
    std::string expectedArea;
  };
  const Case cases[] = {
      {"remembered area", {match}, "BOX.OLD"},
      {"other entries before it", {" 2:246/500.0 11111111■BOX.A"_cp.c_str(), match}, "BOX.OLD"},
      {"the first matching entry decides",
       {match, " 2:246/500.0 1a2b3c4d■BOX.SECOND"_cp.c_str()},
       "BOX.OLD"},
      {"first matching entry names the message's own area",
       {" 2:246/500.0 1a2b3c4d■BOX.NEW"_cp.c_str(), match},
       "BOX.NEW"},
      {"an empty entry ends the search",
       {" 2:246/500.0 11111111■BOX.A"_cp.c_str(), "", match},
       "BOX.NEW"},
      {"the separator belongs to the key", {" 2:246/500.0 1a2b3c4d5■BOX.X"_cp.c_str()}, "BOX.NEW"},
      {"exact case", {" 2:246/500.0 1A2B3C4D■BOX.X"_cp.c_str()}, "BOX.NEW"},
      {"no entries", {}, "BOX.NEW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    sievix::Run run;
    run.log.now = testing_support::fixedLogTime;
    run.log.file = platform::File::open(dir / "sievix.log", platform::OpenMode::kAppend);
    ftn::MessageBody body;
    body.areaName = "BOX.NEW";
    body.reply = reply;
    RememberTable table;
    for (const std::string& text : c.remembered) {
      // The entry starts zeroed and the copy stops one byte short of its size, so even an overlong
      // text stays zero-terminated.
      RememberEntry entry{};
      std::copy_n(text.begin(), std::min(text.size(), entry.size() - 1), entry.begin());
      table.entries.push_back(entry);
    }
    moveReplyBack(run, table, body);
    EXPECT_EQ(body.areaName, c.expectedArea);
    EXPECT_EQ(body.reply, reply);
    run.log.file.close();
    std::string expectedLog;
    // BOX.NEW is expected both when nothing matches and when the first match names that same area;
    // in either case the log must stay empty.
    if (c.expectedArea != "BOX.NEW") {
      expectedLog = "\n= 01 Mar 09:05:07 SX    = Verschiebe Nachricht zurück nach '"_cp.c_str() +
                    c.expectedArea + "'";
    }
    EXPECT_EQ(testing_support::readFile(dir / "sievix.log"), expectedLog);
  }
}

}  // namespace
}  // namespace sievix
