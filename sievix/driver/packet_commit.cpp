#include "sievix/driver/packet_commit.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/cp437.h"
#include "common/error_text.h"
#include "common/file_names.h"
#include "common/text.h"
#include "common/text_io.h"
#include "platform/platform.h"
#include "sievix/runtime/log.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// The temporary files carry names this program made, so they are looked up exactly.
constexpr platform::NameCase kExact = platform::NameCase::kExact;
constexpr std::string_view kJournalMagic = "sievix-commit 1";
constexpr std::string_view kJournalSuffix = ".jnl";
constexpr std::string_view kCopyPacketSuffix = ".cpy";
constexpr std::string_view kStageSuffix = ".stg";
constexpr std::string_view kNewPacketExtension = "PKT";
constexpr std::string_view kCopyLine = "copy ";
constexpr std::size_t kMaxJournalLine = 4096;
constexpr int kMaxNameAttempts = 1000;

// A file that should have gone and stays, named with the system's reason.
void logNotRemoved(Log& log, const std::string& path) {
  const int error = platform::lastSystemError();
  logMessage(log, LogClass::kFileError,
             ftn::formatText("Kann Datei %s nicht löschen!"_cp.c_str(), path.c_str()));
  logMessage(log, LogClass::kFileError, ftn::causeLine(error));
}

std::string journalPathFor(const std::string& temporaryPath) {
  return temporaryPath + std::string(kJournalSuffix);
}

struct Journal {
  std::string inputName;  // the packet's file name, without directory
  bool damaged = false;
  bool dropCopy = false;
  std::string copyPacketPath;       // absolute; empty when the packet made no copies
  std::vector<OutputStep> outputs;  // what the packet produced besides its copy
};

std::string journalText(const CommitPlan& plan) {
  std::string text(kJournalMagic);
  text += "\ninput ";
  text += plan.inputPath.substr(ftn::fileNameStart(plan.inputPath));
  text += plan.damaged ? "\ndamaged 1" : "\ndamaged 0";
  text += plan.dropCopy ? "\ndrop 1" : "\ndrop 0";
  if (!plan.copyPacketPath.empty()) text += "\n" + std::string(kCopyLine) + plan.copyPacketPath;
  text += "\n" + encodeOutputSteps(plan.outputs);
  text += "end\n";
  return text;
}

// The journal, when it is complete; nothing for a half-written one.
std::optional<Journal> readJournal(platform::File& file) {
  ftn::TextReader reader(file);
  std::string line;
  Journal journal;
  bool magic = false;
  bool ended = false;
  while (reader.readLine(line, kMaxJournalLine)) {
    // Only the line end goes: a step's line ends in tabs when its last fields are empty.
    std::string_view text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text == kJournalMagic) magic = true;
    if (ftn::startsWith(text, "input ")) journal.inputName = text.substr(6);
    if (text == "damaged 1") journal.damaged = true;
    if (text == "drop 1") journal.dropCopy = true;
    if (ftn::startsWith(text, kCopyLine)) journal.copyPacketPath = text.substr(kCopyLine.size());
    if (std::optional<OutputStep> step = decodeOutputStep(text)) {
      journal.outputs.push_back(std::move(*step));
    }
    if (text == "end" && line.back() == '\n') ended = true;
  }
  if (!magic || !ended || journal.inputName.empty()) return std::nullopt;
  return journal;
}

// Creates the journal, holds it locked and puts it on the disk before any step follows.
platform::File writeJournal(const std::string& path, const CommitPlan& plan) {
  platform::File file = platform::File::open(path, platform::OpenMode::kCreateNew);
  if (!file.isOpen()) return file;
  if (!file.lockExclusive() || !file.write(journalText(plan)) || !file.syncData()) {
    file.close();
    // The caller reports the journal that could not be made; one left behind is incomplete,
    // which a later run reads as no journal and drops with the copy.
    static_cast<void>(platform::removeFile(path, kExact));
  }
  return file;
}

// Part temporary names that exist, in part order, found by listing the directory (after an
// interruption some of them may already have been published).
std::vector<std::string> waitingParts(const std::string& temporaryPath) {
  std::string_view name = std::string_view(temporaryPath).substr(ftn::fileNameStart(temporaryPath));
  std::string directory = ftn::directoryOf(temporaryPath);
  std::vector<std::pair<long, std::string>> numbered;
  for (const std::string& candidate : platform::listFiles(directory, std::string(name) + ".*")) {
    std::string_view suffix = std::string_view(candidate).substr(name.size() + 1);
    if (suffix.empty() || suffix.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    numbered.emplace_back(ftn::readInteger(suffix), directory + candidate);
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> paths;
  for (auto& entry : numbered) paths.push_back(std::move(entry.second));
  return paths;
}

// The parts a run split off, numbered from 1 without gaps as long as none was published.
std::vector<std::string> unpublishedParts(const std::string& temporaryPath) {
  std::vector<std::string> parts;
  for (int part = 1; platform::fileExists(partPathFor(temporaryPath, part), kExact); ++part) {
    parts.push_back(partPathFor(temporaryPath, part));
  }
  return parts;
}

// Moves the file to the next free packet name, never replacing a file; false when that
// failed (logged).
bool publishNumbered(const std::string& path, const std::string& directory,
                     std::string_view extension, std::uint32_t& counter, Log& log) {
  if (ftn::publishedAlready(path, directory, extension)) return platform::removeFile(path, kExact);
  for (int attempt = 0; attempt < kMaxNameAttempts && platform::fileExists(path, kExact);
       ++attempt) {
    std::string target = ftn::nextFreePacketName(directory, extension, counter);
    if (!target.empty() && platform::renameNoReplace(path, target)) return true;
  }
  logMessage(log, LogClass::kFileError,
             ftn::formatText("Kann Datei %s nicht umbenennen!"_cp.c_str(), path.c_str()));
  return false;
}

// One step of the set-aside names: the last character runs through '0'-'9', 'A'-'['; the
// character before it rises by one after each '['. False when no name is left.
bool nextSetAsideName(std::string& name, bool& first) {
  const std::size_t last = name.size() - 1;
  char& character = name[last];
  if (first) {
    character = '0';
    first = false;
  } else if (character == '9') {
    character = 'A';
  } else if (character == '[') {
    character = '0';
  } else if (character == 'Z') {
    character = '[';
    char& before = name[last - 1];
    before = static_cast<char>(before + 1);
    if (before > '[') return false;
  } else {
    character = static_cast<char>(character + 1);
  }
  return true;
}

std::string firstSetAsideName(std::string_view path, std::string_view extension) {
  std::size_t nameStart = ftn::fileNameStart(path);
  std::size_t dot = path.find_last_of('.');
  std::string name(
      path.substr(0, dot == std::string_view::npos || dot < nameStart ? path.size() : dot));
  name += '.';
  name += extension;
  return name;
}

// The first free set-aside name; or, when `path` is given and already stands under one of
// the taken names, that name (with `found` set). Empty when no name is left.
std::string findSetAsideName(std::string_view path, std::string_view extension,
                             const std::string* twinOf, bool& found) {
  found = false;
  std::string name = firstSetAsideName(path, extension);
  bool first = true;
  while (platform::fileExists(name)) {
    if (twinOf != nullptr && platform::sameFile(*twinOf, name, platform::NameCase::kAny)) {
      found = true;
      return name;
    }
    if (!nextSetAsideName(name, first)) return {};
  }
  return name;
}

enum class FinishState { kDone, kUnfinished, kAbandoned };

struct Finish {
  FinishState state = FinishState::kDone;
  std::string setAsideAs;
};

// Drops the copy, its parts and the packet of copies: a commit that cannot be made.
void abandonCommit(const std::string& temporaryPath, const Journal& journal) {
  discardCopy(temporaryPath);
  if (!journal.copyPacketPath.empty() && platform::fileExists(journal.copyPacketPath, kExact)) {
    // Best effort: a packet of copies left under its temporary name is never published, and
    // a later run's recovery drops it.
    static_cast<void>(platform::removeFile(journal.copyPacketPath, kExact));
  }
}

// The copy takes the packet's place, or goes with it when it ended up empty.
bool replaceInput(const std::string& inputPath, const std::string& temporaryPath,
                  const Journal& journal, bool inputPresent, Log& log) {
  bool replaced = true;
  if (journal.dropCopy) {
    // A packet that stays would be filtered again and its moved messages doubled: the copy
    // and the journal stay with it, so that a later run tries again.
    if (!journal.damaged && inputPresent && !platform::removeFile(inputPath)) {
      logNotRemoved(log, inputPath);
      return false;
    }
    replaced = platform::removeFile(temporaryPath, kExact);
  } else if (journal.damaged) {
    replaced = platform::renameNoReplace(temporaryPath, inputPath);
  } else {
    replaced = platform::renameReplacing(temporaryPath, inputPath);
  }
  if (!replaced) {
    logMessage(
        log, LogClass::kFileError,
        ftn::formatText("Kann Datei %s nicht umbenennen!"_cp.c_str(), temporaryPath.c_str()));
  }
  return replaced;
}

void syncDirectories(const Journal& journal, const CommitPlaces& places) {
  std::vector<std::string> directories = changedDirectories(journal.outputs);
  directories.push_back(places.directory);
  if (!journal.copyPacketPath.empty())
    directories.push_back(ftn::directoryOf(journal.copyPacketPath));
  std::sort(directories.begin(), directories.end());
  directories.erase(std::unique(directories.begin(), directories.end()), directories.end());
  for (const std::string& directory : directories) {
    static_cast<void>(platform::syncDirectory(directory.empty() ? "." : directory));
  }
}

// The steps after the journal; each is skipped when an earlier run already did it, so
// they can be repeated after any interruption. The journal is removed when all are done;
// when one fails it stays for a later run. The caller holds the journal locked.
Finish finishCommit(const std::string& inputPath, const std::string& temporaryPath,
                    const Journal& journal, const CommitPlaces& places, Log& log) {
  Finish finish;
  const std::string journalPath = journalPathFor(temporaryPath);
  const bool copyPresent = platform::fileExists(temporaryPath, kExact);
  const bool inputPresent = platform::fileExists(inputPath);
  if (copyPresent && inputPresent &&
      platform::sameFile(temporaryPath, inputPath, platform::NameCase::kAny)) {
    // The copy's last rename was cut in half: everything before it was done. A name left
    // behind is a second name of the packet, which a later run removes in the same way.
    static_cast<void>(platform::removeFile(temporaryPath, kExact));
    static_cast<void>(platform::removeFile(journalPath, kExact));
    return finish;
  }
  // A damaged packet is set aside first: when no name is left for it, nothing has been
  // published yet, and the packet stays as it was.
  if (copyPresent && inputPresent && journal.damaged) {
    finish.setAsideAs = setAside(inputPath, "BAD");
    if (finish.setAsideAs.empty()) {
      logMessage(log, LogClass::kFileError,
                 ftn::formatText("Kann Datei %s nicht umbenennen!"_cp.c_str(), inputPath.c_str()));
      abandonCommit(temporaryPath, journal);
      finish.state = FinishState::kAbandoned;
      return finish;
    }
  }
  bool published = true;
  std::uint32_t partCounter = 0;
  for (const std::string& part : waitingParts(temporaryPath)) {
    published =
        published && publishNumbered(part, places.directory, places.extension, partCounter, log);
  }
  NameCounters localNames;
  NameCounters& names = places.names != nullptr ? *places.names : localNames;
  if (published && !journal.copyPacketPath.empty() &&
      platform::fileExists(journal.copyPacketPath, kExact)) {
    published = publishNumbered(journal.copyPacketPath, ftn::directoryOf(journal.copyPacketPath),
                                kNewPacketExtension, names.packets, log);
  }
  published = published && finishOutputs(journal.outputs, names, log);
  // What was published stands on the disk before the packet gives way to its copy: a power
  // cut never leaves the packet replaced and a part, a copy or a mail of it lost.
  if (published) syncDirectories(journal, places);
  if (!published || (copyPresent && !replaceInput(inputPath, temporaryPath, journal,
                                                  platform::fileExists(inputPath), log))) {
    finish.state = FinishState::kUnfinished;
    return finish;
  }
  static_cast<void>(platform::syncDirectory(places.directory));
  // The stage list goes before the journal: a journal left by a kill is finished again and
  // then removes a list, a list without its journal would have no one to remove it.
  removeStaged(stageListPathFor(temporaryPath));
  // A journal left behind is finished again by a later run, which finds every step done.
  static_cast<void>(platform::removeFile(journalPath, kExact));
  return finish;
}

// A journal held locked, or the reason there is none.
enum class JournalState { kNone, kHeldElsewhere, kOpen };

JournalState openJournal(const std::string& path, platform::File& file) {
  file = platform::File::open(path, platform::OpenMode::kReadExclusive, kExact);
  if (file.isOpen()) return JournalState::kOpen;
  return platform::fileExists(path, kExact) ? JournalState::kHeldElsewhere : JournalState::kNone;
}

// Removes the packet of copies of a copy that is dropped, unless a run still writes it.
void discardCopyPacket(const std::string& path) {
  platform::File held = platform::File::open(path, platform::OpenMode::kReadExclusive, kExact);
  // Best effort: one left behind is never published and is dropped by a later run.
  if (held.isOpen()) static_cast<void>(platform::removeFile(path, kExact));
}

}  // namespace

// Best effort throughout: the packet beside these files is the untouched original, and
// whatever stays is dropped again by a later run's recovery.
void discardCopy(const std::string& temporaryPath) {
  removeStaged(stageListPathFor(temporaryPath));
  for (const std::string& part : unpublishedParts(temporaryPath)) {
    static_cast<void>(platform::removeFile(part, kExact));
  }
  if (platform::fileExists(temporaryPath, kExact)) {
    static_cast<void>(platform::removeFile(temporaryPath, kExact));
  }
  std::string journal = journalPathFor(temporaryPath);
  if (platform::fileExists(journal, kExact))
    static_cast<void>(platform::removeFile(journal, kExact));
}

std::string temporaryPathFor(std::string_view inputPath) {
  std::string path(inputPath);
  if (path.empty()) return path;
  char& last = path.back();
  last = (last == 'p' || last == 'P') ? '_' : 'p';
  return path;
}

std::string partPathFor(const std::string& temporaryPath, int part) {
  return temporaryPath + "." + std::to_string(part);
}

std::string copyPacketPathFor(const std::string& temporaryPath,
                              std::string_view newPacketDirectory) {
  std::string name = temporaryPath.substr(ftn::fileNameStart(temporaryPath));
  return platform::absolutePath(ftn::withTrailingSeparator(std::string(newPacketDirectory)) + name +
                                std::string(kCopyPacketSuffix));
}

std::string setAsideName(std::string_view path, std::string_view extension) {
  bool found = false;
  return findSetAsideName(path, extension, nullptr, found);
}

std::string setAside(const std::string& path, std::string_view extension) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    bool found = false;
    std::string target = findSetAsideName(path, extension, &path, found);
    if (target.empty()) return {};
    if (found) return platform::removeFile(path) ? target : std::string();
    if (platform::renameNoReplace(path, target)) return target;
    if (!platform::fileExists(path)) return {};
  }
  return {};
}

bool needsJournal(const CommitPlan& plan) {
  return plan.parts > 0 || plan.damaged || plan.dropCopy || !plan.copyPacketPath.empty() ||
         !plan.outputs.empty();
}

std::string stageListPathFor(const std::string& temporaryPath) {
  return temporaryPath + std::string(kStageSuffix);
}

CommitOutcome commitPacket(const CommitPlan& plan, const CommitPlaces& places, Log& log) {
  CommitOutcome outcome;
  if (!needsJournal(plan)) {
    if (platform::renameReplacing(plan.temporaryPath, plan.inputPath)) {
      outcome.state = CommitState::kDone;
    } else {
      logMessage(log, LogClass::kFileError,
                 ftn::formatText("Kann Datei %s nicht umbenennen!"_cp.c_str(),
                                 plan.temporaryPath.c_str()));
    }
    return outcome;
  }
  const std::string journalPath = journalPathFor(plan.temporaryPath);
  platform::File journalFile = writeJournal(journalPath, plan);
  if (!journalFile.isOpen()) {
    logMessage(log, LogClass::kFileError,
               ftn::formatText("Kann Datei %s nicht erstellen!"_cp.c_str(), journalPath.c_str()));
    return outcome;
  }
  Journal journal;
  journal.damaged = plan.damaged;
  journal.dropCopy = plan.dropCopy;
  journal.copyPacketPath = plan.copyPacketPath;
  journal.outputs = plan.outputs;
  Finish finish = finishCommit(plan.inputPath, plan.temporaryPath, journal, places, log);
  outcome.state =
      finish.state == FinishState::kUnfinished ? CommitState::kUnfinished : CommitState::kDone;
  outcome.setAsideAs = finish.setAsideAs;
  return outcome;
}

Recovery recoverPacket(std::string_view inputPath, const CommitPlaces& places, Log& log) {
  const std::string temporaryPath = temporaryPathFor(inputPath);
  platform::File journalFile;
  JournalState state = openJournal(journalPathFor(temporaryPath), journalFile);
  if (state == JournalState::kHeldElsewhere) return Recovery::kBusy;
  if (state == JournalState::kOpen) {
    if (std::optional<Journal> journal = readJournal(journalFile)) {
      Finish finish = finishCommit(std::string(inputPath), temporaryPath, *journal, places, log);
      if (finish.state == FinishState::kUnfinished) return Recovery::kBusy;
      return finish.state == FinishState::kDone ? Recovery::kFinishedCommit : Recovery::kClean;
    }
  }
  discardCopy(temporaryPath);
  if (!places.newPacketDirectory.empty()) {
    std::string copyPacket = copyPacketPathFor(temporaryPath, places.newPacketDirectory);
    if (platform::fileExists(copyPacket, kExact)) discardCopyPacket(copyPacket);
  }
  return Recovery::kClean;
}

void recoverDirectory(const CommitPlaces& places, Log& log) {
  for (const std::string& name :
       platform::listFiles(places.directory, "*" + std::string(kJournalSuffix))) {
    std::string journalPath = places.directory + name;
    platform::File journalFile;
    if (openJournal(journalPath, journalFile) != JournalState::kOpen) continue;
    std::optional<Journal> journal = readJournal(journalFile);
    if (!journal) continue;  // a half-written journal waits for its packet's turn
    std::string temporaryPath = journalPath.substr(0, journalPath.size() - kJournalSuffix.size());
    finishCommit(places.directory + journal->inputName, temporaryPath, *journal, places, log);
  }
  // A stage list without a journal whose packet is gone (it was empty and deleted, or taken
  // away) is not found through its packet: what a stopped run staged for it goes here.
  for (const std::string& name :
       platform::listFiles(places.directory, "*" + std::string(kStageSuffix))) {
    if (!name.ends_with(kStageSuffix)) continue;
    std::string temporaryPath =
        places.directory + name.substr(0, name.size() - kStageSuffix.size());
    if (!platform::fileExists(journalPathFor(temporaryPath), kExact)) {
      static_cast<void>(removeAbandonedStage(places.directory + name));
    }
  }
}

}  // namespace sievix
