#include "sievix/driver/packet_commit.h"

#include <algorithm>
#include <optional>

#include "common/cp437.h"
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
constexpr int kMaxNameAttempts = 1000;

std::string journalPathFor(const std::string& temporaryPath) {
  return temporaryPath + std::string(kJournalSuffix);
}

struct Journal {
  std::string inputName;  // the packet's file name, without directory
  bool damaged = false;
  bool dropCopy = false;
};

std::string journalText(const CommitPlan& plan) {
  std::string text(kJournalMagic);
  text += "\ninput ";
  text += plan.inputPath.substr(ftn::fileNameStart(plan.inputPath));
  text += plan.damaged ? "\ndamaged 1" : "\ndamaged 0";
  text += plan.dropCopy ? "\ndrop 1" : "\ndrop 0";
  text += "\nend\n";
  return text;
}

// The journal, when it is complete; nothing for a missing or half-written one.
std::optional<Journal> readJournal(const std::string& path) {
  platform::File file = platform::File::open(path, platform::OpenMode::kRead, kExact);
  if (!file.isOpen()) return std::nullopt;
  ftn::TextReader reader(file);
  std::string line;
  Journal journal;
  bool magic = false;
  bool ended = false;
  while (reader.readLine(line, 4096)) {
    std::string_view text = ftn::trimRight(std::string_view(line));
    if (text == kJournalMagic) magic = true;
    if (ftn::startsWith(text, "input ")) journal.inputName = text.substr(6);
    if (text == "damaged 1") journal.damaged = true;
    if (text == "drop 1") journal.dropCopy = true;
    if (text == "end" && line.back() == '\n') ended = true;
  }
  if (!magic || !ended || journal.inputName.empty()) return std::nullopt;
  return journal;
}

bool writeJournal(const std::string& path, const CommitPlan& plan) {
  platform::File file = platform::File::open(path, platform::OpenMode::kCreate);
  if (!file.isOpen()) return false;
  bool written = file.write(journalText(plan));
  return file.close() && written;
}

// Part temporary names that exist, in part order, found by listing the directory (after an
// interruption some of them may already have been published).
std::vector<std::string> waitingParts(const std::string& temporaryPath) {
  std::string_view name = std::string_view(temporaryPath).substr(ftn::fileNameStart(temporaryPath));
  std::string directory = temporaryPath.substr(0, ftn::fileNameStart(temporaryPath));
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

// Moves each part to the next free numbered packet name, never replacing a file.
void publishParts(const std::vector<std::string>& parts, std::string_view directory,
                  std::string_view extension, Log& log) {
  int counter = 0;
  for (const std::string& part : parts) {
    bool moved = false;
    for (int attempt = 0;
         attempt < kMaxNameAttempts && !moved && platform::fileExists(part, kExact); ++attempt) {
      std::string target = ftn::nextFreeFileName(directory, extension, counter);
      moved = platform::renameNoReplace(part, target);
    }
    if (!moved) {
      logMessage(log, LogClass::kFileError,
                 ftn::formatText("Kann Datei %s nicht umbenennen!"_cp.c_str(), part.c_str()));
    }
  }
}

// Sets the damaged input aside; false when no free name was left.
bool setAsideDamaged(const std::string& inputPath, Log& log) {
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    std::string target = setAsideName(inputPath, "BAD");
    if (target.empty()) break;
    if (platform::renameNoReplace(inputPath, target)) return true;
  }
  logMessage(log, LogClass::kFileError,
             ftn::formatText("Kann Datei %s nicht umbenennen!"_cp.c_str(), inputPath.c_str()));
  return false;
}

// The steps after the journal; each is skipped when an earlier run already did it, so
// they can be repeated after any interruption.
void finishCommit(const std::string& inputPath, const std::string& temporaryPath,
                  const std::vector<std::string>& parts, const Journal& journal,
                  std::string_view directory, std::string_view extension, Log& log) {
  publishParts(parts, directory, extension, log);
  if (platform::fileExists(temporaryPath, kExact)) {
    bool inputPresent = platform::fileExists(inputPath);
    bool setAside = !journal.damaged || !inputPresent || setAsideDamaged(inputPath, log);
    if (journal.dropCopy || !setAside) {
      if (!journal.damaged && inputPresent) platform::removeFile(inputPath);
      platform::removeFile(temporaryPath, kExact);
    } else if (journal.damaged) {
      platform::renameNoReplace(temporaryPath, inputPath);
    } else {
      platform::renameReplacing(temporaryPath, inputPath);
    }
  }
  platform::removeFile(journalPathFor(temporaryPath), kExact);
}

}  // namespace

void discardCopy(const std::string& temporaryPath) {
  for (const std::string& part : unpublishedParts(temporaryPath)) {
    platform::removeFile(part, kExact);
  }
  if (platform::fileExists(temporaryPath, kExact)) platform::removeFile(temporaryPath, kExact);
  std::string journal = journalPathFor(temporaryPath);
  if (platform::fileExists(journal, kExact)) platform::removeFile(journal, kExact);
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

std::string setAsideName(std::string_view path, std::string_view extension) {
  std::size_t nameStart = ftn::fileNameStart(path);
  std::size_t dot = path.find_last_of('.');
  std::string name(
      path.substr(0, dot == std::string_view::npos || dot < nameStart ? path.size() : dot));
  name += '.';
  name += extension;
  const std::size_t last = name.size() - 1;
  bool first = true;
  while (platform::fileExists(name)) {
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
      if (before > '[') return {};
    } else {
      character = static_cast<char>(character + 1);
    }
  }
  return name;
}

bool commitPacket(const CommitPlan& plan, Log& log) {
  // Replacing the packet by its copy is one rename, which cannot be cut in half: only
  // several steps need the journal.
  if (plan.parts == 0 && !plan.damaged && !plan.dropCopy) {
    if (platform::renameReplacing(plan.temporaryPath, plan.inputPath)) return true;
    logMessage(
        log, LogClass::kFileError,
        ftn::formatText("Kann Datei %s nicht umbenennen!"_cp.c_str(), plan.temporaryPath.c_str()));
    discardCopy(plan.temporaryPath);
    return false;
  }
  const std::string journalPath = journalPathFor(plan.temporaryPath);
  if (!writeJournal(journalPath, plan)) {
    logMessage(log, LogClass::kFileError,
               ftn::formatText("Kann Datei %s nicht erstellen!"_cp.c_str(), journalPath.c_str()));
    discardCopy(plan.temporaryPath);
    return false;
  }
  Journal journal;
  journal.damaged = plan.damaged;
  journal.dropCopy = plan.dropCopy;
  std::vector<std::string> parts;
  for (int part = 1; part <= plan.parts; ++part)
    parts.push_back(partPathFor(plan.temporaryPath, part));
  finishCommit(plan.inputPath, plan.temporaryPath, parts, journal, plan.directory, plan.extension,
               log);
  return true;
}

Recovery recoverPacket(std::string_view inputPath, std::string_view directory,
                       std::string_view extension, Log& log) {
  const std::string temporaryPath = temporaryPathFor(inputPath);
  if (std::optional<Journal> journal = readJournal(journalPathFor(temporaryPath))) {
    finishCommit(std::string(inputPath), temporaryPath, waitingParts(temporaryPath), *journal,
                 directory, extension, log);
    return Recovery::kFinishedCommit;
  }
  discardCopy(temporaryPath);
  return Recovery::kClean;
}

void recoverDirectory(std::string_view directory, std::string_view extension, Log& log) {
  for (const std::string& name :
       platform::listFiles(directory, "*" + std::string(kJournalSuffix))) {
    std::string journalPath = std::string(directory) + name;
    std::optional<Journal> journal = readJournal(journalPath);
    if (!journal) continue;
    std::string temporaryPath = journalPath.substr(0, journalPath.size() - kJournalSuffix.size());
    std::string inputPath = std::string(directory) + journal->inputName;
    finishCommit(inputPath, temporaryPath, waitingParts(temporaryPath), *journal, directory,
                 extension, log);
  }
}

}  // namespace sievix
