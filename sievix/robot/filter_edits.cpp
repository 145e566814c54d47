#include "sievix/robot/filter_edits.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/charset.h"
#include "common/cp437.h"
#include "common/text.h"
#include "common/text_io.h"
#include "platform/platform.h"
#include "sievix/filter/filter_parser.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// The mark %PASSIV puts in front of every line of a criterion (a comment to the parser).
constexpr std::string_view kPassiveMark = ";PASSIV:";

// What a reader of text files sees of a file: its bytes up to a byte 0x1A, a UTF-8 file
// as CP437 (and how to write it back in its own encoding).
ftn::DecodedText textFileContent(std::string_view bytes) {
  return ftn::decodeTextFile(bytes.substr(0, bytes.find(static_cast<char>(ftn::kEndOfFileMark))));
}

// The encoding the filter file has now (a new one gets CP437).
ftn::DetectedEncoding encodingOfFilter(Session& session, const std::string& path) {
  std::string bytes;
  if (session.robot.files.read(path, bytes) != FileRead::kOk) return {};
  return textFileContent(bytes).encoding;
}

// The line end the file uses: CR LF when its first line ends so, else LF.
std::string_view lineEndOf(std::string_view content) {
  std::size_t end = content.find('\n');
  return end != std::string_view::npos && end > 0 && content[end - 1] == '\r' ? "\r\n" : "\n";
}

// The lines of a block with the given line end in place of "\n".
std::string withLineEnd(const std::string& block, std::string_view lineEnd) {
  if (lineEnd == "\n") return block;
  std::string converted;
  for (char c : block) {
    if (c == '\n') {
      converted.append(lineEnd);
    } else {
      converted += c;
    }
  }
  return converted;
}

void reportFilterNotWritten(Session& session, const std::string& path) {
  sayAndLog(session, ftn::formatText(
                         "Fehler beim Schreiben von %s! Filterdatei bleibt unverändert."_cp.c_str(),
                         path.c_str()));
}

// ---- %NEU and %ADD -----------------------------------------------------------------------

// The old filter file as the block is appended to it: what a text reader sees of it, ending
// with a line break, so that the block begins a line of its own.
std::optional<std::string> oldFilterForAppend(Session& session, const std::string& path) {
  std::string bytes;
  switch (session.robot.files.read(path, bytes)) {
    case FileRead::kOk:
      break;
    case FileRead::kMissing:
      return std::string();
    case FileRead::kUnreadable:
      return std::nullopt;
  }
  std::string content = textFileContent(bytes).text;
  if (!content.empty() && content.back() != '\n') content.append(lineEndOf(content));
  return content;
}

void reportFilterTooLarge(Session& session, const std::string& path) {
  sayAndLog(
      session,
      ftn::formatText(
          "Filterdatei %s würde größer als %lu KB! Filterdatei bleibt unverändert."_cp.c_str(),
          path.c_str(), static_cast<unsigned long>(session.robot.limits.filterBytes / 1024)));
}

// ---- %DEL, %PASSIV, %AKTIV, %SEND_LOG, %SEND_STAT ----------------------------------------

// One walk over the filter file. The reply lines wait until the new file is in place.
struct Rewrite {
  RemoteCommand command = RemoteCommand::kDelete;
  std::string argument;
  std::string_view lineEnd = "\n";
  std::string output;
  std::string replyLines;
  bool copying = true;
  bool found = false;
};

FilterKeyword settingKeyword(RemoteCommand command) {
  return command == RemoteCommand::kSendLog ? FilterKeyword::kSendLog : FilterKeyword::kSendStat;
}

std::string settingValue(const Rewrite& rewrite) {
  std::string value(filterKeywordName(settingKeyword(rewrite.command)));
  value += ' ';
  if (rewrite.argument.empty() || rewrite.argument.front() != '=') value += "= ";
  return value + rewrite.argument;
}

// Send_Log and Send_Stat: every line that sets the value is replaced, the blanks in front
// of its keyword kept.
void rewriteSettingLine(Rewrite& rewrite, std::string_view line, std::string_view end) {
  if (filterLineKeyword(line) != settingKeyword(rewrite.command)) {
    rewrite.output.append(line).append(end);
    return;
  }
  rewrite.output += line.substr(0, line.find_first_not_of(' '));
  rewrite.output += settingValue(rewrite);
  rewrite.output += rewrite.lineEnd;
  rewrite.found = true;
  rewrite.replyLines +=
      ftn::formatText("Wert geändert auf '%s'"_cp.c_str(), rewrite.argument.c_str());
}

const char* criterionReply(RemoteCommand command) {
  switch (command) {
    case RemoteCommand::kDelete:
      return "Kriterium gelöscht: %s\n"_cp.c_str();
    case RemoteCommand::kPassive:
      return "Kriterium passiv: %s\n";
    default:
      return "Kriterium aktiv: %s\n";
  }
}

// A criterion's first line: a Kriterium line, active or made passive.
bool beginsCriterion(std::string_view line) {
  if (ftn::startsWith(line, kPassiveMark)) line.remove_prefix(kPassiveMark.size());
  return filterLineKeyword(line) == FilterKeyword::kCriterion;
}

// %DEL, %PASSIV, %AKTIV: a criterion runs from its first line to the line before the next
// criterion's first line; it is chosen when its first line holds the argument (ASCII case
// ignored).
void rewriteCriterionLine(Rewrite& rewrite, std::string_view line, std::string_view end) {
  if (beginsCriterion(line)) {
    rewrite.copying = ftn::findTextNoCase(line, rewrite.argument) < 0;
    if (!rewrite.copying) {
      rewrite.found = true;
      rewrite.replyLines +=
          ftn::formatText(criterionReply(rewrite.command), rewrite.argument.c_str());
    }
  }
  if (rewrite.copying) {
    rewrite.output.append(line).append(end);
  } else if (rewrite.command == RemoteCommand::kPassive) {
    if (line.empty() || line.front() != ';') rewrite.output += kPassiveMark;
    rewrite.output.append(line).append(end);
  } else if (rewrite.command == RemoteCommand::kActive) {
    if (ftn::startsWith(line, kPassiveMark)) line.remove_prefix(kPassiveMark.size());
    rewrite.output.append(line).append(end);
  }
}

// The file is read line by line as the parser reads it; each line is written back with the
// file's line end where it had one.
void walkFilterFile(Rewrite& rewrite, std::string_view content) {
  bool setting =
      rewrite.command == RemoteCommand::kSendLog || rewrite.command == RemoteCommand::kSendStat;
  platform::File file = platform::File::fromMemory(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  ftn::TextReader reader(file);
  std::string piece;
  while (readFilterLine(reader, piece)) {
    bool ended = piece.back() == '\n';
    std::string_view line(piece.data(), ended ? piece.size() - 1 : piece.size());
    std::string_view end = ended ? rewrite.lineEnd : std::string_view();
    if (setting) {
      rewriteSettingLine(rewrite, line, end);
    } else {
      rewriteCriterionLine(rewrite, line, end);
    }
  }
  if (setting && !rewrite.found) {
    rewrite.output.append(rewrite.lineEnd);
    rewrite.output += settingValue(rewrite);
    rewrite.replyLines += "Neues Kommando hinzugefügt."_cp.view();
    rewrite.found = true;
  }
}

// Writes the walked file in the filter file's place; false when it stays as it was. A file
// that would grow beyond the filter limit (%PASSIV adds to every line) is not written.
bool putRewrittenFilter(Session& session, const Rewrite& rewrite, std::size_t oldSize,
                        const ftn::DetectedEncoding& encoding) {
  const std::string& path = session.request.filterPath;
  if (rewrite.output.size() > session.robot.limits.filterBytes && rewrite.output.size() > oldSize) {
    reportFilterTooLarge(session, path);
    return false;
  }
  switch (session.robot.files.replace(path, ftn::encodeTextFile(rewrite.output, encoding))) {
    case FileWrite::kWritten:
      return true;
    case FileWrite::kNotCreated:
    case FileWrite::kExists:
      sayAndLog(session, cannotOpen(path + ".TMP"));
      return false;
    case FileWrite::kNotWritten:
      break;
  }
  reportFilterNotWritten(session, path);
  return false;
}

}  // namespace

void sendFilter(Session& session) {
  sendFile(session, session.request.filterPath, session.request.filterPath);
  session.outcome |= kContentSent;
}

BlockEnd writeFilterBlock(Session& session, std::size_t position, bool append) {
  const std::string& path = session.request.filterPath;
  std::optional<std::string> content = append ? oldFilterForAppend(session, path) : std::string();
  if (!content) {
    sayAndLog(session, cannotOpen(path));
    return {position, false};
  }
  std::string block;
  BlockEnd end = copyTextBlock(session.request.body, position, block, BlockMode::kFilter);
  *content += withLineEnd(block, content->empty() ? "\n" : lineEndOf(*content));
  if (content->size() > session.robot.limits.filterBytes) {
    reportFilterTooLarge(session, path);
    return end;
  }
  // A filter file written as UTF-8 stays UTF-8, a new one (and a CP437 one) is CP437.
  switch (session.robot.files.replace(
      path, ftn::encodeTextFile(*content, encodingOfFilter(session, path)))) {
    case FileWrite::kWritten:
      break;
    case FileWrite::kNotCreated:
    case FileWrite::kExists:
      sayAndLog(session, cannotOpen(path));
      return {position, false};  // the block's lines are read as commands
    case FileWrite::kNotWritten:
      reportFilterNotWritten(session, path);
      return end;
  }
  say(session, append
                   ? "Das neue Kriterium wurde an die Filterdatei angehängt."_cp.view()
                   : "Die alte Filterdatei wurde durch die zugeschickte neue ersetzt."_cp.view());
  session.outcome |= kFilterChanged;
  return end;
}

void rewriteFilterFile(Session& session, std::string_view line, RemoteCommand command) {
  const std::string& path = session.request.filterPath;
  std::string bytes;
  if (session.robot.files.read(path, bytes) != FileRead::kOk) {
    sayAndLog(session, cannotOpen(path));
    return;
  }
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) {
    sayAndLog(
        session,
        "Kein Kriterium angegeben, %DEL nicht ausgeführt.\r\nFormat: %DEL <Kriterium>"_cp.view());
    return;
  }
  Rewrite rewrite;
  rewrite.command = command;
  rewrite.argument = ftn::trimBoth(line.substr(blank + 1));
  const ftn::DecodedText content = textFileContent(bytes);
  rewrite.lineEnd = lineEndOf(content.text);
  walkFilterFile(rewrite, content.text);
  // A walk that found nothing gives back the file as it was: it is left alone.
  if (rewrite.found &&
      !putRewrittenFilter(session, rewrite, content.text.size(), content.encoding)) {
    return;
  }
  say(session, rewrite.replyLines);
  if (!rewrite.found) {
    say(session, ftn::formatText("Kriterium nicht gefunden: '%s'\n", rewrite.argument.c_str()));
  }
  session.outcome |= kFilterChanged;
}

}  // namespace sievix
