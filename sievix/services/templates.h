// Text templates: plain text with $NAME$ placeholders, filled with the fields of a message
// for the Write action and for the text handed to external programs.
#pragma once

#include <string>
#include <string_view>

#include "common/text_io.h"

namespace sievix {

struct TemplateContext {
  std::string_view senderName;
  std::string_view senderAddress;
  std::string_view recipientName;
  std::string_view recipientAddress;
  std::string_view date;  // the packed message's date text
  std::string_view subject;
  std::string_view msgid;  // with the blank behind "MSGID:"
  std::string_view reply;
  std::string_view area;     // the area tag, or "NetMail"
  std::string_view body;     // the text without the kludges taken out of it, CR line ends
  std::string_view kludges;  // the kludge lines taken out, each ended by CR
};

// Copies the template (read as text, lines of at most 159 characters) into `out` with
// every placeholder replaced; each template line ends with CR LF.
//
// $TXT$ and $QTXT$ show the body's lines without Via, SEEN-BY and PATH lines ("+n": from
// the n-th on; "-n": all but the last n), tear and origin lines made harmless; $TXTGANZ$
// and $QTXTGANZ$ all lines, kludge and SEEN-BY lines made harmless too; the Q forms quote
// with "> ". Body lines are taken whole however long they are and wrapped at 73
// characters (see templates.cpp); kludge lines are not wrapped.
void fillTemplate(const TemplateContext& context, ftn::TextReader& templateText, std::string& out);

}  // namespace sievix
