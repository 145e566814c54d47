// The fields of the message being filtered, as templates and external programs get them.
#pragma once

#include "sievix/filter/filter_message.h"
#include "sievix/services/templates.h"

namespace sievix {

// The message's TemplateContext: names, subject, date, MSGID and REPLY values, area,
// text and kludges as they stand ("***" for the subject of a request to the robot), and
// the sender and recipient addresses worked out on first need. The context points into the
// message and the facts, which must outlive it.
[[nodiscard]] TemplateContext messageTemplateContext(const FilterMessage& message,
                                                     MessageFacts& facts);

}  // namespace sievix
