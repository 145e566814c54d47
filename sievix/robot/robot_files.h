// Every file the robot reads or changes goes through one seam, RobotFiles: the filter file
// of the user, his stored texts and their index, the help file. Nothing else in the robot
// opens, writes, renames or removes a file.
//
// The session is given the seam. DiskFiles, the default, changes the disk at once, each
// file written whole beside its place and renamed into it (file_io.h). Another
// implementation may hold the changes back and publish them later, together with other
// work (the commit of the packet that carried the request); it must then answer every read
// and existence test as if the changes made earlier through it in the same run had been
// made, so that a %SEND FILTER after a %NEU sends the new file, and a second %TEXT NEU of a
// name sees the first.
//
// Paths are the program's own (the user's filter file from his USER line, names in his
// directory that the confinement policy has let through); the seam does not check them.
#pragma once

#include <string>
#include <string_view>

#include "common/published_file.h"
#include "sievix/runtime/log.h"
#include "sievix/services/file_io.h"
#include "sievix/services/outbox.h"

namespace sievix {

class RobotFiles {
 public:
  virtual ~RobotFiles() = default;

  // The whole content of the file as this run sees it: kMissing when there is none (or it
  // was removed through this seam), kUnreadable when it exists but cannot be read (a
  // directory, for instance).
  [[nodiscard]] virtual FileRead read(const std::string& path, std::string& content) = 0;

  // Whether a file or a directory of the name exists, ASCII letter case ignored, as this run
  // sees it.
  [[nodiscard]] virtual bool exists(const std::string& path) = 0;

  // The file gets `content` whole, in place of what it held (it is created when missing);
  // on failure it is as it was. kWritten, kNotCreated (nothing could be written beside it)
  // or kNotWritten.
  [[nodiscard]] virtual FileWrite replace(const std::string& path, std::string_view content) = 0;

  // A new file of the name with `content`; kExists when a file or directory of the name
  // exists in any letter case. On failure nothing is left behind.
  [[nodiscard]] virtual FileWrite create(const std::string& path, std::string_view content) = 0;

  // Removes the file; false when it could not be removed (or there was none).
  virtual bool remove(const std::string& path) = 0;
};

// The disk, changed at once. A replaced file is written beside its place as <name>.TMP
// (the text index SVXTXT.DAT as SVXTXT.TMP), a new file as SVXTXT.NEW in its directory (the
// robot creates nothing but stored texts), and renamed into its place when complete.
class DiskFiles : public RobotFiles {
 public:
  [[nodiscard]] FileRead read(const std::string& path, std::string& content) override;
  [[nodiscard]] bool exists(const std::string& path) override;
  [[nodiscard]] FileWrite replace(const std::string& path, std::string_view content) override;
  [[nodiscard]] FileWrite create(const std::string& path, std::string_view content) override;
  bool remove(const std::string& path) override;
};

// Changes held back in the outbox of the unit that carries the request (the packet, or the
// request found in a netmail folder), published with its commit, exactly once: a request
// that is served again after a stopped run finds the files as they were before it. A change
// that cannot be staged (a full disk) is logged with its file and why, and counted.
class StagedFiles : public RobotFiles {
 public:
  StagedFiles(Outbox& outbox, Log& log) : outbox_(outbox), log_(log) {}
  [[nodiscard]] FileRead read(const std::string& path, std::string& content) override;
  [[nodiscard]] bool exists(const std::string& path) override;
  [[nodiscard]] FileWrite replace(const std::string& path, std::string_view content) override;
  [[nodiscard]] FileWrite create(const std::string& path, std::string_view content) override;
  bool remove(const std::string& path) override;

  // How many changes could not be staged.
  [[nodiscard]] int notStaged() const { return notStaged_; }

 private:
  FileWrite noted(const std::string& path, const ftn::PublishResult& result);

  Outbox& outbox_;
  Log& log_;
  DiskFiles disk_;
  int notStaged_ = 0;
};

}  // namespace sievix
