/*
 * Runs the SEEN-BY and PATH edits over small echomail texts and compares both the returned result
 * and the whole new text. Each test is a table of rows; a shared loop hands every row to a
 * dispatcher, which calls the one edit function the row names. The tests share only constants, so
 * they can run in any order. The texts are compared byte for byte, blanks and line ends included,
 * so a row also fails when an edit disturbs something beside its target.
 */
#include "sievix/filter/seenby_path.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace sievix {
namespace {

using namespace std::string_literals;

// Names the edit function a row calls. The six functions differ in their parameters, so a table
// cannot simply hold one kind of function pointer; `runEdit` translates the value into the call.
enum class Edit { kAddSeenby, kDelSeenby, kKillSeenby, kAddPath, kDelPath, kKillPath };

// The default size limit of a row, 262143 bytes. Even the longest texts here, about 4,000
// characters, stay far below it, so the limit decides a result only in rows that set their own.
constexpr std::size_t kRoomy = 256 * 1024 - 1;

// An echomail text up to its origin line; the distribution lines follow it.
const std::string kBody = "Hallo\r--- Test\r * Origin: Die Box (2:246/1)\r";

// Takes the union of all parameters and drops those the chosen edit has no use for: `maxSize`
// reaches only the two adding edits, `argument` does not reach the killing ones, and `netmail`
// does not reach `addPath`. A value a row sets for a dropped parameter therefore has no effect on
// its outcome.
DistributionEdit runEdit(Edit edit, std::string_view text, std::string_view argument, bool netmail,
                         std::size_t maxSize, std::string& edited) {
  // There is no default label, so that a compiler that checks switches over enums can report an
  // enumerator added without a case.
  switch (edit) {
    case Edit::kAddSeenby:
      return addSeenby(text, argument, netmail, maxSize, edited);
    case Edit::kDelSeenby:
      return delSeenby(text, argument, netmail, edited);
    case Edit::kKillSeenby:
      return killSeenby(text, netmail, edited);
    case Edit::kAddPath:
      return addPath(text, argument, maxSize, edited);
    case Edit::kDelPath:
      return delPath(text, argument, netmail, edited);
    case Edit::kKillPath:
      return killPath(text, netmail, edited);
  }
  // Each enumerator returns above; this line only gives the function a value on the path behind
  // the switch.
  return DistributionEdit::kUnchanged;
}

// One table row. The rows are initialised by position, so the order of the members is part of
// every table: a new member belongs at the end, with a default. A row that sets `netmail` or
// `maxSize` must spell out the members before it, which is why refused rows carry an empty
// `expectedText`.
struct Case {
  const char* name;
  Edit edit;
  // Owned, not a view: many rows build their text by joining strings, and the temporary is gone by
  // the time `runCases` hands the text to an edit.
  std::string text;
  const char* argument;
  DistributionEdit expected;
  std::string expectedText = "";  // for kChanged
  bool netmail = false;
  std::size_t maxSize = kRoomy;
};

// Checks with EXPECT and not ASSERT, so a failing row does not keep the rows behind it from
// running.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the row's name to a failure message; without it all rows would report the same line of
    // this loop.
    SCOPED_TRACE(c.name);
    // A marker that no row expects as its new text. It shows whether an edit wrote to `edited`:
    // any result but kChanged must leave the marker standing, which is a stricter demand than an
    // empty string would be.
    std::string edited = "untouched";
    DistributionEdit result = runEdit(c.edit, c.text, c.argument, c.netmail, c.maxSize, edited);
    EXPECT_EQ(result, c.expected);
    if (c.expected == DistributionEdit::kChanged) {
      EXPECT_EQ(edited, c.expectedText);
    } else {
      EXPECT_EQ(edited, "untouched");
    }
  }
}

// For 246/3 the run "246/1 5" is searched for the first node above 3; that is 5, so "3" goes in
// front of it. In front of the first node of a run the net has to move: "246/5 9" becomes "246/3 5
// 9", with 5 now bare. The search ends at the first run of the net, so 246/7 is added there
// although a later line has it already.
TEST(AddSeenby, NodeGoesIntoTheRunOfItsNetInOrder) {
  // The PATH line behind the SEEN-BY line makes the place of an appended entry visible: 247/7 must
  // land in front of the SEEN-BY line's CR, not at the end of the text.
  const std::string tail = "SEEN-BY: 246/1 5\r\x01PATH: 246/1\r";
  runCases({
      {"in front of the first greater node", Edit::kAddSeenby, kBody + tail, "246/3",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 246/1 3 5\r\x01PATH: 246/1\r"},
      {"present already", Edit::kAddSeenby, kBody + tail, "246/5", DistributionEdit::kUnchanged},
      {"no run of the net: end of the last line", Edit::kAddSeenby, kBody + tail, "247/7",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 246/1 5 247/7\r\x01PATH: 246/1\r"},
      {"greater than every node of the run", Edit::kAddSeenby, kBody + "SEEN-BY: 246/1 5 247/7\r",
       "246/9", DistributionEdit::kChanged, kBody + "SEEN-BY: 246/1 5 9 247/7\r"},
      {"in front of the run's first node", Edit::kAddSeenby, kBody + "SEEN-BY: 246/5 9\r", "246/3",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 246/3 5 9\r"},
      {"in front of a net that begins with the net's digits", Edit::kAddSeenby,
       kBody + "SEEN-BY: 239/1 2461/5\r", "246/7", DistributionEdit::kChanged,
       kBody + "SEEN-BY: 239/1 246/7 2461/5\r"},
      {"the run in the second line", Edit::kAddSeenby, kBody + "SEEN-BY: 100/1\rSEEN-BY: 246/1 9\r",
       "246/5", DistributionEdit::kChanged, kBody + "SEEN-BY: 100/1\rSEEN-BY: 246/1 5 9\r"},
      {"only the first run of a net counts", Edit::kAddSeenby,
       kBody + "SEEN-BY: 246/1 2\rSEEN-BY: 246/7\r", "246/7", DistributionEdit::kChanged,
       kBody + "SEEN-BY: 246/1 2 7\rSEEN-BY: 246/7\r"},
      {"appended to the last of several lines", Edit::kAddSeenby,
       kBody + "SEEN-BY: 100/1\rSEEN-BY: 200/1\r\x01PATH: 200/1\r", "300/1",
       DistributionEdit::kChanged,
       kBody + "SEEN-BY: 100/1\rSEEN-BY: 200/1 300/1\r\x01PATH: 200/1\r"},
      {"the argument as written, blanks around it dropped", Edit::kAddSeenby,
       kBody + "SEEN-BY: 100/1\r", " 0300/01 ", DistributionEdit::kChanged,
       kBody + "SEEN-BY: 100/1 0300/01\r"},
      {"CR LF line ends", Edit::kAddSeenby, kBody + "\nSEEN-BY: 246/1\r\n", "246/2",
       DistributionEdit::kChanged, kBody + "\nSEEN-BY: 246/1 2\r\n"},
      {"last line without line end", Edit::kAddSeenby, kBody + "SEEN-BY: 246/1", "246/2",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 246/1 2"},
      {"a text that is only SEEN-BY lines", Edit::kAddSeenby, "SEEN-BY: 246/1\r", "246/2",
       DistributionEdit::kChanged, "SEEN-BY: 246/1 2\r"},
  });
}

// The new line ends with CR LF whatever the text uses. A line end is put in front of it only when
// the text lacks one, and a lone CR counts as one: "Hallo" gains CR LF first, while `kBody` does
// not.
TEST(AddSeenby, NewLineWhenTheTextHasNone) {
  runCases({
      {"text without line end at its end", Edit::kAddSeenby, "Hallo", "246/3",
       DistributionEdit::kChanged, "Hallo\r\nSEEN-BY: 246/3\r\n"},
      {"text ending with CR", Edit::kAddSeenby, kBody, "246/3", DistributionEdit::kChanged,
       kBody + "SEEN-BY: 246/3\r\n"},
      {"a SEEN-BY in the middle of a line is none", Edit::kAddSeenby, "Hallo SEEN-BY: 1/1\r",
       "246/3", DistributionEdit::kChanged, "Hallo SEEN-BY: 1/1\rSEEN-BY: 246/3\r\n"},
  });
}

// In "246/1 x 5" the run of 246 is only its first entry, so 3 goes directly behind 246/1 and in
// front of "x". With "2:246/1 5" there is no run at all, and the full 246/3 goes to the end. In
// the row with doubled blanks the new node brings one blank of its own and the three old ones stay
// in front of 5.
TEST(AddSeenby, MalformedEntriesEndTheRunAndStayAsTheyAre) {
  runCases({
      {"a word ends the run", Edit::kAddSeenby, kBody + "SEEN-BY: 246/1 x 5\r", "246/3",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 246/1 3 x 5\r"},
      {"a 3D entry is no net/node", Edit::kAddSeenby, kBody + "SEEN-BY: 2:246/1 5\r", "246/3",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 2:246/1 5 246/3\r"},
      {"doubled blanks", Edit::kAddSeenby, kBody + "SEEN-BY:  246/1   5\r", "246/3",
       DistributionEdit::kChanged, kBody + "SEEN-BY:  246/1 3   5\r"},
      {"a node above 65535 is malformed", Edit::kAddSeenby, kBody + "SEEN-BY: 246/1 70000\r",
       "246/3", DistributionEdit::kChanged, kBody + "SEEN-BY: 246/1 3 70000\r"},
  });
}

// The text holds a line and an address for each edit to work on, so a refusal can only come from
// the netmail flag.
TEST(DistributionEdits, RefuseNetmailExceptAddPath) {
  const std::string text = "Hallo\rSEEN-BY: 246/1\r\x01PATH: 246/1\r";
  runCases({
      {"ADD_SEENBY", Edit::kAddSeenby, text, "246/2", DistributionEdit::kNetmailRefused, "", true},
      {"DEL_SEENBY", Edit::kDelSeenby, text, "246/1", DistributionEdit::kNetmailRefused, "", true},
      {"KILL_SEENBY", Edit::kKillSeenby, text, "", DistributionEdit::kNetmailRefused, "", true},
      {"DEL_PATH", Edit::kDelPath, text, "246/1", DistributionEdit::kNetmailRefused, "", true},
      {"KILL_PATH", Edit::kKillPath, text, "", DistributionEdit::kNetmailRefused, "", true},
      {"ADD_PATH works on netmail", Edit::kAddPath, text, "246/2", DistributionEdit::kChanged,
       "Hallo\rSEEN-BY: 246/1\r\x01PATH: 246/1 2\r", true},
  });
}

// Both kinds of line are present, so the result depends on the argument alone. 246/1 is in the
// PATH line: an edit that dropped the point of "246/1.5" would report kChanged instead of
// kBadAddress. 65536 is the first number out of range.
TEST(DistributionEdits, ArgumentMustBeNetSlashNode) {
  const std::string text = kBody + "SEEN-BY: 246/1\r\x01PATH: 246/1\r";
  runCases({
      {"zone given", Edit::kAddSeenby, text, "2:246/3", DistributionEdit::kBadAddress},
      {"no node", Edit::kAddSeenby, text, "246/", DistributionEdit::kBadAddress},
      {"a word", Edit::kDelSeenby, text, "Otto", DistributionEdit::kBadAddress},
      {"empty", Edit::kAddPath, text, "", DistributionEdit::kBadAddress},
      {"point given", Edit::kDelPath, text, "246/1.5", DistributionEdit::kBadAddress},
      {"above 65535", Edit::kAddPath, text, "246/65536", DistributionEdit::kBadAddress},
  });
}

// The limit is inclusive. Adding " 2" costs two bytes, so `text.size() + 2` is enough and one less
// is not. A new line costs its prefix, the address and CR LF: 9 + 5 + 2 = 16 bytes for SEEN-BY and
// 7 + 5 + 2 = 14 for PATH, so limits of 15 and 13 extra bytes each miss by one.
TEST(DistributionEdits, InsertionsThatWouldNotFitLeaveTheText) {
  const std::string text = kBody + "SEEN-BY: 246/1\r\x01PATH: 246/1\r";
  runCases({
      {"ADD_SEENBY just fits", Edit::kAddSeenby, text, "246/2", DistributionEdit::kChanged,
       kBody + "SEEN-BY: 246/1 2\r\x01PATH: 246/1\r", false, text.size() + 2},
      {"ADD_SEENBY one over", Edit::kAddSeenby, text, "246/2", DistributionEdit::kTooLarge, "",
       false, text.size() + 1},
      {"ADD_SEENBY new line one over", Edit::kAddSeenby, kBody, "246/2",
       DistributionEdit::kTooLarge, "", false, kBody.size() + 15},
      {"ADD_PATH one over", Edit::kAddPath, text, "246/2", DistributionEdit::kTooLarge, "", false,
       text.size() + 1},
      {"ADD_PATH new line one over", Edit::kAddPath, kBody, "246/2", DistributionEdit::kTooLarge,
       "", false, kBody.size() + 13},
  });
}

// Taking 246/1 out of "246/1 5 7" must leave "246/5 7", since a 5 without its net would no longer
// mean 246/5. In front of another net nothing is handed on, and the entry goes with the blank
// behind it. When the only entry goes, the prefix goes too, but the CR stays, hence the two CRs in
// a row. Only one line is edited per call: the second 246/5 survives.
TEST(DelSeenby, TheEntryGoesWithOneBlank) {
  const std::string line = kBody + "SEEN-BY: 246/1 5 7\r\x01PATH: 246/1\r";
  runCases({
      {"a bare node", Edit::kDelSeenby, line, "246/5", DistributionEdit::kChanged,
       kBody + "SEEN-BY: 246/1 7\r\x01PATH: 246/1\r"},
      {"net/node hands the net to the next node", Edit::kDelSeenby, line, "246/1",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 246/5 7\r\x01PATH: 246/1\r"},
      {"the last entry goes with the blank in front", Edit::kDelSeenby, line, "246/7",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 246/1 5\r\x01PATH: 246/1\r"},
      {"not there", Edit::kDelSeenby, line, "246/9", DistributionEdit::kNotFound},
      {"net/node before another net", Edit::kDelSeenby, kBody + "SEEN-BY: 246/1 247/5\r", "246/1",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 247/5\r"},
      {"the only entry: the line keeps its line end", Edit::kDelSeenby,
       kBody + "SEEN-BY: 100/1\rSEEN-BY: 246/5\r\x01PATH: 246/1\r", "246/5",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 100/1\r\r\x01PATH: 246/1\r"},
      {"the first line that holds it", Edit::kDelSeenby, kBody + "SEEN-BY: 246/5\rSEEN-BY: 246/5\r",
       "246/5", DistributionEdit::kChanged, kBody + "\rSEEN-BY: 246/5\r"},
      {"a node behind a malformed word belongs to no net", Edit::kDelSeenby,
       kBody + "SEEN-BY: 246/1 x 5\r", "246/5", DistributionEdit::kNotFound},
      {"lines in front of the last origin line are text", Edit::kDelSeenby,
       "SEEN-BY: 246/5\r" + kBody + "SEEN-BY: 246/1\r", "246/5", DistributionEdit::kNotFound},
      {"only lines beginning exactly 'SEEN-BY: '", Edit::kDelSeenby,
       kBody + "seen-by: 246/5\rSEEN-BY:246/5\r", "246/5", DistributionEdit::kNotFound},
      {"a last line without CR", Edit::kDelSeenby, kBody + "SEEN-BY: 246/1 5", "246/5",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 246/1"},
      {"no origin line: the whole text", Edit::kDelSeenby, "Hallo\rSEEN-BY: 246/1 5\r", "246/5",
       DistributionEdit::kChanged, "Hallo\rSEEN-BY: 246/1\r"},
  });
}

// A net does not carry over from one line to the next: the 5 that begins the second PATH line is
// not 246/5, although the line before ends in a run of 246. That bare 5 still counts as an entry,
// so the line keeps its prefix when 247/3 goes.
TEST(DelPath, PathLinesSplitOverSeveralKludgeLines) {
  const std::string path = kBody + "SEEN-BY: 246/1\r\x01PATH: 246/1 3\r\x01PATH: 5 247/3\r";
  runCases({
      {"a bare node in its run", Edit::kDelPath, path, "246/3", DistributionEdit::kChanged,
       kBody + "SEEN-BY: 246/1\r\x01PATH: 246/1\r\x01PATH: 5 247/3\r"},
      {"a bare node at a line start belongs to no net", Edit::kDelPath, path, "246/5",
       DistributionEdit::kNotFound},
      {"the last entry of the second line", Edit::kDelPath, path, "247/3",
       DistributionEdit::kChanged, kBody + "SEEN-BY: 246/1\r\x01PATH: 246/1 3\r\x01PATH: 5\r"},
      {"SEEN-BY lines are not PATH lines", Edit::kDelPath, kBody + "SEEN-BY: 246/9\r", "246/9",
       DistributionEdit::kNotFound},
  });
}

// Unlike a deletion, which leaves an empty line, killing takes the line end along. In the CR LF
// row the "\n" behind `kBody` completes the origin line and must stay. The last row kills a line
// that has no line end, so the text then stops behind the origin line.
TEST(KillSeenbyAndPath, EveryLineBehindTheOriginGoes) {
  // Two lines of each kind, so that an edit that stopped after the first match would fail.
  const std::string tail = "SEEN-BY: 246/1 5\rSEEN-BY: 247/1\r\x01PATH: 246/1\r\x01PATH: 247/1\r";
  runCases({
      {"SEEN-BY lines", Edit::kKillSeenby, kBody + tail, "", DistributionEdit::kChanged,
       kBody + "\x01PATH: 246/1\r\x01PATH: 247/1\r"},
      {"PATH lines", Edit::kKillPath, kBody + tail, "", DistributionEdit::kChanged,
       kBody + "SEEN-BY: 246/1 5\rSEEN-BY: 247/1\r"},
      {"none", Edit::kKillSeenby, kBody, "", DistributionEdit::kUnchanged},
      {"case ignored, CR LF line ends", Edit::kKillSeenby,
       kBody + "\nseen-by: 246/1\r\n\x01PATH: 246/1\r\n", "", DistributionEdit::kChanged,
       kBody + "\n\x01PATH: 246/1\r\n"},
      {"a line in front of the origin line stays", Edit::kKillSeenby,
       "SEEN-BY: 1/1\r" + kBody + "SEEN-BY: 246/1\r", "", DistributionEdit::kChanged,
       "SEEN-BY: 1/1\r" + kBody},
      {"SEEN-BY within a line is no SEEN-BY line", Edit::kKillSeenby,
       "Hallo\r * Origin: SEEN-BY: Box (2:246/1)\rSEEN-BY: 246/1", "", DistributionEdit::kChanged,
       "Hallo\r * Origin: SEEN-BY: Box (2:246/1)\r"},
  });
}

// The last net/node entry decides, not the last entry: in "247/5 3" it is 247/5, so 247/7 is added
// as "7". Behind "246/1 247/5" a bare 7 would read as 247/7, so 246/7 is written in full even
// though its net occurs earlier in the line.
TEST(AddPath, NodeAloneWhenTheLastEntryHasItsNet) {
  runCases({
      {"last net/node of the same net", Edit::kAddPath, kBody + "\x01PATH: 247/5 246/1\r", "246/7",
       DistributionEdit::kChanged, kBody + "\x01PATH: 247/5 246/1 7\r"},
      {"last net/node of another net", Edit::kAddPath, kBody + "\x01PATH: 246/1 247/5\r", "246/7",
       DistributionEdit::kChanged, kBody + "\x01PATH: 246/1 247/5 246/7\r"},
      {"the last of several PATH lines", Edit::kAddPath,
       kBody + "\x01PATH: 246/1\r\x01PATH: 247/5 3\r", "247/7", DistributionEdit::kChanged,
       kBody + "\x01PATH: 246/1\r\x01PATH: 247/5 3 7\r"},
      {"present already: added all the same", Edit::kAddPath, kBody + "\x01PATH: 246/7\r", "246/7",
       DistributionEdit::kChanged, kBody + "\x01PATH: 246/7 7\r"},
      {"no PATH line, text without CR at the end", Edit::kAddPath, "Hallo", "246/7",
       DistributionEdit::kChanged, "Hallo\r\n\x01PATH: 246/7\r\n"},
      {"a PATH line at the end without CR", Edit::kAddPath, kBody + "\x01PATH: 246/1", "246/2",
       DistributionEdit::kChanged, kBody + "\x01PATH: 246/1 2"},
  });
}

// SEEN-BY and PATH lines of some 2,000 characters: entries far behind the 159th character
// are found, and nothing is cut.
TEST(DistributionEdits, LinesOfTwoThousandCharacters) {
  std::string nodes;
  // Only odd nodes, so that even ones such as 700 are free to be added between two neighbours. The
  // 500 entries take 5 * 2 + 45 * 3 + 450 * 4 = 1945 characters with their blanks.
  for (unsigned node = 1; node <= 999; node += 2) nodes += " " + std::to_string(node);
  const std::string seenby = "SEEN-BY: 246/0" + nodes + "\r";
  const std::string path = "\x01PATH: 246/0" + nodes + "\r";
  // Stops the test when the lines are too short, because the rows below would then pass without
  // showing anything about long lines.
  ASSERT_GT(seenby.size(), 1900u);
  // Builds the expected line from a copy, as the unchanged line is needed by other rows. `after`
  // must occur in the line; its leading blank ties the match to the start of an entry.
  auto inserted = [&](const std::string& line, std::string_view after, std::string_view what) {
    std::string result = line;
    result.insert(result.find(after) + after.size(), what);
    return result;
  };
  // The counterpart for deletions. `what` must occur in the line and includes the blank in front,
  // which goes with the entry.
  auto removed = [&](const std::string& line, std::string_view what) {
    std::string result = line;
    result.erase(result.find(what), what.size());
    return result;
  };
  // Here 700 belongs between 699 and 701, and 1100 behind 999. The added PATH node 1001 stays bare
  // because the last net/node entry is still 246/0, at the very start of the line.
  runCases({
      {"ADD_SEENBY deep in the run", Edit::kAddSeenby, kBody + seenby + path, "246/700",
       DistributionEdit::kChanged, kBody + inserted(seenby, " 699", " 700") + path},
      {"ADD_SEENBY at its end", Edit::kAddSeenby, kBody + seenby + path, "246/1100",
       DistributionEdit::kChanged, kBody + inserted(seenby, " 999", " 1100") + path},
      {"DEL_SEENBY deep in the run", Edit::kDelSeenby, kBody + seenby + path, "246/701",
       DistributionEdit::kChanged, kBody + removed(seenby, " 701") + path},
      {"DEL_PATH the last entry", Edit::kDelPath, kBody + seenby + path, "246/999",
       DistributionEdit::kChanged, kBody + seenby + removed(path, " 999")},
      {"ADD_PATH", Edit::kAddPath, kBody + seenby + path, "246/1001", DistributionEdit::kChanged,
       kBody + seenby + inserted(path, " 999", " 1001")},
      {"KILL_SEENBY", Edit::kKillSeenby, kBody + seenby + path, "", DistributionEdit::kChanged,
       kBody + path},
  });
}

}  // namespace
}  // namespace sievix
