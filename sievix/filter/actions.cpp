/*
 * Runs one action of a filter rule that matched a message. runAction cleans the argument, picks
 * the function of the action's family by its code and returns the result bits that decide what
 * becomes of the message. Where the context carries an outcome, each action also adds a few words
 * to it on what it did. The helpers above and below keep those words and the error lines uniform.
 */
#include "sievix/filter/actions.h"

#include <string>

#include "common/cp437.h"
#include "common/text.h"
#include "sievix/filter/action_names.h"
#include "sievix/filter/action_support.h"
#include "sievix/filter/copy_action.h"
#include "sievix/filter/distribution_actions.h"
#include "sievix/filter/edit_actions.h"
#include "sievix/filter/exe_action.h"
#include "sievix/filter/list_action.h"
#include "sievix/filter/replace_characters.h"
#include "sievix/filter/write_action.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// Says only that the action ran: the callers add it after the edit without asking whether anything
// was altered.
void noteChanged(ActionContext& context, std::string_view keyword) {
  noteOutcome(context, {"geändert ("_cp.view(), keyword, ")"});
}

unsigned writeAndNote(std::string_view argument, int lineNumber, FilterMessage& message,
                      MessageFacts& facts, ActionContext& context) {
  // mailsWritten keeps counting over all actions that share the outcome, so the number for this
  // action is a difference: 2 before and 5 after give "geschrieben an 3 Empfänger".
  const int before = context.outcome != nullptr ? context.outcome->mailsWritten : 0;
  unsigned result = runWriteAction(argument, lineNumber, message, facts, context);
  if (context.outcome != nullptr) {
    const std::string count = std::to_string(context.outcome->mailsWritten - before);
    noteOutcome(context, {"geschrieben an ", count, " Empfänger"_cp.view()});
  }
  return result;
}

}  // namespace

void logActionError(ActionContext& context, std::string_view message) {
  logMessage(context.log, LogClass::kError, message);
}

std::string shownSubject(const FilterMessage& message) {
  // For a message to the robot the subject gives way to a fixed text, so output that shows a
  // subject should get it here and not from the header.
  return message.toRobot ? std::string(kHiddenPassword)
                         : std::string(ftn::fieldText(message.header.subject));
}

UserScope userScopeOf(const RecipientUser& user) {
  return {user.address, user.directory, user.filterPath};
}

void HitOutcome::add(std::initializer_list<std::string_view> pieces) {
  // The comma separates calls, not pieces: one call with "geändert (", "Change", ")" after an
  // earlier "gelistet" gives "gelistet, geändert (Change)".
  if (!words.empty()) words += ", ";
  for (std::string_view piece : pieces) words += piece;
}

void noteOutcome(ActionContext& context, std::initializer_list<std::string_view> pieces) {
  // Without an outcome the words are dropped, so actions may call this unconditionally.
  if (context.outcome != nullptr) context.outcome->add(pieces);
}

// Only Kill sets kMatchLeavesPacket here itself. Copying, moving and writing pass on the bits of
// their own functions, and the remaining actions return 0.
unsigned runAction(const ActionItem& action, const CriterionHit& hit, FilterMessage& message,
                   MessageFacts& facts, ActionContext& context) {
  // The argument as the action reads it: a C string without white space around it.
  std::string_view argument = ftn::trimBoth(untilNul(action.argument));
  // There is no default label, so a compiler can warn when a new ActionCode has no case. A value
  // outside the enumeration falls through to the return at the end.
  switch (action.code) {
    case ActionCode::kKill:
      // Counts the text at its present size, so edits by earlier actions on this message are
      // included.
      countAction(context.statistics, CountedAction::kKill, message.body.text.size());
      noteOutcome(context, {"gelöscht"_cp.view()});
      return kMatchLeavesPacket;
    case ActionCode::kKopie:
      return copyMessage(argument, hit, message, facts, context, CopyKind::kKopie);
    case ActionCode::kMove:
      return copyMessage(argument, hit, message, facts, context, CopyKind::kMove);
    case ActionCode::kList:
      listMessage(message, context);
      noteOutcome(context, {"gelistet"});
      return 0;
    case ActionCode::kWrite:
      // The line number of the action goes along so that its messages can name the place in the
      // filter file.
      return writeAndNote(argument, action.lineNumber, message, facts, context);
    case ActionCode::kDelRe:
      deleteReplyPrefix(message.header);
      noteChanged(context, actionName(ActionCode::kDelRe));
      return 0;
    case ActionCode::kDelKludge:
      deleteKludge(argument, message.body);
      noteChanged(context, actionName(ActionCode::kDelKludge));
      return 0;
    case ActionCode::kNix:
      noteOutcome(context, {"nichts getan"});
      return 0;
    case ActionCode::kChange:
      changeField(argument, message, facts, context);
      noteChanged(context, actionName(ActionCode::kChange));
      return 0;
    case ActionCode::kAddKludge:
      addKludge(argument, message, facts, context);
      noteChanged(context, actionName(ActionCode::kAddKludge));
      return 0;
    case ActionCode::kExe:
      // The only action here whose note depends on success; the result stays 0 either way.
      noteOutcome(context, {runExeAction(argument, action.lineNumber, message, facts, context)
                                ? "Programm gestartet"
                                : "Programm nicht gestartet"});
      return 0;
    case ActionCode::kReplaceCharacters:
      replaceCharacters(argument, action.lineNumber, message, context);
      noteChanged(context, actionName(ActionCode::kReplaceCharacters));
      return 0;
    // Six codes share one function, which gets the code to tell them apart. The note finds its
    // name by the same code: kDelSeenby gives "geändert (DEL_SEENBY)".
    case ActionCode::kAddSeenby:
    case ActionCode::kDelSeenby:
    case ActionCode::kKillSeenby:
    case ActionCode::kAddPath:
    case ActionCode::kDelPath:
    case ActionCode::kKillPath:
      editDistribution(action.code, argument, message, context);
      noteChanged(context, actionName(action.code));
      return 0;
  }
  return 0;  // any other code byte does nothing
}

ftn::AttributeFlags readAttributeNames(std::string_view upperNames, Log& log) {
  // A suspicious list is only logged. The flags that were parsed are returned all the same, so a
  // wrong name does not stop the action.
  ftn::AttributeFlags flags = ftn::parseAttributeFlags(upperNames);
  if (flags.suspicious) {
    logMessage(log, LogClass::kError,
               ftn::formatText(
                   "  Eines oder mehrere der in '%s' angegebenen Flags ist ungültig."_cp.c_str(),
                   std::string(upperNames).c_str()));
  }
  return flags;
}

}  // namespace sievix
