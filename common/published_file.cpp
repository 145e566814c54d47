/*
 * Writes a file under a temporary name and gives it its final name only after the data has been
 * synced and the handle closed. A caller goes through create, write and then one of replace,
 * publishNew or keep; these three share finishData, which reports the earliest failure of the
 * chain. The flag owned_ says whether the object must remove the temporary file: create sets it, a
 * successful rename or keep clears it, and discard acts on it. publishKept later finishes, from
 * the two paths alone, what keep left waiting.
 */
#include "common/published_file.h"

#include "common/error_text.h"
#include "common/text.h"

namespace ftn {

namespace {

constexpr platform::NameCase kExact = platform::NameCase::kExact;

// Takes the cause from the system's current error, which is why the operations clear that error
// beforehand: a stale value would otherwise be reported as the reason.
PublishResult failure(PublishStep step) { return {step, platform::lastSystemError()}; }

// The directory whose entries hold the file's name ("." for a bare name).
std::string directoryToSync(std::string_view path) {
  std::string directory = directoryOf(path);
  return directory.empty() ? std::string(".") : directory;
}

// The outcome of the sync is dropped on purpose of the result: the rename has already happened, so
// the caller still gets ok.
void syncDirectoryOf(std::string_view path, DirectorySync sync) {
  if (sync == DirectorySync::kYes)
    static_cast<void>(platform::syncDirectory(directoryToSync(path)));
}

// A target that exists in other letter case is replaced under its own name.
std::string replacementTarget(const std::string& target) {
  return platform::fileExists(target) ? platform::resolveExistingPath(target) : target;
}

}  // namespace

// kExists and kMissing carry error 0, so they are answered before the number is looked at;
// otherwise both would end as an unknown cause.
std::string publishFailureText(const PublishResult& result) {
  if (result.failed == PublishStep::kExists) return "Name schon vergeben";
  if (result.failed == PublishStep::kMissing) return "nicht vorhanden";
  if (result.error == 0) return "Ursache unbekannt";
  return errorText(result.error);
}

std::string causeLine(const PublishResult& result) {
  return "    Grund: " + publishFailureText(result);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : file_(std::move(other.file_)),
      temporaryPath_(std::move(other.temporaryPath_)),
      size_(other.size_),
      owned_(other.owned_),
      writeFailure_(other.writeFailure_) {
  // Only one object may own the temporary file. With the flag still set, the source's destructor
  // would remove the file that the new object is writing.
  other.owned_ = false;
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    // Must come before the members are overwritten: the path of this object's own unpublished file
    // would be lost and the file left behind.
    discard();
    file_ = std::move(other.file_);
    temporaryPath_ = std::move(other.temporaryPath_);
    size_ = other.size_;
    owned_ = other.owned_;
    writeFailure_ = other.writeFailure_;
    other.owned_ = false;
  }
  return *this;
}

// On failure owned_ stays false, so the returned object removes nothing when it goes, and a
// closing call on it gives kMissing.
PendingFile PendingFile::create(std::string temporaryPath, PublishResult& result) {
  PendingFile pending;
  platform::clearSystemError();
  pending.file_ = platform::File::open(temporaryPath, platform::OpenMode::kCreate, kExact);
  if (!pending.file_.isOpen()) {
    result = failure(PublishStep::kCreate);
    return pending;
  }
  pending.temporaryPath_ = std::move(temporaryPath);
  pending.owned_ = true;
  result = {};
  return pending;
}

void PendingFile::write(std::string_view bytes) {
  // After the first failure later writes do nothing, so its cause survives and size_ counts only
  // the bytes of successful writes.
  if (!writeFailure_.ok()) return;
  platform::clearSystemError();
  if (!file_.write(bytes)) {
    writeFailure_ = failure(PublishStep::kWrite);
    return;
  }
  size_ += static_cast<std::int64_t>(bytes.size());
}

// Ends the writing for replace, publishNew and keep. The file is closed even after a failed write,
// but a failed sync or close is recorded only when nothing failed earlier, so the first cause
// wins.
PublishResult PendingFile::finishData() {
  if (!owned_) return {PublishStep::kMissing, 0};
  PublishResult result = writeFailure_;
  platform::clearSystemError();
  if (result.ok() && !file_.syncData()) result = failure(PublishStep::kWrite);
  if (!file_.close() && result.ok()) result = failure(PublishStep::kWrite);
  return result;
}

PublishResult PendingFile::replace(const std::string& target, DirectorySync sync) {
  PublishResult result = finishData();
  if (result.ok()) {
    platform::clearSystemError();
    if (platform::renameReplacing(temporaryPath_, replacementTarget(target))) {
      // The temporary name is used up. With owned_ still set, the destructor would try to remove
      // whatever file bears that name by then.
      owned_ = false;
      syncDirectoryOf(target, sync);
      return result;
    }
    result = failure(PublishStep::kRename);
  }
  discard();
  return result;
}

PublishResult PendingFile::publishNew(const std::string& target, DirectorySync sync) {
  PublishResult result = finishData();
  if (result.ok()) {
    platform::clearSystemError();
    if (platform::renameNoReplace(temporaryPath_, target)) {
      owned_ = false;
      syncDirectoryOf(target, sync);
      return result;
    }
    // The failed rename is told apart by looking at the target: a name that is taken gives kExists
    // without a system error, everything else counts as a rename failure.
    result = platform::fileExists(target) ? PublishResult{PublishStep::kExists, 0}
                                          : failure(PublishStep::kRename);
  }
  discard();
  return result;
}

PublishResult PendingFile::keep() {
  PublishResult result = finishData();
  // A failure removes the temporary file here too; only a successful keep leaves one for
  // publishKept.
  if (!result.ok()) {
    discard();
    return result;
  }
  owned_ = false;
  return result;
}

void PendingFile::discard() {
  // The handle is closed first because some systems refuse to remove an open file.
  if (file_.isOpen()) static_cast<void>(file_.close());
  if (owned_) static_cast<void>(unpublish(temporaryPath_));
  owned_ = false;
}

PublishResult publishKept(const std::string& temporaryPath, const std::string& target, bool replace,
                          DirectorySync sync) {
  platform::clearSystemError();
  if (!platform::fileExists(temporaryPath, kExact)) return {PublishStep::kMissing, 0};
  // Without replacing, the rename would be refused because the target exists, although it is this
  // very file. Removing the temporary name completes the step.
  if (!replace && platform::fileExists(target) &&
      platform::sameFile(temporaryPath, target, platform::NameCase::kAny)) {
    if (!unpublish(temporaryPath)) return failure(PublishStep::kRename);
    return {};
  }
  bool renamed = replace ? platform::renameReplacing(temporaryPath, replacementTarget(target))
                         : platform::renameNoReplace(temporaryPath, target);
  if (!renamed) {
    if (!replace && platform::fileExists(target)) return {PublishStep::kExists, 0};
    return failure(PublishStep::kRename);
  }
  syncDirectoryOf(target, sync);
  return {};
}

bool publishedAlready(const std::string& path, const std::string& directory,
                      std::string_view extension) {
  // A file with a single name cannot also stand under another, which spares listing the directory.
  if (platform::fileNameCount(path) < 2) return false;
  for (const std::string& name : platform::listFiles(directory, "*." + std::string(extension))) {
    // The two parts are joined as they are, so `directory` must bring its trailing separator.
    if (platform::sameFile(path, directory + name)) return true;
  }
  return false;
}

bool unpublish(const std::string& path, platform::NameCase nameCase) {
  platform::clearSystemError();
  return platform::removeFile(path, nameCase);
}

PublishResult replaceFile(const std::string& target, const std::string& temporaryPath,
                          std::string_view bytes, DirectorySync sync) {
  PublishResult result;
  PendingFile file = PendingFile::create(temporaryPath, result);
  if (!result.ok()) return result;
  // No result to check here: a failed write is remembered and comes back from replace.
  file.write(bytes);
  return file.replace(target, sync);
}

}  // namespace ftn
