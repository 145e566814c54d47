/*
 * Carries the outputs of one request from the outbox to their final places so that a stop in
 * between can be repaired. beginRequest opens the unit, and either commitRequest or dropRequest
 * ends it. The commit first stores its list of steps as a journal, then plays them through
 * finishJournal. recoverRequest plays the same list through the same function, so a step may be
 * met that was already done before the stop.
 */
#include "sievix/driver/request_commit.h"

#include <optional>
#include <vector>

#include "common/cp437.h"
#include "common/published_file.h"
#include "common/text.h"
#include "platform/platform.h"
#include "sievix/driver/run.h"
#include "sievix/services/outbox.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::string_view kJournalName = "SVXREQ.JNL";
constexpr std::string_view kStageListName = "SVXREQ.STG";
constexpr std::string_view kJournalMagic = "sievix-request 1";
constexpr platform::NameCase kExact = platform::NameCase::kExact;

std::string journalPath(const Run& run) {
  // Joined without a separator: homeDirectory has to end with one, or be empty, which makes the
  // path relative to the current directory.
  return run.config.homeDirectory + std::string(kJournalName);
}

std::string stageListPath(const Run& run) {
  return run.config.homeDirectory + std::string(kStageListName);
}

std::string homeOrCurrent(const Run& run) {
  return run.config.homeDirectory.empty() ? std::string(".") : run.config.homeDirectory;
}

// The steps of a complete journal; nothing for a journal without its end.
std::optional<std::vector<OutputStep>> readJournal(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  platform::File file = platform::File::open(path, platform::OpenMode::kRead, kExact);
  if (!file.isOpen()) return std::nullopt;
  std::int64_t size = file.size();
  if (size < 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  // Cut to the bytes really read. After a short read the "end" line is missing, and the journal
  // counts as incomplete.
  text.resize(file.read(text.data(), text.size()));
  std::vector<OutputStep> steps;
  bool magic = false;
  bool ended = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a last line without its end is half written
    std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    if (line == kJournalMagic) magic = true;
    if (line == "end") ended = true;
    if (std::optional<OutputStep> step = decodeOutputStep(line)) steps.push_back(*step);
  }
  // Both marks are required. An empty list of steps with both marks would still be a complete
  // journal, which is why the result is an optional.
  if (!magic || !ended) return std::nullopt;
  return steps;
}

// Does the steps; the journal goes once they are done and on the disk.
bool finishJournal(Run& run, const std::vector<OutputStep>& steps) {
  // Returning here leaves the journal in place, so that a later run can go through the same steps
  // again.
  if (!finishOutputs(steps, run.mail.names, run.log)) return false;
  // The changed directories are synced before the journal is removed. The other way round, a power
  // failure could lose a published file together with the only record of how to finish it.
  for (const std::string& directory : changedDirectories(steps)) {
    static_cast<void>(platform::syncDirectory(directory));
  }
  static_cast<void>(ftn::unpublish(journalPath(run)));
  removeStaged(stageListPath(run));
  return true;
}

}  // namespace

void beginRequest(Run& run) {
  run.outbox.begin(stageListPath(run));
  run.mail.outbox = &run.outbox;
  // Kept for comparison in commitRequest: with 5 here and 6 there, one mail of this request was
  // not written.
  run.requestMailsBefore = run.mail.mailsNotWritten;
}

void dropRequest(Run& run) {
  run.outbox.discard();
  run.mail.outbox = nullptr;
}

bool commitRequest(Run& run, const std::string& requestPath, bool changesStaged) {
  // Cleared before any of the returns below, so that no later mail goes into the outbox of a
  // finished unit.
  run.mail.outbox = nullptr;
  if (!changesStaged || run.mail.mailsNotWritten != run.requestMailsBefore) {
    run.outbox.discard();
    logMessage(run.log, LogClass::kError,
               ftn::formatText("  Anforderung %s bleibt für den nächsten Scan liegen."_cp.c_str(),
                               requestPath.c_str()));
    noteNotDone(run);
    return false;
  }
  // The step for the request itself has to be added before steps() is read below, since that list
  // is what the journal stores and finishJournal plays.
  if (run.config.mode(kModeKillToSievix)) {
    run.outbox.remove(requestPath);
  } else {
    run.outbox.markReceived(requestPath);
  }
  std::vector<OutputStep> steps = run.outbox.steps();
  std::string text(kJournalMagic);
  // The encoded steps must close their last line themselves: readJournal accepts "end" only as a
  // line of its own.
  text += "\n" + encodeOutputSteps(steps) + "end\n";
  ftn::PublishResult written =
      ftn::replaceFile(journalPath(run), journalPath(run) + ".TMP", text, ftn::DirectorySync::kYes);
  if (!written.ok()) {
    logMessage(run.log, LogClass::kError,
               ftn::formatText("  Kann '%s' nicht erstellen.", journalPath(run).c_str()));
    logMessage(run.log, LogClass::kError, ftn::causeLine(written));
    // No step has been played yet, so the whole unit can still be thrown away and the request
    // stays untouched.
    run.outbox.discard();
    noteNotDone(run);
    return false;
  }
  // Comes only after the journal is written; up to there each failure could still discard the
  // outputs.
  run.outbox.handOver();
  if (!finishJournal(run, steps)) {
    // The journal stays: the next run finishes its steps before it serves anything.
    noteNotDone(run);
    return false;
  }
  return true;
}

bool recoverRequest(Run& run) {
  const std::string path = journalPath(run);
  // A journal still under its temporary name was never put in place, so none of its steps were
  // begun.
  if (platform::fileExists(path + ".TMP", kExact)) {
    static_cast<void>(ftn::unpublish(path + ".TMP"));
  }
  // Without a journal nothing was committed. Temporary files on the stage list are left over from
  // a stopped run, and requests may be served.
  if (!platform::fileExists(path, kExact)) {
    removeStaged(stageListPath(run));
    return true;
  }
  std::optional<std::vector<OutputStep>> steps = readJournal(path);
  if (!steps) {
    static_cast<void>(ftn::unpublish(path));
    removeStaged(stageListPath(run));
    // Makes the removals last. A journal that came back after a power failure would be looked at
    // again.
    static_cast<void>(platform::syncDirectory(homeOrCurrent(run)));
    return true;
  }
  if (finishJournal(run, *steps)) return true;
  logMessage(run.log, LogClass::kError,
             ftn::formatText("  Die Anforderung aus %s ist noch nicht fertig: keine Anforderung "
                             "wird bearbeitet.",
                             path.c_str()));
  noteNotDone(run);
  return false;
}

}  // namespace sievix
