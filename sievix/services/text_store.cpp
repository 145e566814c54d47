/*
 * Turns the text index into records and back, and settles which file names a stored text may have.
 * Reading goes from readTextStore through decodeTextStore to decodeTextStoreRecord, one 37-byte
 * piece at a time; encodeTextStore runs the other way and returns the bytes without writing them.
 * textNameOf reduces a requested name to a bare one, and isAcceptableTextName judges a name
 * without touching a file.
 */
#include "sievix/services/text_store.h"

#include "common/text.h"
#include "sievix/services/file_io.h"

namespace sievix {

namespace {

template <std::size_t N>
void decodeField(std::span<const std::uint8_t> bytes, std::size_t offset,
                 std::array<char, N>& field) {
  ftn::setField(field, ftn::decodeFixedText(bytes, offset, N));
}

template <std::size_t N>
void encodeField(std::span<std::uint8_t> bytes, std::size_t offset,
                 const std::array<char, N>& field) {
  // At most N - 1 characters are handed on, so that the field keeps room for a NUL: 23 of 24 bytes
  // for the owner, 12 of 13 for the name.
  ftn::encodeFixedText(bytes, offset, N, ftn::cut(ftn::fieldText(field), N - 1));
}

// The store's own files and the names of temporary files beside them.
constexpr std::string_view kStoreFiles[] = {kTextIndexName, kTextIndexTemporaryName,
                                            kTextTemporaryName};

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
  // With 80 bytes the records at 0 and 37 are taken; at 74 a third would need 111 bytes, so the
  // loop ends and six bytes are left over.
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
  // Cleared first, so that a missing or unreadable index leaves no records of an earlier call.
  records.clear();
  std::vector<std::uint8_t> bytes;
  switch (readWholeFile(directory + std::string(kTextIndexName), bytes)) {
    case FileRead::kOk:
      break;
    case FileRead::kMissing:
      return StoreRead::kMissing;
    case FileRead::kUnreadable:
      return StoreRead::kFailed;
  }
  records = decodeTextStore(bytes);
  return StoreRead::kOk;
}

std::string textNameOf(std::string_view requested) {
  std::size_t last = requested.find_last_of("\\/:");
  // A name that ends in a separator becomes empty here, and isAcceptableTextName refuses it.
  if (last != std::string_view::npos) requested.remove_prefix(last + 1);
  return std::string(ftn::cut(requested, kMaxTextNameLength));
}

bool isAcceptableTextName(std::string_view name, const std::vector<std::string>& reserved) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxTextNameLength) {
    return false;
  }
  for (char c : name) {
    // The cast keeps bytes from 0x80 up, such as CP437 umlauts, from counting as negative, and so
    // as control characters, where char is signed.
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

}  // namespace sievix
