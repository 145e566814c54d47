// The actions of a criterion that hit a message, and everything they may use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "common/msgid.h"
#include "formats/stored_message.h"
#include "sievix/filter/filter_message.h"
#include "sievix/filter/filter_rules.h"
#include "sievix/runtime/confinement.h"
#include "sievix/runtime/log.h"
#include "sievix/runtime/robot_requests.h"
#include "sievix/services/mail_writer.h"
#include "sievix/services/remember.h"
#include "sievix/services/reports.h"
#include "sievix/services/statistics.h"

namespace sievix {

// Bits of the result of matching a message.
enum MatchResult : unsigned {
  kMatchLeavesPacket = 1,  // the message is not written to the packet's filtered copy
  kMatchFiltered = 2,      // a criterion hit it
};

// Where copies and moves go: the packet's own filtered copy, or a separate packet that is
// started at the first copy (when the user has a copy origin address). The driver
// implements it.
class CopyTarget {
 public:
  virtual ~CopyTarget() = default;
  // Appends one complete packed message (its bytes as they stand in a packet). False when
  // it cannot be written completely (the implementation has logged why); nothing of it
  // then reaches a packet.
  [[nodiscard]] virtual bool writeCopy(std::string_view packedMessage) = 0;
};

// The user whose packet is filtered.
struct RecipientUser {
  std::string address;
  std::string name;
  std::string password;
  std::string directory;  // the user's own directory, or the home directory
  std::string filterPath;
  ftn::FtnAddress copyOrigin;  // all 0 when none is configured
  std::uint16_t attributeMask = 0xFFFF;
};

// The settings of the run that the filter uses; they do not change during the run.
struct FilterEnvironment {
  std::string homeDirectory;
  std::string origin;  // ORIGIN: origin text of messages the actions write
  std::string nodelistIndexPath;
  bool addSeenby = true;  // ADD_SEENBY
  bool exeMode = false;   // EXE_MODE
  bool debug = false;
  bool smallLog = false;
  std::size_t maxTextSize = 256 * 1024 - 1;  // the longest text a message may have
  std::vector<std::string> packetDirectories;
  std::string packetExtension = "PKT";
  std::vector<std::string> exeFilters;
  bool exeDenyList = false;  // EXE_DENY_LIST
  // What the names in users' filter files may reach.
  ConfinementPolicy confinement;

  [[nodiscard]] bool debugLines() const { return debug && !smallLog; }
};

// The criterion that hit.
struct CriterionHit {
  std::string_view name;
  std::uint8_t options = kCriterionNoCase;
  int searchLine = 0;  // the hitting search line among the criterion's, from 1
};

// What the actions of one hit did, in words for the log line of the hit ("gelöscht, kopiert
// nach ARCHIV"), in CP437.
struct HitOutcome {
  std::string words;
  int mailsWritten = 0;  // by Write actions, counted as each mail is closed
  // Appends one outcome, made of the pieces.
  void add(std::initializer_list<std::string_view> pieces);
};

struct ActionContext {
  Log& log;
  const FilterEnvironment& environment;
  const RecipientUser& user;
  unsigned copyMarking;  // CopyMarking bits of the filter file
  CopyTarget& copies;
  MailContext& mail;
  ReportMails& reports;
  const ReportAddresses& reportAddresses;
  StatisticsEntry* statistics;  // the message's entry, or none
  RememberTable* remember;      // the user's remembered operations; none without REMEMBER
  ftn::MsgidSerialState& msgid;
  HitOutcome* outcome = nullptr;  // told what every action did; none when nobody asks
};

// The message's subject as mail, copies and reports the system writes show it: "***" for a
// request to the robot, whose subject carries a password.
[[nodiscard]] std::string shownSubject(const FilterMessage& message);

// The user as the confinement policy sees him.
[[nodiscard]] UserScope userScopeOf(const RecipientUser& user);

// Tells the hit's outcome, when one is asked for, what an action did (made of the pieces,
// which are only put together when asked for).
void noteOutcome(ActionContext& context, std::initializer_list<std::string_view> pieces);

// Runs one action on the message. Returns kMatchLeavesPacket when the message leaves the
// packet (Kill, Move), else 0. What it changes in the message, every later action and
// criterion sees.
[[nodiscard]] unsigned runAction(const ActionItem& action, const CriterionHit& hit,
                                 FilterMessage& message, MessageFacts& facts,
                                 ActionContext& context);

// The attribute word of attribute names in upper case, as an ATTR term and the Write
// action read them. Names that look as if some were no attribute names are logged (the
// word of the names recognised is returned all the same).
[[nodiscard]] ftn::AttributeFlags readAttributeNames(std::string_view upperNames, Log& log);

}  // namespace sievix
