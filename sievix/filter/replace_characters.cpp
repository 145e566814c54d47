#include "sievix/filter/replace_characters.h"

#include <optional>
#include <string>
#include <utility>

#include "common/cp437.h"
#include "common/text.h"
#include "common/text_io.h"
#include "platform/platform.h"
#include "sievix/filter/action_support.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::size_t kMaxNameLength = 35;
constexpr std::size_t kMaxSubjectLength = 71;

struct ReplacementRule {
  std::string search;
  std::string replacement;
};

enum class RuleLine { kRule, kSkipped, kSyntaxError };

// A closing and then an opening double quote go.
std::string withoutQuotes(std::string_view text) {
  text = ftn::trimBoth(text);
  if (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (!text.empty() && text.front() == '"') text.remove_prefix(1);
  return std::string(text);
}

// A rule line: search text, '=', replacement, each optionally quoted. The '=' is the first
// one behind the second quote; the character in front of it (the blank of 'a = b') is no
// part of the search text. Empty lines, comments (';') and lines of one character are
// skipped.
RuleLine readReplacementRule(std::string_view line, ReplacementRule& rule) {
  line = ftn::trimLeft(line);
  line = line.substr(0, line.find_first_of("\r\n"));
  if (line.size() < 2 || line.front() == ';') return RuleLine::kSkipped;
  std::size_t firstQuote = line.find('"');
  std::size_t secondQuote =
      firstQuote == std::string_view::npos ? firstQuote : line.find('"', firstQuote + 1);
  std::size_t equals = line.find('=', secondQuote == std::string_view::npos ? 0 : secondQuote);
  if (equals == std::string_view::npos) return RuleLine::kSyntaxError;
  rule.search = withoutQuotes(line.substr(0, equals == 0 ? 0 : equals - 1));
  rule.replacement = withoutQuotes(line.substr(equals + 1));
  return RuleLine::kRule;
}

enum class Replaced { kDone, kNoRoom };

// Every occurrence of the search text (case ignored as findTextNoCase does) is replaced,
// the search going on behind the replacement, so that a replacement holding its own search
// text is not replaced again. A longer replacement that would make the field longer than
// `limit` is left out, with this and every later occurrence unchanged.
Replaced replaceAll(std::string& field, const ReplacementRule& rule, std::size_t limit) {
  std::string result;
  std::size_t from = 0;
  std::size_t length = field.size();
  bool changed = false;
  Replaced outcome = Replaced::kDone;
  for (long found = ftn::findTextNoCase(field, rule.search, from); found >= 0;
       found = ftn::findTextNoCase(field, rule.search, from)) {
    std::size_t at = static_cast<std::size_t>(found);
    std::size_t grown = length - rule.search.size() + rule.replacement.size();
    if (rule.replacement.size() > rule.search.size() && grown > limit) {
      outcome = Replaced::kNoRoom;
      break;
    }
    result.append(field, from, at - from);
    result += rule.replacement;
    from = at + rule.search.size();
    length = grown;
    changed = true;
  }
  if (changed) {
    result.append(field, from, std::string::npos);
    field = std::move(result);
  }
  return outcome;
}

// The four fields Zeichen_Ersetzen works on, as working copies.
struct ReplacementFields {
  std::string text;
  std::string fromName;
  std::string toName;
  std::string subject;
};

void applyReplacementLine(std::string_view line, ReplacementFields& fields,
                          ActionContext& context) {
  ReplacementRule rule;
  RuleLine kind = readReplacementRule(untilNul(line), rule);
  if (kind == RuleLine::kSkipped) return;
  if (kind == RuleLine::kSyntaxError) {
    logActionError(context, ftn::formatText("  Syntax-Fehler: '%s'",
                                            cString(ftn::trimBoth(untilNul(line))).c_str()));
    return;
  }
  const std::pair<std::string*, std::size_t> targets[] = {
      {&fields.text, context.environment.maxTextSize},
      {&fields.fromName, kMaxNameLength},
      {&fields.toName, kMaxNameLength},
      {&fields.subject, kMaxSubjectLength},
  };
  for (const auto& [field, limit] : targets) {
    if (replaceAll(*field, rule, limit) == Replaced::kNoRoom) {
      logActionError(context, "  Zu wenig Speicher, Ersetzen nicht durchgeführt."_cp.view());
    }
  }
}

}  // namespace

void replaceCharacters(std::string_view argument, int lineNumber, FilterMessage& message,
                       ActionContext& context) {
  UserScope user = userScopeOf(context.user);
  std::optional<std::string> path = userFile({context.environment.confinement, user, lineNumber},
                                             cString(argument), FileUse::kRead, context.log);
  if (!path) return;
  platform::File file = platform::File::open(*path, platform::OpenMode::kRead);
  if (!file.isOpen()) {
    logActionError(context,
                   ftn::formatText("! Kann nicht öffnen: %s (Datei nicht vorhanden?!)"_cp.c_str(),
                                   path->c_str()));
    return;
  }
  ftn::PackedMessage& header = message.header;
  ReplacementFields fields{
      std::string(message.body.text.view()), std::string(ftn::fieldText(header.fromUserName)),
      std::string(ftn::fieldText(header.toUserName)), std::string(ftn::fieldText(header.subject))};
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  noteTextFile(context.log, *path, reader.facts());
  std::string line;
  while (reader.readLine(line)) applyReplacementLine(line, fields, context);
  if (fields.text != message.body.text.view()) message.body.text.edit() = std::move(fields.text);
  ftn::setField(header.fromUserName, fields.fromName);
  ftn::setField(header.toUserName, fields.toName);
  ftn::setField(header.subject, fields.subject);
}

}  // namespace sievix
