/*
 * Fills one flat context from a message: the header gives names, date and subject, the body the
 * rest, and the facts both addresses.
 */
#include "sievix/filter/message_template.h"

#include "common/text.h"
#include "sievix/runtime/robot_requests.h"

namespace sievix {

TemplateContext messageTemplateContext(const FilterMessage& message, MessageFacts& facts) {
  TemplateContext context;
  context.senderName = ftn::fieldText(message.header.fromUserName);
  // The facts are passed as non-const because an address worked out here stays in them, and the
  // context points to it there.
  context.senderAddress = senderAddress(message, facts);
  context.recipientName = ftn::fieldText(message.header.toUserName);
  context.recipientAddress = recipientAddress(message, facts);
  context.date = ftn::fieldText(message.header.dateTime);
  // The subject of a request to the robot carries a password.
  context.subject = message.toRobot ? kHiddenPassword : ftn::fieldText(message.header.subject);
  context.msgid = message.body.msgid;
  context.reply = message.body.reply;
  context.area = message.body.areaName;
  // This refers to the message's own text, so build a new context after changing that text.
  context.body = message.body.text.view();
  context.kludges = message.body.kludges;
  return context;
}

}  // namespace sievix
