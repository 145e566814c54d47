#include "sievix/robot/robot_files.h"

#include <cstdint>
#include <vector>

#include "common/text.h"
#include "platform/platform.h"
#include "sievix/robot/text_store.h"

namespace sievix {

namespace {

constexpr std::string_view kTemporarySuffix = ".TMP";

std::string directoryOf(const std::string& path) {
  return path.substr(0, ftn::fileNameStart(path));
}

std::string temporaryForReplace(const std::string& path) {
  std::string_view name = std::string_view(path).substr(ftn::fileNameStart(path));
  if (ftn::equalsNoCase(name, kTextIndexName)) {
    return directoryOf(path) + std::string(kTextIndexTemporaryName);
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
  return createFileWhole(path, directoryOf(path) + std::string(kTextTemporaryName), content);
}

bool DiskFiles::remove(const std::string& path) { return platform::removeFile(path); }

}  // namespace sievix
