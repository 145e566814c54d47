#include "sievix/filter/once_list.h"

#include <string>

#include "common/text.h"
#include "common/text_io.h"
#include "platform/platform.h"
#include "sievix/services/file_io.h"

namespace sievix {

namespace {

// The key as the list file holds it: bytes that would end its line or the file, and a ';'
// that would make it a comment, stand as '_'.
std::string storedKey(std::string_view key) {
  std::string stored(key);
  for (char& c : stored) {
    if (c == '\r' || c == '\n' || c == ftn::kEndOfFileMark) c = '_';
  }
  if (!stored.empty() && stored.front() == ';') stored.front() = '_';
  return stored;
}

void logCannotCreate(const OnceList& list, ActionContext& context) {
  logMessage(context.log, LogClass::kError,
             ftn::formatText("  Kann '%s' nicht erstellen.", list.fileName.c_str()));
}

void readKeys(platform::File& file, OnceList& list, Log& log) {
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  noteTextFile(log, list.path, reader.facts());
  list.encoding = reader.facts().encoding;
  std::string line;
  while (reader.readLine(line, std::string::npos)) {
    if (line.front() == ';') continue;
    if (line.back() == '\n') line.pop_back();
    list.keys.push_back(storedKey(line));
  }
}

// Takes the list into the cache; false when it cannot be had (logged). A real run creates a
// missing file, a dry run takes it as empty and caches nothing.
bool load(OnceList& list, const FilterLine& onceLine, ActionContext& context, bool dryRun) {
  list.keys.clear();
  list.loaded = false;
  list.encoding = {};
  list.fileName = onceLine.text;
  UserScope user = userScopeOf(context.user);
  std::optional<std::string> path =
      userFile({context.environment.confinement, user, onceLine.lineNumber}, onceLine.text,
               FileUse::kAppend, context.log);
  if (!path) return false;
  list.path = std::move(*path);
  if (platform::fileExists(list.path)) {
    platform::File file = platform::File::open(list.path, platform::OpenMode::kRead);
    if (!file.isOpen()) {
      logCannotCreate(list, context);
      return false;
    }
    readKeys(file, list, context.log);
  } else if (dryRun) {
    return false;
  } else if (platform::directoryExists(list.path) ||
             !platform::File::open(list.path, platform::OpenMode::kAppend).isOpen()) {
    logCannotCreate(list, context);
    return false;
  }
  list.loaded = true;
  return true;
}

// The byte at `offset`, or -1.
int byteAt(platform::File& file, std::int64_t offset) {
  return file.seek(offset) ? file.readByte() : -1;
}

// Appends the key as a line of its own. A last line without line end is ended first, and
// a DOS end mark at the end of the file is removed, so that the key is read back later.
bool appendKey(const OnceList& list, std::string_view key) {
  platform::File file = platform::File::open(list.path, platform::OpenMode::kReadWrite);
  if (!file.isOpen()) {
    // Gone since it was read: a new file, which holds nothing yet.
    file = platform::File::open(list.path, platform::OpenMode::kCreateNew);
    if (!file.isOpen()) return false;
  }
  std::int64_t size = file.size();
  if (size < 0) return false;
  const std::int64_t original = size;
  while (size > 0 && byteAt(file, size - 1) == ftn::kEndOfFileMark) --size;
  if (size != original && !(file.seek(size) && file.truncate(size))) return false;
  std::string line;
  if (size > 0 && byteAt(file, size - 1) != '\n') line = "\r\n";
  line.append(ftn::encodeTextFile(key, {list.encoding.encoding, false}));
  line.append("\r\n");
  return file.seek(size) && file.write(line) && file.close();
}

// The list with the key as a line of its own behind what it holds (the staged content of the
// packet, or the file's), handed to the outbox: it is written with the packet's commit. A
// last line without line end is ended first, and a DOS end mark at the end is removed.
bool stageKey(const OnceList& list, std::string_view key, Outbox& outbox) {
  std::string content;
  bool removed = false;
  if (!outbox.staged(list.path, content, removed)) {
    std::vector<std::uint8_t> bytes;
    if (readWholeFile(list.path, bytes) == FileRead::kUnreadable) return false;
    content.assign(bytes.begin(), bytes.end());
  }
  while (!content.empty() && content.back() == ftn::kEndOfFileMark) content.pop_back();
  if (!content.empty() && content.back() != '\n') content += "\r\n";
  content += ftn::encodeTextFile(key, {list.encoding.encoding, false});
  content += "\r\n";
  return outbox.replace(list.path, content).ok();
}

bool recorded(const OnceList& list, std::string_view key) {
  for (const std::string& known : list.keys) {
    if (ftn::equalsNoCase(known, key)) return true;
  }
  return false;
}

}  // namespace

OnceAnswer onceListCheck(OnceList& list, std::string_view senderKey, const FilterLine& onceLine,
                         ActionContext& context, bool dryRun) {
  if (!list.loaded || !ftn::equalsNoCase(list.fileName, onceLine.text)) {
    if (!load(list, onceLine, context, dryRun)) return OnceAnswer::kRun;
  }
  std::string key = storedKey(senderKey);
  if (recorded(list, key)) return OnceAnswer::kAlreadyRun;
  if (dryRun) return OnceAnswer::kRun;
  Outbox* outbox = context.mail.outbox;
  bool written =
      outbox != nullptr && outbox->active() ? stageKey(list, key, *outbox) : appendKey(list, key);
  if (!written) logCannotCreate(list, context);
  list.keys.push_back(std::move(key));
  return OnceAnswer::kRun;
}

}  // namespace sievix
