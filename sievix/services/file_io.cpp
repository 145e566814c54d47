#include "sievix/services/file_io.h"

#include <optional>

#include "common/text_io.h"
#include "platform/platform.h"

namespace sievix {

namespace {

// A rename target: an existing file of the name in other letter case is the one replaced.
std::string replacementTarget(const std::string& path) {
  return platform::fileExists(path) ? platform::resolveExistingPath(path) : path;
}

// writeWholeFile, removing a temporary file that could not be written.
FileWrite writeTemporary(const std::string& temporaryPath, std::string_view bytes) {
  FileWrite result = writeWholeFile(temporaryPath, bytes);
  if (result == FileWrite::kNotWritten) {
    platform::removeFile(temporaryPath, platform::NameCase::kExact);
  }
  return result;
}

}  // namespace

FileRead readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (!platform::fileExists(path)) return FileRead::kMissing;
  platform::File file = platform::File::open(path, platform::OpenMode::kRead);
  if (!file.isOpen()) return FileRead::kUnreadable;
  std::int64_t size = file.size();
  if (size < 0) return FileRead::kUnreadable;
  bytes.resize(static_cast<std::size_t>(size));
  if (file.read(bytes.data(), bytes.size()) != bytes.size()) return FileRead::kUnreadable;
  return FileRead::kOk;
}

FileWrite writeWholeFile(const std::string& path, std::string_view bytes) {
  platform::File file =
      platform::File::open(path, platform::OpenMode::kCreate, platform::NameCase::kExact);
  if (!file.isOpen()) return FileWrite::kNotCreated;
  bool written = file.write(bytes) && file.syncData();
  written = file.close() && written;
  return written ? FileWrite::kWritten : FileWrite::kNotWritten;
}

bool renameOver(const std::string& temporaryPath, const std::string& target) {
  if (platform::renameReplacing(temporaryPath, target)) return true;
  platform::removeFile(temporaryPath, platform::NameCase::kExact);
  return false;
}

FileWrite replaceFileWhole(const std::string& path, const std::string& temporaryPath,
                           std::string_view bytes) {
  FileWrite result = writeTemporary(temporaryPath, bytes);
  if (result != FileWrite::kWritten) return result;
  return renameOver(temporaryPath, replacementTarget(path)) ? result : FileWrite::kNotWritten;
}

FileWrite replaceTextFileWhole(const std::string& path, const std::string& temporaryPath,
                               std::string_view cp437) {
  std::optional<ftn::TextFileFacts> old = ftn::inspectTextFile(path);
  ftn::DetectedEncoding encoding = old ? old->encoding : ftn::DetectedEncoding{};
  return replaceFileWhole(path, temporaryPath, ftn::encodeTextFile(cp437, encoding));
}

FileWrite createFileWhole(const std::string& path, const std::string& temporaryPath,
                          std::string_view bytes) {
  if (platform::fileExists(path) || platform::directoryExists(path)) return FileWrite::kExists;
  FileWrite result = writeTemporary(temporaryPath, bytes);
  if (result != FileWrite::kWritten) return result;
  if (platform::renameNoReplace(temporaryPath, path)) return result;
  platform::removeFile(temporaryPath, platform::NameCase::kExact);
  return platform::fileExists(path) ? FileWrite::kExists : FileWrite::kNotWritten;
}

}  // namespace sievix
