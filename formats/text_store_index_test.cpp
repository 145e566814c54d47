/*
 * Checks the record format against bytes written by hand, in both directions, and then the
 * splitting of a file into records. The inputs are strings viewed as bytes, among them fields
 * without a NUL and files that break off inside a record.
 */
#include "formats/text_store_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"

namespace ftn {
namespace {

// Only a view: the string must outlive its use.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One record, written by hand.
std::string recordBytes() {
  std::string bytes;
  bytes += std::string("2:246/500.1", 11) + std::string(13, '\0');  // 0 owner, 24 bytes
  bytes += std::string("BRIEF.TXT", 9) + std::string(4, '\0');      // 24 name, 13 bytes
  return bytes;
}

TEST(TextStoreRecord, DecodeAndEncodeFieldByField) {
  std::string fixture = recordBytes();
  ASSERT_EQ(fixture.size(), kTextStoreRecordSize);
  TextStoreRecord record = decodeTextStoreRecord(bytesOf(fixture));
  EXPECT_EQ(ftn::fieldText(record.owner), "2:246/500.1");
  EXPECT_EQ(ftn::fieldText(record.name), "BRIEF.TXT");
  std::array<std::uint8_t, kTextStoreRecordSize> encoded = encodeTextStoreRecord(record);
  EXPECT_EQ(std::string(encoded.begin(), encoded.end()), fixture);
  EXPECT_EQ(encodeTextStore({makeTextStoreRecord("2:246/500.1", "BRIEF.TXT")}), fixture);
}

TEST(TextStoreRecord, FieldsWithoutNulAreCut) {
  std::string full(kTextStoreRecordSize, 'x');
  TextStoreRecord record = decodeTextStoreRecord(bytesOf(full));
  EXPECT_EQ(ftn::fieldText(record.owner), std::string(23, 'x'));
  EXPECT_EQ(ftn::fieldText(record.name), std::string(12, 'x'));
  // Overlong arguments are cut as well: 30 and 20 characters are more than the 23 and 12 that fit.
  TextStoreRecord made = makeTextStoreRecord(std::string(30, 'o'), std::string(20, 'n'));
  std::array<std::uint8_t, kTextStoreRecordSize> encoded = encodeTextStoreRecord(made);
  // Bytes 23 and 36 are the last of owner and name and must stay zero as terminators.
  EXPECT_EQ(encoded[23], 0);
  EXPECT_EQ(encoded[36], 0);
}

TEST(TextStore, EveryPrefixDecodesItsWholeRecordsOnly) {
  std::string two = recordBytes() + recordBytes();
  for (std::size_t length = 0; length <= two.size(); ++length) {
    SCOPED_TRACE(length);
    // The temporary from substr lives until the end of this statement, and the records hold their
    // own arrays, so nothing refers to it afterwards.
    std::vector<TextStoreRecord> records = decodeTextStore(bytesOf(two.substr(0, length)));
    // Integer division counts the whole records: 73 bytes give 1 and 74 give 2.
    EXPECT_EQ(records.size(), length / kTextStoreRecordSize);
  }
}

}  // namespace
}  // namespace ftn
