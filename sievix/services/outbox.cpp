/*
 * Collects the output of one unit of work as temporary files beside their targets, together with
 * an ordered list of steps, and later carries those steps out on the real names. begin() sets the
 * stage list, in which reserve() notes each temporary name before the file exists; stage() fills
 * the file and adds its step. The steps can be turned into journal lines and back, and
 * finishOutputs() executes them. Each step first looks at what is already on the disk, so a list
 * that was interrupted can be run again. handOver() lets go of the steps and leaves their files in
 * place, while discard() deletes them; removeStaged() and removeAbandonedStage() clean up from the
 * stage list alone.
 */
#include "sievix/services/outbox.h"

#include <algorithm>
#include <array>

#include "common/file_names.h"
#include "common/text.h"
#include "formats/stored_message.h"
#include "platform/platform.h"
#include "sievix/runtime/log.h"

namespace sievix {

namespace {

constexpr platform::NameCase kExact = platform::NameCase::kExact;
constexpr std::string_view kJournalWord = "out";
// Fields are written as they are, so no path may contain a tab or a line break: decodeOutputStep
// counts on exactly six fields in a line.
constexpr char kField = '\t';
// Bounds the search for a free number when other programs keep taking the names first.
constexpr int kMaxNameAttempts = 1000;
constexpr std::size_t kCopyBlock = 64 * 1024;
// removeAbandonedStage searches for this stem to find the process number behind it, so the name
// format and that search have to change together.
constexpr std::string_view kTemporaryStem = "SVQ";

// The same file whatever its spelling ('\' or '/', relative or absolute, letter case).
std::string identity(const std::string& path) {
  // The result serves for comparison only; steps keep the spelling they were given. Only ASCII
  // letters are folded.
  std::string absolute = platform::absolutePath(path);
  ftn::lowerAscii(absolute);
  return absolute;
}

void logFailure(Log& log, const std::string& path, const ftn::PublishResult& result) {
  logMessage(log, LogClass::kError, ftn::formatText("  Kann '%s' nicht erstellen.", path.c_str()));
  logMessage(log, LogClass::kError, ftn::causeLine(result));
}

// Reads the whole file; fewer bytes than its size promised count as a failure.
bool readFile(const std::string& path, std::string& bytes) {
  platform::File file = platform::File::open(path, platform::OpenMode::kRead, kExact);
  if (!file.isOpen()) return false;
  std::int64_t size = file.size();
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return file.read(bytes.data(), bytes.size()) == bytes.size();
}

// ---- Steps ---------------------------------------------------------------------------

bool finishNumbered(const OutputStep& step, NameCounters& counters, Log& log) {
  // No temporary file means that an earlier run has already finished this step.
  if (!platform::fileExists(step.temporaryPath, kExact)) return true;
  // The file can already have its number while the temporary name still exists, when a run stopped
  // between the two. Only the temporary name goes then; publishing again would deliver the same
  // mail twice.
  if (ftn::publishedAlready(step.temporaryPath, step.target, step.extension)) {
    return ftn::unpublish(step.temporaryPath);
  }
  // Starts as a failure, so that finding no free name at the first attempt is not taken for
  // success.
  ftn::PublishResult result{ftn::PublishStep::kCreate, 0};
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::string name = nextFreeName(step.target, step.extension, counters);
    if (name.empty()) break;
    result = ftn::publishKept(step.temporaryPath, name, false);
    // Only a name that was taken between the search and the publishing is worth another number;
    // success and every other error end the loop.
    if (result.failed != ftn::PublishStep::kExists) break;
  }
  // The target of a numbered step is its directory, so that is what the log shows.
  if (!result.ok()) logFailure(log, step.target, result);
  return result.ok();
}

bool finishReplaceOrCreate(const OutputStep& step, Log& log) {
  if (!platform::fileExists(step.temporaryPath, kExact)) return true;
  // The last argument allows an existing file to be overwritten, which only kReplace may do.
  ftn::PublishResult result =
      ftn::publishKept(step.temporaryPath, step.target, step.kind == OutputKind::kReplace);
  if (result.failed == ftn::PublishStep::kExists) {
    // Someone else took the name meanwhile: the new file is not forced over it.
    logFailure(log, step.target, result);
    // The step then counts as done although its bytes are dropped. If it stayed open, each later
    // run would meet the same taken name again.
    return ftn::unpublish(step.temporaryPath);
  }
  if (!result.ok()) logFailure(log, step.target, result);
  return result.ok();
}

// The target itself, or, when it was taken meanwhile, the name with its last character
// running through '0'-'9' and 'A'-'Z'.
bool finishMove(const OutputStep& step, Log& log) {
  // The copy gets its name before the source is deleted, so a stop in between leaves both. The
  // next run finds no temporary file, skips this part and only deletes the source.
  if (platform::fileExists(step.temporaryPath, kExact)) {
    std::string target = step.target;
    ftn::PublishResult result = ftn::publishKept(step.temporaryPath, target, false);
    // Goes on only while the name is taken. For a taken "X.PKT" it tries X.PK0 to X.PK9, then
    // jumps from '9' to 'A' and runs from X.PKA to X.PKZ, 36 names in all.
    for (char c = '0'; result.failed == ftn::PublishStep::kExists && c <= 'Z';
         c = c == '9' ? 'A' : static_cast<char>(c + 1)) {
      target.back() = c;
      result = ftn::publishKept(step.temporaryPath, target, false);
    }
    if (!result.ok()) {
      logFailure(log, step.target, result);
      // Leaving here keeps the source, which may be the only copy under a regular name.
      return false;
    }
  }
  // A source that cannot be deleted is logged but does not fail the step, since its content has
  // arrived at the target.
  if (platform::fileExists(step.source) && !ftn::unpublish(step.source, platform::NameCase::kAny)) {
    logMessage(log, LogClass::kFileError,
               ftn::formatText("Kann Datei %s nicht l\x94schen!", step.source.c_str()));
  }
  return true;
}

// A target that is already gone counts as removed, which makes the step repeatable.
bool finishRemove(const OutputStep& step) {
  return !platform::fileExists(step.target) ||
         ftn::unpublish(step.target, platform::NameCase::kAny);
}

// An append step's temporary file, under the target's lock and before the first of its
// bytes is written, takes a name that holds the offset where they go: "<temporary>.<offset>".
// A later run that finds it so knows where they stand; it never takes bytes that another
// program appended meanwhile for its own, nor cuts them off.
struct AppendMark {
  std::string path;
  std::int64_t offset = -1;
};

// Finds the mark of an interrupted append: for "SVQ812_3.TMP" a file "SVQ812_3.TMP.4096" gives
// offset 4096. Names with anything but digits behind the dot are passed over.
std::optional<AppendMark> findAppendMark(const std::string& temporaryPath) {
  const std::string directory = ftn::directoryOf(temporaryPath);
  const std::string name = temporaryPath.substr(directory.size());
  for (const std::string& found : platform::listFiles(directory, name + ".*")) {
    std::string_view digits = std::string_view(found).substr(name.size() + 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    return AppendMark{directory + found, ftn::readInteger(digits)};
  }
  return std::nullopt;
}

// How many of `bytes` stand in the file from `offset` on, when what stands there from
// `offset` to the end is the beginning of `bytes` (or all of them); -1 when it is not.
std::int64_t writtenBefore(platform::File& file, std::int64_t offset, std::int64_t size,
                           std::string_view bytes) {
  // The file is shorter than when the append began, so it was emptied or cut and our bytes are
  // gone.
  if (size < offset) return -1;
  // With offset 100 and 50 bytes to append, a file of 130 bytes has 30 to compare and the result
  // is 30. At 170 bytes only our 50 are compared, and what follows them belongs to others. At
  // exactly 100 nothing was written and the result is 0.
  std::int64_t length = std::min<std::int64_t>(size - offset, std::ssize(bytes));
  std::string there(static_cast<std::size_t>(length), '\0');
  if (!file.seek(offset) || file.read(there.data(), there.size()) != there.size()) return -1;
  if (there != bytes.substr(0, there.size())) return -1;
  return length == std::ssize(bytes) || offset + length == size ? length : -1;
}

// The names on the disk tell how far an earlier run came. Neither name: the append is complete.
// Only the temporary name: nothing has been written yet. Both: the rename was cut short and is
// completed first. Only the mark: the append may have stopped anywhere, and the target has to be
// compared with the bytes.
bool finishAppend(const OutputStep& step, Log& log) {
  std::optional<AppendMark> mark = findAppendMark(step.temporaryPath);
  if (!platform::fileExists(step.temporaryPath, kExact)) {
    if (!mark) return true;  // appended, and its temporary file gone
  } else if (mark) {
    // The rename to the mark was cut in half (a link and an unlink): the file stands under
    // both names and only loses its first.
    if (!ftn::publishKept(step.temporaryPath, mark->path, false).ok()) return false;
  }
  std::string bytes;
  if (!readFile(mark ? mark->path : step.temporaryPath, bytes)) return false;
  // Cleared so that the error code logged below comes from this append and not from an earlier
  // call.
  platform::clearSystemError();
  platform::File file = platform::File::open(step.target, platform::OpenMode::kUpdate);
  // The lock comes before the size is read and is held until the file is closed: the size is the
  // offset the bytes go to, and another program that keeps to the lock cannot move the end in
  // between.
  bool done = file.isOpen() && file.lockExclusive();
  std::int64_t size = done ? file.size() : -1;
  done = done && size >= 0;
  std::string_view rest = bytes;
  if (done && !mark) {
    // A target of 4096 bytes renames the file to "<temporary>.4096". If the rename fails nothing
    // is written, because a later run could not tell where the bytes began.
    mark = AppendMark{step.temporaryPath + "." + std::to_string(size), size};
    done = ftn::publishKept(step.temporaryPath, mark->path, false).ok();
  } else if (done) {
    // A run that stopped while it appended: the rest of its bytes follows what it wrote.
    // When the file has changed under them (read and emptied by the program it is for,
    // or written behind them), they are appended whole once more.
    std::int64_t written = writtenBefore(file, mark->offset, size, bytes);
    // With offset 4096 and 50 bytes, a target of 4126 bytes already holds 30, so 20 remain. If all
    // 50 are there, nothing remains and the write is skipped.
    if (written > 0) rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (done && !rest.empty()) {
    // Writes at the present end, not at the mark's offset. For a half-written append the two parts
    // meet exactly there; when everything is repeated, it lands behind whatever others have added.
    done = file.seek(size) && file.write(rest) && file.flush();
    // Cuts off only what this attempt added. The mark stays, so a later run can resume.
    if (!done) static_cast<void>(file.truncate(size));
  }
  if (!done) {
    logFailure(log, step.target, {ftn::PublishStep::kWrite, platform::lastSystemError()});
    return false;
  }
  static_cast<void>(file.close());
  // Goes last, once the bytes are flushed. After a stop just before this line, the next run finds
  // all bytes in place and only removes the mark.
  return ftn::unpublish(mark->path);
}

bool finishMark(const OutputStep& step, Log& log) {
  platform::File file = platform::File::open(step.target, platform::OpenMode::kReadWrite);
  if (!file.isOpen()) return true;  // gone: nothing left to mark
  ftn::StoredMessageHeader header;
  ftn::readStoredMessageHeader(file, header);
  // Setting a bit that is already set changes nothing, so the step can be repeated.
  header.attribute = static_cast<std::uint16_t>(header.attribute | ftn::kAttrReceived);
  // The header goes back as the robot check left it: the to-name without blanks in front.
  std::string toName(ftn::trimLeft(ftn::fieldText(header.toUserName)));
  ftn::setField(header.toUserName, toName);
  // Only the header at the start is overwritten; the message text behind it is not touched.
  bool written =
      file.seek(0) && ftn::writeStoredMessageHeader(header, file) == ftn::WriteResult::kWritten;
  // close() stands first so that the file is closed even after a failed write.
  written = file.close() && written;
  if (!written) {
    logMessage(log, LogClass::kFileError, "Fehler beim Schreiben des MSG-Headers aufgetreten! (0)");
  }
  return written;
}

}  // namespace

std::string nextFreeName(const std::string& directory, std::string_view extension,
                         NameCounters& counters) {
  // Packets have a counter of their own, which the folder bookkeeping below does not touch.
  if (!ftn::equalsNoCase(extension, "MSG")) {
    return ftn::nextFreePacketName(directory, extension, counters.packets);
  }
  // The count holds for one folder only. Going back to 0 makes the search look at the new folder's
  // files instead of carrying on with another folder's number.
  if (counters.messageFolder != directory) {
    counters.storedMessages = 0;
    counters.messageFolder = directory;
  }
  return ftn::nextFreeMessageName(directory, counters.storedMessages, counters.messageCase);
}

// ---- Outbox ---------------------------------------------------------------------------

void Outbox::begin(std::string stageListPath) {
  // Has to come before the new path is set: it deletes the previous unit's leftovers and its stage
  // list, whose name is still in stageListPath_.
  discard();
  stageListPath_ = std::move(stageListPath);
}

std::string Outbox::temporaryBeside(std::string_view path) {
  // Process number and serial make the name unique, for example "SVQ812_3.TMP". The serial runs on
  // across units, so a run does not use a name twice. Lying beside the target, the file can be
  // given its final name without being copied to another volume.
  serial_ += 1;
  return ftn::formatText("%s%s%ld_%ld.TMP", ftn::directoryOf(path).c_str(), kTemporaryStem.data(),
                         platform::currentProcessId(), serial_);
}

std::optional<std::string> Outbox::reserve(std::string_view besides, ftn::PublishResult& result) {
  // Journals name files from the root: a later run may be started in another directory.
  std::string temporary = temporaryBeside(platform::absolutePath(besides));
  // Noted before it exists, so that no temporary file is ever unknown to the stage list.
  platform::clearSystemError();
  platform::File list = platform::File::open(stageListPath_, platform::OpenMode::kAppend, kExact);
  if (!list.isOpen() || !list.write(temporary + "\n") || !list.close()) {
    result = {ftn::PublishStep::kCreate, platform::lastSystemError()};
    return std::nullopt;
  }
  platform::clearSystemError();
  // The file is created empty right away, so a directory that cannot be written shows up here and
  // not after the content has been composed.
  platform::File file = platform::File::open(temporary, platform::OpenMode::kCreate, kExact);
  if (!file.isOpen() || !file.close()) {
    result = {ftn::PublishStep::kCreate, platform::lastSystemError()};
    return std::nullopt;
  }
  // The position in this list records the order of opening, which stage() uses for numbered files.
  reserved_.push_back(temporary);
  result = {};
  return temporary;
}

ftn::PublishResult Outbox::stage(OutputStep step, std::string_view bytes) {
  ftn::PublishResult result;
  step.target = platform::absolutePath(step.target);
  // Numbered files usually come with a name reserved when they were opened; for the others it is
  // reserved here.
  if (step.temporaryPath.empty()) {
    std::optional<std::string> temporary = reserve(step.target, result);
    if (!temporary) return result;
    step.temporaryPath = *temporary;
  }
  ftn::PendingFile file = ftn::PendingFile::create(step.temporaryPath, result);
  if (result.ok()) {
    file.write(bytes);
    result = file.keep();
  }
  if (!result.ok()) return result;  // the failed temporary file is gone
  // The newest step for a target replaces earlier ones, whereas numbered files and appends each
  // stand for themselves. This waits until the new file is complete, so a failed attempt leaves
  // the earlier step as it was.
  if (step.kind != OutputKind::kNumbered && step.kind != OutputKind::kAppend) forget(step.target);
  if (step.kind == OutputKind::kNumbered) {
    // New files take their numbers in the order they were opened, as if each had been
    // published at once: before those opened later.
    auto reservation = [this](const std::string& temporary) {
      return std::find(reserved_.begin(), reserved_.end(), temporary) - reserved_.begin();
    };
    const auto mine = reservation(step.temporaryPath);
    // If mail 1 was opened before mail 2 but closed after it, the list already holds 2. The search
    // stops there and 1 goes in front. With no later one it returns the end, and the step is
    // simply appended.
    auto later = std::find_if(steps_.begin(), steps_.end(), [&](const OutputStep& other) {
      return other.kind == OutputKind::kNumbered && reservation(other.temporaryPath) > mine;
    });
    steps_.insert(later, std::move(step));
    return result;
  }
  steps_.push_back(std::move(step));
  return result;
}

// Takes earlier steps for the same file out of the list and deletes their temporary files, so that
// a replace followed by a remove leaves just the remove. Numbered steps are passed over because
// their target is a directory.
void Outbox::forget(const std::string& target) {
  const std::string key = identity(target);
  for (auto it = steps_.begin(); it != steps_.end();) {
    if (it->kind != OutputKind::kNumbered && it->kind != OutputKind::kAppend &&
        identity(it->target) == key) {
      if (!it->temporaryPath.empty()) static_cast<void>(ftn::unpublish(it->temporaryPath));
      // erase() returns the element after the erased one, so the iterator moves on by itself only
      // in the other branch.
      it = steps_.erase(it);
    } else {
      ++it;
    }
  }
}

ftn::PublishResult Outbox::numbered(const std::string& temporaryPath, const std::string& directory,
                                    std::string_view extension, std::string_view bytes) {
  OutputStep step;
  step.kind = OutputKind::kNumbered;
  // File names are appended directly to the target, hence the separator.
  step.target = ftn::withTrailingSeparator(directory);
  step.temporaryPath = temporaryPath;
  step.extension = extension;
  return stage(std::move(step), bytes);
}

ftn::PublishResult Outbox::replace(const std::string& target, std::string_view bytes) {
  return stage({OutputKind::kReplace, target, {}, {}, {}}, bytes);
}

ftn::PublishResult Outbox::create(const std::string& target, std::string_view bytes) {
  return stage({OutputKind::kCreate, target, {}, {}, {}}, bytes);
}

ftn::PublishResult Outbox::append(const std::string& target, std::string_view bytes) {
  return stage({OutputKind::kAppend, target, {}, {}, {}}, bytes);
}

// Copies the source now but leaves it where it is; finishMove deletes it with the commit. If the
// unit is discarded, the source is unchanged. After a failure the reserved file has no step, and
// handOver() or discard() clears it.
ftn::PublishResult Outbox::move(const std::string& source, const std::string& target) {
  ftn::PublishResult result;
  std::optional<std::string> temporary = reserve(target, result);
  if (!temporary) return result;
  platform::clearSystemError();
  platform::File input = platform::File::open(source, platform::OpenMode::kRead);
  if (!input.isOpen()) return {ftn::PublishStep::kMissing, platform::lastSystemError()};
  ftn::PendingFile copy = ftn::PendingFile::create(*temporary, result);
  std::string block(kCopyBlock, '\0');
  while (result.ok()) {
    std::size_t got = input.read(block.data(), block.size());
    copy.write(std::string_view(block).substr(0, got));
    // A short block means the end of the file or a read error; failed() below tells them apart
    // before keep(), so that a partly read copy never becomes a step.
    if (got < block.size()) break;
  }
  if (input.failed()) return {ftn::PublishStep::kWrite, platform::lastSystemError()};
  if (result.ok()) result = copy.keep();
  if (!result.ok()) return result;
  forget(target);
  OutputStep step{OutputKind::kMove,
                  platform::absolutePath(target),
                  *temporary,
                  {},
                  platform::absolutePath(source)};
  steps_.push_back(std::move(step));
  return result;
}

// The file stays on the disk until the commit. The step is added even if the target does not
// exist, which finishRemove accepts.
void Outbox::remove(const std::string& target) {
  forget(target);
  steps_.push_back({OutputKind::kRemove, platform::absolutePath(target), {}, {}, {}});
}

// Notes only the name; the header is read and changed by finishMark at commit time.
void Outbox::markReceived(const std::string& target) {
  forget(target);
  steps_.push_back({OutputKind::kMark, platform::absolutePath(target), {}, {}, {}});
}

// Goes from the newest step backwards, so the latest version staged for a file wins. Numbered
// files and appends are not found, because their steps do not stand for the full content of a
// named file. When the result is false, `bytes` and `removed` are left unchanged.
bool Outbox::staged(const std::string& path, std::string& bytes, bool& removed) const {
  const std::string key = identity(path);
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    if (it->kind == OutputKind::kNumbered || it->kind == OutputKind::kAppend ||
        identity(it->target) != key) {
      continue;
    }
    removed = it->kind == OutputKind::kRemove;
    bytes.clear();
    if (!removed && !it->temporaryPath.empty())
      static_cast<void>(readFile(it->temporaryPath, bytes));
    return true;
  }
  return false;
}

// For the moment when someone else has taken over the steps. Reserved files that no step uses,
// such as those of a dropped mail, are deleted; the others stay for finishOutputs(). The stage
// list also stays on the disk until removeStaged() deletes it.
void Outbox::handOver() {
  for (const std::string& temporary : reserved_) {
    bool stepped = std::any_of(steps_.begin(), steps_.end(), [&](const OutputStep& step) {
      return step.temporaryPath == temporary;
    });
    if (!stepped && platform::fileExists(temporary, kExact)) {
      static_cast<void>(ftn::unpublish(temporary));
    }
  }
  reserved_.clear();
  steps_.clear();
  stageListPath_.clear();
}

void Outbox::discard() {
  for (const std::string& temporary : reserved_) {
    if (platform::fileExists(temporary, kExact)) static_cast<void>(ftn::unpublish(temporary));
  }
  // The list goes after the files it names, so a stop in between leaves them on record. Before the
  // first begin() the path is empty and there is nothing to delete.
  if (!stageListPath_.empty() && platform::fileExists(stageListPath_, kExact)) {
    static_cast<void>(ftn::unpublish(stageListPath_));
  }
  reserved_.clear();
  steps_.clear();
  stageListPath_.clear();
}

// ---- Journal lines ---------------------------------------------------------------------

std::string encodeOutputSteps(const std::vector<OutputStep>& steps) {
  std::string text;
  for (const OutputStep& step : steps) {
    text += kJournalWord;
    // The order has to match decodeOutputStep. Empty fields are written too, so that each line has
    // the word and five fields.
    for (const std::string& field : {std::string(1, static_cast<char>(step.kind)), step.target,
                                     step.temporaryPath, step.extension, step.source}) {
      text += kField;
      text += field;
    }
    text += '\n';
  }
  return text;
}

// Reads back one line of encodeOutputSteps, without its line break. Empty fields between tabs are
// kept, as a remove step has three of them. A line that is not such a record gives nullopt.
std::optional<OutputStep> decodeOutputStep(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    std::size_t tab = line.find(kField);
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  if (fields.size() != 6 || fields[0] != kJournalWord || fields[1].size() != 1) return std::nullopt;
  OutputStep step;
  step.kind = static_cast<OutputKind>(fields[1][0]);
  step.target = fields[2];
  step.temporaryPath = fields[3];
  step.extension = fields[4];
  step.source = fields[5];
  // The cast accepts any character, so the kind is checked against the known ones here. Without a
  // default label, compilers that check enum switches can point out a kind that was added but not
  // listed.
  switch (step.kind) {
    case OutputKind::kNumbered:
    case OutputKind::kReplace:
    case OutputKind::kCreate:
    case OutputKind::kMove:
    case OutputKind::kRemove:
    case OutputKind::kAppend:
    case OutputKind::kMark:
      return step;
  }
  return std::nullopt;
}

// Carries out the steps in list order and goes on after a failure, so that one blocked target does
// not hold up the rest. The call stands before "&& done" for that reason: the other way round, the
// first failure would skip every later step.
bool finishOutputs(const std::vector<OutputStep>& steps, NameCounters& counters, Log& log) {
  bool done = true;
  for (const OutputStep& step : steps) {
    switch (step.kind) {
      case OutputKind::kNumbered:
        done = finishNumbered(step, counters, log) && done;
        break;
      case OutputKind::kReplace:
      case OutputKind::kCreate:
        done = finishReplaceOrCreate(step, log) && done;
        break;
      case OutputKind::kMove:
        done = finishMove(step, log) && done;
        break;
      case OutputKind::kRemove:
        done = finishRemove(step) && done;
        break;
      case OutputKind::kAppend:
        done = finishAppend(step, log) && done;
        break;
      case OutputKind::kMark:
        done = finishMark(step, log) && done;
        break;
    }
  }
  return done;
}

std::vector<std::string> changedDirectories(const std::vector<OutputStep>& steps) {
  std::vector<std::string> directories;
  auto add = [&directories](const std::string& directory) {
    // A target without a directory part lies in the current directory.
    std::string path = directory.empty() ? std::string(".") : directory;
    if (std::find(directories.begin(), directories.end(), path) == directories.end()) {
      directories.push_back(path);
    }
  };
  for (const OutputStep& step : steps) {
    // A numbered step's target already is the directory. A move changes two: from "in/a" to
    // "out/a" both "out/" and "in/" are listed, each once.
    add(step.kind == OutputKind::kNumbered ? step.target : ftn::directoryOf(step.target));
    if (step.kind == OutputKind::kMove) add(ftn::directoryOf(step.source));
  }
  return directories;
}

// Deletes the temporary files named in the stage list, except those that a step in `keep` still
// needs, and then the list itself. Names without a file are skipped: their steps are finished, or
// the file was never created.
void removeStaged(const std::string& stageListPath, const std::vector<OutputStep>& keep) {
  if (!platform::fileExists(stageListPath, kExact)) return;
  std::string text;
  if (readFile(stageListPath, text)) {
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      std::string temporary = text.substr(start, end - start);
      // A last line without a line break is still used, and the loop ends after it.
      start = end == std::string::npos ? text.size() : end + 1;
      bool kept = std::any_of(keep.begin(), keep.end(), [&](const OutputStep& step) {
        return step.temporaryPath == temporary;
      });
      if (!temporary.empty() && !kept && platform::fileExists(temporary, kExact)) {
        static_cast<void>(ftn::unpublish(temporary));
      }
    }
  }
  static_cast<void>(ftn::unpublish(stageListPath));
}

// Clears up behind a run that no longer exists. False means that nothing was touched: there is no
// readable list, or its owner is this process or one still running.
bool removeAbandonedStage(const std::string& stageListPath) {
  std::string text;
  if (!readFile(stageListPath, text)) return false;
  // Every temporary name carries the process that reserved it ("SVQ<process>_<n>.TMP").
  std::size_t name = text.rfind(kTemporaryStem, text.find('\n'));
  if (name != std::string::npos) {
    long process = ftn::readInteger(std::string_view(text).substr(name + kTemporaryStem.size()));
    if (process == platform::currentProcessId() || platform::processExists(process)) return false;
  }
  // Called without steps to keep, so all the temporary files of that run go.
  removeStaged(stageListPath);
  return true;
}

}  // namespace sievix
