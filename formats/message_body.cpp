#include "formats/message_body.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace ftn {

namespace {

struct TextLine {
  std::string_view text;
  std::size_t next = 0;  // where the following line begins
  bool cut = false;      // the front piece of an over-long line: its rest follows
};

bool takeLine(std::string_view text, std::size_t start, TextLine& line) {
  long next = nextLine(text, start, line.text);
  if (next < 0) return false;
  line.next = static_cast<std::size_t>(next);
  // A whole line was consumed with its line end; a piece of an over-long one without.
  line.cut = line.next - start == line.text.size();
  return true;
}

bool isKludgeLine(std::string_view line) { return !line.empty() && line.front() == kKludgeStart; }

// The kludges that stay in the text in messy mode: Via lines and PATH kludges belong to
// the message's route, which is kept in the order the systems added it.
bool isRouteKludge(std::string_view line) {
  std::string_view name = line.substr(1);
  return startsWithNoCase(name, "Via") || startsWithNoCase(name, "PATH");
}

// Appends as much of `piece` as fits below the kludge text's limit.
void appendKludge(std::string& kludges, std::string_view piece) {
  if (kludges.size() >= kMaxKludgeTextLength) return;
  kludges.append(cut(piece, kMaxKludgeTextLength - kludges.size()));
}

void handleKludgeLine(const TextLine& line, MessageBody& body) {
  if (startsWithNoCase(line.text, kMsgidPrefix)) {
    body.msgid.assign(line.text.substr(kMsgidPrefix.size()));
  } else if (startsWithNoCase(line.text, kReplyPrefix)) {
    body.reply.assign(line.text.substr(kReplyPrefix.size()));
  } else if (line.cut) {
    appendKludge(body.kludges, line.text);  // its continuation follows
  } else if (!line.text.empty()) {
    // Every message's kludges pass here: the set is looked for only on lines beginning "C".
    if (!body.charset && line.text.size() > 1 && (line.text[1] == 'C' || line.text[1] == 'c')) {
      body.charset = charsetOfKludgeLine(line.text);
    }
    appendKludge(body.kludges, line.text);
    appendKludge(body.kludges, "\r");
  }
}

// The kludge lines at the start of the text, with the pieces that continue them.
void splitLeadingKludges(MessageText& text, MessageBody& body) {
  TextLine line;
  bool continued = false;
  while (takeLine(text.view(), 0, line) && (continued || isKludgeLine(line.text))) {
    handleKludgeLine(line, body);
    continued = line.cut;
    text.removeFront(line.next);
  }
}

// Kludge lines anywhere in the text except the route kludges. A piece that continues a
// line goes where the line's front went: the rest of an over-long text line stays text
// whatever it begins with.
void splitAllKludges(MessageText& text, MessageBody& body) {
  TextLine line;
  bool continuesTaken = false;
  bool continuesKept = false;
  std::size_t start = 0;
  while (takeLine(text.view(), start, line)) {
    bool take =
        continuesTaken || (!continuesKept && isKludgeLine(line.text) && !isRouteKludge(line.text));
    if (!take) {
      continuesTaken = false;
      continuesKept = line.cut;
      start = line.next;
      continue;
    }
    handleKludgeLine(line, body);
    continuesTaken = line.cut;
    continuesKept = false;
    if (start == 0) {
      text.removeFront(line.next);
    } else {
      text.removeRange(start, line.next);
    }
  }
}

}  // namespace

void MessageText::removeFront(std::size_t count) {
  if (owned_) {
    copy_.erase(0, std::min(count, copy_.size()));
    return;
  }
  count = std::min(count, size_);
  data_ += count;
  size_ -= count;
}

void MessageText::removeRange(std::size_t start, std::size_t end) {
  if (owned_) {
    end = std::min(end, copy_.size());
    start = std::min(start, end);
    copy_.erase(start, end - start);
    return;
  }
  end = std::min(end, size_);
  start = std::min(start, end);
  if (start == end) return;
  if (end < size_) std::memmove(data_ + start, data_ + end, size_ - end);
  size_ -= end - start;
}

std::string& MessageText::edit() {
  if (!owned_) {
    copy_.assign(data_ == nullptr ? std::string_view() : std::string_view(data_, size_));
    owned_ = true;
    data_ = nullptr;
    size_ = 0;
  }
  return copy_;
}

void MessageBody::clear() {
  areaName.clear();
  msgid.clear();
  reply.clear();
  kludges.clear();
  text = MessageText{};
  charset.reset();
}

void takeAreaLine(MessageText& text, std::string& areaName) {
  TextLine line;
  if (!takeLine(text.view(), 0, line) || !startsWithNoCase(line.text, kAreaPrefix)) {
    areaName.assign(kNetmailArea);
    return;
  }
  areaName.assign(cut(trimLeft(line.text.substr(kAreaPrefix.size())), kMaxAreaNameLength));
  text.removeFront(line.next);
}

void splitKludges(MessageText& text, MessageBody& body, bool messy) {
  if (messy) {
    splitAllKludges(text, body);
  } else {
    splitLeadingKludges(text, body);
  }
}

}  // namespace ftn
