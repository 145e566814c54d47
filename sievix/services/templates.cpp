#include "sievix/services/templates.h"

#include <algorithm>
#include <cstddef>

#include "common/dates.h"
#include "common/ftn_vocabulary.h"
#include "common/text.h"
#include "sievix/services/body_lines.h"

namespace sievix {

namespace {

constexpr std::string_view kQuotePrefix = "> ";
constexpr std::string_view kLineEnd = "\r\n";
// Lines longer than this are wrapped; a break lies at a blank at position 1 to 72.
constexpr std::size_t kWrapLength = 73;
constexpr std::size_t kLastBreakPosition = 72;
// $ZEIT$: the time begins at this position of the date text ("05 Mar 08  14:03:09").
constexpr std::size_t kTimePosition = 11;

enum class Placeholder {
  kAbs,
  kAbsAdr,
  kEmp,
  kEmpAdr,
  kBet,
  kMid,
  kReply,
  kGroesse,
  kTxt,
  kQtxt,
  kTxtGanz,
  kQtxtGanz,
  kKludges,
  kQkludges,
  kDate,
  kDatum,
  kZeit,
  kArea,
};

struct PlaceholderName {
  std::string_view name;
  Placeholder placeholder;
};

// Compared in this order, letters in any case.
constexpr PlaceholderName kPlaceholders[] = {
    {"$ABS$", Placeholder::kAbs},         {"$ABSADR$", Placeholder::kAbsAdr},
    {"$EMP$", Placeholder::kEmp},         {"$EMPADR$", Placeholder::kEmpAdr},
    {"$BET$", Placeholder::kBet},         {"$MID$", Placeholder::kMid},
    {"$REPLY$", Placeholder::kReply},     {"$GROESSE$", Placeholder::kGroesse},
    {"$TXT$", Placeholder::kTxt},         {"$QTXT$", Placeholder::kQtxt},
    {"$TXTGANZ$", Placeholder::kTxtGanz}, {"$QTXTGANZ$", Placeholder::kQtxtGanz},
    {"$KLUDGES$", Placeholder::kKludges}, {"$QKLUDGES$", Placeholder::kQkludges},
    {"$DATE$", Placeholder::kDate},       {"$DATUM$", Placeholder::kDatum},
    {"$ZEIT$", Placeholder::kZeit},       {"$AREA$", Placeholder::kArea},
};

// How a body line is made harmless before it is written.
enum class Defusing {
  kTextLines,  // $TXT$, $QTXT$: tear and origin lines, letters in any case
  kWholeBody,  // $TXTGANZ$, $QTXTGANZ$: also kludge and SEEN-BY lines, exact case
};

// The body lines that $TXT$ and $QTXT$ show: Via, SEEN-BY and PATH lines are not among them.
bool isTextLine(std::string_view line) { return !isRoutingLine(line); }

// A tear line gets "-+-", an origin line " + Origin:", a kludge line '@' for its 0x01 and
// a SEEN-BY line "SEEN+BY", so that the new mail carries none of them as such.
std::string defused(std::string_view line, Defusing mode) {
  std::string text(line);
  if (mode == Defusing::kTextLines) {
    // Unlike defusedLine, a bare "---" stays as it is here.
    if (ftn::startsWithNoCase(text, "--- ") || isOriginLine(text)) {
      text[1] = '+';
    }
    return text;
  }
  if (!text.empty() && text[0] == ftn::kKludgeStart) {
    text[0] = '@';
  } else if (ftn::startsWith(text, " * Origin:") || ftn::startsWith(text, "--- ")) {
    text[1] = '+';
  } else if (ftn::startsWith(text, "SEEN-BY")) {
    text[4] = '+';
  }
  return text;
}

// Wraps a line longer than 73 characters at its last blank at position 1 to 72, as long as
// a blank follows behind position 72 (a line whose last word only runs past 73 stays
// whole). A line without such a blank in front but one behind (a long first word) is
// broken at that first blank behind: the word stays whole on its own line and nothing of
// the line is lost. The blank at a break is dropped.
void writeWrapped(std::string_view line, std::string_view prefix, std::string& out) {
  while (line.size() > kWrapLength) {
    std::size_t behind = line.find(' ', kLastBreakPosition + 1);
    if (behind == std::string_view::npos) break;
    std::size_t blank = line.rfind(' ', kLastBreakPosition);
    if (blank == std::string_view::npos || blank == 0) blank = behind;
    out.append(prefix);
    out.append(line.substr(0, blank));
    out.append(kLineEnd);
    line.remove_prefix(blank + 1);
  }
  out.append(prefix);
  out.append(line);
  out.append(kLineEnd);
}

void writeBodyLine(std::string_view line, Defusing mode, std::string_view prefix,
                   std::string& out) {
  writeWrapped(defused(line, mode), prefix, out);
}

// The count behind $TXT$ or $QTXT$: '+' or '-' and the digits after it (none: 0). `length`
// receives how many characters it takes.
long lineCount(std::string_view rest, std::size_t& length) {
  length = 0;
  if (rest.empty() || (rest[0] != '+' && rest[0] != '-')) return 0;
  length = 1;
  while (length < rest.size() && rest[length] >= '0' && rest[length] <= '9') ++length;
  return ftn::readInteger(rest.substr(0, length));
}

long countTextLines(std::string_view body) {
  long count = 0;
  std::string_view line;
  for (long next = nextWholeLine(body, 0, line); next >= 0;
       next = nextWholeLine(body, static_cast<std::size_t>(next), line)) {
    if (isTextLine(line)) ++count;
  }
  return count;
}

// $TXT$ and $QTXT$: with a count n of 0 or more the text lines from the n-th on; with a
// negative count all but the last |n|.
void writeTextLines(std::string_view body, long count, std::string_view prefix, std::string& out) {
  bool limited = count < 0;
  long first = limited ? 1 : count;
  long last = limited ? std::max(countTextLines(body) + count, 0L) : 0;
  long number = 0;
  std::string_view line;
  for (long next = nextWholeLine(body, 0, line); next >= 0;
       next = nextWholeLine(body, static_cast<std::size_t>(next), line)) {
    if (!isTextLine(line)) continue;
    ++number;
    if (number < first) continue;
    if (limited && number > last) break;
    writeBodyLine(line, Defusing::kTextLines, prefix, out);
  }
}

void writeWholeBody(std::string_view body, std::string_view prefix, std::string& out) {
  std::string_view line;
  for (long next = nextWholeLine(body, 0, line); next >= 0;
       next = nextWholeLine(body, static_cast<std::size_t>(next), line)) {
    writeBodyLine(line, Defusing::kWholeBody, prefix, out);
  }
}

// Kludge lines are shown with '@' for their 0x01 and are not wrapped.
void writeKludges(std::string_view kludges, std::string_view prefix, std::string& out) {
  std::string_view line;
  for (long next = nextWholeLine(kludges, 0, line); next >= 0;
       next = nextWholeLine(kludges, static_cast<std::size_t>(next), line)) {
    out.append(prefix);
    if (!line.empty() && line[0] == ftn::kKludgeStart) {
      out.push_back('@');
      line.remove_prefix(1);
    }
    out.append(line);
    out.append(kLineEnd);
  }
}

struct DateParts {
  long day = 0;
  int month = 1;
  long year = 0;
};

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string_view skipWord(std::string_view text, std::string_view& word) {
  std::size_t end = text.find_first_of(" \t");
  if (end == std::string_view::npos) end = text.size();
  word = text.substr(0, end);
  return text.substr(end);
}

// Day, month name and year of the packed message's date text, all numbers read as
// decimal numbers (so "08" is eight).
DateParts readDate(std::string_view date) {
  DateParts parts;
  std::string_view word;
  std::string_view rest = skipWord(skipBlanks(date), word);
  parts.day = ftn::readInteger(word);
  rest = skipWord(skipBlanks(rest), word);
  parts.month = ftn::monthNumber(word);
  skipWord(skipBlanks(rest), word);
  parts.year = ftn::readInteger(word);
  return parts;
}

std::string_view timeOf(std::string_view date) {
  if (date.size() <= kTimePosition) return {};
  std::string_view word;
  skipWord(skipBlanks(date.substr(kTimePosition)), word);
  return word;
}

// Writes the replacement of a single-line placeholder.
void writeField(const TemplateContext& context, Placeholder placeholder, std::string& out) {
  switch (placeholder) {
    case Placeholder::kAbs:
      out.append(context.senderName);
      break;
    case Placeholder::kAbsAdr:
      out.append(context.senderAddress);
      break;
    case Placeholder::kEmp:
      out.append(context.recipientName);
      break;
    case Placeholder::kEmpAdr:
      out.append(context.recipientAddress);
      break;
    case Placeholder::kBet:
      out.append(context.subject);
      break;
    case Placeholder::kMid:
      out.append(context.msgid);
      break;
    case Placeholder::kReply:
      out.append(context.reply);
      break;
    case Placeholder::kGroesse:
      out.append(ftn::formatText("%li", static_cast<long>(context.body.size())));
      break;
    case Placeholder::kDate: {
      DateParts date = readDate(context.date);
      out.append(ftn::formatText("%02i-%02li-%02li", date.month, date.day, date.year));
      break;
    }
    case Placeholder::kDatum: {
      DateParts date = readDate(context.date);
      out.append(ftn::formatText("%02li.%02i.%02li", date.day, date.month, date.year));
      break;
    }
    case Placeholder::kZeit:
      out.append(timeOf(context.date));
      break;
    case Placeholder::kArea:
      out.append(context.area);
      break;
    default:
      break;
  }
}

// Writes the replacement of the placeholder that begins `text` (at its '$'); returns how
// many characters of the template line it takes. No placeholder: the '$' itself, 1.
std::size_t writePlaceholder(const TemplateContext& context, std::string_view text,
                             std::string& out) {
  for (const PlaceholderName& entry : kPlaceholders) {
    if (!ftn::startsWithNoCase(text, entry.name)) continue;
    std::size_t length = entry.name.size();
    switch (entry.placeholder) {
      case Placeholder::kTxt:
      case Placeholder::kQtxt: {
        std::size_t countLength = 0;
        long count = lineCount(text.substr(length), countLength);
        std::string_view prefix = entry.placeholder == Placeholder::kQtxt ? kQuotePrefix : "";
        writeTextLines(context.body, count, prefix, out);
        return length + countLength;
      }
      case Placeholder::kTxtGanz:
        writeWholeBody(context.body, "", out);
        return length;
      case Placeholder::kQtxtGanz:
        writeWholeBody(context.body, kQuotePrefix, out);
        return length;
      case Placeholder::kKludges:
        writeKludges(context.kludges, "", out);
        return length;
      case Placeholder::kQkludges:
        writeKludges(context.kludges, kQuotePrefix, out);
        return length;
      default:
        writeField(context, entry.placeholder, out);
        return length;
    }
  }
  out.push_back('$');
  return 1;
}

void fillLine(const TemplateContext& context, std::string_view line, std::string& out) {
  std::size_t position = 0;
  for (;;) {
    std::size_t dollar = line.find('$', position);
    if (dollar == std::string_view::npos) {
      out.append(line.substr(position));
      out.append(kLineEnd);
      return;
    }
    out.append(line.substr(position, dollar - position));
    position = dollar + writePlaceholder(context, line.substr(dollar), out);
  }
}

}  // namespace

void fillTemplate(const TemplateContext& context, ftn::TextReader& templateText, std::string& out) {
  std::string line;
  while (templateText.readLine(line)) {
    if (line.back() == '\n') line.pop_back();
    fillLine(context, line, out);
  }
}

}  // namespace sievix
