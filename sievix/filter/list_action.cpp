/*
 * Enters the message in the packet's message list, then counts a kList action along with the
 * body's size in bytes.
 */
#include "sievix/filter/list_action.h"

#include "common/text.h"

namespace sievix {

void listMessage(FilterMessage& message, ActionContext& context) {
  addMessageListRow(context.mail, context.reports, context.reportAddresses, message.body.areaName,
                    ftn::fieldText(message.header.fromUserName), shownSubject(message));
  countAction(context.statistics, CountedAction::kList, message.body.text.size());
}

}  // namespace sievix
