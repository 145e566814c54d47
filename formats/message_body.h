// The body of a packed message and how its text is split: the AREA line and the kludge
// lines are taken out of the text into the area name, MSGID, REPLY and the other kludges.
//
// A text is handled in place: it stays in the packet reader's buffer, which the caller may
// edit (shorten) until the reader's next call. Nothing here logs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/charset.h"
#include "common/ftn_vocabulary.h"

namespace ftn {

inline constexpr std::size_t kMaxAreaNameLength = 79;
inline constexpr std::size_t kMaxKludgeTextLength = 16383;

// The lines that the split takes out of a text and the writer puts back in front of it.
inline constexpr std::string_view kAreaPrefix = "AREA:";
inline constexpr std::string_view kMsgidPrefix = "\x01MSGID:";
inline constexpr std::string_view kReplyPrefix = "\x01REPLY:";
static_assert(kMsgidPrefix.size() == 7 && kReplyPrefix.size() == 7);

// A message text. While it is only read or shortened it stays where the reader put it, in
// the reader's buffer, and nothing is copied; the first change that needs more (an edit
// that may lengthen it) takes a copy of its own, which it keeps until the message is done.
class MessageText {
 public:
  MessageText() = default;
  MessageText(char* data, std::size_t size) : data_(data), size_(size) {}

  [[nodiscard]] std::string_view view() const {
    return owned_ ? std::string_view(copy_) : std::string_view(data_, size_);
  }
  [[nodiscard]] std::size_t size() const { return owned_ ? copy_.size() : size_; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] bool isOwned() const { return owned_; }

  // Removes the first `count` characters.
  void removeFront(std::size_t count);
  // Removes the characters from `start` up to, not including, `end`.
  void removeRange(std::size_t start, std::size_t end);
  // The text as a string of its own, for edits of any kind; the first call copies it out of
  // the reader's buffer. Callers keep it within the message size limit.
  [[nodiscard]] std::string& edit();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::string copy_;
  bool owned_ = false;
};

struct MessageBody {
  std::string areaName;  // "NetMail" for netmail; at most 79 characters
  std::string msgid;     // behind "\x01MSGID:", leading blank kept
  std::string reply;     // behind "\x01REPLY:"
  std::string kludges;   // other kludge lines, each followed by CR; at most 16383 characters
  MessageText text;      // the rest
  // The character set that the first CHRS (or CHARSET) kludge line names, found while the
  // kludges are split off; none without such a line.
  std::optional<Charset> charset = std::nullopt;
  void clear();
};

// Takes the AREA line (first line beginning "AREA:", ASCII case ignored) out of the text;
// the area name is the rest of the line after blanks and tabs, or "NetMail" without one.
void takeAreaLine(MessageText& text, std::string& areaName);

// Takes the kludge lines out of the text into body.msgid, body.reply and body.kludges.
// Default mode: the kludge lines at the start of the text (and pieces continuing them).
// Messy mode: kludge lines anywhere, except Via and PATH kludges, which stay in the text.
void splitKludges(MessageText& text, MessageBody& body, bool messy);

}  // namespace ftn
