/*
 * Runs `matchMessage` over small filter texts and one sample echomail, and compares hits, actions,
 * log lines, result bits and files on disk with what is expected. `EngineFixture` holds the
 * message, the user's directory and everything the action context refers to; its `parse` turns
 * filter text into rules, which `dryRun` or `run` then match. The tables of cases mostly build a
 * new fixture for each case, while the tests of counters, Einmal lists and the nodelist call `run`
 * repeatedly on one fixture, because `EngineState` carries their effect from message to message.
 * Assigning a new `EngineState` stands for a later run that must read its files again. The last
 * test calls the text helpers directly, without the engine.
 */
#include "sievix/filter/match_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/charset.h"
#include "common/cp437.h"
#include "common/dates.h"
#include "common/text.h"
#include "formats/stored_message.h"
#include "sievix/filter/filter_parser.h"
#include "sievix/filter/filter_test_support.h"
#include "sievix/filter/search_terms.h"
#include "sievix/runtime/configuration.h"
#include "sievix/services/body_lines.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

using namespace ftn::literals;

namespace sievix {

namespace {

using filter_testing::CapturedLog;
using testing_support::TempDir;

// Takes the place of the area that copies are written to. The packed bytes are dropped and only
// the answer matters: with `writable` set to false every copy fails, which is how a Move behind a
// failed Kopie is provoked.
class DiscardedCopies : public CopyTarget {
 public:
  bool writeCopy(std::string_view /*packedMessage*/) override { return writable; }
  bool writable = true;
};

// Writes down the hits ("name#search line@file line") and the actions that would run.
class RecordingObserver : public MatchObserver {
 public:
  // Both numbers are kept because they differ: `searchLine` counts the search lines of the
  // criterion, `fileLine` the lines of the filter file. For three search lines behind the
  // Kriterium line, a hit on the last gives "K#3@4".
  void criterionHit(const CriterionHit& hit, int fileLine) override {
    events.push_back(std::string(hit.name) + "#" + std::to_string(hit.searchLine) + "@" +
                     std::to_string(fileLine));
  }
  void actionWouldRun(const ActionItem& action) override {
    // The action code is written as its number, so the expected lists read "-> 1" for Kill, "-> 2"
    // for the copy, "-> 3" for Move, "-> 4" for List and "-> 8" for Nix. Renumbering the codes
    // breaks these lists and the result check in `dryRun`.
    events.push_back("-> " + std::to_string(static_cast<int>(action.code)) + " '" +
                     action.argument + "'");
  }
  std::vector<std::string> events;
};

// Several expected values hang on this exact text. It is 89 bytes long, the figure in the debug
// lines, and its quoted line takes 10 of them, about 11 percent, which lies between the limits 5
// and 15 of the Quote cases. The address in the Origin line is the sender's address in keys such
// as "Hans Muster@2:246/500.1".
const std::string kText =
    "Hallo Otto,\r> zitiert\rWir wollen kaufen.\r--- Tear 1.0\r * Origin: Meine Box "
    "(2:246/500.1)\r";

// One echomail from Hans Muster at 2:246/500.1 to Otto Normal, in a packet from 2:246/500.1
// to 2:246/1, with an engine, an action context and a user directory on the disk.
struct EngineFixture {
  // Sets up a message that raises no warning by itself. The nodelist path is set but no index is
  // written there, so a test with nodelist terms has to create the file before its first match.
  EngineFixture() {
    environment.homeDirectory = home.path();
    environment.nodelistIndexPath = home / "knotix.dat";
    user.name = "Otto Normal";
    user.address = "2:246/1.0";
    user.directory = home / "otto";
    user.filterPath = home / "otto/FILTER.TXT";
    testing_support::makeDirectories(user.directory);
    Configuration config;
    config.homeDirectory = home.path() + "/";
    config.userValues = {"2:246/1, pw, " + user.directory + "/"};
    // The policy comes from a configuration whose only user entry names `user.directory`, with the
    // home directory one level above it. The refusals of "../" names and of absolute names depend
    // on this nesting.
    environment.confinement = makeConfinementPolicy(config, {});
    const std::string bytes = testing_support::packetHeader(
        testing_support::HeaderVariant::kType2Plus, {2, 246, 500, 1}, {2, 246, 1, 0});
    // Copies the built header over the start of `packet.bytes`, so the array must be at least as
    // long as the header.
    std::copy(bytes.begin(), bytes.end(), packet.bytes.begin());
    header.origNet = 246;
    header.origNode = 500;
    header.destNet = 246;
    header.destNode = 1;
    ftn::setField(header.dateTime, "05 Mar 26  14:03:09");
    ftn::setField(header.fromUserName, "Hans Muster");
    ftn::setField(header.toUserName, "Otto Normal");
    ftn::setField(header.subject, "Hallo Welt");
    body.areaName = "POINTS.GER";
    body.msgid = "2:246/500.1 abcd1234";
    body.kludges = "\x01PID: Test 1\r";
    setText(kText);
  }

  // `text` is assigned first because `body.text` is built from its pointer and length. Assigning
  // to `text` directly may move the characters and leave `body.text` on the old ones, so tests
  // change the text through this method.
  void setText(const std::string& newText) {
    text = newText;
    body.text = ftn::MessageText(text.data(), text.size());
  }

  // The kludge lines, and the set that splitting them off finds.
  void setKludges(const std::string& kludges) {
    // Kludges and charset are set as a pair. Changing `body.kludges` alone would leave the charset
    // of the earlier kludges in force, and the search terms would convert the message by the wrong
    // set.
    body.kludges = kludges;
    body.charset = ftn::charsetOfKludges(kludges);
  }

  // Keeps only the rules and drops whatever else the parser returns, so a mistake in a filter text
  // shows up as a missing hit and not as a parser message.
  FilterRules parse(const std::string& filterText) {
    return parseFilterText(filterText, "FILTER.TXT").rules;
  }

  // The hits and the actions that would run, in a dry run; the log keeps what matching
  // logged.
  std::vector<std::string> dryRun(const std::string& filterText) {
    // Matches with an observer, so no action runs, and checks the returned bits against the
    // recorded events. Each table that goes through here thereby tests the result value as well,
    // without naming it.
    const FilterRules rules = parse(filterText);
    // Cleared after parsing and on each call, so that the log holds the lines of this one match,
    // even when a test calls `dryRun` several times.
    log.clear();
    RecordingObserver observer;
    FilterMessage message{header, body, packet, toRobot};
    const unsigned result = matchMessage(rules, message, state, context, {&observer});
    // No event must mean result 0; any event means at least the filtered bit, also when the hit
    // has no action behind it.
    unsigned expected = observer.events.empty() ? 0U : unsigned{kMatchFiltered};
    for (const std::string& event : observer.events) {
      // Kill is compared whole because it has no argument. Move carries the name of its target, so
      // only its beginning is compared; the blank behind the 3 keeps a code such as 30 from
      // passing for it.
      if (event == "-> 1 ''" || event.starts_with("-> 3 ")) expected |= kMatchLeavesPacket;
    }
    EXPECT_EQ(result, expected);
    return observer.events;
  }

  // Matches for real: actions run and Einmal files are written. The `FilterMessage` is made anew
  // on each call, but `state` is kept, so counters, lists already read and nodelist problems carry
  // over to the next call on the same fixture.
  unsigned run(const FilterRules& rules) {
    FilterMessage message{header, body, packet, toRobot};
    return matchMessage(rules, message, state, context);
  }

  TempDir home;
  CapturedLog log;
  FilterEnvironment environment;
  RecipientUser user;
  DiscardedCopies copies;
  MailContext mail;
  ReportMails reports;
  ReportAddresses addresses;
  StatisticsEntry statistics;
  ftn::MsgidSerialState msgid;
  // Declared behind the members it is made from, since members are initialised in declaration
  // order. The constructor body and the tests fill `environment`, `user` and `copies` only
  // afterwards, so the context has to refer to them; with copies of them, a later
  // `environment.debug = true` would have no effect.
  ActionContext context{log.log, environment, user,        0,       copies, mail,
                        reports, addresses,   &statistics, nullptr, msgid};
  EngineState state;
  ftn::PackedMessage header;
  ftn::MessageBody body;
  ftn::PacketHeader packet;
  std::string text;  // what body.text stands on
  // Marks the message as a request to the robot. Its subject may hold a password, so the log lines
  // show "***" in its place.
  bool toRobot = false;
};

using Setup = void (*)(EngineFixture&);
// The setup for cases that use the fixture's message as it is. `Setup` is a plain function
// pointer, so a lambda used as a setup must not capture anything; `kText` can still be used inside
// one because it is no local variable.
void unchanged(EngineFixture&) {}

// One filter text, one change to the message, and the events expected from the dry run in their
// exact order.
struct WalkCase {
  const char* name;
  std::string filter;
  Setup setup;
  std::vector<std::string> expected;
};

// Gives each case a fixture of its own, so no counter or list passes from one to the next. The
// empty log is part of the check: a case whose term logs a warning fails here and belongs in the
// table of term errors.
void checkWalkCases(const std::vector<WalkCase>& cases) {
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fixture;
    c.setup(fixture);
    EXPECT_EQ(fixture.dryRun(c.filter), c.expected);
    EXPECT_EQ(fixture.log.lines(), std::vector<std::string>{});
  }
}

const std::string kK = "Kriterium = K\r\n";
const std::vector<std::string> kNone;
const std::vector<std::string> kDefaultHit{"K#1@3", "-> 2 'Sievix'"};

// Area lines are joined by "or", the items within one line by "and". For a message in POINTS.GER,
// "Area = A" followed by "Area = POINTS.GER" passes, while "Area = POINTS.GER, B" fails on B.
// Optionen = CASE affects the search terms but not the area names.
TEST(MatchMessage, AreaTests) {
  checkWalkCases({
      {"pattern passes", kK + "Area = POINTS*\r\nSuche_nach = \"*\"\r\n", unchanged, kDefaultHit},
      {"pattern fails", kK + "Area = LOCAL\r\nSuche_nach = \"*\"\r\n", unchanged, kNone},
      {"separate lines are alternatives",
       kK + "Area = A\r\nArea = POINTS.GER\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"K#1@4", "-> 2 'Sievix'"}},
      {"a later line is skipped once one passed",
       kK + "Area = POINTS.GER\r\nArea = B\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"K#1@4", "-> 2 'Sievix'"}},
      {"items of one line must all pass", kK + "Area = POINTS.GER, B\r\nSuche_nach = \"*\"\r\n",
       unchanged, kNone},
      {"every area but this one", kK + "Area = ALLE, !POINTS.GER\r\nSuche_nach = \"*\"\r\n",
       unchanged, kNone},
      {"every area but another", kK + "Area = ALLE, !TEST\r\nSuche_nach = \"*\"\r\n", unchanged,
       kDefaultHit},
      {"areas ignore case whatever the options say",
       kK + "Optionen = CASE\r\nArea = points.ger\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"K#1@4", "-> 2 'Sievix'"}},
      {"netmail is the area NetMail", kK + "Area = netmail\r\nSuche_nach = \"*\"\r\n",
       [](EngineFixture& f) { f.body.areaName = "NetMail"; }, kDefaultHit},
      {"a failing area line skips the criterion, the next one is tested",
       kK + "Area = LOCAL\r\nSuche_nach = \"*\"\r\nKriterium = L\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"L#1@5", "-> 2 'Sievix'"}},
  });
}

// A pattern must cover the whole field, so "Hallo" misses the subject "Hallo Welt" and "Hallo*"
// hits it. A term without a field prefix searches the fields of the term before it: in
// TXT:"*kaufen*", "*Otto*" the second finds "Hallo Otto," in the text, as the subject has no Otto.
// ABS and EMP compare a name, or name and address; an address without a point means point 0, so
// 2:246/500 is not 2:246/500.1.
TEST(MatchMessage, FieldTerms) {
  auto crash = [](EngineFixture& f) { f.header.attribute = ftn::kAttrCrash; };
  // The Via line is appended to the text, behind the Origin line, and not put among the kludges in
  // `body.kludges`. The VIA field has to be found there.
  auto via = [](EngineFixture& f) { f.setText(kText + "\x01Via 2:246/1 @20260305 Tosser\r"); };
  checkWalkCases({
      {"subject must match whole", kK + "Suche_nach = \"Hallo\"\r\n", unchanged, kNone},
      {"subject with a star",
       kK + "Suche_nach = \"Hallo*\"\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"CASE compares exactly", kK + "Optionen = CASE\r\nSuche_nach = \"hallo*\"\r\n", unchanged,
       kNone},
      {"terms of a line must all hold", kK + "Suche_nach = TXT:\"*kaufen*\", \"*Angebot*\"\r\n",
       unchanged, kNone},
      {"the second term searches the text too",
       kK + "Suche_nach = TXT:\"*kaufen*\", \"*Otto*\"\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"any field of the set",
       kK + "Suche_nach = BET+TXT:\"*zitiert*\"\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"an empty field set holds nowhere", kK + "Suche_nach = FOO:\"*\"\r\n", unchanged, kNone},
      // A negated empty field set would hold everywhere; the parser disables a criterion
      // with an unknown field, so it never runs.
      {"negated unknown field", kK + "Suche_nach = !FOO:\"*\"\r\n", unchanged, kNone},
      {"name without address",
       kK + "Suche_nach = ABS:\"hans muster\"\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"not from him", kK + "Suche_nach = !ABS:\"Hans Muster\"\r\n", unchanged, kNone},
      {"every name at an address",
       kK + "Suche_nach = ABS:\"*@2:246/500.1\"\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"an address without point is the node",
       kK + "Suche_nach = ABS:\"Hans Muster@2:246/500\"\r\n", unchanged, kNone},
      {"a single word is no name", kK + "Suche_nach = ABS:\"Hans\"\r\n", unchanged, kNone},
      {"recipient key",
       kK + "Suche_nach = EMP:\"Otto Normal@2:246/1\"\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"kludges",
       kK + "Suche_nach = KLUDGE:\"*PID: Test*\"\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"tear line",
       kK + "Suche_nach = TEAR:\"Tear 1.0\"\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"origin line",
       kK + "Suche_nach = ORIGIN:\"Meine Box (*)\"\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"no tear line", kK + "Suche_nach = TEAR:\"*\"\r\n",
       [](EngineFixture& f) { f.setText("Hallo\r"); }, kNone},
      {"no Via kludge", kK + "Suche_nach = VIA:\"*\"\r\n", unchanged, kNone},
      {"Via kludge",
       kK + "Suche_nach = VIA:\"*2:246/1 @2026*\"\r\n",
       via,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"crash attribute", kK + "Suche_nach = ATTR:\"cra\"\r\n", crash, {"K#1@2", "-> 2 'Sievix'"}},
      {"no crash attribute", kK + "Suche_nach = ATTR:\"CRA\"\r\n", unchanged, kNone},
      {"not crash", kK + "Suche_nach = !ATTR:\"CRA\"\r\n", unchanged, {"K#1@2", "-> 2 'Sievix'"}},
  });
}

// The limits are chosen around the known text: its 89 bytes are above 50 and below 5000. The
// quoted share goes by length and not by lines, since one line in five would be 20 percent and the
// case with limit 15 would hit. The year 99 has to be read as 1999, or the message would lie in
// the future and not be older than 30 days.
TEST(MatchMessage, KeywordTerms) {
  checkWalkCases({
      {"larger than", kK + "Suche_nach = Size>50\r\n", unchanged, {"K#1@2", "-> 2 'Sievix'"}},
      {"not larger than", kK + "Suche_nach = Size>5000\r\n", unchanged, kNone},
      {"quoted share above",
       kK + "Suche_nach = Quote>5\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"quoted share below", kK + "Suche_nach = Quote>15\r\n", unchanged, kNone},
      {"no reply", kK + "Suche_nach = IsReply\r\n", unchanged, kNone},
      {"reply",
       kK + "Suche_nach = IsReply\r\n",
       [](EngineFixture& f) { f.body.reply = "2:246/1 1234abcd"; },
       {"K#1@2", "-> 2 'Sievix'"}},
      {"always", kK + "Suche_nach = ALLE\r\n", unchanged, {"K#1@2", "-> 2 'Sievix'"}},
      {"older than",
       kK + "Suche_nach = Tage 30\r\n",
       [](EngineFixture& f) { ftn::setField(f.header.dateTime, "01 Jan 99  00:00:00"); },
       {"K#1@2", "-> 2 'Sievix'"}},
      {"not older than", kK + "Suche_nach = Tage30\r\n",
       [](EngineFixture& f) { f.header.dateTime = ftn::ftsDateNow(); }, kNone},
      {"not uuencoded", kK + "Suche_nach = ISUUE\r\n", unchanged, kNone},
      {"uuencoded",
       kK + "Suche_nach = ISUUE\r\n",
       [](EngineFixture& f) {
         // Five lines of 17 characters follow a line of 4. The first of them differs in length
         // from the line before it, the other four match it, and four is the number
         // `looksUuencoded` asks for. Taking out one of the five lines would turn the case round.
         f.setText("begin 644 x\r" + std::string(4, 'M') + "\r" +
                   "M0123456789ABCDEF\rM0123456789ABCDEF\rM0123456789ABCDEF\r"
                   "M0123456789ABCDEF\rM0123456789ABCDEF\rend\r");
       },
       {"K#1@2", "-> 2 'Sievix'"}},
      {"a line without terms holds for no message", kK + "Suche_nach =\r\n", unchanged, kNone},
  });
}

TEST(MatchMessage, ChainsHitsAndActions) {
  // "AxB" satisfies both "A*" and "*B"; "Ax" satisfies only the first, which tells a chain from
  // two alternatives.
  auto subjectAxB = [](EngineFixture& f) { ftn::setField(f.header.subject, "AxB"); };
  auto subjectAx = [](EngineFixture& f) { ftn::setField(f.header.subject, "Ax"); };
  std::string thirtyTwo;
  for (int i = 1; i <= 32; ++i) thirtyTwo += "Aktion = Nix " + std::to_string(i) + "\r\n";
  std::vector<std::string> thirtyOne{"K#1@34"};
  for (int i = 1; i <= 32; ++i) {
    // Leaves out 31, since the last line overwrites that slot: the expected list runs from 1 to 30
    // and then 32, which makes 31 actions.
    if (i != 31) thirtyOne.push_back("-> 8 '" + std::to_string(i) + "'");
  }
  checkWalkCases({
      {"chain holds",
       kK + "Suche_nach = \"A*\"\r\nSuche_nach = &\"*B\"\r\n",
       subjectAxB,
       {"K#2@3", "-> 2 'Sievix'"}},
      {"chain fails", kK + "Suche_nach = \"A*\"\r\nSuche_nach = &\"*B\"\r\n", subjectAx, kNone},
      {"alternatives",
       kK + "Suche_nach = \"A*\"\r\nSuche_nach = \"*B\"\r\n",
       subjectAx,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"hit number counts every search line",
       kK + "Suche_nach = \"x\"\r\nSuche_nach = \"y\"\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"K#3@4", "-> 2 'Sievix'"}},
      {"continuation lines passed over still count",
       kK + "Suche_nach = \"x\"\r\nSuche_nach = &\"*\"\r\nSuche_nach = &\"*\"\r\n"
            "Suche_nach = \"*\"\r\n",
       unchanged,
       {"K#4@5", "-> 2 'Sievix'"}},
      {"lines inside a failed chain are passed over",
       kK + "Suche_nach = \"x\"\r\nSuche_nach = &\"*\"\r\nAktion = Kill\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"K#3@5", "-> 2 'Sievix'"}},
      {"actions in file order",
       kK + "Aktion = Nix, List\r\nAktion = Kill\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"K#1@4", "-> 8 ''", "-> 4 ''", "-> 1 ''"}},
      {"an action after the search line does not apply",
       kK + "Suche_nach = \"*\"\r\nAktion = Kill\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
      {"an empty action line is an action line",
       kK + "Aktion = ,\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"K#1@3"}},
      {"the 32nd action line takes the place of the 31st",
       kK + thirtyTwo + "Suche_nach = \"*\"\r\n", unchanged, thirtyOne},
      {"hits add up",
       kK + "Aktion = Kill\r\nSuche_nach = \"*\"\r\nKriterium = L\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"K#1@3", "-> 1 ''", "L#1@5", "-> 2 'Sievix'"}},
      {"BREAK ends the walk",
       kK + "Optionen = BREAK\r\nSuche_nach = \"*\"\r\nKriterium = L\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"K#1@3", "-> 2 'Sievix'"}},
      {"a criterion hits once",
       kK + "Suche_nach = \"*\"\r\nSuche_nach = \"*\"\r\n",
       unchanged,
       {"K#1@2", "-> 2 'Sievix'"}},
  });
}

TEST(MatchMessage, TermErrorsAreLoggedAndTheWalkGoesOn) {
  struct Case {
    const char* name;
    std::string search;
    std::vector<std::string> log;
  };
  // The search texts mix upper and lower case, but the logged term is in capitals. A counter has a
  // single digit, 0 to 9, so "zaehl12" is a syntax error and not counter 1 with something behind
  // it. The `_cp` literals turn the UTF-8 source text into CP437, the set the log is written in.
  const Case cases[] = {
      {"unquoted word",
       "Werbung",
       {"!   ! Unbekannter Filterbegriff 'Werbung' (Anführungszeichen vergessen?)"_cp.c_str()}},
      {"counter number above 9", "zaehl12=3", {"!   Syntax-Fehler: 'ZAEHL12=3'"}},
      {"counter without '='", "Zaehl2", {"!   Syntax-Fehler: 'ZAEHL2'"}},
      {"counter limit below 1", "Zaehl2=0", {"!   Syntax-Fehler: 'ZAEHL2=0'"}},
      {"counter without number", "Zaehl=3", {"!   Syntax-Fehler: 'ZAEHL=3'"}},
      {"nodelist term without ABS or EMP",
       "Gelistet",
       {"!   Filterbegriff Gelistet kann nur für ABS und EMP verwendet werden."_cp.c_str()}},
      {"attribute names unknown",
       "ATTR:\"xyz,abc\"",
       {"!   Eines oder mehrere der in 'XYZ,ABC' angegebenen Flags ist ungültig."_cp.c_str()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fixture;
    // The broken term is false; ATTR with no name it knows asks for no bit and holds.
    std::vector<std::string> events = fixture.dryRun(kK + "Suche_nach = " + c.search +
                                                     "\r\nKriterium = L\r\nSuche_nach = \"*\"\r\n");
    // Only the last event is compared, because the number of events varies: a broken term leaves
    // just the hit of criterion L, while the ATTR case lets K hit as well. In both, L comes last
    // and shows that the error did not end the walk.
    EXPECT_EQ(events.back(), "-> 2 'Sievix'");
    EXPECT_EQ(fixture.log.lines(), c.log);
  }
}

// Each evaluation raises counter 2 by one and then compares it with the limit 3: counts 1 and 2
// give no hit, 3 and 4 do. The counter keeps rising once the limit is reached, so the term stays
// true for the rest of the run.
TEST(MatchMessage, CountersCountOverTheRun) {
  EngineFixture fixture;
  fixture.environment.debug = true;
  const FilterRules rules = fixture.parse(kK + "Suche_nach = Zaehl2=3\r\n" +
                                          "Kriterium = L\r\nSuche_nach = \"nie\", Zaehl1=1\r\n");
  std::vector<unsigned> results;
  for (int i = 0; i < 4; ++i) results.push_back(fixture.run(rules));
  // The 2 is the filtered bit alone: the default copy is made, but the message stays in the
  // packet.
  EXPECT_EQ(results, (std::vector<unsigned>{0, 0, 2, 2}));
  EXPECT_EQ(fixture.state.counters.counts[2], 4UL);
  // "nie" matches nothing, so the term behind it in the same line is not reached. Evaluating all
  // terms first and joining them afterwards would raise counter 1 and change what users' filters
  // count.
  EXPECT_EQ(fixture.state.counters.counts[1], 0UL);  // behind a false term: not evaluated
  const std::vector<std::string> lines = fixture.log.lines();
  // Stops the test before the two index accesses below if too little was logged.
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines[0], "D   Zähler 2 auf 1 erhöht, Limit bei 3"_cp.c_str());
  EXPECT_EQ(lines[1], "D   Zähler 2 auf 2 erhöht, Limit bei 3"_cp.c_str());
}

TEST(MatchMessage, HitLinesInDebugMode) {
  struct Case {
    const char* name;
    bool smallLog;
    std::string search;
    std::vector<std::string> log;
  };
  // An address appears in the "von ... an" line only for a side whose key a term has needed: ABS
  // adds 2:246/500.1 to the sender, EMP adds 2:246/1.0 to the recipient, and "*" on the subject
  // adds neither. With the full log, the lines about the message are not written.
  const Case cases[] = {
      {"small log: the message first",
       true,
       "\"*\"",
       {"D ", "D   *  Bet.: Hallo Welt", "D   *   von: Hans Muster an: Otto Normal",
        "D   * Datum: 05 Mar 26  14:03:09", "D   *  Area: POINTS.GER (89 Bytes)",
        "D   * MSGID:2:246/500.1 abcd1234",
        "D   = Nachricht gefiltert nach Kriterium 'K' (Zeile 1)"}},
      {"small log: keys once made",
       true,
       "ABS:\"Hans*\"",
       {"D ", "D   *  Bet.: Hallo Welt", "D   *   von: Hans Muster@2:246/500.1 an: Otto Normal",
        "D   * Datum: 05 Mar 26  14:03:09", "D   *  Area: POINTS.GER (89 Bytes)",
        "D   * MSGID:2:246/500.1 abcd1234",
        "D   = Nachricht gefiltert nach Kriterium 'K' (Zeile 1)"}},
      {"small log: the subject of a request to the robot is not shown",
       true,
       "EMP:\"Otto*\"",
       {"D ", "D   *  Bet.: ***", "D   *   von: Hans Muster an: Otto Normal@2:246/1.0",
        "D   * Datum: 05 Mar 26  14:03:09", "D   *  Area: POINTS.GER (89 Bytes)",
        "D   * MSGID:2:246/500.1 abcd1234",
        "D   = Nachricht gefiltert nach Kriterium 'K' (Zeile 1)"}},
      {"full log: the hit only",
       false,
       "\"*\"",
       {"D   = Nachricht gefiltert nach Kriterium 'K' (Zeile 1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fixture;
    fixture.environment.debug = true;
    fixture.environment.smallLog = c.smallLog;
    // Only the EMP case is sent to the robot, so that one case covers both the recipient's key and
    // the hidden subject.
    fixture.toRobot = c.search.starts_with("EMP:");
    static_cast<void>(fixture.dryRun(kK + "Suche_nach = " + c.search + "\r\n"));
    EXPECT_EQ(fixture.log.lines(), c.log);
  }
}

// Covers the result bits of a real run: Kill gives both bits, Nix only the filtered one, and a
// filter without a hit or without criteria gives 0.
TEST(MatchMessage, ActionsRunOnTheMessage) {
  EngineFixture fixture;
  const FilterRules kill = fixture.parse(kK + "Aktion = Kill\r\nSuche_nach = \"Hallo*\"\r\n");
  EXPECT_EQ(fixture.run(kill), unsigned{kMatchLeavesPacket | kMatchFiltered});
  // The action reaches this entry through the pointer in the context. It is read right after the
  // first run, so the 1 belongs to that single Kill.
  EXPECT_EQ(fixture.statistics.actions[static_cast<int>(CountedAction::kKill)].messages, 1);
  EXPECT_EQ(fixture.run(fixture.parse(kK + "Aktion = Nix\r\nSuche_nach = \"*\"\r\n")),
            unsigned{kMatchFiltered});
  EXPECT_EQ(fixture.run(fixture.parse(kK + "Aktion = Kill\r\nSuche_nach = \"x\"\r\n")), 0U);
  EXPECT_EQ(fixture.run(fixture.parse("")), 0U);
}

// The lines of the class '+' that matching logged.
std::vector<std::string> progressLines(const EngineFixture& fixture) {
  std::vector<std::string> lines;
  for (const std::string& line : fixture.log.lines()) {
    // The class sign is the first character of a log line, and `front` needs a line that is not
    // empty.
    if (line.front() == '+') lines.push_back(line);
  }
  return lines;
}

// A hit writes a single '+' line, however many actions it has; their outcomes are joined by commas
// in file order. The line also reports what was not done, such as a refused program.
TEST(MatchMessage, OneLinePerHitTellsWhatTheActionsDid) {
  struct Case {
    const char* name;
    std::string actions;  // the Aktion line, or none
    // Qualified because the body of a TEST is a member function of a class derived from
    // `testing::Test`, which has a member called `Setup` itself. The bare name would find that
    // member and not the alias.
    sievix::Setup setup;
    std::string outcome;  // what the line says was done
  };
  // The failed copy also stops the Move behind it. Moving on would take the message out of the
  // packet although the copy the user asked for does not exist.
  auto copyFails = [](EngineFixture& f) { f.copies.writable = false; };
  auto exeRefused = [](EngineFixture& f) { f.environment.exeMode = true; };
  const Case cases[] = {
      {"kill", "Aktion = Kill\r\n", unchanged, "gelöscht"},
      {"copy and move", "Aktion = Kopie ARCHIV, Move ALT\r\n", unchanged,
       "kopiert nach ARCHIV, verschoben nach ALT"},
      {"copy that cannot be written", "Aktion = Kopie A, Move B\r\n", copyFails,
       "Kopie nach A gescheitert, nicht verschoben nach B (Kopie gescheitert)"},
      {"no action line: the copy into Sievix", "", unchanged, "kopiert nach Sievix"},
      {"edits", "Aktion = Del_Re, ADD_KLUDGE X, KILL_PATH\r\n", unchanged,
       "geändert (Del_Re), geändert (ADD_KLUDGE), geändert (KILL_PATH)"},
      {"nothing", "Aktion = Nix\r\n", unchanged, "nichts getan"},
      {"a program not permitted", "Aktion = EXE prog\r\n", exeRefused, "Programm nicht gestartet"},
      {"a mail whose template is missing", "Aktion = Write fehlt.txt\r\n", unchanged,
       "geschrieben an 0 Empfänger"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fixture;
    c.setup(fixture);
    static_cast<void>(fixture.run(fixture.parse(kK + c.actions + "Suche_nach = \"Hallo*\"\r\n")));
    const int line = c.actions.empty() ? 2 : 3;
    // The line is put together at run time from UTF-8 pieces, so it is converted as a whole
    // instead of with the `_cp` literal.
    EXPECT_EQ(progressLines(fixture),
              std::vector<std::string>{ftn::utf8ToCp437(
                  "+   Kriterium 'K' (Zeile " + std::to_string(line) + "): " + c.outcome +
                  " -- POINTS.GER, Hans Muster -> Otto Normal: Hallo Welt")});
  }
}

// Change sets the subject to "Neu" before the line is written, yet the line must show "Hallo
// Welt", so the engine has to keep the original heading before any action runs. With the small log
// no '+' line is written at all.
TEST(MatchMessage, TheHitLineNamesTheMessageAsItCameAndHidesPasswords) {
  struct Case {
    const char* name;
    sievix::Setup setup;
    std::vector<std::string> lines;
  };
  const std::string done =
      "+   Kriterium 'K' (Zeile 3): geändert (Change), gelöscht -- "_cp.c_str();
  const Case cases[] = {
      {"the subject before Change",
       unchanged,
       {done + "POINTS.GER, Hans Muster -> Otto Normal: Hallo Welt"}},
      {"a request to the robot",
       [](EngineFixture& f) { f.toRobot = true; },
       {done + "POINTS.GER, Hans Muster -> Otto Normal: ***"}},
      {"UTF-8 names in CP437",
       [](EngineFixture& f) {
         // The literal is split behind \x01 because a hex escape takes in all hex digits that
         // follow: the C of "CHRS" would become part of the character.
         f.setKludges(
             "\x01"
             "CHRS: UTF-8 4\r");
         ftn::setField(f.header.fromUserName, "Günter Weiß");
       },
       {done + "POINTS.GER, Günter Weiß -> Otto Normal: Hallo Welt"_cp.c_str()}},
      {"SMALL_LOG keeps the log to the totals",
       [](EngineFixture& f) { f.environment.smallLog = true; },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fixture;
    c.setup(fixture);
    static_cast<void>(
        fixture.run(fixture.parse(kK + "Aktion = Change BET Neu, Kill\r\nSuche_nach = \"*\"\r\n")));
    EXPECT_EQ(progressLines(fixture), c.lines);
  }
}

// ---- Character sets of messages ----------------------------------------------------------

TEST(MatchMessage, SearchTermsSeeTheMessageInCp437ByItsCharset) {
  // `from`, `subject` and `text` hold the bytes as the message carries them, `search` holds CP437,
  // and the engine has to bring the message to CP437 before comparing.
  struct Case {
    const char* name;
    std::string kludges;
    std::string from;  // bytes in the message's set
    std::string subject;
    std::string text;
    std::string search;  // CP437
    bool hits;
  };
  const std::string weiss = "\"Günter Weiß*\""_cp.c_str();
  const std::string utf8 =
      "\x01"
      "CHRS: UTF-8 4\r";
  // Without a CHRS or CHARSET kludge the bytes are taken as CP437, so UTF-8 names do not match
  // there. The CP866 pair shows why conversion goes by character and not by byte: \x80\x8E\x9A
  // reads as "ÇÄÜ" without a kludge but as other letters in CP866, whereas \xCD is the same box
  // line in both sets. The Euro sign has no place in CP437, and the pattern has '?' at that
  // position.
  const Case cases[] = {
      {"UTF-8 sender", utf8, "Günter Weiß", "x", "y\r", "ABS:" + weiss, true},
      {"UTF-8 sender without CHRS, as before", "", "Günter Weiß", "x", "y\r", "ABS:" + weiss,
       false},
      {"CP437 sender", "", "G\x81nter Wei\xE1", "x", "y\r", "ABS:" + weiss, true},
      {"IBMPC is CP437",
       "\x01"
       "CHRS: IBMPC 2\r",
       "G\x81nter Wei\xE1", "x", "y\r", "ABS:" + weiss, true},
      {"LATIN-1 subject",
       "\x01"
       "CHRS: LATIN-1 2\r",
       "a",
       "Gr\xFC\xDF"
       "e",
       "y\r", "BET:\"Grüße\""_cp.c_str(), true},
      {"CHARSET spelling",
       "\x01"
       "CHARSET: LATIN-1\r",
       "a", "x",
       "in der Stra\xDF"
       "e\r",
       "TXT:\"*Straße*\""_cp.c_str(), true},
      {"CP850 recipient is searched too",
       "\x01"
       "CHRS: CP850 2\r",
       "a", "x", "y\r", "EMP:\"Otto Normal\"", true},
      {"CP866 letters are no CP437 letters",
       "\x01"
       "CHRS: CP866 2\r",
       "a", "x", "\x80\x8E\x9A\r", "TXT:\"*ÇÄÜ*\""_cp.c_str(), false},
      {"the same bytes without CHRS", "", "a", "x", "\x80\x8E\x9A\r", "TXT:\"*ÇÄÜ*\""_cp.c_str(),
       true},
      {"CP866 box drawing is the same",
       "\x01"
       "CHRS: CP866 2\r",
       "a", "x", "\xCD\xCD\r", "TXT:\"*══*\""_cp.c_str(), true},
      {"UTF-8 tear line", utf8, "a", "x", "Text\r--- Gärtner 1.0\r", "TEAR:\"Gärtner*\""_cp.c_str(),
       true},
      {"UTF-8 origin line", utf8, "a", "x", "Text\r * Origin: Küche (2:246/500.1)\r",
       "ORIGIN:\"Küche*\""_cp.c_str(), true},
      {"UTF-8 characters without CP437 form", utf8, "a", "5 € für Dich", "y\r",
       "BET:\"5 ? für Dich\""_cp.c_str(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fixture;
    fixture.setKludges(c.kludges);
    ftn::setField(fixture.header.fromUserName, c.from);
    ftn::setField(fixture.header.subject, c.subject);
    fixture.setText(c.text);
    // Copied before the match, to show below that the conversion works on something other than the
    // message. Converting in place would pass CP437 bytes on under a kludge that names another
    // set.
    const ftn::PackedMessage header = fixture.header;
    EXPECT_EQ(!fixture.dryRun(kK + "Suche_nach = " + c.search + "\r\n").empty(), c.hits);
    // The message itself stays as it came.
    EXPECT_EQ(fixture.body.text.view(), c.text);
    EXPECT_EQ(ftn::fieldText(fixture.header.fromUserName), ftn::fieldText(header.fromUserName));
    EXPECT_EQ(ftn::fieldText(fixture.header.subject), ftn::fieldText(header.subject));
  }
}

// The same letter ß appears as \xDF in the LATIN-1 message and as \xE1 in the CP437 patterns. K
// hits the old subject and replaces it with "Ma\xDF", bytes in the message's set; L then has to
// see "Ma\xE1". An engine that went on using the subject it converted for K would miss L.
TEST(MatchMessage, ALaterCriterionSeesWhatAnActionChangedInTheMessagesCharset) {
  EngineFixture fixture;
  fixture.setKludges(
      "\x01"
      "CHRS: LATIN-1 2\r");
  ftn::setField(fixture.header.subject,
                "Gr\xFC\xDF"
                "e");
  const FilterRules rules =
      fixture.parse(kK +
                    "Aktion = Change BET Ma\xDF\r\nSuche_nach = BET:\"Gr\x81\xE1"
                    "e\"\r\n" +
                    "Kriterium = L\r\nAktion = Nix\r\nSuche_nach = BET:\"Ma\xE1\"\r\n");
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchFiltered});
  // Both criteria set the same filtered bit, so the result alone cannot show that L hit as well;
  // the two '+' lines do.
  EXPECT_EQ(progressLines(fixture).size(), 2u);
}

// ---- Area lists --------------------------------------------------------------------------

// "{home}" stands for the home directory.
std::string withHome(std::string text, const std::string& home) {
  // The search starts again from the beginning after each replacement. `home` must therefore not
  // contain the marker itself, or the loop would not end.
  for (std::size_t at = text.find("{home}"); at != std::string::npos; at = text.find("{home}")) {
    // Six is the length of the marker "{home}".
    text.replace(at, 6, home);
  }
  return text;
}

// The first word of a list line is used as a pattern: "ALPHA Beschreibung" gives ALPHA, leading
// blanks are passed over, and COMP.* lets COMP.LANG through. A list that is refused or cannot be
// read leaves the test as the items before it made it, so "@fehlt.lst" alone passes no area and
// "ALLE, @fehlt.lst" passes all four.
TEST(MatchMessage, AreaListFiles) {
  struct Case {
    const char* name;
    std::string areaLine;
    std::vector<std::string> passing;  // of ALPHA, BETA, COMP.LANG, GAMMA
    std::string log;                   // the first warning logged
  };
  const std::vector<std::string> all{"ALPHA", "BETA", "COMP.LANG", "GAMMA"};
  const std::string missing = "! Fehler: Kann Datei {home}/otto/fehlt.lst nicht öffnen"_cp.c_str();
  const Case cases[] = {
      {"listed areas", "@areas.lst", {"ALPHA", "BETA", "COMP.LANG"}, ""},
      {"areas not listed", "!@areas.lst", {"GAMMA"}, ""},
      {"list file missing leaves the test", "@fehlt.lst", {}, missing},
      {"list file missing after ALLE", "ALLE, @fehlt.lst", all, missing},
      {"the user directory itself is no list",
       "@.",
       {},
       "!   ! Datei '.' abgelehnt (Zeile 2): liegt außerhalb des Benutzerverzeichnisses"_cp
           .c_str()},
      {"a directory is no list",
       "@sub",
       {},
       "! Fehler: Kann Datei {home}/otto/sub nicht öffnen"_cp.c_str()},
      {"absolute name in the home directory is refused",
       "@{home}/areas.lst",
       {},
       "!   ! Datei '{home}/areas.lst' abgelehnt (Zeile 2): liegt außerhalb des "
       "Benutzerverzeichnisses"_cp.c_str()},
      {"absolute name in the user directory",
       "@{home}\\otto\\areas.lst",
       {"ALPHA", "BETA", "COMP.LANG"},
       ""},
      {"climbing out is refused", "ALLE, @../areas.lst", all,
       "!   ! Datei '../areas.lst' abgelehnt (Zeile 2): kein zulässiger Dateiname"_cp.c_str()},
      {"absolute name elsewhere is refused",
       "@/etc/passwd",
       {},
       "!   ! Datei '/etc/passwd' abgelehnt (Zeile 2): liegt außerhalb des "
       "Benutzerverzeichnisses"_cp.c_str()},
      {"drive letter is refused",
       "@C:\\AREAS.LST",
       {},
       "!   ! Datei 'C:\\AREAS.LST' abgelehnt (Zeile 2): kein zulässiger Dateiname"_cp.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fixture;
    const std::string& home = fixture.home.path();
    testing_support::makeDirectories(fixture.user.directory + "/sub");
    testing_support::writeFile(fixture.user.directory + "/areas.lst",
                               "ALPHA Beschreibung\r\n  BETA\r\n\r\nCOMP.*\r\n");
    // A list of the same name outside the user's directory, with other content. If one of the
    // refused names were read after all, BETA would pass by itself and the expected areas would
    // not fit.
    testing_support::writeFile(fixture.home / "areas.lst", "BETA\r\n");
    const FilterRules rules =
        fixture.parse(kK + "Area = " + withHome(c.areaLine, home) + "\r\nSuche_nach = ALLE\r\n");
    std::vector<std::string> passing;
    for (const std::string& area : all) {
      fixture.body.areaName = area;
      // The rules have no Aktion line, so a hit makes the default copy and returns a value other
      // than 0.
      if (fixture.run(rules) != 0) passing.push_back(area);
    }
    EXPECT_EQ(passing, c.passing);
    std::string firstWarning;
    // These are real runs, so the log also holds '+' lines for the areas that pass. Only the first
    // line of class '!' is compared; for the cases with an empty `log` there must be none.
    for (const std::string& line : fixture.log.lines()) {
      if (line.front() == '!') {
        firstWarning = line;
        break;
      }
    }
    EXPECT_EQ(firstWarning, withHome(c.log, home));
  }
}

// ---- Nodelist terms ----------------------------------------------------------------------

void appendU16(std::string& bytes, unsigned value) {
  // Writes the low byte first. Masking each byte makes the result independent of the byte order of
  // the machine that runs the test.
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, which together with `appendU16` gives four bytes in little-endian order.
void appendU32(std::string& bytes, unsigned value) {
  appendU16(bytes, value & 0xFFFF);
  appendU16(bytes, value >> 16);
}

// Zone 2 with its own net 2 and host 246: 500 plain, 501 Hold, 502 Down, 503 Pvt.
std::string nodelistIndex() {
  // Builds an index of 64 bytes: 12 bytes of header, one zone entry of 8, the net count at 20, two
  // net entries of 8 from 24 to 40, and six node records of 4 bytes from 40 on. The offsets are
  // written out as numbers, so adding a zone or a net means correcting those in the first two
  // fields.
  std::string b;
  appendU32(b, 24);   // 0 net table offset
  appendU32(b, 40);   // 4 node base
  appendU32(b, 1);    // 8 zone count
  appendU16(b, 2);    // 12 zone 2
  appendU16(b, 0);    //    reserved
  // Counted from one: the value 1 means entry 0 of the net table, which is net 2.
  appendU32(b, 1);    //    first net: entry 0
  appendU32(b, 2);    // 20 net count
  appendU16(b, 2);    // 24 net 2
  appendU16(b, 0);    //    reserved
  appendU32(b, 0);    //    records from 0
  appendU16(b, 246);  // 32 net 246
  appendU16(b, 0);    //    reserved
  // A byte offset from the node base, not a record number: 4 skips the one record of net 2 and
  // points to the host record of net 246.
  appendU32(b, 4);    //    records from 4
  // The first record is node 0 of net 2, the second node 0 of net 246; these make the cases "zone
  // coordinator" and "host" listed. The flag values are 1 for Hold, 2 for Down and 8 for Pvt.
  const unsigned records[][2] = {{0, 0}, {0, 0}, {500, 0}, {501, 1}, {502, 2}, {503, 8}};
  for (const auto& record : records) {
    appendU16(b, record[0]);  // node
    appendU16(b, record[1]);  // flags
  }
  return b;
}

// The sender's address is taken from the Origin line and the recipient's node from the header. The
// point plays no part in the lookup, so 2:246/500.7 counts as listed through node 500. With
// ABS+EMP one of the two sides is enough: sender 500 is not down, recipient 502 is, and the term
// holds.
TEST(MatchMessage, NodelistTerms) {
  struct Case {
    const char* name;
    std::string search;
    std::string sender;
    int recipientNode;
    bool hits;
  };
  const Case cases[] = {
      {"listed sender", "ABS:Gelistet", "2:246/500.0", 1, true},
      {"unlisted sender", "ABS:Gelistet", "2:246/504.0", 1, false},
      {"not listed: negated", "!ABS:Gelistet", "2:246/504.0", 1, true},
      {"a point of a listed node", "ABS:Gelistet", "2:246/500.7", 1, true},
      {"other zone", "ABS:Gelistet", "1:246/500.0", 1, false},
      {"hold", "ABS:Hold", "2:246/501.0", 1, true},
      {"not hold", "ABS:Hold", "2:246/500.0", 1, false},
      {"down recipient after a sender that is not", "ABS+EMP:Down", "2:246/500.0", 502, true},
      {"private recipient", "EMP:Pvt", "2:246/500.0", 503, true},
      {"unlisted recipient", "EMP:Gelistet", "2:246/500.0", 1, false},
      {"host", "ABS:Gelistet", "2:246/0.0", 1, true},
      {"zone coordinator", "ABS:Gelistet", "2:2/0.0", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fixture;
    testing_support::writeFile(fixture.environment.nodelistIndexPath, nodelistIndex());
    fixture.setText("Text\r * Origin: Box (" + c.sender + ")\r");
    fixture.header.destNode = c.recipientNode;
    EXPECT_EQ(!fixture.dryRun(kK + "Suche_nach = " + c.search + "\r\n").empty(), c.hits);
    EXPECT_EQ(fixture.log.lines(), std::vector<std::string>{});
  }
}

// Without a usable index a nodelist term is not decided: its search line is false whether
// it is negated or not. The log says why once per run; the error report of every packet
// that meets the term says it once.
TEST(MatchMessage, NodelistTermsWithoutAUsableIndexNeverHit) {
  // The whole index is cut to 30 bytes below, which ends inside the net table that runs from 24 to
  // 40, so the header is there but its offsets point past the end.
  const std::string index = nodelistIndex();
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no index file
    std::string line;                    // behind "!   Nodelisten-Index '<path>'"
  };
  const Case cases[] = {
      {"missing", std::nullopt, " nicht gefunden."},
      {"cut short", index.substr(0, 30), " unbrauchbar: beschädigt."_cp.c_str()},
      {"one byte", std::string("x"), " unbrauchbar: beschädigt."_cp.c_str()},
      {"a directory", std::string(), " unbrauchbar: ist ein Verzeichnis."},
  };
  for (const Case& c : cases) {
    // Negation is tried in front of the field and in front of the keyword. If an undecided term
    // simply counted as false, the negated forms would hold, and a missing index would make these
    // filters kill every message.
    for (const char* search : {"ABS:Gelistet", "!ABS:Gelistet", "ABS+EMP:!Hold", "!EMP:Pvt"}) {
      SCOPED_TRACE(std::string(c.name) + " " + search);
      EngineFixture fixture;
      const std::string& path = fixture.environment.nodelistIndexPath;
      // Empty content stands for a directory at the index path, no content for nothing at all, and
      // other content is written as the file.
      if (c.content && c.content->empty()) testing_support::makeDirectories(path);
      if (c.content && !c.content->empty()) testing_support::writeFile(path, *c.content);
      const FilterRules rules =
          fixture.parse(kK + "Aktion = Kill\r\nSuche_nach = " + search + "\r\n");
      ErrorReportBuffer reports[2];
      for (int message = 0; message < 3; ++message) {
        // Messages 0 and 1 get the first report and message 2 the second. The log must name the
        // problem once for all three, while each report names it once for its own packet, so the
        // second still gets a line although the log stays silent.
        fixture.log.log.taps.errorReport = &reports[message / 2];  // two packets
        EXPECT_EQ(fixture.run(rules), 0u) << message;
      }
      const std::string line = "  Nodelisten-Index '" + path + "'" + c.line;
      EXPECT_EQ(fixture.log.lines(), std::vector<std::string>{"! " + line});
      for (const ErrorReportBuffer& report : reports) {
        // The report has the same text as the log without the class sign and the blanks in front,
        // and ends its line with CR LF.
        EXPECT_EQ(report.text, line.substr(2) + "\r\n");
      }
    }
  }
}

// Damage that only a lookup finds (the records of a net lie outside the file) ends the
// nodelist terms for the rest of the run: what was decided before stands.
TEST(MatchMessage, DamageFoundByALookupEndsTheNodelistTerms) {
  std::string damaged = nodelistIndex();
  // Bytes 36 to 39 hold the record offset of net 246. 0x90 and 1 make 0x0190, or 400, which from
  // the node base at 40 leads to byte 440 of a file with 64 bytes. The tables themselves stay
  // intact, so loading finds nothing wrong.
  damaged[36] = static_cast<char>(0x90);  // net 246's records at 400, past the end
  damaged[37] = 1;
  EngineFixture fixture;
  testing_support::writeFile(fixture.environment.nodelistIndexPath, damaged);
  const FilterRules rules = fixture.parse(kK + "Aktion = Kill\r\nSuche_nach = !ABS:Gelistet\r\n");
  std::vector<unsigned> results;
  // The first sender is in zone 1, which the index does not have; that is decided without touching
  // the bad records, so "not listed" holds and Kill runs. The second needs net 246 and hits the
  // damage. The third is the first again and now gets 0, because the problem is kept in the state.
  for (const char* sender : {"1:10/1.0", "2:246/500.0", "1:10/1.0"}) {
    fixture.setText(std::string("Text\r * Origin: Box (") + sender + ")\r");
    results.push_back(fixture.run(rules));
  }
  EXPECT_EQ(results, (std::vector<unsigned>{kMatchLeavesPacket | kMatchFiltered, 0u, 0u}));
  EXPECT_EQ(fixture.log.lines(),
            (std::vector<std::string>{
                "+   Kriterium 'K' (Zeile 3): gelöscht -- POINTS.GER, Hans Muster -> Otto Normal: "
                "Hallo Welt"_cp.c_str(),
                "!   Nodelisten-Index '" + fixture.environment.nodelistIndexPath +
                    "' unbrauchbar: beschädigt."_cp.c_str()}));
}

// ---- Einmal lists ------------------------------------------------------------------------

const std::string kOnce = kK + "Einmal = einmal.txt\r\nAktion = Kill\r\nSuche_nach = \"*\"\r\n";

// The criterion still counts as a hit for a sender already on the list; only its actions are left
// out. The second message is therefore filtered but stays in the packet, and the '+' line says
// "nichts getan (EINMAL)".
TEST(MatchMessage, EinmalRunsTheActionsOncePerSender) {
  EngineFixture fixture;
  fixture.environment.debug = true;
  // With the '@' behind it this name fills exactly 24 characters, so the keys for 500.1 and 500.2
  // differ only after them. A comparison cut off at that length would take the second sender for
  // the first.
  ftn::setField(fixture.header.fromUserName, "Hans-Joachim Mustermann");
  const FilterRules rules = fixture.parse(kOnce);
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchLeavesPacket | kMatchFiltered});
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchFiltered});
  const std::vector<std::string> log = fixture.log.lines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2],
            "D   Kriterium wurde für diesen User bereits ausgeführt (EINMAL)."_cp.c_str());
  EXPECT_EQ(log.back(),
            "+   Kriterium 'K' (Zeile 4): nichts getan (EINMAL) -- POINTS.GER, "
            "Hans-Joachim Mustermann -> Otto Normal: Hallo Welt");
  // Another sender whose key begins with the same 24 characters is another sender.
  fixture.setText("Text\r * Origin: Box (2:246/500.2)\r");
  // Only the point in the Origin line has changed, and the Kill runs again: the list goes by name
  // and full address.
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchLeavesPacket | kMatchFiltered});
  const std::string path = fixture.user.directory + "/einmal.txt";
  EXPECT_EQ(testing_support::readFile(path),
            "Hans-Joachim Mustermann@2:246/500.1\r\nHans-Joachim Mustermann@2:246/500.2\r\n");

  // A later run reads the keys back, ASCII case ignored.
  fixture.state = EngineState{};
  ftn::setField(fixture.header.fromUserName, "HANS-JOACHIM MUSTERMANN");
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchFiltered});
}

TEST(MatchMessage, EinmalListFileAsWrittenByHand) {
  EngineFixture fixture;
  const std::string path = fixture.user.directory + "/einmal.txt";
  // A comment that looks like the key, a last line without line end, a DOS end mark.
  testing_support::writeFile(path, ";Hans Muster@2:246/500.1\r\nFritz@1:2/3.0\x1A");
  const FilterRules rules = fixture.parse(kOnce);
  // The line behind ';' does not count as an entry, so the sender is new and the message is
  // killed.
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchLeavesPacket | kMatchFiltered});
  // Before the key is added, the end mark is removed and the open last line gets its CR LF. Plain
  // appending would join the new key to "Fritz@1:2/3.0" or put it behind the end mark.
  EXPECT_EQ(testing_support::readFile(path),
            ";Hans Muster@2:246/500.1\r\nFritz@1:2/3.0\r\nHans Muster@2:246/500.1\r\n");
  // A key with bytes that would break its line is recognised all the same.
  ftn::setField(fixture.header.fromUserName, ";-)");
  fixture.setText("Text\r * Origin: Box (2:246/\r\n9)\r");
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchLeavesPacket | kMatchFiltered});
  fixture.state = EngineState{};
  // With a new state the key can only come from the file. It starts with ';' and has a line break
  // inside, so writing and reading have to treat such bytes alike, or the actions would run again
  // for this sender.
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchFiltered});
}

TEST(MatchMessage, EinmalListWrittenInUtf8StaysUtf8) {
  EngineFixture fixture;
  const std::string path = fixture.user.directory + "/einmal.txt";
  testing_support::writeFile(path, "Jürgen Bäcker@2:246/7.0\r\n");
  // The message has no charset kludge, so its name is given in CP437, while the file is UTF-8. The
  // key must be converted to the file's set when written; raw bytes would leave a file in two
  // sets.
  ftn::setField(fixture.header.fromUserName, "Günter Weiß"_cp.view());
  const FilterRules rules = fixture.parse(kOnce);
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchLeavesPacket | kMatchFiltered});
  EXPECT_EQ(testing_support::readFile(path),
            "Jürgen Bäcker@2:246/7.0\r\nGünter Weiß@2:246/500.1\r\n");
  // A later run reads both keys back as CP437.
  fixture.state = EngineState{};
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchFiltered});
  ftn::setField(fixture.header.fromUserName, "Jürgen Bäcker"_cp.view());
  // The address has no point here but ".0" in the list. Both have to give the same key.
  fixture.setText("Text\r * Origin: Box (2:246/7)\r");
  EXPECT_EQ(fixture.run(rules), unsigned{kMatchFiltered});
}

TEST(MatchMessage, EinmalListThatCannotBeHad) {
  struct Case {
    const char* name;
    std::string file;
    std::string line;
  };
  // The first name fails when the file is to be created, the other two are refused before that.
  // The filter file lies inside the user's directory, so for that name being in the right place is
  // not enough.
  const Case cases[] = {
      {"directory missing", "fehlt/einmal.txt", "!   Kann 'fehlt/einmal.txt' nicht erstellen."},
      {"outside the user's directory", "../einmal.txt",
       "!   ! Datei '../einmal.txt' abgelehnt (Zeile 2): kein zulässiger Dateiname"_cp.c_str()},
      {"the user's filter file", "FILTER.TXT",
       "!   ! Datei 'FILTER.TXT' abgelehnt (Zeile 2): die Filterdatei ändert nur der Robot"_cp
           .c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture fixture;
    const FilterRules rules =
        fixture.parse(kK + "Einmal = " + c.file + "\r\nAktion = Kill\r\nSuche_nach = \"*\"\r\n");
    // The actions run every time, and every check tries again.
    EXPECT_EQ(fixture.run(rules), unsigned{kMatchLeavesPacket | kMatchFiltered});
    EXPECT_EQ(fixture.run(rules), unsigned{kMatchLeavesPacket | kMatchFiltered});
    const std::string hit =
        "+   Kriterium 'K' (Zeile 4): gelöscht -- POINTS.GER, "
        "Hans Muster -> Otto Normal: Hallo Welt"_cp.c_str();
    // The order matters too: the list is tried before the actions run, so the warning comes ahead
    // of the hit line, once for each message.
    EXPECT_EQ(fixture.log.lines(), (std::vector<std::string>{c.line, hit, c.line, hit}));
    // This is where "../einmal.txt" would have ended up.
    EXPECT_FALSE(testing_support::exists(fixture.home / "einmal.txt"));
  }
}

// A sender not yet on the list gets his actions announced, but no key is kept and no file is made.
// One already on the list still gives the hit, without any action, and the file keeps its content.
TEST(MatchMessage, EinmalInADryRun) {
  EngineFixture fixture;
  const std::string path = fixture.user.directory + "/einmal.txt";
  EXPECT_EQ(fixture.dryRun(kOnce), (std::vector<std::string>{"K#1@4", "-> 1 ''"}));
  EXPECT_FALSE(testing_support::exists(path));
  testing_support::writeFile(path, "Hans Muster@2:246/500.1\r\n");
  // The first dry run has already asked for the list while there was no file. The new state makes
  // the next one read the file written just above.
  fixture.state = EngineState{};
  EXPECT_EQ(fixture.dryRun(kOnce), std::vector<std::string>{"K#1@4"});
  EXPECT_EQ(fixture.dryRun(kOnce), std::vector<std::string>{"K#1@4"});
  EXPECT_EQ(testing_support::readFile(path), "Hans Muster@2:246/500.1\r\n");
}

// ---- Text tests --------------------------------------------------------------------------

TEST(TextTests, QuoteRatioLooksUuencodedFindLastText) {
  struct Case {
    const char* name;
    std::string text;
    int quoteRatio;
    bool uuencoded;
  };
  const std::string uu = "M" + std::string(20, 'x') + "\r";
  // The quoted share is a percentage: "> x" and "abc" have three characters each, hence 50. For
  // `looksUuencoded` a line counts when it is as long as the one before it, so five equal lines
  // give four matches and four give only three. The matches may be spread over the text: four
  // pairs parted by "kurz" are enough.
  const Case cases[] = {
      {"empty", "", 0, false},
      {"half quoted", "> x\rabc\r", 50, false},
      {"kludge lines are not counted", "> x\rabc\r\x01PID: y\r", 50, false},
      {"a last line without CR is not counted", "abc", 0, false},
      {"'>' within the first five characters", "xy>> zitat\r" + std::string(10, 'a') + "\r", 50,
       false},
      {"'>' behind the fifth character", "abcde> x\r", 0, false},
      {"four lines of the length before", uu + uu + uu + uu + uu, 0, true},
      {"three are not enough", uu + uu + uu + uu, 0, false},
      {"they need not follow each other",
       uu + uu + "kurz\r" + uu + uu + "kurz\r" + uu + uu + "kurz\r" + uu + uu, 0, true},
      {"blanks spoil a line",
       std::string(5, 'x') + " " + std::string(10, 'x') + "\r" + std::string(5, 'x') + " " +
           std::string(10, 'x') + "\r" + std::string(5, 'x') + " " + std::string(10, 'x') + "\r" +
           std::string(5, 'x') + " " + std::string(10, 'x') + "\r" + std::string(5, 'x') + " " +
           std::string(10, 'x') + "\r",
       0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quoteRatio(c.text), c.quoteRatio);
    EXPECT_EQ(looksUuencoded(c.text), c.uuencoded);
  }
  std::string tens;
  // Six equal lines would give five matches, more than needed, so the short length alone has to
  // turn this text down.
  for (int i = 0; i < 6; ++i) tens += "0123456789\r";  // ten characters are too short
  EXPECT_FALSE(looksUuencoded(tens));
  // The marker also stands at position 1, but the last place counts, and that is 7, right behind
  // the CR. An empty search text is treated as not found.
  EXPECT_EQ(findLastText("a--- b\r--- c", "---"), 7);
  EXPECT_EQ(findLastText("abc", "x"), -1);
  EXPECT_EQ(findLastText("abc", ""), -1);
}

}  // namespace
}  // namespace sievix
