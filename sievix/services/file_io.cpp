/*
 * Reads a file in one piece and writes files whole by way of a temporary path, reducing the
 * publishing steps of the common library to the few results a caller has to tell apart. Replacing
 * text differs from replacing bytes only in that the encoding is chosen first; both then take the
 * same route. Creating drives the pending file itself and publishes it under a name that must be
 * new.
 */
#include "sievix/services/file_io.h"

#include <optional>

#include "common/published_file.h"
#include "common/text_io.h"
#include "platform/platform.h"

namespace sievix {

FileRead readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  // Cleared before anything can fail, so a missing file never leaves the caller with old content.
  // The bytes count only with kOk: after a short read the vector already has its full size.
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

namespace {

FileWrite fromPublish(const ftn::PublishResult& result) {
  switch (result.failed) {
    case ftn::PublishStep::kNone:
      return FileWrite::kWritten;
    case ftn::PublishStep::kCreate:
      return FileWrite::kNotCreated;
    case ftn::PublishStep::kExists:
      return FileWrite::kExists;
    case ftn::PublishStep::kWrite:
    case ftn::PublishStep::kRename:
    case ftn::PublishStep::kMissing:
      return FileWrite::kNotWritten;
  }
  return FileWrite::kNotWritten;
}

}  // namespace

FileWrite replaceFileWhole(const std::string& path, const std::string& temporaryPath,
                           std::string_view bytes) {
  return fromPublish(ftn::replaceFile(path, temporaryPath, bytes));
}

FileWrite replaceTextFileWhole(const std::string& path, const std::string& temporaryPath,
                               std::string_view cp437) {
  // The encoding has to be read before the replacement, while the old file is still there. Without
  // one, the default DetectedEncoding is used.
  std::optional<ftn::TextFileFacts> old = ftn::inspectTextFile(path);
  ftn::DetectedEncoding encoding = old ? old->encoding : ftn::DetectedEncoding{};
  return replaceFileWhole(path, temporaryPath, ftn::encodeTextFile(cp437, encoding));
}

FileWrite createFileWhole(const std::string& path, const std::string& temporaryPath,
                          std::string_view bytes) {
  // A directory of that name counts as existing too. A file that turns up after this check is
  // still reported as kExists if publishNew finds it.
  if (platform::fileExists(path) || platform::directoryExists(path)) return FileWrite::kExists;
  ftn::PublishResult result;
  ftn::PendingFile file = ftn::PendingFile::create(temporaryPath, result);
  if (!result.ok()) return fromPublish(result);
  file.write(bytes);
  return fromPublish(file.publishNew(path));
}

}  // namespace sievix
