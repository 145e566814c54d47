/*
 * Carries out the robot's file work in two ways: at once on the disk, or held back in an outbox.
 * The disk way writes under a temporary name first. The staged way asks the outbox before the disk
 * on each read and existence test, so a staged change hides the file underneath, and it logs and
 * counts replacements and creations that could not be staged.
 */
#include "sievix/robot/robot_files.h"

#include <cstdint>
#include <vector>

#include "common/published_file.h"
#include "common/text.h"
#include "platform/platform.h"
#include "sievix/robot/text_store.h"

namespace sievix {

namespace {

constexpr std::string_view kTemporarySuffix = ".TMP";

// The index is recognised without regard to case; other files get the suffix behind their
// extension, as in FILTER.TXT.TMP.
std::string temporaryForReplace(const std::string& path) {
  std::string_view name = std::string_view(path).substr(ftn::fileNameStart(path));
  if (ftn::equalsNoCase(name, kTextIndexName)) {
    return ftn::directoryOf(path) + std::string(kTextIndexTemporaryName);
  }
  return path + std::string(kTemporarySuffix);
}

}  // namespace

FileRead DiskFiles::read(const std::string& path, std::string& content) {
  std::vector<std::uint8_t> bytes;
  FileRead result = readWholeFile(path, bytes);
  content.assign(bytes.begin(), bytes.end());
  return result;
}

bool DiskFiles::exists(const std::string& path) {
  return platform::fileExists(path) || platform::directoryExists(path);
}

FileWrite DiskFiles::replace(const std::string& path, std::string_view content) {
  return replaceFileWhole(path, temporaryForReplace(path), content);
}

FileWrite DiskFiles::create(const std::string& path, std::string_view content) {
  return createFileWhole(path, ftn::directoryOf(path) + std::string(kTextTemporaryName), content);
}

bool DiskFiles::remove(const std::string& path) {
  return ftn::unpublish(path, platform::NameCase::kAny);
}

namespace {

FileWrite writeResultOf(const ftn::PublishResult& result) {
  if (result.ok()) return FileWrite::kWritten;
  return result.failed == ftn::PublishStep::kCreate ? FileWrite::kNotCreated
                                                    : FileWrite::kNotWritten;
}

}  // namespace

FileWrite StagedFiles::noted(const std::string& path, const ftn::PublishResult& result) {
  if (!result.ok()) {
    notStaged_ += 1;
    logMessage(log_, LogClass::kError,
               ftn::formatText("  Kann '%s' nicht erstellen.", path.c_str()));
    logMessage(log_, LogClass::kError, ftn::causeLine(result));
  }
  return writeResultOf(result);
}

FileRead StagedFiles::read(const std::string& path, std::string& content) {
  bool removed = false;
  // An entry that says removed must end the search here: the old file still lies on the disk and
  // would otherwise be read.
  if (outbox_.staged(path, content, removed)) return removed ? FileRead::kMissing : FileRead::kOk;
  return disk_.read(path, content);
}

bool StagedFiles::exists(const std::string& path) {
  std::string content;
  bool removed = false;
  if (outbox_.staged(path, content, removed)) return !removed;
  return disk_.exists(path);
}

FileWrite StagedFiles::replace(const std::string& path, std::string_view content) {
  // A file in another letter case is the one replaced.
  const std::string target =
      platform::fileExists(path) ? platform::resolveExistingPath(path) : path;
  return noted(target, outbox_.replace(target, content));
}

FileWrite StagedFiles::create(const std::string& path, std::string_view content) {
  // Asks this class's own exists, so a name whose removal is staged is free again and one staged
  // earlier is taken.
  if (exists(path)) return FileWrite::kExists;
  return noted(path, outbox_.create(path, content));
}

bool StagedFiles::remove(const std::string& path) {
  if (!exists(path)) return false;
  // A file that exists in the outbox alone has no spelling on the disk to look up, so its path is
  // used as given.
  outbox_.remove(platform::fileExists(path) ? platform::resolveExistingPath(path) : path);
  return true;
}

}  // namespace sievix
