/*
 * Converts between the 37-byte records of the text index and structs of character arrays. Both
 * directions go through a pair of field helpers that take the field size from the array type, so
 * the size and the buffer cannot disagree. The functions for whole files only split or join
 * records and keep their order.
 */
#include "formats/text_store_index.h"

#include "common/text.h"

namespace ftn {

namespace {

template <std::size_t N>
void decodeField(std::span<const std::uint8_t> bytes, std::size_t offset,
                 std::array<char, N>& field) {
  setField(field, decodeFixedText(bytes, offset, N));
}

template <std::size_t N>
void encodeField(std::span<std::uint8_t> bytes, std::size_t offset,
                 const std::array<char, N>& field) {
  // Cut to N - 1 characters, so a field filled without a NUL still leaves its last byte for one.
  encodeFixedText(bytes, offset, N, cut(fieldText(field), N - 1));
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
  setField(record.owner, owner);
  setField(record.name, name);
  return record;
}

std::vector<TextStoreRecord> decodeTextStore(std::span<const std::uint8_t> bytes) {
  std::vector<TextStoreRecord> records;
  // With 80 bytes the records at 0 and 37 are taken; the next would end at 111, so the last 6
  // bytes are dropped.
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
    // The size is passed because the zero padding would end a plain C string early.
    bytes.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
  }
  return bytes;
}

std::string textOwnerOf(std::string_view senderAddress) {
  return std::string(cut(senderAddress, kMaxOwnerLength));
}

}  // namespace ftn
