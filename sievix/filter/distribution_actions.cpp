/*
 * Runs one SEEN-BY or PATH edit on a message and turns its result into a new text or a log line.
 * runDistributionEdit picks the edit by action code and hands it a view of the current text and a
 * separate string for the outcome. editDistribution moves that string into the message only on
 * kChanged, so every other result leaves the text as it was.
 */
#include "sievix/filter/distribution_actions.h"

#include <string>
#include <utility>

#include "common/cp437.h"
#include "common/text.h"
#include "sievix/filter/action_names.h"
#include "sievix/filter/action_support.h"
#include "sievix/filter/seenby_path.h"

using namespace ftn::literals;

namespace sievix {

namespace {

DistributionEdit runDistributionEdit(ActionCode code, std::string_view argument,
                                     const FilterMessage& message, const ActionContext& context,
                                     std::string& edited) {
  std::string_view text = message.body.text.view();
  bool netmail = isNetmail(message.body);
  // Only the two edits that add something get the limit.
  std::size_t maxSize = context.environment.maxTextSize;
  switch (code) {
    case ActionCode::kAddSeenby:
      return addSeenby(text, argument, netmail, maxSize, edited);
    case ActionCode::kDelSeenby:
      return delSeenby(text, argument, netmail, edited);
    case ActionCode::kKillSeenby:
      return killSeenby(text, netmail, edited);
    case ActionCode::kAddPath:
      // Unlike the other five edits, this one is not told whether the message is a netmail.
      return addPath(text, argument, maxSize, edited);
    case ActionCode::kDelPath:
      return delPath(text, argument, netmail, edited);
    // KILL_PATH has no case of its own, so a code added later without one would run killPath.
    default:
      return killPath(text, netmail, edited);
  }
}

}  // namespace

void editDistribution(ActionCode code, std::string_view argument, FilterMessage& message,
                      ActionContext& context) {
  std::string edited;
  switch (runDistributionEdit(code, argument, message, context, edited)) {
    case DistributionEdit::kChanged:
      // The edit has finished reading its view of the old text, so the text can now be replaced.
      message.body.text.edit() = std::move(edited);
      break;
    case DistributionEdit::kUnchanged:
      break;
    case DistributionEdit::kNotFound:
      logActionError(context, ftn::formatText("  Nicht gefunden: '%s'", cString(argument).c_str()));
      break;
    case DistributionEdit::kNetmailRefused:
      logActionError(
          context,
          ftn::formatText("  Aktion %s kann nicht bei NetMails ausgeführt werden."_cp.c_str(),
                          cString(actionName(code)).c_str()));
      break;
    case DistributionEdit::kTooLarge:
      logActionError(context, "Nachricht zu groß zum Bearbeiten!"_cp.view());
      break;
    case DistributionEdit::kBadAddress:
      logActionError(context,
                     ftn::formatText("  ! Aktion %s: '%s' ist keine Adresse Netz/Knoten",
                                     cString(actionName(code)).c_str(), cString(argument).c_str()));
      break;
  }
}

}  // namespace sievix
