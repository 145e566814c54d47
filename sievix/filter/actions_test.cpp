/*
 * Runs single filter actions against one message held in memory and checks everything they leave
 * behind: the returned bits, the packed copies byte for byte, the changed header, kludges and
 * text, the log lines, the statistics and the remembered operations. A fixture builds the message
 * and an action context that refers to the fixture's own members, so a test changes a setting or
 * the message, runs an action and then reads the same members. Actions run one after another in a
 * test work on the same message, as the actions of one criterion do. Table-driven tests rebuild
 * the message for each case that needs a fresh one and work out the expected state from a snapshot
 * taken before the action.
 */
#include "sievix/filter/actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "common/text.h"
#include "formats/packet_header.h"
#include "sievix/filter/exe_action.h"
#include "sievix/filter/filter_test_support.h"
#include "sievix/filter/write_action.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace sievix {

namespace {

using namespace std::string_literals;
using namespace ftn::literals;
using testing_support::TempDir;

constexpr std::string_view kTo = "Hans Muster";
constexpr std::string_view kFrom = "Otto Normal";
constexpr std::string_view kSubject = "Termin";
constexpr std::string_view kDate = "05 Mar 26  14:03:09";
// Begins with the blank that follows the colon, because the MSGID is kept as everything behind
// "MSGID:". Expected copies therefore join the two without adding a blank.
constexpr std::string_view kMsgid = " 2:246/500 12345678";
constexpr std::string_view kPid = "\x01PID: Test\r";
// The node 500 in the SEEN-BY line has no net of its own and takes 246 from the entry before it.
// Tests of SEEN-BY and PATH edits count on this short form.
const std::string kEchoText =
    "Hallo\r--- Test\r * Origin: Die Box (2:246/500)\rSEEN-BY: 246/1 500\r\x01PATH: 246/500\r";
// INTL names the destination first, then the origin. TOPT carries the destination's point, here 3,
// which INTL does not show.
const std::string kNetmailKludges = "\x01INTL 2:105/1 2:246/500\r\x01TOPT 3\r\x01PID: Test\r";
constexpr std::size_t kRememberCapacity = 3;

// A packed message header as it lies in a packet, written by the tests' own builder.
std::string headerBytes(std::string_view subject, std::uint16_t origNet = 246,
                        std::uint16_t origNode = 500) {
  // These values must stay the same as those message() puts into header_, since copies are
  // compared with this header byte by byte. Only subject, origin net and origin node can vary, for
  // the marked copy and the copy origin address.
  testing_support::TestMessage fixture;
  fixture.origNode = origNode;
  fixture.destNode = 1;
  fixture.origNet = origNet;
  fixture.destNet = 105;
  fixture.attribute = 0x0100;  // K/S
  fixture.cost = 0;
  fixture.date = std::string(kDate);
  fixture.to = std::string(kTo);
  fixture.from = std::string(kFrom);
  fixture.subject = std::string(subject);
  return testing_support::packedMessageHeader(fixture);
}

// Adds the offset of the first difference, because packed messages hold control characters and a
// closing NUL that are hard to spot in the printed strings.
void expectBytes(std::string_view actual, std::string_view expected) {
  EXPECT_EQ(actual, expected) << "first difference at offset "
                              << testing_support::firstDifference(actual, expected);
}

// Collects the copies in memory. With failing set it keeps nothing and returns false, as the
// interface demands of a copy that cannot be written completely.
class RecordingCopies final : public CopyTarget {
 public:
  bool writeCopy(std::string_view packedMessage) override {
    if (failing) return false;
    // Stores the bytes themselves, since the view need not stay valid once the action has
    // returned.
    copies.emplace_back(packedMessage);
    return true;
  }
  std::vector<std::string> copies;
  bool failing = false;
};

// The header, MSGID, REPLY, kludges and text of the message after the actions.
struct Snapshot {
  // Holds copies, not views, so a snapshot taken before an action keeps the old state while the
  // action edits the message.
  std::string to, from, subject, msgid, reply, kludges, text;
  int origNet = 0, origNode = 0, destNet = 0, destNode = 0;
  // Compares every member, so a test that expects one changed field also fails when an action
  // touches another one.
  bool operator==(const Snapshot&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print both sides of
// a failed comparison.
void PrintTo(const Snapshot& s, std::ostream* out) {
  *out << "{to '" << s.to << "', from '" << s.from << "', subject '" << s.subject << "', msgid '"
       << s.msgid << "', reply '" << s.reply << "', kludges '" << s.kludges << "', text '" << s.text
       << "', orig " << s.origNet << "/" << s.origNode << ", dest " << s.destNet << "/"
       << s.destNode << "}";
}

// Creates the netmail folder on disk as well as naming it in the configuration. It runs while the
// fixture's members are being initialised, so the temporary directory must exist by then.
Configuration testConfiguration(const TempDir& dir) {
  Configuration config;
  testing_support::makeDirectories(dir / "netmail");
  config.netmailFolders = {NetmailFolder{ftn::withTrailingSeparator(dir / "netmail"), 0}};
  return config;
}

// One message of a packet from 2:246/500 to 2:105/1, the actions' context around it, and
// the copies, log lines, statistics and remembered operations they leave.
class Actions : public ::testing::Test {
 protected:
  // Sets up what the member initialisers leave open. The context already refers to these members,
  // so filling them here is enough for the actions to see the values.
  Actions() {
    environment_.homeDirectory = ftn::withTrailingSeparator(dir_ / "home");
    user_.directory = ftn::withTrailingSeparator(dir_ / "user");
    testing_support::makeDirectories(dir_ / "home");
    testing_support::makeDirectories(dir_ / "user");
    // The table is given its size and marked as loaded by hand, so the actions can use it without
    // any file of remembered operations.
    remember_.entries.resize(kRememberCapacity);
    remember_.loaded = true;
    ftn::setHeaderWord(packet_, ftn::kPktOrigNode, 500);
    ftn::setHeaderWord(packet_, ftn::kPktDestNode, 1);
    ftn::setHeaderWord(packet_, ftn::kPktType, 2);
    ftn::setHeaderWord(packet_, ftn::kPktOrigNet, 246);
    ftn::setHeaderWord(packet_, ftn::kPktDestNet, 105);
    ftn::setHeaderWord(packet_, ftn::kPktOrigZone2, 2);
    ftn::setHeaderWord(packet_, ftn::kPktDestZone2, 2);
    // Every test starts with the echomail; a test about netmail replaces it.
    echomail(kEchoText);
  }

  // The MSGID goes into its own field, not among the kludges, and has to be set after message(),
  // which clears the body.
  void echomail(std::string text) {
    message("POINTS", std::string(kPid), std::move(text));
    body_.msgid = kMsgid;
  }
  // Leaves the MSGID empty, so an expected netmail copy goes straight from the AREA line to the
  // kludges.
  void netmail(std::string text) { message("NetMail", kNetmailKludges, std::move(text)); }

  // Rebuilds the message in place. message_ refers to header_ and body_, so they are assigned to
  // and not replaced by new objects; a case in a table thus starts without traces of the one
  // before.
  void message(std::string area, std::string kludges, std::string text) {
    header_ = ftn::PackedMessage{};
    header_.origNode = 500;
    header_.destNode = 1;
    header_.origNet = 246;
    header_.destNet = 105;
    header_.attribute = 0x0100;
    // Copies the 19 characters without a terminator; the rest of the field keeps what the fresh
    // header holds.
    std::copy(kDate.begin(), kDate.end(), header_.dateTime.begin());
    ftn::setField(header_.toUserName, kTo);
    ftn::setField(header_.fromUserName, kFrom);
    ftn::setField(header_.subject, kSubject);
    body_.clear();
    body_.areaName = std::move(area);
    body_.kludges = std::move(kludges);
    // The buffer must be filled before the text is pointed at it. Until an action edits the text,
    // body_.text only refers to these bytes, which is what the isOwned() checks rely on.
    buffer_ = std::move(text);
    body_.text = ftn::MessageText(buffer_.data(), buffer_.size());
    // Whatever was worked out about the previous message must not be applied to the new one.
    facts_ = MessageFacts{};
  }

  // Passes the message, its facts and the context as they stand, so calls in a row behave like
  // consecutive actions. A test that gives no hit gets the default options.
  unsigned run(ActionCode code, std::string argument, const CriterionHit& hit = {}) {
    return runAction(ActionItem{code, std::move(argument)}, hit, message_, facts_, context_);
  }

  // The header fields are read as text up to their end, so bytes left behind a shortened name or
  // subject do not count as a difference.
  Snapshot snapshot() const {
    return {std::string(ftn::fieldText(header_.toUserName)),
            std::string(ftn::fieldText(header_.fromUserName)),
            std::string(ftn::fieldText(header_.subject)),
            body_.msgid,
            body_.reply,
            body_.kludges,
            std::string(body_.text.view()),
            header_.origNet,
            header_.origNode,
            header_.destNet,
            header_.destNode};
  }

  // The logged messages, each behind its class and a blank, one per line.
  std::string loggedLines() const {
    std::string text;
    for (const std::string& line : captured_.lines()) text += line + '\n';
    return text;
  }

  const StatisticsEntry::Count& counted(CountedAction action) const {
    return statistics_.actions[static_cast<std::size_t>(action)];
  }

  // Members are initialised in the order they are declared: config_ needs dir_, and mail_ needs
  // config_, captured_, console_ and msgid_. Moving one of them behind its user would hand over an
  // object that is not yet constructed.
  TempDir dir_;
  filter_testing::CapturedLog captured_;
  Console console_{true};
  ftn::MsgidSerialState msgid_;
  Configuration config_ = testConfiguration(dir_);
  MailContext mail_ = makeMailContext(config_, dir_ / "in", captured_.log, console_, msgid_);
  FilterEnvironment environment_;
  RecipientUser user_;
  RecordingCopies copies_;
  ReportMails reports_;
  ReportAddresses reportAddresses_;
  StatisticsEntry statistics_;
  RememberTable remember_;
  // Refers to the members above, so a change to environment_, user_ or copies_ in a test takes
  // effect at the next run. The 0 means that copies are not marked unless a test says so, and
  // outcome stays null because no test here asks for the words.
  ActionContext context_{captured_.log, environment_,     user_,        0,          copies_, mail_,
                         reports_,      reportAddresses_, &statistics_, &remember_, msgid_};
  ftn::PacketHeader packet_;
  ftn::PackedMessage header_;
  ftn::MessageBody body_;
  std::string buffer_;
  // Ties the actions to header_, body_ and packet_, so the tests can read the results of an edit
  // directly from these members.
  FilterMessage message_{header_, body_, packet_};
  MessageFacts facts_;
};

// ---- Kill, Kopie, Move, List ---------------------------------------------------------

TEST_F(Actions, KillAndKopieRemoveTheMessageAndWriteACopy) {
  // Kill only sets the bit for leaving the packet; the message stays usable, so the Kopie after it
  // still writes a complete copy. Kopie itself adds no bit.
  unsigned result = run(ActionCode::kKill, "");
  result |= run(ActionCode::kKopie, "SAVE");
  EXPECT_EQ(result, kMatchLeavesPacket);
  ASSERT_EQ(copies_.copies.size(), 1u);
  // A packed copy consists of header, AREA line, MSGID, the other kludges, text and a closing NUL.
  // The NUL is added as a char, because as part of a string literal it would be dropped.
  expectBytes(copies_.copies[0], headerBytes(kSubject) + "AREA:SAVE\r" +
                                     "\x01MSGID:" + std::string(kMsgid) + "\r" + std::string(kPid) +
                                     kEchoText + '\0');
  EXPECT_EQ(counted(CountedAction::kKill).messages, 1);
  // Only the length of the text is counted, without header and kludges.
  EXPECT_EQ(counted(CountedAction::kKill).bytes, static_cast<std::int64_t>(kEchoText.size()));
  EXPECT_EQ(counted(CountedAction::kKopie).messages, 1);
  EXPECT_EQ(counted(CountedAction::kMove).messages, 0);
  EXPECT_EQ(loggedLines(), "");
}

TEST_F(Actions, MoveWithoutAreaGoesToSievixAndLeavesThePacket) {
  body_.reply = " 2:105/1 abcdef01";
  // An argument of blanks counts as no area and falls back to SIEVIX. The REPLY set above has to
  // come out between the MSGID and the other kludges.
  EXPECT_EQ(run(ActionCode::kMove, "  "), kMatchLeavesPacket);
  ASSERT_EQ(copies_.copies.size(), 1u);
  expectBytes(copies_.copies[0],
              headerBytes(kSubject) + "AREA:SIEVIX\r" + "\x01MSGID:" + std::string(kMsgid) +
                  "\r\x01REPLY: 2:105/1 abcdef01\r" + std::string(kPid) + kEchoText + '\0');
  EXPECT_EQ(counted(CountedAction::kMove).messages, 1);
  EXPECT_EQ(counted(CountedAction::kKopie).messages, 0);
}

TEST_F(Actions, MarkedCopyHasKSubjectAndNewSerialAndIsRemembered) {
  context_.copyMarking = kCopyMarkSubject | kCopyMarkMsgid;
  const Snapshot before = snapshot();
  EXPECT_EQ(run(ActionCode::kKopie, "SAVE"), 0u);
  ASSERT_EQ(copies_.copies.size(), 1u);
  const std::string& copy = copies_.copies[0];
  // The marker is seven characters long, the 0x01 byte included, so the extracted MSGID starts
  // with its blank just as body_.msgid does.
  std::size_t msgidStart = copy.find("\x01MSGID:") + 7;
  std::string msgid = copy.substr(msgidStart, copy.find('\r', msgidStart) - msgidStart);
  // The new MSGID keeps the address of the old one; only the serial changes, to six decimal digits
  // and two hexadecimal ones. Its value is not fixed, so the test takes it from the copy before
  // comparing all bytes.
  EXPECT_TRUE(std::regex_match(msgid, std::regex(" 2:246/500 [0-9]{6}[0-9a-f]{2}"))) << msgid;
  expectBytes(copy, headerBytes("K:Termin") + "AREA:SAVE\r\x01MSGID:" + msgid + "\r" +
                        std::string(kPid) + kEchoText + '\0');
  EXPECT_EQ(snapshot(), before);  // the message itself keeps subject and MSGID
  EXPECT_EQ(remember_.count, 2);
  // An entry is the MSGID, a 0xFE byte and the area the message came from, not the one it went to.
  // With marking on, the MSGID is the copy's new one, so that the copy can be recognised.
  EXPECT_EQ(std::string(remember_.entries[0].data()), msgid + "\xFE" + "POINTS");
}

TEST_F(Actions, MarkingAppliesToKopieOnly) {
  context_.copyMarking = kCopyMarkSubject | kCopyMarkMsgid;
  // Both marking bits are set, yet the moved message keeps subject and MSGID, and the old MSGID is
  // the one remembered.
  EXPECT_EQ(run(ActionCode::kMove, "SAVE"), kMatchLeavesPacket);
  ASSERT_EQ(copies_.copies.size(), 1u);
  expectBytes(copies_.copies[0], headerBytes(kSubject) +
                                     "AREA:SAVE\r\x01MSGID:" + std::string(kMsgid) + "\r" +
                                     std::string(kPid) + kEchoText + '\0');
  EXPECT_EQ(std::string(remember_.entries[0].data()), std::string(kMsgid) + "\xFE" + "POINTS");
}

TEST_F(Actions, OptionsTellWhereTheCopyCameFrom) {
  // Each option adds its own part. In the copy they stand behind the kludges and before the text,
  // in the order AREA kludge, AREA line, box.
  const CriterionHit hit{"Werbung", kCriterionAreaKludge | kCriterionAreaLine | kCriterionInfo, 2};
  EXPECT_EQ(run(ActionCode::kKopie, "SAVE", hit), 0u);
  ASSERT_EQ(copies_.copies.size(), 1u);
  // Names are padded to 45 columns to keep the frame straight: "Werbung" gets 38 blanks and
  // "POINTS" 39. The number of the search line is set right-aligned in three columns.
  const std::string box =
      std::string("         ┌────────────┤ Nachricht gefiltert von Sievix ├────────────┐\r\n"_cp) +
      std::string("         │ Kriterium: "_cp) + "Werbung" + std::string(45 - 7, ' ') +
      std::string(" │\r\n"_cp) +
      std::string("         │ Übereinstimmung mit der   2. Suche_nach Zeile            │\r\n"_cp) +
      std::string("         │ Ursprung:  "_cp) + "POINTS" + std::string(45 - 6, ' ') +
      std::string(" │\r\n"_cp) +
      std::string(
          "         └──────────────────────────────────────────────────────────┘\r\n\r\n"_cp);
  // The literal is split after \x01 because the A of AREA is a hexadecimal digit and would
  // otherwise become part of the escape.
  expectBytes(copies_.copies[0], headerBytes(kSubject) + "AREA:SAVE\r\x01MSGID:" +
                                     std::string(kMsgid) + "\r" + std::string(kPid) +
                                     "\x01"
                                     "AREA:POINTS\rAREA:POINTS\r" +
                                     box + kEchoText + '\0');
}

TEST_F(Actions, CopyOriginAddressSendsTheCopyFromItsNetAndNode) {
  // Net 999 and node 9 replace the origin in the copy's header only; the message itself keeps
  // 246/500. The comparison covers just the header bytes of the copy.
  user_.copyOrigin = ftn::FtnAddress{2, 999, 9, 1};
  EXPECT_EQ(run(ActionCode::kKopie, "SAVE"), 0u);
  ASSERT_EQ(copies_.copies.size(), 1u);
  expectBytes(copies_.copies[0].substr(0, headerBytes(kSubject).size()),
              headerBytes(kSubject, 999, 9));
  EXPECT_EQ(header_.origNet, 246);
}

TEST_F(Actions, NetmailIntoAnEchoAreaGetsDefusedLinesAndANewEnding) {
  // Mixes what the conversion has to tell apart: lines ending in CR or CR LF, a Via kludge, tear
  // lines with and without text, an origin line in capitals, four dashes, a very long line and a
  // last line without an ending.
  const std::string text =
      "Hallo\r\n\x01Via 2:246/1 @20260305\r--- Alt\r---\r * ORIGIN: Alte Box (2:246/500)\r"
      "----\r" +
      std::string(300, 'x') + "\rEnde";
  // The Via line disappears, "---" becomes "-+-" and " * ORIGIN" becomes " + ORIGIN", so the old
  // lines cannot pass for the ending of the new echomail. Four dashes are no tear line and stay,
  // the 300 characters are not wrapped, and each line ends in CR LF, even the last.
  const std::string defused =
      "Hallo\r\n-+- Alt\r\n-+-\r\n + ORIGIN: Alte Box (2:246/500)\r\n"
      "----\r\n" +
      std::string(300, 'x') + "\r\nEnde\r\n";
  const std::string version = "Sievix v1.51ß2"_cp.c_str();
  struct Case {
    const char* name;
    ActionCode code;
    const char* area;
    const char* origin;
    bool addSeenby;
    std::string ending;
  };
  // Without an ORIGIN text the origin line names the action. ADD_SEENBY adds the destination
  // 105/1; when it is off, the text stops behind the origin line without a CR. An area with
  // "netmail" anywhere in its name, in upper or lower case, gets the defused text but no ending.
  const Case cases[] = {
      {"Kopie", ActionCode::kKopie, "ECHO", "", true,
       "\r\n--- " + version + "\r\n * Origin: Aktion: Kopie (2:246/500.0)\rSEEN-BY: 105/1\r"},
      {"Move with ORIGIN, no ADD_SEENBY", ActionCode::kMove, "ECHO", "Meine Box", false,
       "\r\n--- " + version + "\r\n * Origin: Meine Box (2:246/500.0)"},
      {"into an area named like netmail", ActionCode::kKopie, "Save.NETMAIL.x", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    copies_.copies.clear();
    netmail(text);
    environment_.origin = c.origin;
    environment_.addSeenby = c.addSeenby;
    (void)run(c.code, c.area);
    ASSERT_EQ(copies_.copies.size(), 1u);
    expectBytes(copies_.copies[0], headerBytes(kSubject) + "AREA:" + c.area + "\r" +
                                       kNetmailKludges + defused + c.ending + '\0');
  }
}

TEST_F(Actions, MoveWhoseCopyCannotBeWrittenKeepsTheMessage) {
  copies_.failing = true;
  // Move returns 0 when its copy fails. Were the bit set, the message would vanish from the packet
  // with no copy anywhere. Neither failure is counted in the statistics.
  EXPECT_EQ(run(ActionCode::kMove, "SAVE"), 0u);
  EXPECT_EQ(run(ActionCode::kKopie, "SAVE"), 0u);
  EXPECT_EQ(loggedLines(),
            "!   ! Kopie nach 'SAVE' nicht geschrieben, Nachricht bleibt im PKT\n"
            "!   ! Kopie nach 'SAVE' nicht geschrieben\n");
  EXPECT_EQ(counted(CountedAction::kMove).messages, 0);
  EXPECT_EQ(counted(CountedAction::kKopie).messages, 0);
  // A single successful marked copy brings this count to 2 in the test above; two failed ones
  // leave it at 1, so a failed copy is not remembered.
  EXPECT_EQ(remember_.count, 1);
}

TEST_F(Actions, WithoutRememberNothingIsRecorded) {
  // The table is optional; a null pointer switches off the recording but must not hinder the copy.
  context_.remember = nullptr;
  EXPECT_EQ(run(ActionCode::kMove, "SAVE"), kMatchLeavesPacket);
  EXPECT_EQ(copies_.copies.size(), 1u);
}

TEST_F(Actions, ListActionsShareOneMessageList) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(run(ActionCode::kList, ""), 0u);
  ASSERT_TRUE(reports_.messageList.has_value());
  const std::string& list = reports_.messageList->bytes;
  // Rows are counted by occurrences of the subject, which works only while the list shows it once
  // per message and nowhere else.
  std::size_t rows = 0;
  for (std::size_t at = list.find(kSubject); at != std::string::npos;
       at = list.find(kSubject, at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 3u);
  EXPECT_NE(list.find(kFrom), std::string::npos);
  EXPECT_EQ(counted(CountedAction::kList).messages, 3);
}

TEST_F(Actions, LaterActionsSeeWhatEarlierOnesChanged) {
  (void)run(ActionCode::kChange, "BET Neu");
  (void)run(ActionCode::kAddSeenby, "246/3");
  (void)run(ActionCode::kKopie, "SAVE");
  ASSERT_EQ(copies_.copies.size(), 1u);
  std::string text = kEchoText;
  // Replaces the nine characters "246/1 500". The new node is sorted in between and written as a
  // bare 3, since the net 246 before it still applies.
  text.replace(text.find("246/1 500"), 9, "246/1 3 500");
  expectBytes(copies_.copies[0], headerBytes("Neu") + "AREA:SAVE\r\x01MSGID:" +
                                     std::string(kMsgid) + "\r" + std::string(kPid) + text + '\0');
}

// ---- Del_Re, Del_Kludge ------------------------------------------------------------------

TEST_F(Actions, DelReRemovesOneReAndOneNumberedRe) {
  // At most one plain "Re:" goes, then at most one numbered one with one or two digits. So "RE:
  // Re^2: x" becomes "x", "Re: Re: x" keeps its second "Re:", and "Re^123:" is left alone. Blanks
  // around the rest are trimmed, and the subject may end up empty.
  const std::pair<const char*, const char*> cases[] = {
      {"Re^3: Termin", "Termin"},
      {"RE: Re^2: x", "x"},
      {"Re: Re: x", "Re: x"},
      {"Re^12: x", "x"},
      {"Re^123: x", "Re^123: x"},
      {"re:   x  ", "x"},
      {"Termin", "Termin"},
      {"Re:", ""},
      {"re^4:x", "x"},
  };
  for (const auto& [subject, expected] : cases) {
    SCOPED_TRACE(subject);
    ftn::setField(header_.subject, subject);
    EXPECT_EQ(run(ActionCode::kDelRe, ""), 0u);
    EXPECT_EQ(ftn::fieldText(header_.subject), expected);
  }
}

TEST_F(Actions, DelKludgeRemovesTheLinesWhoseNameBeginsWithTheArgument) {
  struct Case {
    const char* argument;
    std::string kludges;
    std::string expectedKludges;
    std::string expectedMsgid;
    std::string expectedReply;
  };
  const std::string kludges = "\x01PID: A\r\x01TZUTC: 0100\r\x01PIDX: B\r\x01REPLYTO: 2:1/1\r";
  const std::string msgid(kMsgid);
  const std::string reply = " 2:105/1 abcdef01";
  // The argument is matched as the beginning of the name in any case: PID also removes PIDX, and
  // REPLY removes both the REPLY field and the REPLYTO line, while REPLYTO leaves the field alone.
  // A line goes together with its CR or CR LF, and a last line without an ending goes too.
  const Case cases[] = {
      {"PID", kludges, "\x01TZUTC: 0100\r\x01REPLYTO: 2:1/1\r", msgid, reply},
      {"tzutc", kludges, "\x01PID: A\r\x01PIDX: B\r\x01REPLYTO: 2:1/1\r", msgid, reply},
      {"MSGID", kludges, kludges, "", reply},
      {"REPLY", kludges, "\x01PID: A\r\x01TZUTC: 0100\r\x01PIDX: B\r", msgid, ""},
      {"REPLYTO", kludges, "\x01PID: A\r\x01TZUTC: 0100\r\x01PIDX: B\r", msgid, reply},
      {"XYZ", kludges, kludges, msgid, reply},
      {"TOPT", "\x01TOPT 3\r\n\x01PID: A\r\n", "\x01PID: A\r\n", msgid, reply},
      {"PID", "\x01PID: A", "", msgid, reply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    // Must come before the two assignments below, because it clears the body and restores the
    // kludges and MSGID.
    echomail(kEchoText);
    body_.kludges = c.kludges;
    body_.reply = reply;
    EXPECT_EQ(run(ActionCode::kDelKludge, c.argument), 0u);
    EXPECT_EQ(body_.kludges, c.expectedKludges);
    EXPECT_EQ(body_.msgid, c.expectedMsgid);
    EXPECT_EQ(body_.reply, c.expectedReply);
  }
}

// ---- Change, ADD_KLUDGE -----------------------------------------------------------------

struct EditCase {
  // One edit and its result. The expected state is given as a change to the old one, so all that
  // expect does not mention has to remain as it was.
  const char* name;
  bool netmail;
  ActionCode code;
  const char* argument;
  std::function<void(Snapshot&)> expect;  // applied to the message as it was
  std::string log = "";
  std::size_t textRoom = 1024;  // how much longer the text may get
};

class ActionEdits : public Actions {
 protected:
  // Runs each case on a fresh message and demands the exact state and log. The result must be 0
  // throughout, since an edit does not take the message out of the packet.
  void runCases(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
      SCOPED_TRACE(c.name);
      captured_.clear();
      if (c.netmail) {
        netmail("Hallo\r");
      } else {
        echomail(kEchoText);
      }
      // The limit is set relative to the text at hand, so a case can state how many more
      // characters fit without knowing the length of the text.
      environment_.maxTextSize = body_.text.size() + c.textRoom;
      // Has to be taken before the action runs, as expect describes the change from the untouched
      // message.
      Snapshot expected = snapshot();
      c.expect(expected);
      EXPECT_EQ(run(c.code, c.argument), 0u);
      EXPECT_EQ(snapshot(), expected);
      EXPECT_EQ(loggedLines(), c.log);
    }
  }
};

// Field names are accepted in any case and may be followed by a tab. Subjects are cut to 71
// characters and names to 35. An address given behind "@" also changes net and node in the header.
TEST_F(ActionEdits, ChangeSetsSubjectRecipientAndSender) {
  runCases({
      {"subject", false, ActionCode::kChange, "BET Neuer Betreff",
       [](Snapshot& s) { s.subject = "Neuer Betreff"; }},
      {"subject cut to 71", false, ActionCode::kChange,
       "bet\t0123456789012345678901234567890123456789012345678901234567890123456789XYZ",
       [](Snapshot& s) {
         s.subject = "0123456789012345678901234567890123456789012345678901234567890123456789X";
       }},
      {"recipient of a netmail: TOPT and INTL replaced", true, ActionCode::kChange,
       "EMP Otto@2:246/7",
       [](Snapshot& s) {
         s.to = "Otto";
         s.destNet = 246;
         s.destNode = 7;
         // The old TOPT and INTL are taken out wherever they stand and new ones appended at the
         // end, so no stale point survives. TOPT is written even for point 0.
         s.kludges = "\x01PID: Test\r\x01TOPT 0\r\n\x01INTL 2:246/7 2:246/500\r\n";
       }},
      {"recipient point", true, ActionCode::kChange, "EMP Otto@1:5/7.4",
       [](Snapshot& s) {
         s.to = "Otto";
         s.destNet = 5;
         s.destNode = 7;
         // For 1:5/7.4 the INTL line takes zone, net and node, while the point appears only in
         // TOPT.
         s.kludges = "\x01PID: Test\r\x01TOPT 4\r\n\x01INTL 1:5/7 2:246/500\r\n";
       }},
      {"recipient of an echomail: no kludges", false, ActionCode::kChange, "emp Otto@2:246/7",
       [](Snapshot& s) {
         s.to = "Otto";
         s.destNet = 246;
         s.destNode = 7;
       }},
      {"recipient name only, cut to 35", false, ActionCode::kChange,
       "EMP 0123456789012345678901234567890123456789",
       [](Snapshot& s) { s.to = "01234567890123456789012345678901234"; }},
      {"sender of an echomail: origin line rewritten", false, ActionCode::kChange,
       "ABS Hans@2:240/3.1",
       [](Snapshot& s) {
         s.from = "Hans";
         s.origNet = 240;
         s.origNode = 3;
         // An echomail shows its sender's full address in the origin line, so that is rewritten,
         // point included. SEEN-BY, PATH and MSGID stay as they are.
         s.text =
             "Hallo\r--- Test\r * Origin: Die Box (2:240/3.1)\rSEEN-BY: 246/1 500\r"
             "\x01PATH: 246/500\r";
       }},
      {"sender of a netmail: FMPT and INTL replaced", true, ActionCode::kChange, "ABS Hans@1:105/6",
       [](Snapshot& s) {
         s.from = "Hans";
         s.origNet = 105;
         s.origNode = 6;
         // Changing the sender replaces FMPT and the second address of INTL; the destination and
         // its TOPT 3 are kept.
         s.kludges =
             "\x01TOPT 3\r\x01PID: Test\r\x01"
             "FMPT 0\r\n\x01INTL 2:105/1 1:105/6\r\n";
       }},
  });
}

TEST_F(ActionEdits, ChangeWithBadArgumentsChangesNothing) {
  // The address is checked before anything is written, so a bad one leaves even the name unchanged
  // although the name alone would be usable.
  runCases({
      {"address that cannot be read", true, ActionCode::kChange, "EMP Otto@Hamburg",
       [](Snapshot&) {},
       "!   ! Change: Adresse 'Hamburg' nicht lesbar, nichts ge"s + "\x84" + "ndert\n"},
      {"address without node", false, ActionCode::kChange, "ABS Hans@2:240", [](Snapshot&) {},
       "!   ! Change: Adresse '2:240' nicht lesbar, nichts ge"s + "\x84" + "ndert\n"},
      {"unknown field", false, ActionCode::kChange, "XYZ abc", [](Snapshot&) {},
       "!   ! Change 'XYZ abc': erwartet EMP, ABS oder BET\n"},
      {"no field at all", false, ActionCode::kChange, "", [](Snapshot&) {},
       "!   ! Change '': erwartet EMP, ABS oder BET\n"},
      {"origin address too long for the message: only the text stays", false, ActionCode::kChange,
       "ABS Hans@2:240/30000.1",
       [](Snapshot& s) {
         // The one case here that changes something: "2:240/30000.1" is four characters longer
         // than "2:246/500", but only three more fit. The header gets the new sender while the
         // text keeps its old origin line, and the log says so.
         s.from = "Hans";
         s.origNet = 240;
         s.origNode = 30000;
       },
       "! Nachricht zu gro"s + "\xE1" + " zum Bearbeiten!\n", 3},
  });
}

TEST_F(ActionEdits, AddKludgeAppendsALineOrAMsgid) {
  runCases({
      {"a kludge line", false, ActionCode::kAddKludge, "TZUTC: 0100",
       [](Snapshot& s) { s.kludges += "\x01TZUTC: 0100\r\n"; }},
      {"MSGID of a message that has one: kept", false, ActionCode::kAddKludge, "MSGID",
       [](Snapshot&) {}},
  });
}

TEST_F(Actions, AddKludgeMsgidIsMadeOfTheSenderAddress) {
  // The origin line gives another address than the header's 246/500. The new MSGID is made from
  // the origin line, and the header's origin net and node are brought in line with it.
  echomail("Hallo\r * Origin: Box (2:240/3.1)\r");
  // An existing MSGID would be kept, so it has to be emptied first.
  body_.msgid.clear();
  EXPECT_EQ(run(ActionCode::kAddKludge, "msgid"), 0u);
  EXPECT_TRUE(std::regex_match(body_.msgid, std::regex(" 2:240/3\\.1 [0-9a-f]{1,8}")))
      << body_.msgid;
  EXPECT_EQ(header_.origNet, 240);
  EXPECT_EQ(header_.origNode, 3);
  EXPECT_EQ(body_.kludges, kPid);
}

TEST_F(Actions, KludgeTextNeverGrowsBeyondItsLimit) {
  // Leaves room for nine characters, while the new line needs 14: the 0x01 byte, eleven characters
  // of text and CR LF.
  std::string full = std::string(ftn::kMaxKludgeTextLength - 10, 'k') + "\r";
  body_.kludges = full;
  EXPECT_EQ(run(ActionCode::kAddKludge, "TZUTC: 0100"), 0u);
  EXPECT_EQ(body_.kludges, full);
  netmail("Hallo\r");
  // Set after netmail(), which would overwrite it. The new TOPT and INTL do not fit, so the whole
  // Change is refused and the recipient's name stays too.
  body_.kludges = full;
  EXPECT_EQ(run(ActionCode::kChange, "EMP Otto@2:246/7"), 0u);
  EXPECT_EQ(body_.kludges, full);
  EXPECT_EQ(ftn::fieldText(header_.toUserName), kTo);
  EXPECT_EQ(loggedLines(),
            "!   ! Kludges zu lang, ADD_KLUDGE 'TZUTC: 0100' nicht ausgef\x81hrt\n"
            "!   ! Kludges zu lang, Change nicht ausgef\x81hrt\n");
}

// ---- Zeichen_Ersetzen ------------------------------------------------------------------

TEST_F(Actions, ReplacementFileRulesChangeTextNamesAndSubject) {
  struct Case {
    const char* name;
    std::string text;
    std::string rules;
    std::function<void(Snapshot&)> expect;
    std::string log = "";
    std::size_t textRoom = 1024;
  };
  // Rules apply in file order to names, subject and text. Search ignores case, umlauts included,
  // and inserts the replacement as written, so "Äpfel" becomes "aepfel". Unquoted rules split at
  // the first "=", which lets "Hallo = a=b" work; quotes allow "=" as search text.
  const Case cases[] = {
      {"quoted umlaut, both cases", "Käse und Äpfel\r"_cp.c_str(), "\"ä\" = \"ae\"\r\n"_cp.c_str(),
       [](Snapshot& s) {
         s.text = "Kaese und aepfel\r";
         s.from = "Jörg Baer"_cp.c_str();
         s.subject = "aerger";
       }},
      {"unquoted words, comments and short lines skipped", "Hallo\r",
       "; Kommentar\r\n\r\n  x\r\nHallo = Servus\r\n", [](Snapshot& s) { s.text = "Servus\r"; }},
      {"an equals sign as search text", "Hallo\r", "\"=\" = \"gleich\"\r\nHallo = a=b\r\n",
       [](Snapshot& s) { s.text = "a=b\r"; }},
      {"a replacement holding its search text is not replaced again", "Hallo\r",
       "\"a\" = \"aa\"\r\n",
       [](Snapshot& s) {
         // The search goes on behind the inserted text. Starting again at its beginning would find
         // the new "a" each time and not come to an end.
         s.text = "Haallo\r";
         s.to = "Haans Muster";
       }},
      {"shorter replacement", "Hallo\r", "Hallo = Hi\r\n", [](Snapshot& s) { s.text = "Hi\r"; }},
      {"rule without '=': syntax error, the rest goes on", "Hallo\r", "abc\r\nHallo = Hi\r\n",
       [](Snapshot& s) { s.text = "Hi\r"; }, "!   Syntax-Fehler: 'abc'\n"},
      {"an empty search text finds nothing", "Hallo\r", "\"\" = \"x\"\r\n", [](Snapshot&) {}},
      {"quotes without '='", "Hallo\r", "\"Hallo\" \"Hi\"\r\n", [](Snapshot&) {},
       "!   Syntax-Fehler: '\"Hallo\" \"Hi\"'\n"},
      {"replacement too long for the recipient name", "Hallo\r",
       "\"Muster\" = \"0123456789012345678901234567890\"\r\n", [](Snapshot&) {},
       "!   Zu wenig Speicher, Ersetzen nicht durchgef\x81hrt.\n"},
      {"replacement too long for the text", "Hallo\r", "Hallo = Hallo!!\r\n", [](Snapshot&) {},
       "!   Zu wenig Speicher, Ersetzen nicht durchgef\x81hrt.\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    captured_.clear();
    echomail(c.text);
    // Set after echomail(), which writes the standard sender and subject.
    ftn::setField(header_.fromUserName, "Jörg Bär"_cp.view());
    ftn::setField(header_.subject, "Ärger"_cp.view());
    // With a room of 1, "Hallo!!" in place of "Hallo" is one character too long and nothing is
    // replaced. Names have a fixed limit instead: swapping "Muster" for 31 characters would make
    // the recipient 36 long, one more than the 35 that fit.
    environment_.maxTextSize = body_.text.size() + c.textRoom;
    testing_support::writeFile(dir_ / "user/ERSETZ.TXT", c.rules);
    Snapshot expected = snapshot();
    c.expect(expected);
    // The blank behind the file name is deliberate: it must be trimmed or the file is not found.
    EXPECT_EQ(run(ActionCode::kReplaceCharacters, "ERSETZ.TXT "), 0u);
    EXPECT_EQ(snapshot(), expected);
    EXPECT_EQ(loggedLines(), c.log);
  }
}

TEST_F(Actions, ReplacementFileMustLieInTheUserDirectory) {
  testing_support::makeDirectories(dir_ / "user/sub");
  // The same working rule lies inside the user's directory and in places outside it, so a name
  // that wrongly gets through would show up as "Hi" in the text and not merely as a missing file.
  testing_support::writeFile(dir_ / "user/sub/R.TXT", "Hallo = Hi\r\n");
  testing_support::writeFile(dir_ / "home/R.TXT", "Hallo = Hi\r\n");
  testing_support::writeFile(dir_ / "R.TXT", "Hallo = Hi\r\n");
  struct Case {
    std::string name;
    Refusal refusal;
  };
  // Both slash and backslash separate directories, and an absolute path is fine if it lies below
  // the user's directory. A name with "..", a drive letter or no characters is malformed; other
  // paths outside, the home directory included, are refused as outside.
  const Case cases[] = {
      {"sub/R.TXT", Refusal::kNone},
      {"sub\\R.TXT", Refusal::kNone},
      {dir_ / "user/sub/R.TXT", Refusal::kNone},
      {dir_ / "home/R.TXT", Refusal::kOutside},
      {"../R.TXT", Refusal::kMalformed},
      {"sub/../../R.TXT", Refusal::kMalformed},
      {dir_ / "R.TXT", Refusal::kOutside},
      {dir_ / "user/../R.TXT", Refusal::kMalformed},
      {dir_ / "homeR.TXT", Refusal::kOutside},
      {"C:\\R.TXT", Refusal::kMalformed},
      {"", Refusal::kMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    captured_.clear();
    echomail("Hallo\r");
    EXPECT_EQ(run(ActionCode::kReplaceCharacters, c.name), 0u);
    bool replaced = c.refusal == Refusal::kNone;
    EXPECT_EQ(body_.text.view(), replaced ? "Hi\r" : "Hallo\r");
    EXPECT_EQ(loggedLines(), replaced ? "" : "! " + refusalLine(c.name, c.refusal, 0) + "\n");
  }
}

TEST_F(Actions, MissingReplacementFileReplacesNothing) {
  EXPECT_EQ(run(ActionCode::kReplaceCharacters, "FEHLT.TXT"), 0u);
  EXPECT_EQ(body_.text.view(), kEchoText);
  // The text must still refer to the fixture's buffer: without rules there is no reason to make a
  // copy of it.
  EXPECT_FALSE(body_.text.isOwned());
  EXPECT_EQ(loggedLines(),
            "! ! Kann nicht \x94"
            "ffnen: " +
                user_.directory + "FEHLT.TXT (Datei nicht vorhanden?!)\n");
}

// ---- SEEN-BY and PATH --------------------------------------------------------------------

TEST_F(Actions, DistributionEditsChangeTheTextOnlyWhenSomethingChanges) {
  // 246/500 is already listed as the short 500, so there is nothing to add and the text is not
  // copied. Removing an absent node leaves it alone as well, but is logged.
  EXPECT_EQ(run(ActionCode::kAddSeenby, "246/500"), 0u);
  EXPECT_FALSE(body_.text.isOwned());
  EXPECT_EQ(run(ActionCode::kDelSeenby, "246/9 "), 0u);
  EXPECT_FALSE(body_.text.isOwned());
  EXPECT_EQ(run(ActionCode::kAddPath, "246/1"), 0u);
  EXPECT_TRUE(body_.text.isOwned());
  // The node is appended at the end of PATH, which keeps the order of the route and is not sorted;
  // it is written without its net because 246 still applies.
  EXPECT_EQ(body_.text.view(),
            "Hallo\r--- Test\r * Origin: Die Box (2:246/500)\rSEEN-BY: 246/1 500\r"
            "\x01PATH: 246/500 1\r");
  EXPECT_EQ(loggedLines(), "!   Nicht gefunden: '246/9'\n");
}

TEST_F(Actions, DistributionEditsLogWhatTheyCannotDo) {
  // No room to grow at all, so even the two characters " 3" are too many.
  environment_.maxTextSize = kEchoText.size();
  (void)run(ActionCode::kAddSeenby, "246/3");
  (void)run(ActionCode::kAddPath, "2:246/3");
  // From here on the message is a netmail, which has no SEEN-BY or PATH to edit, so both actions
  // are refused with a log line.
  netmail("Hallo\r");
  (void)run(ActionCode::kKillSeenby, "");
  (void)run(ActionCode::kDelPath, "246/1");
  EXPECT_EQ(loggedLines(),
            "! Nachricht zu gro\xE1 zum Bearbeiten!\n"
            "!   ! Aktion ADD_PATH: '2:246/3' ist keine Adresse Netz/Knoten\n"
            "!   Aktion KILL_SEENBY kann nicht bei NetMails ausgef\x81hrt werden.\n"
            "!   Aktion DEL_PATH kann nicht bei NetMails ausgef\x81hrt werden.\n");
  EXPECT_EQ(body_.text.view(), "Hallo\r");
}

TEST_F(Actions, NixAndUnknownCodesDoNothing) {
  const Snapshot before = snapshot();
  EXPECT_EQ(run(ActionCode::kNix, "x"), 0u);
  // The cast produces a code that runAction() does not know; it has to be ignored without a result
  // bit, an edit or a copy.
  EXPECT_EQ(run(static_cast<ActionCode>(20), "x"), 0u);
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(copies_.copies.empty());
}

}  // namespace
}  // namespace sievix
