// Publishing a file: the one way in which both programs put a file where others read it.
// A file is written whole under a temporary name beside its place, its data put on the
// disk, and only then given its name: over the old file (replace) or as a new name that
// never replaces a file. A reader never sees half of a file, a full disk or a killed run
// leaves the old one as it was, and after a power cut the name holds either the old or the
// new file, never an empty one.
//
// Calling sequence
//   PendingFile file = PendingFile::create(temporaryPath, result);   // beside the target
//   file.write(bytes); ...                                          // buffered
//   result = file.replace(target);      // or publishNew(target): never replaces a file
//   — or result = file.keep();          // the data on the disk, the temporary name kept for
//                                       // a later step (a journal lists it); see
//                                       // publishKept()
// A PendingFile that is neither published nor kept removes its temporary file when it goes
// (discard), so an early return leaves nothing behind.
//
// Error handling
//   Every operation returns a PublishResult: the step that failed and the system's error
//   of the call (platform::lastSystemError), which publishFailureText turns into the
//   reason of a log line ("Datenträger voll", "Zugriff verweigert", …). A failed operation
//   has removed the temporary file, except keep(), whose caller owns it.
//
// Directories are synced (syncDirectory) after a rename when the caller asks for it: where
// a lost directory entry would lose or double mail after a power cut (the steps of a
// journal, a new stored message that replaces nothing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ftn {

enum class PublishStep {
  kNone,     // nothing failed
  kCreate,   // the temporary file could not be created
  kWrite,    // writing or syncing its data failed
  kRename,   // giving it its name failed
  kExists,   // publishNew: a file of the name exists
  kMissing,  // publishKept: the temporary file is gone
};

struct PublishResult {
  PublishStep failed = PublishStep::kNone;
  int error = 0;  // the system's error of the failed call, 0 when there is none to tell

  [[nodiscard]] bool ok() const { return failed == PublishStep::kNone; }
};

// The reason of a failure, for a log line ("Datenträger voll", "existiert schon", …), CP437.
[[nodiscard]] std::string publishFailureText(const PublishResult& result);
// The line that follows a line naming a file that could not be written: "    Grund: " and
// the reason.
[[nodiscard]] std::string causeLine(const PublishResult& result);

enum class DirectorySync { kNo, kYes };

class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { discard(); }

  // Creates the temporary file, emptying a file of the name that a stopped run of this
  // kind left (temporary names are chosen so that no other run uses the same one at the
  // same time). The returned object is open when `result` is ok.
  [[nodiscard]] static PendingFile create(std::string temporaryPath, PublishResult& result);

  [[nodiscard]] bool isOpen() const { return file_.isOpen(); }
  [[nodiscard]] const std::string& temporaryPath() const { return temporaryPath_; }

  // Appends bytes; a failure is remembered and told by the publishing call.
  void write(std::string_view bytes);
  // The size written so far.
  [[nodiscard]] std::int64_t size() const { return size_; }

  // Puts the data on the disk and renames the file over `target`, replacing a file of that
  // name (an existing name in other letter case is the one replaced).
  [[nodiscard]] PublishResult replace(const std::string& target,
                                      DirectorySync sync = DirectorySync::kNo);
  // Puts the data on the disk and gives the file the name `target`, which must not exist
  // (kExists, and the temporary file is removed).
  [[nodiscard]] PublishResult publishNew(const std::string& target,
                                         DirectorySync sync = DirectorySync::kNo);
  // Puts the data on the disk and closes the file; the temporary file stays and the object
  // lets go of it.
  [[nodiscard]] PublishResult keep();
  // Removes the temporary file (nothing once published or kept).
  void discard();

 private:
  [[nodiscard]] PublishResult finishData();

  platform::File file_;
  std::string temporaryPath_;
  std::int64_t size_ = 0;
  bool owned_ = false;  // the temporary file is this object's to remove
  PublishResult writeFailure_;
};

// A kept temporary file given its name, as a journal's step: over the target (replace), or
// as a new name. A file that stands under both names already (a rename of a file system
// without an atomic rename-without-replace cut in half) only loses the temporary one.
[[nodiscard]] PublishResult publishKept(const std::string& temporaryPath, const std::string& target,
                                        bool replace, DirectorySync sync = DirectorySync::kNo);

// True when the file also stands under one of the directory's names with the extension
// ("PKT", "MSG"): a numbered name given by a link whose unlink did not happen, so that it
// is published already and only its temporary name is left to remove.
[[nodiscard]] bool publishedAlready(const std::string& path, const std::string& directory,
                                    std::string_view extension);

// Removes a file that holds mail (or a temporary file of one): the one way besides a rename
// that such a file goes. False (with the cause in platform::lastSystemError) when it stays.
[[nodiscard]] bool unpublish(const std::string& path,
                             platform::NameCase nameCase = platform::NameCase::kExact);

// Writes `bytes` whole as the new content of `target` (through a temporary file beside it,
// named `temporaryPath`).
[[nodiscard]] PublishResult replaceFile(const std::string& target, const std::string& temporaryPath,
                                        std::string_view bytes,
                                        DirectorySync sync = DirectorySync::kNo);

}  // namespace ftn
