/*
 * Adds, deletes and strips the SEEN-BY and PATH lines of a message text. An edit cuts the text
 * into Line offsets, turns the words of a matching line into Entry values with their net filled in
 * and derives one Splice, which applySplice carries out; killLines instead copies the lines it
 * keeps. The offsets refer to the unchanged input text. Adding looks at the whole text, deleting
 * and killing start at the last origin line. `edited` is written only when the answer is kChanged,
 * and the edits other than addPath refuse netmail.
 */
#include "sievix/filter/seenby_path.h"

#include <optional>
#include <vector>

#include "common/text.h"
#include "sievix/services/body_lines.h"

namespace sievix {

namespace {

// addSeenby knows a line by this word alone; deleting and killing need the whole of kSeenbyLine,
// blank included.
constexpr std::string_view kSeenbyWord = "SEEN-BY";
constexpr std::string_view kSeenbyLine = "SEEN-BY: ";
constexpr std::string_view kPathLine = "\x01PATH: ";
constexpr std::string_view kNewLineEnd = "\r\n";
constexpr unsigned kMaxNumber = 65535;

struct NetNode {
  unsigned net = 0;
  unsigned node = 0;
};

// One line of the text: [start, end) without its line end; `next` lies behind a CR (and
// one LF directly after it) or behind a lone LF.
struct Line {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t next = 0;
};

// '246/5' is kNetNode, a bare '6' kNode; other words, such as '2:246/5' or '70000', are
// kMalformed.
enum class EntryKind { kNetNode, kNode, kMalformed };

struct Entry {
  std::size_t start = 0;
  std::size_t end = 0;
  EntryKind kind = EntryKind::kMalformed;
  bool inRun = false;  // the entry's net is known
  // Net 0 is a mere filler for a bare node outside a run, so inRun has to be asked first.
  NetNode address;
};

// Where a text gets its changed piece: `piece` goes in at `position`, `removed`
// characters from there on go out.
struct Splice {
  std::size_t position = 0;
  std::size_t removed = 0;
  std::string piece;
};

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// For 'ab' CR LF 'cd' from 0, `end` is 2 and `next` is 4. A last line without line end has `next`
// equal to `end`.
Line lineAt(std::string_view text, std::size_t start) {
  Line line{start, start, start};
  while (line.end < text.size() && !isLineEnd(text[line.end])) ++line.end;
  line.next = line.end;
  if (line.next < text.size()) {
    bool crLf =
        text[line.next] == '\r' && line.next + 1 < text.size() && text[line.next + 1] == '\n';
    line.next += crLf ? 2 : 1;
  }
  return line;
}

std::vector<Line> linesFrom(std::string_view text, std::size_t start) {
  std::vector<Line> lines;
  while (start < text.size()) {
    lines.push_back(lineAt(text, start));
    // `next` lies behind `start` every time, since a line has at least one character or a line
    // end, so the loop ends. A text closing with a line end gives no extra empty line.
    start = lines.back().next;
  }
  return lines;
}

std::string_view lineText(std::string_view text, const Line& line) {
  return text.substr(line.start, line.end - line.start);
}

// Decimal digits only, at most 65535.
std::optional<unsigned> readNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the next step reaches at most 65535 * 10 + 9 = 655359 and cannot
    // overflow 32 bits, however long the word is. Leading zeros pass: '007' is 7.
    if (value > kMaxNumber) return std::nullopt;
  }
  return value;
}

// Cuts at the first '/' and wants digits alone on both sides, so a zone or point is refused:
// '2:246/5' fails at the ':', '246/5.1' at the '.'.
std::optional<NetNode> readNetNode(std::string_view text) {
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::optional<unsigned> net = readNumber(text.substr(0, slash));
  std::optional<unsigned> node = readNumber(text.substr(slash + 1));
  if (!net || !node) return std::nullopt;
  return NetNode{*net, *node};
}

std::string formatNetNode(const NetNode& address) {
  return std::to_string(address.net) + "/" + std::to_string(address.node);
}

// A bare node takes the net of the run it stands in; a malformed word ends the run.
void classify(Entry& entry, std::string_view word, std::optional<unsigned>& runNet) {
  if (std::optional<NetNode> full = readNetNode(word)) {
    entry.kind = EntryKind::kNetNode;
    entry.address = *full;
    entry.inRun = true;
    runNet = full->net;
  } else if (std::optional<unsigned> node = readNumber(word)) {
    entry.kind = EntryKind::kNode;
    entry.address = NetNode{runNet.value_or(0), *node};
    entry.inRun = runNet.has_value();
  } else {
    entry.kind = EntryKind::kMalformed;
    // In '246/5 x 6' the 6 must not inherit net 246 across the bad word.
    runNet.reset();
  }
}

// The blank-separated words of [from, end).
std::vector<Entry> entriesOf(std::string_view text, std::size_t from, std::size_t end) {
  std::vector<Entry> entries;
  // Local to the call, so a net never carries over from one line to the next.
  std::optional<unsigned> runNet;
  std::size_t pos = from;
  for (;;) {
    while (pos < end && text[pos] == ' ') ++pos;
    if (pos >= end) break;
    Entry entry;
    entry.start = pos;
    while (pos < end && text[pos] != ' ') ++pos;
    entry.end = pos;
    classify(entry, text.substr(entry.start, entry.end - entry.start), runNet);
    entries.push_back(entry);
  }
  return entries;
}

// The entries of a SEEN-BY line: behind "SEEN-BY" and its colon, if any.
std::vector<Entry> seenbyEntries(std::string_view text, const Line& line) {
  std::size_t from = line.start + kSeenbyWord.size();
  // A blank behind the colon is not needed: 'SEEN-BY:246/5' gives its entry too.
  if (from < line.end && text[from] == ':') ++from;
  return entriesOf(text, from, line.end);
}

// The entries behind the colon of a line that begins with `prefix` ("SEEN-BY: ",
// 0x01 "PATH: ").
std::vector<Entry> prefixedEntries(std::string_view text, const Line& line,
                                   std::string_view prefix) {
  // Starts on the blank that ends the prefix, which entriesOf skips. The caller must have matched
  // the prefix, or the start could lie behind the line.
  return entriesOf(text, line.start + prefix.size() - 1, line.end);
}

// Compares numbers, not spelling, so '0246/5' stands for 246/5. The inRun test keeps a bare '5'
// outside a run from passing for 0/5.
bool standsFor(const Entry& entry, const NetNode& address) {
  return entry.kind != EntryKind::kMalformed && entry.inRun && entry.address.net == address.net &&
         entry.address.node == address.node;
}

// Where the distribution lines are looked for: from the last origin line on, or the whole
// text without one.
std::size_t distributionStart(std::string_view text) {
  long origin = findLastOriginLine(text);
  // The negative answer has to be caught before the cast, which would make a huge offset of it.
  return origin < 0 ? 0 : static_cast<std::size_t>(origin);
}

DistributionEdit applySplice(std::string_view text, const Splice& splice, std::size_t maxSize,
                             std::string& edited) {
  // The limit itself is still allowed. `removed` must not exceed the text size, or the subtraction
  // wraps.
  if (text.size() - splice.removed + splice.piece.size() > maxSize) {
    return DistributionEdit::kTooLarge;
  }
  // `text` must not be a view of `edited`, which is overwritten here while the tail of `text` is
  // still to be read.
  edited.assign(text.substr(0, splice.position));
  edited += splice.piece;
  edited += text.substr(splice.position + splice.removed);
  return DistributionEdit::kChanged;
}

// A new last line `prefix` + `value`, behind a line end that the text gets if it lacks one.
DistributionEdit appendLine(std::string_view text, std::string_view prefix, std::string_view value,
                            std::size_t maxSize, std::string& edited) {
  Splice splice{text.size(), 0, {}};
  if (text.empty() || !isLineEnd(text.back())) splice.piece += kNewLineEnd;
  splice.piece += prefix;
  splice.piece += value;
  splice.piece += kNewLineEnd;
  return applySplice(text, splice, maxSize, edited);
}

// ---- ADD_SEENBY --------------------------------------------------------------------------

enum class RunPlace { kNoRun, kPresent, kInsert };

// The node's place in the first run of its net: in front of the first greater node. In
// front of the run's first node it goes right behind the '/' of that net/node entry.
RunPlace placeInRun(std::string_view text, const std::vector<Entry>& entries, std::size_t first,
                    const NetNode& address, Splice& splice) {
  std::string node = std::to_string(address.node);
  std::size_t j = first;
  // The net/node entry at `first` enters the loop unconditionally, so j - 1 is a valid index
  // behind it. The run ends at the next net/node entry or malformed word.
  for (; j < entries.size() &&
         (j == first || (entries[j].kind == EntryKind::kNode && entries[j].inRun));
       ++j) {
    if (entries[j].address.node == address.node) return RunPlace::kPresent;
    if (entries[j].address.node < address.node) continue;
    if (j == first) {
      // Node 3 in '246/5 9' gives '246/3 5 9': the 5 becomes a bare node and keeps its net.
      splice.position = text.find('/', entries[j].start) + 1;
      splice.piece = node + " ";
    } else {
      // Node 7 in '246/5 9' stops at the 9 and goes in behind the 5: '246/5 7 9'.
      splice.position = entries[j - 1].end;
      splice.piece = " " + node;
    }
    return RunPlace::kInsert;
  }
  // No greater node: 12 makes '246/5 9 12'. It must stay in front of a following net/node entry,
  // whose net it would otherwise take.
  splice.position = entries[j - 1].end;
  splice.piece = " " + node;
  return RunPlace::kInsert;
}

// The first net/node entry of the net, in text order, decides the answer. `splice` is filled in
// only for kInsert.
RunPlace placeInFirstRun(std::string_view text, const std::vector<Line>& lines,
                         const NetNode& address, Splice& splice) {
  for (const Line& line : lines) {
    std::vector<Entry> entries = seenbyEntries(text, line);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].kind == EntryKind::kNetNode && entries[i].address.net == address.net) {
        return placeInRun(text, entries, i, address, splice);
      }
    }
  }
  return RunPlace::kNoRun;
}

// In front of the first net/node entry whose net merely begins with the digits of the
// address's net ('2461/5' for 246), taking the place of the blank in front of it.
bool placeBeforeLongerNet(std::string_view text, const std::vector<Line>& lines,
                          const NetNode& address, Splice& splice) {
  std::string net = std::to_string(address.net);
  for (const Line& line : lines) {
    for (const Entry& entry : seenbyEntries(text, line)) {
      if (entry.kind != EntryKind::kNetNode) continue;
      std::string_view word = text.substr(entry.start, entry.end - entry.start);
      std::string_view entryNet = word.substr(0, word.find('/'));
      // Nets are compared as digit strings here: 246 begins '2461' but not '2500'.
      if (entryNet.size() <= net.size() || !ftn::startsWith(entryNet, net)) continue;
      if (entry.start > line.start && text[entry.start - 1] == ' ') {
        // Nothing is removed; the old blank ends up behind the new entry: ' 2461/5' becomes '
        // 246/7 2461/5'. As a full net/node entry follows, no bare node changes its net.
        splice.position = entry.start - 1;
        splice.piece = " " + formatNetNode(address);
      } else {
        // For an entry right behind the colon: 'SEEN-BY:2461/5' becomes 'SEEN-BY:246/7 2461/5'.
        splice.position = entry.start;
        splice.piece = formatNetNode(address) + " ";
      }
      return true;
    }
  }
  return false;
}

std::vector<Line> seenbyLines(std::string_view text) {
  std::vector<Line> lines;
  for (const Line& line : linesFrom(text, 0)) {
    if (ftn::startsWith(lineText(text, line), kSeenbyWord)) lines.push_back(line);
  }
  return lines;
}

// ---- DEL_SEENBY, DEL_PATH ------------------------------------------------------------------

// What goes when entries[i] leaves its line.
Splice entryRemoval(std::string_view text, const Line& line, const std::vector<Entry>& entries,
                    std::size_t i) {
  const Entry& entry = entries[i];
  Splice splice;
  if (entry.kind == EntryKind::kNetNode && i + 1 < entries.size() &&
      entries[i + 1].kind == EntryKind::kNode) {
    // '246/5 6' becomes '246/6': the bare node takes over the net.
    splice.position = text.find('/', entry.start) + 1;
    // With '246/5 6' at offset 9, the position is 13 and the 6 starts at 15, so the two characters
    // '5 ' go. This case has to come first: taking out the whole entry would leave the 6 without
    // its net.
    splice.removed = entries[i + 1].start - splice.position;
  } else if (entries.size() == 1) {
    splice.position = line.start;  // the line keeps only its line end
    splice.removed = line.end - line.start;
  } else if (i + 1 < entries.size()) {
    splice.position = entry.start;
    // Deleting the 6 from '246/5 6 7' takes '6 ' and leaves '246/5 7'. Another entry follows, so a
    // blank is there to take.
    splice.removed = entry.end - entry.start + 1;  // with the blank behind it
  } else {
    splice.position = entry.start;
    splice.removed = entry.end - entry.start;
    // The index is valid because an entry lies behind its line's prefix. '246/5 6' without the 6
    // becomes '246/5'.
    if (text[entry.start - 1] == ' ') {  // the last entry goes with the blank in front
      --splice.position;
      ++splice.removed;
    }
  }
  return splice;
}

DistributionEdit deleteEntry(std::string_view text, std::string_view argument, bool netmail,
                             std::string_view prefix, std::string& edited) {
  // Asked before the address is read, so netmail with an unreadable address is answered with
  // kNetmailRefused too.
  if (netmail) return DistributionEdit::kNetmailRefused;
  std::optional<NetNode> address = readNetNode(ftn::trimBoth(argument));
  if (!address) return DistributionEdit::kBadAddress;
  for (const Line& line : linesFrom(text, distributionStart(text))) {
    if (!ftn::startsWith(lineText(text, line), prefix)) continue;
    std::vector<Entry> entries = prefixedEntries(text, line, prefix);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!standsFor(entries[i], *address)) continue;
      // One call removes one entry; later duplicates stay. A removal never lengthens the text, so
      // this limit cannot give kTooLarge.
      return applySplice(text, entryRemoval(text, line, entries, i), text.size(), edited);
    }
  }
  return DistributionEdit::kNotFound;
}

// Copies the part before the start unchanged, then each line that does not begin with the prefix,
// together with its own line end. A killed line loses its line end too, whereas deleteEntry may
// leave an empty line. Case is ignored here, but not in deleteEntry.
DistributionEdit killLines(std::string_view text, bool netmail, std::string_view prefix,
                           std::string& edited) {
  if (netmail) return DistributionEdit::kNetmailRefused;
  std::size_t start = distributionStart(text);
  std::string kept(text.substr(0, start));
  bool killed = false;
  for (const Line& line : linesFrom(text, start)) {
    if (ftn::startsWithNoCase(lineText(text, line), prefix)) {
      killed = true;
      continue;
    }
    kept += text.substr(line.start, line.next - line.start);
  }
  if (!killed) return DistributionEdit::kUnchanged;
  edited = std::move(kept);
  return DistributionEdit::kChanged;
}

}  // namespace

DistributionEdit addSeenby(std::string_view text, std::string_view argument, bool netmail,
                           std::size_t maxSize, std::string& edited) {
  if (netmail) return DistributionEdit::kNetmailRefused;
  std::string_view written = ftn::trimBoth(argument);
  std::optional<NetNode> address = readNetNode(written);
  if (!address) return DistributionEdit::kBadAddress;
  std::vector<Line> lines = seenbyLines(text);
  // The address goes in as written, merely trimmed, so leading zeros are kept.
  if (lines.empty()) return appendLine(text, kSeenbyLine, written, maxSize, edited);
  Splice splice;
  RunPlace place = placeInFirstRun(text, lines, *address, splice);
  if (place == RunPlace::kPresent) return DistributionEdit::kUnchanged;
  // The second search runs only on kNoRun, so it cannot overwrite a place found in a run of the
  // same net.
  if (place == RunPlace::kNoRun && !placeBeforeLongerNet(text, lines, *address, splice)) {
    splice.position = lines.back().end;
    // The full address is needed, as a bare node would fall under the net of the line's last run.
    splice.piece = " " + std::string(written);
  }
  return applySplice(text, splice, maxSize, edited);
}

DistributionEdit delSeenby(std::string_view text, std::string_view argument, bool netmail,
                           std::string& edited) {
  return deleteEntry(text, argument, netmail, kSeenbyLine, edited);
}

DistributionEdit delPath(std::string_view text, std::string_view argument, bool netmail,
                         std::string& edited) {
  return deleteEntry(text, argument, netmail, kPathLine, edited);
}

DistributionEdit killSeenby(std::string_view text, bool netmail, std::string& edited) {
  return killLines(text, netmail, kSeenbyLine, edited);
}

DistributionEdit killPath(std::string_view text, bool netmail, std::string& edited) {
  return killLines(text, netmail, kPathLine, edited);
}

// Extends the last PATH line or starts one. The address is added even if the path already holds
// it, since the order of a path is that of its entries and nothing is sorted in.
DistributionEdit addPath(std::string_view text, std::string_view argument, std::size_t maxSize,
                         std::string& edited) {
  std::string_view written = ftn::trimBoth(argument);
  std::optional<NetNode> address = readNetNode(written);
  if (!address) return DistributionEdit::kBadAddress;
  std::optional<Line> last;
  for (const Line& line : linesFrom(text, 0)) {
    if (ftn::startsWith(lineText(text, line), kPathLine)) last = line;
  }
  if (!last) return appendLine(text, kPathLine, written, maxSize, edited);
  std::optional<unsigned> lastNet;
  for (const Entry& entry : prefixedEntries(text, *last, kPathLine)) {
    if (entry.kind == EntryKind::kNetNode) lastNet = entry.address.net;
  }
  Splice splice{last->end, 0, " "};
  // Behind '246/5 2461/1', 2461/7 is added as ' 7' but 246/7 as ' 246/7'. An empty lastNet equals
  // no net, so a line without a net/node entry gets the full form.
  splice.piece += lastNet == address->net ? std::to_string(address->node) : formatNetNode(*address);
  return applySplice(text, splice, maxSize, edited);
}

}  // namespace sievix
