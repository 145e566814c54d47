#include "formats/packed_message.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/text.h"
#include "tests/packet_builder.h"

namespace ftn {
namespace {

// The 34 header bytes of a message from 2:246/500 to 2:105/1, as the tests' own builder
// writes them field by field.
std::string headerFixture(int type) {
  testing_support::TestMessage fixture;
  fixture.type = type;
  fixture.origNode = 500;
  fixture.destNode = 1;
  fixture.origNet = 246;
  fixture.destNet = 105;
  fixture.attribute = 0x0181;  // PRV K/S LCL
  fixture.cost = 7;
  return testing_support::packedMessageHeader(fixture).substr(0, kPackedHeaderSize);
}

PackedMessage headerRecord() {
  PackedMessage message;
  message.origNode = 500;
  message.destNode = 1;
  message.origNet = 246;
  message.destNet = 105;
  message.attribute = 0x0181;
  message.cost = 7;
  setField(message.dateTime, "05 Mar 26  14:03:09");
  return message;
}

TEST(PackedMessageHeader, EncodesAndDecodesFieldByField) {
  const std::string fixture = headerFixture(2);
  const std::array<std::uint8_t, kPackedHeaderSize> encoded =
      encodePackedMessageHeader(headerRecord());
  EXPECT_EQ(std::string(encoded.begin(), encoded.end()), fixture);

  // The type word is not looked at when reading: 0 reads like 2.
  for (int type : {0, 2}) {
    SCOPED_TRACE(type);
    const std::string bytes = headerFixture(type);
    std::array<std::uint8_t, kPackedHeaderSize> raw{};
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(bytes[i]);
    PackedMessage decoded;
    decodePackedMessageHeader(raw, decoded);
    const PackedMessage expected = headerRecord();
    EXPECT_EQ(decoded.origNode, expected.origNode);
    EXPECT_EQ(decoded.destNode, expected.destNode);
    EXPECT_EQ(decoded.origNet, expected.origNet);
    EXPECT_EQ(decoded.destNet, expected.destNet);
    EXPECT_EQ(decoded.attribute, expected.attribute);
    EXPECT_EQ(decoded.cost, expected.cost);
    EXPECT_EQ(decoded.dateTime, expected.dateTime);
  }
}

}  // namespace
}  // namespace ftn
