#include "sievix/services/text_store.h"

#include "common/text.h"
#include "platform/platform.h"

namespace sievix {

namespace {

constexpr std::size_t kReadChunk = 4096;

template <std::size_t N>
void decodeField(std::span<const std::uint8_t> bytes, std::size_t offset,
                 std::array<char, N>& field) {
  std::string text;
  for (std::size_t i = 0; i + 1 < N && bytes[offset + i] != 0; ++i) {
    text += static_cast<char>(bytes[offset + i]);
  }
  ftn::setField(field, text);
}

template <std::size_t N>
void encodeField(std::span<std::uint8_t> bytes, std::size_t offset,
                 const std::array<char, N>& field) {
  std::string_view text = ftn::cut(ftn::fieldText(field), N - 1);
  for (std::size_t i = 0; i < N; ++i) {
    bytes[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

// The store's own files and the names of temporary files beside them.
constexpr std::string_view kStoreFiles[] = {kTextIndexName, kTextIndexTemporaryName,
                                            kTextTemporaryName};

// A rename target: an existing file of the name in other letter case is the one replaced.
std::string replacementTarget(const std::string& path) {
  return platform::fileExists(path) ? platform::resolveExistingPath(path) : path;
}

FileWrite writeTemporary(const std::string& temporaryPath, std::string_view bytes) {
  platform::File file =
      platform::File::open(temporaryPath, platform::OpenMode::kCreate, platform::NameCase::kExact);
  if (!file.isOpen()) return FileWrite::kNotCreated;
  bool written = file.write(bytes) && file.syncData();
  written = file.close() && written;
  if (written) return FileWrite::kWritten;
  platform::removeFile(temporaryPath, platform::NameCase::kExact);
  return FileWrite::kNotWritten;
}

}  // namespace

TextStoreRecord decodeTextStoreRecord(std::span<const std::uint8_t> bytes) {
  TextStoreRecord record;
  decodeField(bytes, kTsOwner, record.owner);
  decodeField(bytes, kTsName, record.name);
  return record;
}

std::array<std::uint8_t, kTextStoreRecordSize> encodeTextStoreRecord(
    const TextStoreRecord& record) {
  std::array<std::uint8_t, kTextStoreRecordSize> bytes{};
  encodeField(bytes, kTsOwner, record.owner);
  encodeField(bytes, kTsName, record.name);
  return bytes;
}

TextStoreRecord makeTextStoreRecord(std::string_view owner, std::string_view name) {
  TextStoreRecord record;
  ftn::setField(record.owner, owner);
  ftn::setField(record.name, name);
  return record;
}

std::vector<TextStoreRecord> decodeTextStore(std::span<const std::uint8_t> bytes) {
  std::vector<TextStoreRecord> records;
  for (std::size_t offset = 0; offset + kTextStoreRecordSize <= bytes.size();
       offset += kTextStoreRecordSize) {
    records.push_back(decodeTextStoreRecord(bytes.subspan(offset, kTextStoreRecordSize)));
  }
  return records;
}

std::string encodeTextStore(const std::vector<TextStoreRecord>& records) {
  std::string bytes;
  for (const TextStoreRecord& record : records) {
    std::array<std::uint8_t, kTextStoreRecordSize> encoded = encodeTextStoreRecord(record);
    bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
  return bytes;
}

StoreRead readTextStore(const std::string& directory, std::vector<TextStoreRecord>& records) {
  records.clear();
  std::string path = directory + std::string(kTextIndexName);
  if (!platform::fileExists(path)) return StoreRead::kMissing;
  std::string bytes;
  if (!readWholeFile(path, bytes)) return StoreRead::kFailed;
  records = decodeTextStore(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return StoreRead::kOk;
}

std::string textNameOf(std::string_view requested) {
  std::size_t last = requested.find_last_of("\\/:");
  if (last != std::string_view::npos) requested.remove_prefix(last + 1);
  return std::string(ftn::cut(requested, kMaxTextNameLength));
}

bool isAcceptableTextName(std::string_view name, const std::vector<std::string>& reserved) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxTextNameLength) {
    return false;
  }
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\' || c == '/' || c == ':') return false;
  }
  for (std::string_view own : kStoreFiles) {
    if (ftn::equalsNoCase(name, own)) return false;
  }
  for (const std::string& taken : reserved) {
    if (ftn::equalsNoCase(name, taken)) return false;
  }
  return true;
}

FileWrite replaceFileWhole(const std::string& path, const std::string& temporaryPath,
                           std::string_view bytes) {
  FileWrite result = writeTemporary(temporaryPath, bytes);
  if (result != FileWrite::kWritten) return result;
  if (platform::renameReplacing(temporaryPath, replacementTarget(path))) return result;
  platform::removeFile(temporaryPath, platform::NameCase::kExact);
  return FileWrite::kNotWritten;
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

bool readWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  platform::File file = platform::File::open(path, platform::OpenMode::kRead);
  if (!file.isOpen()) return false;
  char chunk[kReadChunk];
  while (true) {
    std::size_t got = file.read(chunk, sizeof chunk);
    bytes.append(chunk, got);
    if (got < sizeof chunk) break;
  }
  return !file.failed();
}

}  // namespace sievix
