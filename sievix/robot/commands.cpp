/*
 * Finds the command a request line begins with and copies the block of lines behind it out of the
 * request body. Recognition and argument share one table lookup, so they agree as long as both get
 * the same text limit. Copying keeps no state between calls: the caller goes on at the returned
 * position.
 */
#include "sievix/robot/commands.h"

#include "common/ftn_vocabulary.h"
#include "common/text.h"
#include "sievix/services/body_lines.h"

namespace sievix {

namespace {

struct CommandWord {
  std::string_view word;
  RemoteCommand command;
  bool textCommand;
};

// The first matching entry wins, so a word that begins another must stand behind the longer one.
constexpr CommandWord kCommandWords[] = {
    {"%SEND FILTER", RemoteCommand::kSendFilter, false},
    {"%NEU", RemoteCommand::kNew, false},
    {"%ADD", RemoteCommand::kAdd, false},
    {"%DEL", RemoteCommand::kDelete, false},
    {"%PASSIV", RemoteCommand::kPassive, false},
    {"%AKTIV", RemoteCommand::kActive, false},
    {"%SEND_LOG", RemoteCommand::kSendLog, false},
    {"%SEND_STAT", RemoteCommand::kSendStat, false},
    {"%TEXT NEU", RemoteCommand::kTextNew, true},
    {"%TEXT INFO", RemoteCommand::kTextInfo, true},
    {"%TEXT DEL", RemoteCommand::kTextDelete, true},
    {"%TEXT SEND", RemoteCommand::kTextSend, true},
    {"%HILFE", RemoteCommand::kHelp, false},
    {"%HELP", RemoteCommand::kHelp, false},
    {"%END", RemoteCommand::kEnd, false},
};

const CommandWord* commandWordOf(std::string_view line, int textLimit) {
  for (const CommandWord& word : kCommandWords) {
    if (word.textCommand && textLimit <= 0) continue;
    if (ftn::startsWithNoCase(line, word.word)) return &word;
  }
  return nullptr;
}

}  // namespace

RemoteCommand recogniseCommand(std::string_view line, int textLimit) {
  const CommandWord* word = commandWordOf(line, textLimit);
  return word == nullptr ? RemoteCommand::kUnknown : word->command;
}

std::string_view commandArgument(std::string_view line, int textLimit) {
  const CommandWord* word = commandWordOf(line, textLimit);
  // Only the table word is cut off: "%ADDIERE x" leaves "IERE x".
  return word == nullptr ? std::string_view() : ftn::trimBoth(line.substr(word->word.size()));
}

BlockEnd copyTextBlock(std::string_view body, std::size_t start, std::string& target,
                       BlockMode mode) {
  std::size_t position = start;
  bool continued = false;   // the piece is the rest of an over-long line
  bool leavingOut = false;  // the line the piece belongs to is left out
  while (true) {
    std::string_view line;
    long next = ftn::nextLine(body, position, line);
    if (next < 0) return {body.size(), true};
    // Equal lengths mean that no line end was passed: 80 characters from position 100 with next at
    // 180 are a cut piece, with next at 181 a whole line.
    bool cut = static_cast<std::size_t>(next) - position == line.size();
    // The rest of a cut line is not tested: a '%' at its front is text, and the rest of a kludge
    // line stays left out.
    if (!continued) {
      if (!line.empty() && line.front() == '%') return {position, false};
      if (mode == BlockMode::kFilter && isTearLine(line)) return {position, true};
      leavingOut = (!line.empty() && line.front() == ftn::kKludgeStart) ||
                   (mode == BlockMode::kFilter && line.empty());
    }
    if (!leavingOut) {
      target.append(line);
      if (!cut) target += '\n';
    }
    continued = cut;
    position = static_cast<std::size_t>(next);
  }
}

}  // namespace sievix
