/*
 * Compares the header encoder and decoder with bytes from an independent builder. Both directions
 * are held against that builder instead of against each other, since a wrong offset used in both
 * would cancel out in a round trip.
 */
#include "formats/packed_message.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/text.h"
#include "formats/sample_message.h"
#include "tests/packet_builder.h"

namespace ftn {
namespace {

// The 34 header bytes of the sample message, as the tests' own builder writes them.
std::string headerFixture(int type) {
  testing_support::TestMessage fixture = sampleFixture();
  fixture.type = type;
  // The builder also appends the three strings, which are cut off here.
  return testing_support::packedMessageHeader(fixture).substr(0, kPackedHeaderSize);
}

TEST(PackedMessageHeader, EncodesAndDecodesFieldByField) {
  const std::string fixture = headerFixture(2);
  const std::array<std::uint8_t, kPackedHeaderSize> encoded =
      encodePackedMessageHeader(sampleMessage());
  EXPECT_EQ(std::string(encoded.begin(), encoded.end()), fixture);

  // The type word is not looked at when reading: 0 reads like 2.
  for (int type : {0, 2}) {
    SCOPED_TRACE(type);
    const std::string bytes = headerFixture(type);
    std::array<std::uint8_t, kPackedHeaderSize> raw{};
    // The decoder takes a span of fixed size over unsigned bytes, so the string's characters are
    // converted one by one.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(bytes[i]);
    PackedMessage decoded;
    decodePackedMessageHeader(raw, decoded);
    // The user names and the subject are not compared: the decoder does not fill them.
    const PackedMessage expected = sampleMessage();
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
